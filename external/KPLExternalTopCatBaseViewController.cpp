#include "external/KPLExternalTopCatBaseViewController.h"

KPLExternalTopCatBaseViewController::KPLExternalTopCatBaseViewController(QObject *parent)
    : KPLPopoverViewController(parent)
{
    setClosesOncePerShowing(true);
}

KPLExternalTopCatBaseViewController::~KPLExternalTopCatBaseViewController() = default;

void KPLExternalTopCatBaseViewController::setCatData(const KPLExternalCategoryItemPtr &item)
{
    m_catData = item;
}
