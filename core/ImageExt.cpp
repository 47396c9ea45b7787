#include "core/ImageExt.h"

#include "platform/ResourceFolder.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QFile>
#include <QPainter>

namespace {

constexpr double kInchesPerMeter = 0.0254;

// Qt gives an image whose file records no resolution the screen's default; such an image, like one
// with no resolution at all, counts as 72 dots per inch, so it shows at its size in pixels.
double dotsPerInch(int dotsPerMeter, int defaultDotsPerMeter)
{
    if (dotsPerMeter <= 0 || dotsPerMeter == defaultDotsPerMeter) {
        return 72.0;
    }
    // Files store whole dots per meter, converted from whole dots per inch: round back.
    return std::max(1, qRound(dotsPerMeter * kInchesPerMeter));
}

QByteArray encode(const QImage &image, const char *format, int quality)
{
    if (image.isNull()) {
        return {};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality)) {
        return {};
    }
    return bytes;
}

void writeData(const QByteArray &bytes, const QString &path)
{
    if (bytes.isEmpty()) {
        return;
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

} // namespace

namespace ImageExt {

QSize sizeOfImageRealSize(const QImage &image)
{
    return image.isNull() ? QSize(0, 0) : image.size();
}

QSizeF sizeOfImagePointSize(const QImage &image)
{
    if (image.isNull()) {
        return QSizeF(0, 0);
    }
    const QImage fresh(1, 1, QImage::Format_ARGB32);
    return QSizeF(image.width() * 72.0 / dotsPerInch(image.dotsPerMeterX(), fresh.dotsPerMeterX()),
                  image.height() * 72.0 / dotsPerInch(image.dotsPerMeterY(), fresh.dotsPerMeterY()));
}

QSizeF sizeOfImageBestSize(const QImage &image, bool *scaled)
{
    const QSize real = sizeOfImageRealSize(image);
    const QSizeF points = sizeOfImagePointSize(image);
    if (real.width() > points.width()) {
        if (scaled) {
            *scaled = true;
        }
        return points;
    }
    return QSizeF(real);
}

QByteArray convertImageToJpegImageData(const QImage &image)
{
    return encode(image, "JPEG", 99);
}

QByteArray convertImageToPngImageData(const QImage &image)
{
    return encode(image, "PNG", -1);
}

void saveAsJpegWithPath(const QImage &image, const QString &path)
{
    writeData(convertImageToJpegImageData(image), path);
}

void saveAsPngWithPath(const QImage &image, const QString &path)
{
    writeData(convertImageToPngImageData(image), path);
}

QImage imageWithTintColor(const QImage &image, const QColor &color)
{
    if (image.isNull()) {
        return image;
    }
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(tinted.rect(), color);
    painter.end();
    return tinted;
}

QImage imageNamed(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        return {};
    }
    for (const char *extension : {".png", ".svg"}) {
        const QString path = ResourceFolder::filePath(QStringLiteral("images/") + name + QLatin1String(extension));
        if (QFileInfo::exists(path)) {
            QImageReader reader(path);
            const QImage image = reader.read();
            if (!image.isNull()) {
                return image;
            }
        }
    }
    return {};
}

} // namespace ImageExt
