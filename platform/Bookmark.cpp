#include "Bookmark.h"

#include <QDir>
#include <QFileInfo>

namespace Bookmark {

QByteArray dataForPath(const QString &path)
{
    if (path.isEmpty()) {
        return {};
    }
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toUtf8();
}

QString resolve(const QByteArray &data)
{
    if (data.isEmpty() || data.contains('\0')) {
        return {};
    }
    const QString path = QString::fromUtf8(data);
    if (!QDir::isAbsolutePath(path) || !QFileInfo::exists(path)) {
        return {};
    }
    return path;
}

} // namespace Bookmark
