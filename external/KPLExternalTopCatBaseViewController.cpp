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

AppDelegate *KPLExternalTopCatBaseViewController::appDelegate() const
{
    return m_app;
}

void KPLExternalTopCatBaseViewController::setAppDelegate(AppDelegate *app)
{
    m_app = app;
}
