#include "platform/StorageRoot.h"

#include <QDir>
#include <QStandardPaths>

namespace StorageRoot {

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString dataRoot()
{
    return QDir::cleanPath(dataHome() + QStringLiteral("/com.fenwold.Vorn3/Data"));
}

QString logFilePath(const QString &name)
{
    return QDir::cleanPath(QStringLiteral("%1/%2/%2.log").arg(dataHome(), name));
}

} // namespace StorageRoot
