#pragma once

#include "KPLBaseTreeViewController.h"
#include "KPLDocumentInfoViewController.h"

#include "app/KPLDocument.h"
#include "app/KPLDocumentControllerInterface.h"

#include <QFrame>

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>

class AppDelegate;
class KPLEditorViewController;
class KPLEditorWrapViewController;
class KPLEditorWrapViewControllerInterface;
class KPLListViewControllerInterface;
class KPLSplitViewController;
class MyPreferences;
class QAction;
class QMenu;
#include <QMainWindow>
struct Notification;

// The controller of a main window, the base of the library and external-folders windows: the
// three panes side by side (tree | document list | editor area; the external-folders window has
// no list), the pane states and their toggles, the focus moving between the panes with Tab and the
// arrows, the light and dark look, floating and full screen, the document info pane docked beside
// the editor or in a popup, and closing tabs and windows.
//
// The controller owns its window; it registers itself as the window's controller, so panes and
// documents find it from any widget of the window. Set-up order: loadWindow() runs windowDidLoad()
// (look and observations); a subclass's windowDidLoad() calls the base first, then adds its panes
// (setTreeViewVC, setListViewVC, setEditorWrapViewVC and the split items), then setupBaseUI().
class KPLBaseWindowController : public QObject, public KPLBaseWindowControllerInterface
{
    Q_OBJECT
public:
    // The height of the info popup.
    static constexpr int kInfoPopoverHeight = 520;

    explicit KPLBaseWindowController(QObject *parent = nullptr);
    ~KPLBaseWindowController() override;

    QMainWindow *window() const { return m_window; }
    // Builds the window's look and panes (once).
    void loadWindow();
    bool isWindowLoaded() const { return m_isWindowLoaded; }

    // ---- Panes ----
    KPLSplitViewController *splitViewController() const { return m_splitViewController; }
    // The editor area, as the window uses it (the real area or a stand-in).
    KPLEditorWrapViewControllerInterface *editorArea() const { return m_editorWrapViewVC; }
    void setEditorWrapViewVC(KPLEditorWrapViewControllerInterface *area) { m_editorWrapViewVC = area; }
    // The editor area when it is the program's own (null for a stand-in).
    KPLEditorWrapViewController *editorWrapViewVC() const override;
    KPLListViewControllerInterface *listViewVC() const { return m_listViewVC; }
    void setListViewVC(KPLListViewControllerInterface *list) { m_listViewVC = list; }
    KPLBaseTreeViewController *treeViewVC() const { return m_treeViewVC; }
    void setTreeViewVC(KPLBaseTreeViewController *tree) { m_treeViewVC = tree; }
    // Made on first use.
    KPLDocumentInfoViewController *docInfoVC();

    // ---- Accessors ----
    KPLEditorViewController *editorVC() const;
    // The current document: the shown tab's, else the one the window was made for.
    KPLDocument *theDoc() const;
    KPLDocument *document() const override { return theDoc(); }
    void setDocument(KPLDocument *doc);
    AppDelegate *appDelegate() const;
    MyPreferences *prfs() const;

    // ---- Saved state (applied by the subclasses) ----
    bool isWindowStateIsInited() const { return m_isWindowStateIsInited; }
    void setIsWindowStateIsInited(bool inited) { m_isWindowStateIsInited = inited; }
    QVariantMap windowStatesData() const { return m_windowStatesData; }
    void setWindowStatesData(const QVariantMap &data) { m_windowStatesData = data; }
    double paneCatWidth() const { return m_paneCatWidth; }
    void setPaneCatWidth(double width) { m_paneCatWidth = width; }
    double paneListWidth() const { return m_paneListWidth; }
    void setPaneListWidth(double width) { m_paneListWidth = width; }

    // ---- Pane state ----
    qint64 paneState() const override;
    bool isEditorOnlyMode() const override;
    bool isLibraryTwoPaneMode() const;
    bool isInFullScreen() const override;
    bool isShowInfoPopoverInOpen() const override;
    QString windowTitleForDocumentDisplayName(const QString &displayName) const;
    // Sets the window title from the current document.
    void synchronizeWindowTitleWithDocumentName();

    // ---- Set-up ----
    virtual void windowDidLoad();
    void setupBaseUI();

    // ---- Pane operations ----
    void setupPaneWithPaneState(qint64 state);
    Q_INVOKABLE void toggleShowPaneEditorOnly(QObject *sender) override;
    Q_INVOKABLE void toggleShowPaneTwoPane(QObject *sender);
    Q_INVOKABLE void toggleShowPaneThreePane(QObject *sender);
    void toggleSidebarWithVC(KPLSplitViewController *splitViewController);
    void doActionAfterResizePane();
    // The split view keeps the pane widths itself; nothing here.
    virtual void updateSplitViewCatAndListWidth() {}

    // ---- Focus ----
    Q_INVOKABLE void focusSearchField(QObject *sender);
    Q_INVOKABLE void focusEditorField(QObject *sender);

