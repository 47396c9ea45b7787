/*
 * Gathers the paths, database manager and scripts of a site build into one value, whose `now`
 * follows `clock` when a caller sets one and the system clock otherwise.
 */
#include "site/KPLSiteBuildContext.h"

#include "app/AppOwners.h"
#include "app/LibraryRegistry.h"
#include "app/StorageLocations.h"
#include "render/PreviewAssetSnippets.h"

QDateTime KPLSiteBuildContext::now() const
{
    return clock ? clock() : QDateTime::currentDateTime();
}

KPLSiteBuildContext KPLSiteBuildContext::fromAppDelegate(AppDelegate &delegate, const QUrl &libURL)
{
    const AppOwners owners = AppOwners::of(&delegate);
    KPLSiteBuildContext context;
    context.siteThemesPath = owners.storage->applicationThemesDirectorySiteThemes().toLocalFile();
    context.buildSitesPath = owners.libraries->libraryModeBuildSiteURLByLibURL(libURL).toLocalFile();
    context.docsPath = owners.libraries->libraryModeDocsURLByLibURL(libURL).toLocalFile();
    // Shared ownership: a copy of the context keeps the manager alive for as long as a build holds
    // it.
    context.dbManager = owners.libraries->libraryModeDBManagerByURL(libURL);
    context.chartScriptsPath = PreviewAssetSnippets::previewAssetFullPath() + QStringLiteral("/chart");
    context.mathJaxScript = PreviewAssetSnippets::mathJaxSupportScriptString(true);
    return context;
}
