#pragma once

#include "site/KPLLibraryExtensionItem.h"

#include <QList>
#include <QString>

#include <memory>

class AppDelegate;
class KPLDBManager;
class KPLLibraryCatExtensionItemManager;
class KPLLibraryDocumentExtensionItemManager;

// The application delegate's extension-field services: the theme's definitions merged with a
// site's own, and the one definition manager per kind, library and site category for the run.
// Main thread only.
namespace AppDelegateSiteExtension {

// The definitions of the theme file at `path` (first of each variable name, marked as theme
// fields) after those of `mergeArray` whose variable names the theme does not define. Exactly
// `mergeArray` when the file is missing, unreadable or no JSON array.
QList<KPLLibraryExtensionItemPtr> siteExtensionWithPath(const QString &path,
                                                        const QList<KPLLibraryExtensionItemPtr> &mergeArray);
// The same with the theme's "extensions/site.json" or "extensions/document.json". A theme name
// that would lead out of the site-themes folder gives `mergeArray`.
QList<KPLLibraryExtensionItemPtr> siteExtensionWithThemeName(AppDelegate &delegate, const QString &themeName,
                                                             const QList<KPLLibraryExtensionItemPtr> &mergeArray);
QList<KPLLibraryExtensionItemPtr> documentExtensionWithThemeName(AppDelegate &delegate, const QString &themeName,
                                                                 const QList<KPLLibraryExtensionItemPtr> &mergeArray);

// The one manager of the site fields (document fields) of the category `uuid` of the library of
// `dbManager`, made on first request; null without a database manager. Keyed by the canonical
// path of the library's database file and the category id.
std::shared_ptr<KPLLibraryCatExtensionItemManager>
catExtensionItemManagerWithDBManager(AppDelegate &delegate, const std::shared_ptr<KPLDBManager> &dbManager, qint64 uuid);
std::shared_ptr<KPLLibraryDocumentExtensionItemManager>
documentExtensionItemManagerWithDBManager(AppDelegate &delegate, const std::shared_ptr<KPLDBManager> &dbManager,
                                          qint64 uuid);

} // namespace AppDelegateSiteExtension
