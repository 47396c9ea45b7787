#pragma once

#include "app/AppDelegatePointer.h"
#include "editor/KPLEditorTabItem.h"
#include "app/KPLEditorWrapViewControllerInterface.h"
#include "editor/tabs/LITabDataSource.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppDelegate;
class KPLBaseWindowControllerInterface;
class KPLBorderContainerView;
class KPLDocument;
class KPLDocumentControllerInterface;
class KPLEditorViewController;
class KPLToolbarViewController;
class LITabControl;
class MyPreferences;
class QMenu;
class QVariantAnimation;
struct Notification;

// The editor area of a main window: the open documents as tabs in the tab bar, one editor pane
// per tab with the selected tab's pane in the editor container, the formatting toolbar above it
// and an optional fixed outline pane beside it.
//
// A single click in the window's document list or folder tree opens the document in the window's
// one unconfirmed tab (replacing that tab's document); a double click or another explicit open
// gives it a tab of its own; the first edit confirms its tab. A document that stops being shown
// is saved when it has changes; it stays open (text, undo history, caret, scroll position) while
// a tab holds it, and leaves the document controller once no tab holds it and no window shows it.
// A tab whose document was let go by others opens it again from its file when shown.
//
// A library area (`libraryURL` set) addresses documents by article id (<docs>/<id>.md); an
// external area by file path. The list and the tree are only senders of notifications here.
//
// From top to bottom: the tab-bar container (30 or 0 px, with 80 or 0 px free on its left), the
// toolbar container (32 or 0 px) and the editor's wrap view, which holds the editor container
// between a left and a right inset (0, or 270 on the outline pane's side). Main thread only.
class KPLEditorWrapViewController : public QWidget, public LITabDataSource, public KPLEditorWrapViewControllerInterface
{
    Q_OBJECT
public:
    static constexpr int kTabBarHeight = 30;
    static constexpr int kTabBarInnerSpaceWidth = 80;
    static constexpr int kToolbarHeight = 32;
    static constexpr int kOutlineWidth = 270;

    explicit KPLEditorWrapViewController(QWidget *parent = nullptr);
    ~KPLEditorWrapViewController() override;

    // The application delegate the window handed over (the one of the run when none was); the
    // editor panes get it too.
    void setAppDelegate(AppDelegate *app);

    // ---- Set-up, before setupAllUI ----
    QUrl libraryURL() const { return m_libraryURL; }
    void setLibraryURL(const QUrl &url) { m_libraryURL = url; }
    bool isLibraryEditor() const { return !m_libraryURL.isEmpty(); }
    QObject *listViewVC() const { return m_listViewVC; }
    void setListViewVC(QObject *list) { m_listViewVC = list; }
    QObject *externalTreeViewVC() const { return m_externalTreeViewVC; }
    void setExternalTreeViewVC(QObject *tree) { m_externalTreeViewVC = tree; }
    // Observes the list or the tree and, 100 ms later, makes the window's document the first tab.
    // Once.
    void setupAllUI();

    // ---- Opening ----
    // A library article (library areas only), or a file path or "newtab://" placeholder (external
    // areas only): finds its tab or opens one. isReplace: into the unconfirmed tab (a single
    // click); isDisplay: show it. `editorAreaState`: the layout the tab's pane starts in (a
    // restored tab's), none for the setting's.
    void addNewOrReplaceLibraryTabByUUID(qint64 uuid, bool isReplace, bool isDisplay,
                                         std::optional<qint64> editorAreaState = std::nullopt);
    void addNewOrReplaceExternalTabByPath(const QString &path, bool isReplace, bool isDisplay,
                                          std::optional<qint64> editorAreaState = std::nullopt);
    void addNewOrReplaceTabByUUID(qint64 uuid, const QString &externalPath, bool isReplace, bool isDisplay,
                                  std::optional<qint64> editorAreaState = std::nullopt);
    // Shows `document`, one without a file, in a tab of its own (external areas only), and
    // with `isDisplay` selects it; the window's own untitled document keeps the first tab. False
    // when the area takes no such tab.
    bool addUntitledDocumentTab(KPLDocument *document, bool isDisplay);
    // The index of the tab whose pane's document has the file `uuid`, else whose uuid is `uuid`;
    // -1 when none.
    int indexOfEditorItemByUUID(const QString &uuid) const;
    // The index of the tab that shows (or was opened for) `document`; -1 when none.
    int indexOfEditorItemByDocument(const KPLDocument *document) const;
    // A library tab's title: the first line of the file, heading marks removed; an external tab's:
    // the file name. "Untitled" when empty.
    QString tabTitleWithDocURL(const QUrl &url) const;

