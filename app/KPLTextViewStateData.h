#pragma once

#include "platform/TextRange.h"

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The saved view state of one document: where its text view was scrolled and what was selected.
// Rectangles are in the text view's content coordinates (top-left origin).
class KPLTextViewStateData
{
public:
    KPLTextViewStateData() = default;
    KPLTextViewStateData(const QRectF &visibleRect, const TextRange &selectedRange, const TextRange &charRange)
        : visibleRect(visibleRect), selectedRange(selectedRange), charRange(charRange)
    {
    }

    QRectF visibleRect;
    TextRange selectedRange{0, 0};
    // The characters of the lines inside the visible rectangle.
    TextRange charRange{0, 0};
    // 0 when made; the store adds 1 at each launch and drops old entries.
    qint64 activeNumber = 0;

    // The keys of the keyed archive, in coding order.
    static const QStringList &mutableKeys();
    // The keyed form: "visibleRect" [x, y, w, h], "selectedRange" and "charRange" [loc, len],
    // "activeNumber".
    QVariantMap encode() const;
    // nullopt when a key is missing or has the wrong shape.
    static std::optional<KPLTextViewStateData> decode(const QVariantMap &coded);
    QString description() const;

    bool operator==(const KPLTextViewStateData &other) const = default;
};
