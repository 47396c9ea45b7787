#pragma once

#include "site/KPLLibraryExtensionItemManager.h"

// Posted (object: the manager, no user info) before the manager writes its list.
inline const QString kKPLLibraryCatExtensionItemManagerItemsDidChanged =
    QStringLiteral("kKPLLibraryCatExtensionItemManagerItemsDidChanged");

// The site's own definitions of its site fields (one value per site), kept in the column `siteExtDef`.
class KPLLibraryCatExtensionItemManager : public KPLLibraryExtensionItemManager
{
public:
    using KPLLibraryExtensionItemManager::KPLLibraryExtensionItemManager;

protected:
    QString columnText(const KPLDBCat &cat) const override;
    void setColumnText(KPLDBCat &cat, const QString &text) const override;
    QString notificationName() const override { return kKPLLibraryCatExtensionItemManagerItemsDidChanged; }
};
