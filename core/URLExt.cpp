#include "core/URLExt.h"

#include <QDir>
#include <QUrl>

namespace URLExt {

QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

QString folderKey(const QUrl &url)
{
    return QDir::cleanPath(localPath(url));
}

} // namespace URLExt
