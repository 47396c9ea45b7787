#pragma once

#include <QHash>
#include <QString>

#include <memory>

class KPLDBManager;
class KPLLibraryCatExtensionItemManager;
class KPLLibraryDocumentExtensionItemManager;

// The extension-field definition managers of the run: one per kind (site fields, document
// fields), library and site category, made on first request and kept. Keyed by the canonical
// path of the library's database file and the category id, so two spellings of one library
// share them. Main thread only.
class SiteExtensionManagers
{
public:
    // The manager of the site fields (document fields) of the category `uuid` of the library of
    // `dbManager`; null without a database manager.
    std::shared_ptr<KPLLibraryCatExtensionItemManager>
    catExtensionItemManagerWithDBManager(const std::shared_ptr<KPLDBManager> &dbManager, qint64 uuid);
    std::shared_ptr<KPLLibraryDocumentExtensionItemManager>
    documentExtensionItemManagerWithDBManager(const std::shared_ptr<KPLDBManager> &dbManager, qint64 uuid);

private:
    QHash<QString, std::shared_ptr<KPLLibraryCatExtensionItemManager>> m_catExtensionManagerDic;
    QHash<QString, std::shared_ptr<KPLLibraryDocumentExtensionItemManager>> m_documentExtensionManagerDic;
};
