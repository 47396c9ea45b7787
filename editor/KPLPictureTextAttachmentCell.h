#pragma once

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

// The layout and picture of one inline image: it takes a line of its own, as high as the picture
// scaled to the line, and the picture is drawn `picSpace` in from the line's left edge, 2 px
// down. Nothing is decoded until the picture is drawn; it is then decoded at the size shown and
// kept until that size, the file's modification time or the path changes.
class KPLPictureTextAttachmentCell
{
public:
    // The picture's size in pixels.
    QSize imgSize() const { return m_imgSize; }
    void setImgSize(const QSize &size) { m_imgSize = size; }
    // The width asked for by the link's size suffix (or the thumbnail width); 0 for none.
    qint64 imageSetingWidth() const { return m_imageSetingWidth; }
    void setImageSetingWidth(qint64 width) { m_imageSetingWidth = width; }
    // The suffix's letter: 0 l, 1 c or m, 2 r, 3 w or none. Every image is placed at the left.
    quint64 imageAlignment() const { return m_imageAlignment; }
    void setImageAlignment(quint64 alignment) { m_imageAlignment = alignment; }
    // The left inset of the picture from the line's start, also kept free on the right.
    qint64 picSpace() const { return m_picSpace; }
    void setPicSpace(qint64 space) { m_picSpace = space; }

    // The picture's size scaled down to `width` (never enlarged).
    QSizeF scaleImageSizeToWidth(double width) const;
    // The picture's shown size on a line `lineWidth` wide.
    QSizeF displaySize(double lineWidth) const;
    // The cell's rectangle on such a line: origin (0, 0), the whole line wide, the shown height.
    QRectF cellFrame(double lineWidth) const;
    // Where the picture goes on a line whose fragment starts at `lineOrigin`.
    QRectF pictureRect(const QPointF &lineOrigin, double lineWidth) const;

    // The picture of `path` decoded at `size`; a null image when the file cannot be read.
    const QImage &picture(const QString &path, const QSize &size);
    bool hasPicture() const { return !m_picture.isNull(); }
    // Lets the decoded picture go (the image is no longer shown).
    void removeUIView();

private:
    QSize m_imgSize;
    qint64 m_imageSetingWidth = 0;
    quint64 m_imageAlignment = 3;
    qint64 m_picSpace = 68;
    QImage m_picture;
    QString m_picturePath;
    QSize m_pictureSize;
    QDateTime m_pictureTime;
};
