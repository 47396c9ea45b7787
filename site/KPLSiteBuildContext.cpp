#include "site/KPLSiteBuildContext.h"

#include "app/AppDelegate.h"

QDateTime KPLSiteBuildContext::now() const
{
    return clock ? clock() : QDateTime::currentDateTime();
}

KPLSiteBuildContext KPLSiteBuildContext::fromAppDelegate(AppDelegate &delegate, const QUrl &libURL)
{
    KPLSiteBuildContext context;
    context.siteThemesPath = delegate.applicationThemesDirectorySiteThemes().toLocalFile();
    context.buildSitesPath = delegate.libraryModeBuildSiteURLByLibURL(libURL).toLocalFile();
    context.docsPath = delegate.libraryModeDocsURLByLibURL(libURL).toLocalFile();
    context.dbManager = delegate.libraryModeDBManagerByURL(libURL);
    context.chartScriptsPath = delegate.previewAssetFullPath() + QStringLiteral("/chart");
    context.mathJaxScript = delegate.mathJaxSupportScriptString(true);
    return context;
}
