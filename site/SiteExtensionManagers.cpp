#include "site/SiteExtensionManagers.h"

#include "site/KPLLibraryCatExtensionItemManager.h"
#include "site/KPLLibraryDocumentExtensionItemManager.h"

#include "librarydb/KPLDBManager.h"

#include <QFileInfo>

namespace {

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

} // namespace

std::shared_ptr<KPLLibraryCatExtensionItemManager>
SiteExtensionManagers::catExtensionItemManagerWithDBManager(const std::shared_ptr<KPLDBManager> &dbManager,
                                                            qint64 uuid)
{
    return managerIn(m_catExtensionManagerDic, dbManager, uuid);
}

std::shared_ptr<KPLLibraryDocumentExtensionItemManager>
SiteExtensionManagers::documentExtensionItemManagerWithDBManager(const std::shared_ptr<KPLDBManager> &dbManager,
                                                                 qint64 uuid)
{
    return managerIn(m_documentExtensionManagerDic, dbManager, uuid);
}
