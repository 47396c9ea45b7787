#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QLineEdit;

// The base of the sidebars' popover controllers (the library tree's category popovers, the
// external sidebar's folder and file popovers): a view made on first use and a frameless pop-up
// holding it. Return in a text field the controller watches closes it; a close runs
// `popoverWillClose`, `viewWillClose`, `viewDidClose`, then `popoverDidClose`. Main thread only.
class KPLPopoverViewController : public QObject
{
    Q_OBJECT
public:
    explicit KPLPopoverViewController(QObject *parent = nullptr);
    ~KPLPopoverViewController() override;

    // The view, made on first use (`loadView`, then `viewDidLoad`).
    QWidget *view();
    bool isViewLoaded() const { return !m_view.isNull(); }

    // The pop-up window that shows the view, made on first use.
    QWidget *popover();
    // Shows the popover below `anchor` (global coordinates), with the keys in its first field.
    void showPopover(const QRect &anchor);
    // The field that has the keys when the popover opens: the first text field of the view's
    // focus chain that takes typing; none when there is none.
    virtual QLineEdit *initialFirstResponder();
    bool isPopoverShown() const { return m_popover && m_popover->isVisible(); }
    // Closes the popover; its close hooks run (see `setClosesOncePerShowing` for one that is not
    // on screen).
    void closePopover();
    // Takes the popover off the screen without the close hooks (its content is being replaced).
    void dismissPopoverWithoutClosing();

    // Hooks of a closing popover; nothing in the base.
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
    // Return in `field` closes the popover.
    void closePopoverOnReturn(QLineEdit *field);
    // Off (the default): every close runs the close hooks, of a popover not on screen too. On:
    // they run once for each showing only.
    void setClosesOncePerShowing(bool once) { m_closesOncePerShowing = once; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void popoverClosed();

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_popover;
    bool m_closesOncePerShowing = false;
    bool m_isOpen = false;
    bool m_isDismissing = false;
};
