#include "platform/Bookmark.h"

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

QString path(const QByteArray &data)
{
    if (data.isEmpty() || data.contains('\0')) {
        return {};
    }
    const QString stored = QString::fromUtf8(data);
    return QDir::isAbsolutePath(stored) ? stored : QString();
}

QString resolve(const QByteArray &data)
{
    const QString stored = path(data);
    if (stored.isEmpty() || !QFileInfo::exists(stored)) {
        return {};
    }
    return stored;
}

} // namespace Bookmark
