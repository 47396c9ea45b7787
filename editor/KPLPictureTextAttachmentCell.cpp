#include "editor/KPLPictureTextAttachmentCell.h"

#include <QFileInfo>
#include <QImageReader>

QSizeF KPLPictureTextAttachmentCell::scaleImageSizeToWidth(double width) const
{
    if (m_imgSize.width() <= 0 || width >= m_imgSize.width()) {
        return QSizeF(m_imgSize);
    }
    const float ratio = float(width / m_imgSize.width());
    return QSizeF(m_imgSize.width() * double(ratio), m_imgSize.height() * double(ratio));
}

QSizeF KPLPictureTextAttachmentCell::displaySize(double lineWidth) const
{
    double available = lineWidth - 2.0 * double(m_picSpace);
    if (m_imageSetingWidth > 0 && available > double(m_imageSetingWidth)) {
        available = double(m_imageSetingWidth);
    }
    return scaleImageSizeToWidth(std::max(available, 0.0));
}

QRectF KPLPictureTextAttachmentCell::cellFrame(double lineWidth) const
{
    return QRectF(0, 0, lineWidth, displaySize(lineWidth).height());
}

QRectF KPLPictureTextAttachmentCell::pictureRect(const QPointF &lineOrigin, double lineWidth) const
{
    return QRectF(QPointF(lineOrigin.x() + double(m_picSpace), lineOrigin.y() + 2), displaySize(lineWidth));
}

const QImage &KPLPictureTextAttachmentCell::picture(const QString &path, const QSize &size)
{
    const QDateTime time = QFileInfo(path).lastModified();
    if (path == m_picturePath && size == m_pictureSize && time == m_pictureTime) {
        return m_picture;
    }
    m_picturePath = path;
    m_pictureSize = size;
    m_pictureTime = time;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (size.isValid() && !size.isEmpty() && reader.size().isValid() && reader.size() != size) {
        reader.setScaledSize(size);
    }
    m_picture = reader.read();
    return m_picture;
}

void KPLPictureTextAttachmentCell::removeUIView()
{
    m_picture = QImage();
    m_picturePath.clear();
    m_pictureSize = QSize();
    m_pictureTime = QDateTime();
}
