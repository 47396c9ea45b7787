#include "platform/ResourceFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ResourceFolder {

static QString executableDir()
{
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

static QString locate()
{
    const QString beside = QDir::cleanPath(executableDir() + QStringLiteral("/../share/vorn"));
    if (QFileInfo(beside).isDir()) {
        return beside;
    }
#ifdef VORN_SOURCE_RESOURCES_DIR
    const QString source = QStringLiteral(VORN_SOURCE_RESOURCES_DIR);
    if (QFileInfo(source).isDir()) {
        return source;
    }
#endif
    return {};
}

QString path()
{
    // The executable does not move while the program runs.
    static const QString folder = locate();
    return folder;
}

QString filePath(const QString &relative)
{
    return path() + QLatin1Char('/') + relative;
}

} // namespace ResourceFolder
