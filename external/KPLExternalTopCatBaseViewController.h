#pragma once

#include "app/AppDelegatePointer.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "library/KPLPopoverViewController.h"

#include <QPointer>

#include <memory>

class AppDelegate;

// The base of the external sidebar's popovers (a top folder's settings, the rename of a
// sub-folder or file): the node being edited (held weakly). Any close of a shown popover (Return,
// a click elsewhere, Escape) runs `viewWillClose`, then `viewDidClose`, once. Main thread only.
class KPLExternalTopCatBaseViewController : public KPLPopoverViewController
{
    Q_OBJECT
public:
    explicit KPLExternalTopCatBaseViewController(QObject *parent = nullptr);
    ~KPLExternalTopCatBaseViewController() override;

    KPLExternalCategoryItemPtr catData() const { return m_catData.lock(); }
    virtual void setCatData(const KPLExternalCategoryItemPtr &item);
    // The application delegate the sidebar handed over when it made the popover.
    AppDelegate *appDelegate() const;
    void setAppDelegate(AppDelegate *app);
    // The owners of appDelegate(); empty without one.
    AppOwners owners() const { return m_app.owners(); }

private:
    AppDelegatePointer m_app;
    std::weak_ptr<KPLExternalCategoryItem> m_catData;
};
