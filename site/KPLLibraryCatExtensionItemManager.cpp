#include "site/KPLLibraryCatExtensionItemManager.h"

#include "librarydb/KPLDBCat.h"

QString KPLLibraryCatExtensionItemManager::columnText(const KPLDBCat &cat) const
{
    return cat.siteExtDef();
}

void KPLLibraryCatExtensionItemManager::setColumnText(KPLDBCat &cat, const QString &text) const
{
    cat.setSiteExtDef(text);
}
