#include "platform/ApplicationInfo.h"

#include <QCoreApplication>

namespace ApplicationInfo {

QString name()
{
    return QStringLiteral("Vorn");
}

QString buildVersion()
{
    return QStringLiteral(VORN_PROJECT_VERSION);
}

QString buildNumber()
{
    return QStringLiteral(VORN_BUILD_NUMBER);
}

QString version()
{
    const QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? buildVersion() : v;
}

} // namespace ApplicationInfo
