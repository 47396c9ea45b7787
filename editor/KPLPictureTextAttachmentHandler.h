#pragma once

#include <QObject>
#include <QTextObjectInterface>

// Measures and draws the inline images of a text (KPLPictrueTextAttachment characters) for its
// layout: each takes a line of its own, the whole container wide and as high as its picture is
// shown, and the picture is drawn inside that line.
class KPLPictureTextAttachmentHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    // The width lines of `document` are laid out in.
    static double lineWidth(QTextDocument *document);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;
};
