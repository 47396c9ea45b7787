#include "site/AppDelegateSiteExtension.h"

#include "site/KPLSiteBuilder.h"
#include "site/SiteExtensionManagers.h"
#include "site/SitePaths.h"

#include "app/AppOwners.h"
#include "app/LibraryRegistry.h"
#include "app/StorageLocations.h"

#include <QFileInfo>
#include <QSet>

namespace {

// The extension managers of the delegate's libraries, installed on first use.
SiteExtensionManagers &managers(AppDelegate &delegate)
{
    LibraryRegistry *registry = AppOwners::of(&delegate).libraries;
    if (!registry->siteExtensionManagers()) {
        registry->setSiteExtensionManagers(std::make_shared<SiteExtensionManagers>());
    }
    return *registry->siteExtensionManagers();
}

QList<KPLLibraryExtensionItemPtr> themeExtensions(AppDelegate &delegate, const QString &themeName, const QString &file,
                                                  const QList<KPLLibraryExtensionItemPtr> &mergeArray)
{
    const QString themes = AppOwners::of(&delegate).storage->applicationThemesDirectorySiteThemes().toLocalFile();

    const QString theme = SitePaths::resolveInside(themes, themeName);
    if (themeName.isEmpty() || theme.isEmpty()) {
        return mergeArray;
    }
    const QString path = SitePaths::resolveInside(theme, QStringLiteral("extensions/") + file);
    if (path.isEmpty()) {
        return mergeArray;
    }
    return AppDelegateSiteExtension::siteExtensionWithPath(path, mergeArray);
}

} // namespace

namespace AppDelegateSiteExtension {

QList<KPLLibraryExtensionItemPtr> siteExtensionWithPath(const QString &path,
                                                        const QList<KPLLibraryExtensionItemPtr> &mergeArray)
{
    if (!QFileInfo(path).isFile()) {
        return mergeArray;
    }
    const std::optional<QString> text = KPLSiteBuilder::getStringWithPath(path);
    if (!text) {
        return mergeArray;
    }
    const auto themeItems = KPLLibraryExtensionItem::itemsFromDefinitionJson(text->toUtf8());
    if (!themeItems) {
        return mergeArray;
    }
    QSet<QString> seen;
    QList<KPLLibraryExtensionItemPtr> theme;
    for (const KPLLibraryExtensionItemPtr &item : *themeItems) {
        const QString name = item->variableName().isNull() ? QStringLiteral("") : item->variableName();
        if (seen.contains(name)) {
            continue;
        }
        seen.insert(name);
        item->setIsThemeExtension(true);
        theme.append(item);
    }
    QList<KPLLibraryExtensionItemPtr> merged;
    for (const KPLLibraryExtensionItemPtr &item : mergeArray) {
        if (!item) {
            continue;
        }
        const QString name = item->variableName().isNull() ? QStringLiteral("") : item->variableName();
        if (seen.contains(name)) {
            continue;
        }
        seen.insert(name);
        merged.append(item);
    }
    merged += theme;
    return merged;
}

QList<KPLLibraryExtensionItemPtr> siteExtensionWithThemeName(AppDelegate &delegate, const QString &themeName,
                                                             const QList<KPLLibraryExtensionItemPtr> &mergeArray)
{
    return themeExtensions(delegate, themeName, QStringLiteral("site.json"), mergeArray);
}

QList<KPLLibraryExtensionItemPtr> documentExtensionWithThemeName(AppDelegate &delegate, const QString &themeName,
                                                                 const QList<KPLLibraryExtensionItemPtr> &mergeArray)
{
    return themeExtensions(delegate, themeName, QStringLiteral("document.json"), mergeArray);
}

std::shared_ptr<KPLLibraryCatExtensionItemManager>
catExtensionItemManagerWithDBManager(AppDelegate &delegate, const std::shared_ptr<KPLDBManager> &dbManager, qint64 uuid)
{
    return managers(delegate).catExtensionItemManagerWithDBManager(dbManager, uuid);
}

std::shared_ptr<KPLLibraryDocumentExtensionItemManager>
documentExtensionItemManagerWithDBManager(AppDelegate &delegate, const std::shared_ptr<KPLDBManager> &dbManager,
                                          qint64 uuid)
{
    return managers(delegate).documentExtensionItemManagerWithDBManager(dbManager, uuid);
}

} // namespace AppDelegateSiteExtension
