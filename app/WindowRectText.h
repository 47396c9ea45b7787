#pragma once

#include <QRectF>
#include <QString>

// The text form of a rectangle kept in window state records: "{{x, y}, {w, h}}". Our records hold
// Qt's top-left coordinates (the origin is the rectangle's top-left corner, y grows downwards).
class WindowRectText
{
public:
    static QString toText(const QRectF &rect);
    // The rectangle of such a text; the zero rectangle when the text is not one.
    static QRectF fromText(const QString &text);
};
