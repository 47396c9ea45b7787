#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class AppDelegate;
class KPLDBManager;

// What a site builder needs of the application, taken on the main thread before the build
// starts, so that the builder never calls the application delegate from its worker.
struct KPLSiteBuildContext {
    // The folder that holds one folder per site theme.
    QString siteThemesPath;
    // The base folder of built sites; a site is built into a folder below it.
    QString buildSitesPath;
    // The library's "docs" folder.
    QString docsPath;
    // The library's database manager.
    std::shared_ptr<KPLDBManager> dbManager;
    // The folder of chart scripts a site with charts gets as "asset/chart".
    QString chartScriptsPath;
    // The MathJax script pages load from the network when a site turns LaTeX on.
    QString mathJaxScript;
    // The current time; the system clock when unset.
    std::function<QDateTime()> clock;

    QDateTime now() const;

    // The context of a build of a site of the library `libURL` (the main library when empty).
    static KPLSiteBuildContext fromAppDelegate(AppDelegate &delegate, const QUrl &libURL);
};
