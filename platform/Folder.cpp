#include "platform/Folder.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFolder, "vorn.platform.folder")

bool Folder::makeIfMissing(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || info.exists() || info.isSymLink()) {
        return false;
    }
    if (!QDir().mkpath(path)) {
        qCWarning(lcFolder) << "could not create folder" << path;
        return false;
    }
    return true;
}
