#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

class QTextDocument;
class QTextImageFormat;

// A picture a document names, as a word processor embeds it: PNG, JPEG and GIF bytes as they
// are (`allowGif` false turns GIF into PNG), anything else re-encoded as PNG; the display size in
// points (pixels read as points), scaled down to `maxWidthPoints`.
struct RichTextImage
{
    QByteArray bytes;
    QString format; // "png", "jpeg" or "gif"
    QSize pixels;
    double widthPoints = 0;
    double heightPoints = 0;

    bool isNull() const { return bytes.isEmpty(); }

    static RichTextImage load(const QTextDocument &document, const QTextImageFormat &format, double maxWidthPoints,
                              bool allowGif);
};
