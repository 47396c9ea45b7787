#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class AppDelegate;
class KPLCatTreeItem;
class MyPreferences;

// The base of every preference pane: the settings object, the application delegate and the three
// values by which the preferences window presents the pane (its identifier, toolbar image and
// label; the base answers as the General pane). The pane's view is made on first use
// (`loadView`, then `viewDidLoad`); the window calls `viewWillAppear` before every showing of the
// pane and `viewDidAppear` once it is shown. Main thread only.
class KPLBasePreferencesViewController : public QObject
{
    Q_OBJECT
public:
    explicit KPLBasePreferencesViewController(QObject *parent = nullptr);
    ~KPLBasePreferencesViewController() override;

    // The settings object; the shared one unless another was set.
    MyPreferences *prfs();
    void setPrfs(MyPreferences *prfs) { m_prfs = prfs; }
    // The application delegate of the run.
    AppDelegate *appDelegate() const;

    virtual QString viewIdentifier() const;
    virtual QIcon toolbarItemImage() const;
    virtual QString toolbarItemLabel() const;

    // The pane's view, made on first use.
    QWidget *view();
    bool isViewLoaded() const { return !m_view.isNull(); }
    // Called by the window before it shows the pane (possibly more than once for one showing),
    // and after it has shown it.
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}

    // The site category whose settings the pane shows; only the Extension pane shows one.
    virtual void setCurrentCat(const std::shared_ptr<KPLCatTreeItem> &item) { (void)item; }

protected:
    // Makes the pane's view (without data).
    virtual QWidget *loadView();
    // Called once, after the view was made.
    virtual void viewDidLoad() {}

private:
    MyPreferences *m_prfs = nullptr;
    QPointer<QWidget> m_view;
};
