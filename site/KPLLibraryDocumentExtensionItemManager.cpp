#include "site/KPLLibraryDocumentExtensionItemManager.h"

#include "librarydb/KPLDBCat.h"

QString KPLLibraryDocumentExtensionItemManager::columnText(const KPLDBCat &cat) const
{
    return cat.sitePostExtDef();
}

void KPLLibraryDocumentExtensionItemManager::setColumnText(KPLDBCat &cat, const QString &text) const
{
    cat.setSitePostExtDef(text);
}
