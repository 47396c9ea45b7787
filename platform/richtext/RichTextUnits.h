#pragma once

#include <QByteArray>

#include <cmath>

// The measures both word-processor formats share: lengths in twips (twentieths of a point), font
// sizes in half points, numbers written in decimal.
namespace RichTextUnits {

constexpr int kTwipsPerPoint = 20;

inline int halfPoints(double points)
{
    return static_cast<int>(std::lround(points * 2));
}

inline QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

} // namespace RichTextUnits