    // ---- Editor commands ----
    Q_INVOKABLE void toggleEditorAndPreviewViewMode(QObject *sender) override;
    Q_INVOKABLE void toggleEditorOnlyORPreviewOnlyMode(QObject *sender) override;
    Q_INVOKABLE void gotoToNextTabAction(QObject *sender);
    Q_INVOKABLE void gotoToPrevTabAction(QObject *sender);
    void parseAllTextHihlightNow() override;
    void makeKeyAndOrderFront(QObject *sender) override;
    Q_INVOKABLE void copyHtml(QObject *sender) override;

    // ---- Window commands ----
    // Escape: leaves full screen (after closing the table builder, when one is open).
    Q_INVOKABLE void cancelOperation(QObject *sender);
    Q_INVOKABLE void toggleFloating(QObject *sender);
    Q_INVOKABLE void toggleFullScreen(QObject *sender);
    // 3 while the window floats above the others, else 0.
    int windowLevel() const { return m_windowLevel; }
    // Closes the current tab, or the window with its last tab.
    Q_INVOKABLE void closeCurrentTab(QObject *sender);
    // Asks the window to close, as its close button and the Close command do.
    Q_INVOKABLE void performClose(QObject *sender);
    // Whether the window may close now: Ctrl (without Shift) or the close-tab command closes a tab
    // instead while two or more are open; otherwise the window's last state is saved.
    bool windowShouldClose();
    Q_INVOKABLE bool validateUserInterfaceItem(QAction *item) { return true; }
    // The keys held, read when the window is asked to close (replaceable for tools and tests).
    static void setKeyboardModifiersQuery(std::function<Qt::KeyboardModifiers()> query);

    // ---- Info pane ----
    Q_INVOKABLE void toggleShowOrHideOutlineView(QObject *sender) override;
    // The popup of the info pane in popup mode; null until first used.
    QFrame *showInfoPanelPopover() const { return m_infoPopover; }

    // ---- Theme ----
    void updateThemeMode();
    bool isDarkMode() const { return m_prfsIsDarkMode; }

    // ---- Messages in the tree pane ----
    void showMessageInfo(const QString &message);
    void hideMessageInfo();

    // ---- Hooks for the window kinds ----
    virtual void updateTabsTitlesAndRearrangeData() override {}
    virtual void updateTheListContentData() override {}
    // The menu of tags that the tree's categories/tags switch pops up; none here.
    virtual QMenu *getLibraryTagsMenu() { return nullptr; }
    virtual void openInNewWindowWithURL(const QUrl &url) {}
    Q_INVOKABLE virtual void newDocument(QObject *sender) {}
    virtual void setupTheWindowTabsAndTreeState() {}
    // The window's state record.
    virtual QVariantMap theWindowStates() { return {}; }
    Q_INVOKABLE virtual void openInNewWindow(QObject *sender) {}
    Q_INVOKABLE virtual void copyNoteLink(QObject *sender) {}
    Q_INVOKABLE virtual void shareFromService(QObject *sender) {}
    Q_INVOKABLE virtual void importToLibrary(QObject *sender) {}
    Q_INVOKABLE virtual void shareSaveAsEpub(QObject *sender) {}

signals:
    // The window was closed (its last state saved).
    void windowDidClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The light and dark palettes of the windows.
    static QPalette windowPalette(bool dark);

private:
    void preferencesChangeBaseNotification();
    void editorLinkEnableClickableNotification(bool enable);
    void windowDidChangeFullScreen();
    void outlineViewTabKeyDownNotification(const Notification &notification);
    void outlineViewRightKeyDownNotification(const Notification &notification);
    void tableViewTabKeyDownNotification(const Notification &notification);
    void tableViewLeftKeyDownNotification(const Notification &notification);
    void focusEditor();
    void setCollapsed(QObject *item, bool collapsed);
    QFrame *infoPopover();
    void showInfoPopover();

    QPointer<QMainWindow> m_window;
    KPLSplitViewController *m_splitViewController = nullptr;
    KPLEditorWrapViewControllerInterface *m_editorWrapViewVC = nullptr;
    KPLListViewControllerInterface *m_listViewVC = nullptr;
    QPointer<KPLBaseTreeViewController> m_treeViewVC;
    QPointer<KPLDocumentInfoViewController> m_docInfoVC;
    QPointer<QFrame> m_infoPopover;
    QPointer<KPLDocument> m_document;
    QVariantMap m_windowStatesData;
    double m_paneCatWidth = 0;
    double m_paneListWidth = 0;
    int m_windowLevel = 0;
    qint64 m_prfsOutlineDisplayType = 0;
    bool m_prfsIsDarkMode = false;
    bool m_isDoCloseCurrentTab = false;
    bool m_isWindowStateIsInited = false;
    bool m_isWindowLoaded = false;
    bool m_wasFullScreen = false;
};