    // ---- Closing, moving between tabs, leaving documents ----
    // Closes the selected tab when two or more are open (true); else does nothing (false).
    bool closeTheCurrentTab() override;
    void closeTabByTabItem(KPLEditorTabItem *item);
    void gotoToNextTabAction(QObject *sender = nullptr) override;
    void gotoToPrevTabAction(QObject *sender = nullptr) override;
    void focusTextOfShownDocument() override;
    // Saves the document when it has unsaved changes and lets it leave the document controller
    // when no window shows it; null means the window's current document.
    void saveAndRemoveFromDCWithDocument(KPLDocument *document = nullptr);

    // ---- Bars, outline, theme ----
    void checkTabControlHideORVisible() override;
    void updateTabBarLeftInnerSpace() override;
    void showFixedOutlineViewWithView(QWidget *view) override;
    void hideFixedOutlineView() override;
    void updateThemeMode(bool dark) override;
    void updateAllViewConstraints() override;
    // As narrow as the shown editor pane allows, beside the docked info pane when it shows.
    QSize minimumSizeHint() const override;
    // True while a bar or inset change is still animating.
    bool isAnimating() const;

    // ---- Accessors ----
    QWidget *editorAreaView() override { return this; }
    int openTabCount() const override { return int(m_editorViewsArr.size()); }
    KPLEditorViewController *editorVC() const override { return m_editorVC; }
    LITabControl *tabControl() const { return m_tabControl; }
    KPLToolbarViewController *toolbarViewVC();
    const QList<KPLEditorTabItem *> &editorViewsArr() const { return m_editorViewsArr; }
    QStringList tabsOpenSortStates() const { return m_tabsOpenSortStates; }
    bool isTabControllFirstReloadData() const { return m_isTabControllFirstReloadData; }
    void setIsTabControllFirstReloadData(bool value) { m_isTabControllFirstReloadData = value; }
    QMenu *tabsDropdownMenu() const { return m_tabsDropdownMenu.get(); }
    // The tab item the tab bar reports, when it is one of this area's open tabs.
    KPLEditorTabItem *editorItemForTabItem(const LITabItem &item) const;
    // The tab's state in the tab bar (1 on, 0 off, -1 unconfirmed), or none without a tab.
    std::optional<qint64> tabStateOfItem(const KPLEditorTabItem *item) const;

    // The containers and the values that size them.
    QWidget *tabsBarContainerView() const { return m_tabsBarContainerView; }
    KPLBorderContainerView *toolbarView() const { return m_toolbarView; }
    QWidget *editorContainerWrapView() const { return m_editorContainerWrapView; }
    QWidget *editorContainerView() const { return m_editorContainerView; }
    KPLBorderContainerView *containerViewOutline();
    int tabsBarHeightContranit() const { return m_tabsBarHeight; }
    int tabsBarInnerSpaceWidthContranit() const { return m_tabsBarInnerSpaceWidth; }
    int toolbarHeightContranit() const { return m_toolbarHeight; }
    int editorLeadingContranit() const { return m_editorLeading; }
    int editorTrailingContranit() const { return m_editorTrailing; }

    // ---- Tab bar data source ----
    int tabControlNumberOfTabs(LITabControl *control) override;
    LITabItem tabControlItemAtIndex(LITabControl *control, int index) override;
    QMenu *tabControlMenuForItem(LITabControl *control, const LITabItem &item) override;
    QString tabControlTitleForItem(LITabControl *control, const LITabItem &item) override;
    void tabControlSetTitleForItem(LITabControl *control, const QString &title, const LITabItem &item) override;
    bool tabControlCanReorderItem(LITabControl *control, const LITabItem &item) override;
    void tabControlDidReorderItems(LITabControl *control, const QList<LITabItem> &orderedItems) override;
    void tabControlDidChangeSelection(const Notification &notification) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppDelegatePointer m_app;
    void viewDidLoad();
    void observe();
    void layoutTabsBarContainer();
    void layoutEditorContainerWrap();
    // Animated when the setting asks for it.
    void setTabsBarHeight(int height);
    void setToolbarHeight(int height);
    void setTabsBarInnerSpaceWidth(int width);
    void animateValue(int *field, int to, const std::function<void()> &apply);
    void applyBarHeights();

