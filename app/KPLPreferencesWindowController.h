#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class KPLBasePreferencesViewController;
class KPLCatTreeItem;
class QActionGroup;
class QStackedWidget;
class QToolBar;

// The preferences window: a top-level window titled as given, with one exclusive toolbar item per
// pane (object name the pane's identifier, text its label, icon its image) over the panes' views.
// The window has close and minimise buttons only and takes the fixed size of the pane it shows,
// again whenever that pane's size changes (staying on the screen). A pane's view is made the
// first time the pane is shown; `viewWillAppear` runs before every showing of a pane,
// `viewDidAppear` after it. The controller owns the panes. Main thread only. The application's
// panes by index: 0 General, 1 Themes, 2 Publishing, 3 Library and Backup, 4 Extension.
class KPLPreferencesWindowController : public QObject
{
    Q_OBJECT
public:
    KPLPreferencesWindowController(const QList<KPLBasePreferencesViewController *> &panes, const QString &title,
                                   QObject *parent = nullptr);
    ~KPLPreferencesWindowController() override;

    // The object name of every preferences window.
    static QString windowObjectName() { return QStringLiteral("PreferencesWindow"); }

    // Shows the window on the selected pane (the first one at the first showing) and brings it
    // to the front.
    void showWindow();
    // True while the window showing the selected pane has a sheet open.
    bool isSelectedPanePresentingSheet();
    // Selects a pane (nothing for an index outside the list); a visible window shows it at once,
    // a hidden one at its next showing.
    void selectPaneAtIndex(int index);
    // Hands a site category to the Extension pane (index 4), which then shows its settings.
    void setExtensionPaneCurrentCat(const std::shared_ptr<KPLCatTreeItem> &item);

    const QList<KPLBasePreferencesViewController *> &panes() const { return m_panes; }
    int selectedIndex() const { return m_selected; }
    KPLBasePreferencesViewController *selectedPane() const { return m_panes.value(m_selected); }
    QWidget *window() const { return m_window; }
    QToolBar *toolbar() const { return m_toolbar; }
    QStackedWidget *stack() const { return m_stack; }
    // The window shows the same pane in the same size whatever the user does.
    bool isResizable() const;

signals:
    // After each showWindow, selectPaneAtIndex (of a pane in the list) and
    // setExtensionPaneCurrentCat: for tools and tests that follow the window.
    void windowShown();
    void paneSelected(int index);
    void extensionPaneCatChanged(const std::shared_ptr<KPLCatTreeItem> &item);

protected:
    // The shown pane asking its layout again (a line shown or hidden in it): the window fits the
    // pane's new size.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Makes the pane's view when needed, announces it and puts it on show; `visible` is whether
    // the window shows (else the caller shows it and then announces the appearance).
    void presentPane(int index);
    void fitWindowToPane(QWidget *view);

    QList<KPLBasePreferencesViewController *> m_panes;
    QPointer<QWidget> m_window;
    QToolBar *m_toolbar = nullptr;
    QActionGroup *m_items = nullptr;
    QStackedWidget *m_stack = nullptr;
    int m_selected = -1;
    bool m_fitPending = false;
};
