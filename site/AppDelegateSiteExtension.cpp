#include "site/AppDelegateSiteExtension.h"

#include "site/KPLLibraryCatExtensionItemManager.h"
#include "site/KPLLibraryDocumentExtensionItemManager.h"
#include "site/KPLSiteBuilder.h"
#include "site/SitePaths.h"

#include "app/AppDelegate.h"
#include "librarydb/KPLDBManager.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

// The two manager dictionaries, kept by the delegate for its lifetime.
class ExtensionManagerDictionaries : public QObject
{
public:
    explicit ExtensionManagerDictionaries(QObject *parent) : QObject(parent)
    {
        setObjectName(QStringLiteral("vornSiteExtensionManagers"));
    }

    QHash<QString, std::shared_ptr<KPLLibraryCatExtensionItemManager>> catExtensionManagerDic;
    QHash<QString, std::shared_ptr<KPLLibraryDocumentExtensionItemManager>> documentExtensionManagerDic;
};

ExtensionManagerDictionaries &dictionaries(AppDelegate &delegate)
{
    auto *found = delegate.findChild<ExtensionManagerDictionaries *>(QStringLiteral("vornSiteExtensionManagers"),
                                                                     Qt::FindDirectChildrenOnly);
    return found ? *found : *new ExtensionManagerDictionaries(&delegate);
}

QString managerKey(const KPLDBManager &dbManager, qint64 uuid)
{
    const QString canonical = QFileInfo(dbManager.dbURL()).canonicalFilePath();
    const QString path = canonical.isEmpty() ? QFileInfo(dbManager.dbURL()).absoluteFilePath() : canonical;
    return path + QLatin1Char('#') + QString::number(uuid);
}

template <class Manager>
std::shared_ptr<Manager> managerIn(QHash<QString, std::shared_ptr<Manager>> &dic,
                                   const std::shared_ptr<KPLDBManager> &dbManager, qint64 uuid)
{
    if (!dbManager) {
        return nullptr;
    }
    const QString key = managerKey(*dbManager, uuid);
    auto it = dic.find(key);
    if (it == dic.end()) {
        it = dic.insert(key, std::make_shared<Manager>(dbManager, uuid));
    }
    return *it;
}

QList<KPLLibraryExtensionItemPtr> themeExtensions(AppDelegate &delegate, const QString &themeName, const QString &file,
                                                  const QList<KPLLibraryExtensionItemPtr> &mergeArray)
{
    const QString themes = delegate.applicationThemesDirectorySiteThemes().toLocalFile();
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
    return managerIn(dictionaries(delegate).catExtensionManagerDic, dbManager, uuid);
}

std::shared_ptr<KPLLibraryDocumentExtensionItemManager>
documentExtensionItemManagerWithDBManager(AppDelegate &delegate, const std::shared_ptr<KPLDBManager> &dbManager,
                                          qint64 uuid)
{
    return managerIn(dictionaries(delegate).documentExtensionManagerDic, dbManager, uuid);
}

} // namespace AppDelegateSiteExtension