    void listViewSelectionDidChange(const Notification &notification);
    void listViewDidDoubleClicked(const Notification &notification);
    void tabControlItemCloseButtonDidClicked(const Notification &notification);
    void tabControlRearrageDataNotification(const Notification &notification);
    // Shows the tab of the document the notification names, when this area holds one, and brings
    // its window forward (kKPLDocumentWantsToBeShownNotification).
    void documentWantsToBeShownNotification(const Notification &notification);
    void documentFileDidDeleteNotification(const Notification &notification);
    void libraryDocumentDidDeleteNotification(const Notification &notification);
    void editorTextViewTextDidFirstChangeNotification(const Notification &notification);
    void preferencesChangeNotification();
    void thePublishingManagerServicesDidChanged();

    void tabControlReloadData();
    void doShowTheDocumentByTabDataItem(KPLEditorTabItem *item);
    void changeDocoumentWithPath(const QString &path);
    void displayDocument(KPLDocument *document, const QString &uuid);
    void displayDocumentByVC(KPLEditorViewController *pane);
    void showPane(KPLEditorViewController *pane);
    void removeShownPaneView();
    void afterDisplay(KPLEditorViewController *pane);
    void checkIsNeedToFocusEditor();
    void tabsAddOpenedTabsToTabsStates();
    KPLEditorTabItem *mostRecentOpenedTabs() const;
    void clearEmptyWindowControllerWithDocument(KPLDocument *document, bool isClosed = false);
    bool isDocumentInATab(const KPLDocument *document) const;
    void currentDocumentDidSaveFinish(KPLDocument *document, bool didSave);
    void finishClosingTab(KPLEditorTabItem *item);
    // A "newtab://<id>/Untitled" placeholder not used before.
    QString newTabPlaceholder() const;
    // A placeholder tab for the untitled `document` (not added yet).
    KPLEditorTabItem *makeUntitledTab(KPLDocument *document);
    void setupTitleBarShareButtonMenus();

    KPLBaseWindowControllerInterface *windowController() const;
    QObject *windowControllerObject() const;
    KPLDocument *theDoc() const;
    AppDelegate *appDelegate() const;
    // The owners of appDelegate(); empty without one.
    AppOwners owners() const { return AppOwners::of(appDelegate()); }
    KPLDocumentControllerInterface *documentController() const;
    // The URL of a request (3.1 of the opening rules); empty when the request ends there.
    QUrl urlForRequest(qint64 uuid, const QString &path) const;

    bool m_isUISetup = false;
    MyPreferences *m_prfs = nullptr;
    bool m_prfsIsHideTabbarToolbarOnEditorOnly = false;
    bool m_prfsIsHideToolbar = false;
    bool m_isNeedToFocusEditor = false;
    bool m_isTabControllFirstReloadData = false;
    QList<KPLEditorTabItem *> m_editorViewsArr;
    QStringList m_tabsOpenSortStates;
    KPLToolbarViewController *m_toolbarViewVC = nullptr;
    QPointer<KPLEditorViewController> m_editorVC;
    QWidget *m_editorContainerView = nullptr;
    LITabControl *m_tabControl = nullptr;
    KPLBorderContainerView *m_toolbarView = nullptr;
    QUrl m_libraryURL;
    QPointer<QObject> m_listViewVC;
    QPointer<QObject> m_externalTreeViewVC;
    std::unique_ptr<QMenu> m_tabsDropdownMenu;
    QWidget *m_tabsBarContainerView = nullptr;
    int m_tabsBarHeight = kTabBarHeight;
    int m_tabsBarInnerSpaceWidth = 0;
    int m_toolbarHeight = kToolbarHeight;
    int m_editorLeading = 0;
    int m_editorTrailing = 0;
    KPLBorderContainerView *m_containerViewOutline = nullptr;
    QWidget *m_editorContainerWrapView = nullptr;
    QList<QPointer<QVariantAnimation>> m_animations;
};
