#pragma once

#include <QString>

// The program's name and version as its settings, log and About window show them.
namespace ApplicationInfo {

// "Vorn".
QString name();

// The application's version (QCoreApplication::applicationVersion); the build's project version
// when the application object has none.
QString version();

// The build's project version.
QString buildVersion();

// The build number (the build's setting; by default the number of commits it was built from).
QString buildNumber();

} // namespace ApplicationInfo
