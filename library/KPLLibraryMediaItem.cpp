#include "library/KPLLibraryMediaItem.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

#include <sys/stat.h>

namespace {

bool isInsideFolder(const QString &canonical, const QString &folder)
{
    return !canonical.isEmpty() && !folder.isEmpty() && canonical.startsWith(folder + QLatin1Char('/'));
}

} // namespace

bool KPLLibraryMediaItem::isPictureFileName(const QString &fileName)
{
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return type.isValid() && type.name().startsWith(QLatin1String("image/"));
}

KPLLibraryMediaItem KPLLibraryMediaItem::initWithRealPath(const QString &path, const QString &folder)
{
    KPLLibraryMediaItem item;
    item.realPath = path;
    item.fileName = QFileInfo(path).fileName();
    item.isPicture = isPictureFileName(item.fileName);
    struct stat attributes {};
    if (::lstat(QFile::encodeName(path).constData(), &attributes) == 0) {
        item.fileSize = qint64(attributes.st_size);
        item.systemFileNumber = quint64(attributes.st_ino);
        const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
        item.isReadable = S_ISREG(attributes.st_mode)
                          && isInsideFolder(QFileInfo(path).canonicalFilePath(), canonicalFolder);
    }
    return item;
}

QString KPLLibraryMediaItem::description() const
{
    return QStringLiteral("{fileName:%1,realPath:%2}").arg(fileName, realPath);
}

QImage KPLLibraryMediaItem::imgThumbnailWithPath(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize raw = reader.size();
    if (!raw.isValid() || raw.isEmpty()) {
        return {};
    }
    // A picture the reader would refuse whole is not read scaled either.
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (limitBytes > 0 && qint64(raw.width()) * raw.height() * 4 > limitBytes) {
        return {};
    }
    // The scaled size applies before the orientation turns the picture.
    const int longer = qMax(raw.width(), raw.height());
    if (longer > kThumbnailSide) {
        const double scale = double(kThumbnailSide) / longer;
        reader.setScaledSize(QSize(qMax(1, qRound(raw.width() * scale)), qMax(1, qRound(raw.height() * scale))));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    if (qMax(image.width(), image.height()) > kThumbnailSide) {
        image = image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}
