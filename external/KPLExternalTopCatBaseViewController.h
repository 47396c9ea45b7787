#pragma once

#include "KPLExternalCategoryItem.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

class QLineEdit;

// The base of the external sidebar's popovers (a top folder's settings, the rename of a
// sub-folder or file): the node being edited (held weakly) and a frameless pop-up holding the
// view. Return in a watched text field closes it; any close (Return, a click elsewhere, Escape)
// runs `viewWillClose`, then `viewDidClose`, once. Main thread only.
class KPLExternalTopCatBaseViewController : public QObject
{
    Q_OBJECT
public:
    explicit KPLExternalTopCatBaseViewController(QObject *parent = nullptr);
    ~KPLExternalTopCatBaseViewController() override;

    KPLExternalCategoryItemPtr catData() const { return m_catData.lock(); }
    virtual void setCatData(const KPLExternalCategoryItemPtr &item);

    // The view, made on first use (`loadView`, then `viewDidLoad`).
    QWidget *view();
    bool isViewLoaded() const { return !m_view.isNull(); }
    // The pop-up showing the view, made on first use.
    QWidget *popover();
    // Shows the popover under `anchor` (global coordinates).
    void showPopover(const QRect &anchor);
    bool isPopoverShown() const { return m_popover && m_popover->isVisible(); }
    // Closes the popover (its close hooks run).
    void closePopover();

    virtual void viewWillClose() {}
    virtual void viewDidClose() {}

signals:
    // The popover is closing, before `viewWillClose`.
    void popoverWillClose();
    // After `viewDidClose`.
    void popoverDidClose();

protected:
    virtual QWidget *loadView() = 0;
    virtual void viewDidLoad() {}
    void closePopoverOnReturn(QLineEdit *field);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void popoverClosed();

    std::weak_ptr<KPLExternalCategoryItem> m_catData;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_popover;
    bool m_isOpen = false;
};
