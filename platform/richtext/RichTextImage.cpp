#include "platform/richtext/RichTextImage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <QVariant>

namespace {

QString sniff(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (bytes.startsWith("\xff\xd8\xff"))
        return QStringLiteral("jpeg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("gif");
    return {};
}

QByteArray encodePng(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

} // namespace

RichTextImage RichTextImage::load(const QTextDocument &document, const QTextImageFormat &format,
                                  double maxWidthPoints, bool allowGif)
{
    RichTextImage result;
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(format.name()));
    QImage image;
    if (resource.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = resource.toByteArray();
        if (!image.loadFromData(bytes))
            return result;
        result.format = sniff(bytes);
        if (!result.format.isEmpty() && (allowGif || result.format != QLatin1String("gif")))
            result.bytes = bytes;
    } else if (resource.typeId() == QMetaType::QImage) {
        image = resource.value<QImage>();
    } else if (resource.typeId() == QMetaType::QPixmap) {
        image = resource.value<QImage>();
    }
    if (image.isNull())
        return {};
    if (result.bytes.isEmpty()) {
        result.bytes = encodePng(image);
        result.format = QStringLiteral("png");
    }
    result.pixels = image.size();
    double width = format.hasProperty(QTextFormat::ImageWidth) && format.width() > 0 ? format.width() : image.width();
    double height = format.hasProperty(QTextFormat::ImageHeight) && format.height() > 0 ? format.height()
                    : image.width() > 0 ? width * image.height() / image.width()
                                        : image.height();
    if (width > maxWidthPoints && width > 0) {
        height = height * maxWidthPoints / width;
        width = maxWidthPoints;
    }
    result.widthPoints = width;
    result.heightPoints = height;
    return result;
}
