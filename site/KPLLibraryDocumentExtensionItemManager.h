#pragma once

#include "site/KPLLibraryExtensionItemManager.h"

// Posted (object: the manager, no user info) before the manager writes its list.
inline const QString kKPLLibraryDocumentExtensionItemManagerItemsDidChanged =
    QStringLiteral("kKPLLibraryDocumentExtensionItemManagerItemsDidChanged");

// The site's own definitions of its document fields (one value per document of the site), kept in the column `sitePostExtDef`.
class KPLLibraryDocumentExtensionItemManager : public KPLLibraryExtensionItemManager
{
public:
    using KPLLibraryExtensionItemManager::KPLLibraryExtensionItemManager;

protected:
    QString columnText(const KPLDBCat &cat) const override;
    void setColumnText(KPLDBCat &cat, const QString &text) const override;
    QString notificationName() const override { return kKPLLibraryDocumentExtensionItemManagerItemsDidChanged; }
};
