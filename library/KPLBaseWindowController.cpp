/*
 * Runs one main window around a split view of tree, list and editor: it shows and hides the panes,
 * moves the focus between them, passes on look and preferences, and carries out the copy, export,
 * print and close commands. loadWindow registers for notifications and reads the first
 * preferences; setupBaseUI connects the panes' signals, so the panes must be set before it runs.
 * Commands work on editorVC() or theDoc() and do nothing where what they need is missing. Closing
 * runs from eventFilter through windowShouldClose, which may close a tab or ask about unsaved text
 * instead. Sheets are requested by signal, and the receiver comes back through beginSheet and
 * endSheet.
 */
#include "library/KPLBaseWindowController.h"

#include "app/FilePanelInterface.h"
#include "app/SharedServices.h"
#include "library/KPLBaseTreeViewController.h"
#include "library/KPLDocumentInfoViewController.h"
#include "library/KPLListViewController.h"
#include "library/KPLSplitViewController.h"
#include "library/KPLTableView.h"
#include "library/KPLTreeOutlineView.h"

#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLMDTextView.h"
#include "app/AppDelegatePointer.h"
#include "app/DynamicMenus.h"
#include "app/KPLAlertPresenter.h"
#include "app/SharedWindows.h"
#include "app/WindowStateStore.h"
#include "app/KPLAppearance.h"
#include "app/KPLDocument.h"
#include "app/KPLEditorLinkClickable.h"
#include "app/KPLEditorWrapViewControllerInterface.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "app/KPLWindow.h"
#include "core/MyPreferences.h"
#include "platform/ActionDispatcher.h"
#include "platform/MenuLifetime.h"
#include "platform/NotificationCenter.h"
#include "render/MarkdownWrap.h"
#include "render/KPLDocumentPageBuilder.h"
#include "render/RichTextPage.h"
#include "editor/KPLToolbarViewController.h"
#include "editor/KPLEditorTabItem.h"
#include "editor/KPLPreviewWebView.h"
#include "app/AtomicFileReplacement.h"
#include "app/KPLUnsavedTextQuestion.h"
#include "core/LocalizedStrings.h"
#include "platform/richtext/DocxWriter.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PrintedPageLinks.h"
#include "platform/web/WebEngineContext.h"
#include "platform/web/WebPageReadyWatcher.h"
#include "platform/web/WebPageSource.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Returns a reference so that setKeyboardModifiersQuery can replace the function for the whole
// process. The default asks the window system for the keys held now, not those recorded with the
// last event.
std::function<Qt::KeyboardModifiers()> &modifiersQuery()
{
    static std::function<Qt::KeyboardModifiers()> query = [] { return QGuiApplication::queryKeyboardModifiers(); };
    return query;
}

// The text view's own insertion of files, unless a tool or test replaced it.
KPLBaseWindowController::CopyFilesInLibrary defaultCopyFilesInLibrary()
{
    return [](KPLMDTextView *textView, const QStringList &paths, qint64 characterIndex, bool isFixDrag) {
        if (textView) {
            textView->doCopyFilesInLibrary(paths, int(characterIndex), isFixDrag);
        }
    };
}

// One function for the whole process, made on first use; InsertPhotos calls it.
KPLBaseWindowController::CopyFilesInLibrary &copyFilesInLibrary()
{
    static KPLBaseWindowController::CopyFilesInLibrary copy = defaultCopyFilesInLibrary();
    return copy;
}

// Shared by the windows of the process. It returns whether the user accepted; an empty function
// put here counts as a cancelled print.
KPLBaseWindowController::PrintPanel &printPanel()
{
    static KPLBaseWindowController::PrintPanel panel = [](QPrinter *printer, QWidget *window) {
        QPrintDialog dialog(printer, window);
        return dialog.exec() == QDialog::Accepted;
    };
    return panel;
}

// Works like printPanel, for Page Setup: true means the printer's new layout is to be kept.
KPLBaseWindowController::PrintPanel &pageSetupPanel()
{
    static KPLBaseWindowController::PrintPanel panel = [](QPrinter *printer, QWidget *window) {
        QPageSetupDialog dialog(printer, window);
        return dialog.exec() == QDialog::Accepted;
    };
    return panel;
}

// The pages chosen in Page Setup; invalid until then.
QPageLayout &chosenPageLayout()
{
    static QPageLayout layout;
    return layout;
}

// These two strings serve twice: as the extension given to the save panel and as the choice
// between the two writers in exportMarkdown.
const QString kRtfType = QStringLiteral("rtf");
const QString kDocxType = QStringLiteral("docx");

} // namespace

// The order matters: first the notifications stop, then the sheets go, then the event filter comes
// off, and the window is deleted last. Otherwise a notification or a window event could reach a
// controller that is already partly taken apart.
KPLBaseWindowController::~KPLBaseWindowController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // The sheets go before the window they were begun on.
    for (const QPointer<QObject> &owner : std::as_const(m_sheetOwners)) {
        // An owner that was deleted earlier reads as null here, and deleting null does nothing.
        delete owner.data();
    }
    delete m_publishMenu;
    if (m_window) {
        m_window->removeEventFilter(this);
        m_filteredWindow = nullptr;
        KPLBaseWindowControllerInterface::setControllerForWindow(m_window, nullptr);
    }
    // The popover is a child of the window and so goes before it. An info pane that was never
    // shown has no parent, so nothing else would delete it.
    delete m_infoPopover;
    delete m_docInfoVC;
    delete m_window;
}

// Later calls do nothing. The flag is set before windowDidLoad so that a call from inside it
// cannot register the observers twice.
void KPLBaseWindowController::loadWindow()
{
    if (m_isWindowLoaded) {
        return;
    }
    m_isWindowLoaded = true;
    windowDidLoad();
}

// Made on first use, without a parent. toggleShowOrHideOutlineView later reads the pane's parent
// to tell whether and where it is shown, so code that moves the pane must keep that parent right.
KPLDocumentInfoViewController *KPLBaseWindowController::docInfoVC()
{
    if (!m_docInfoVC) {
        m_docInfoVC = new KPLDocumentInfoViewController;
        m_docInfoVC->updateUIWithDarkMode(m_prfsIsDarkMode);
    }
    return m_docInfoVC;
}

KPLEditorWrapViewController *KPLBaseWindowController::editorWrapViewVC() const
{
    return m_editorWrapView;
}

// An area known just by its interface clears the concrete pointer, so editorWrapViewVC() returns
// null. The commands that need the concrete class, such as going through the tabs, then skip their
// work.
void KPLBaseWindowController::setEditorWrapViewVC(KPLEditorWrapViewControllerInterface *area)
{
    m_editorWrapViewVC = area;
    m_editorWrapView = nullptr;
}

// Both pointers refer to the same area here, and it receives the application this window was
// given.
void KPLBaseWindowController::setEditorWrapViewVC(KPLEditorWrapViewController *area)
{
    m_editorWrapViewVC = area;
    m_editorWrapView = area;
    if (area) {
        area->setAppDelegate(m_app);
    }
}

// The back pointer lets the tree ask this window for its full-screen state and its application.
void KPLBaseWindowController::setTreeViewVC(KPLBaseTreeViewController *tree)
{
    m_treeViewVC = tree;
    if (tree) {
        tree->setBaseWindowController(this);
    }
}

KPLEditorViewController *KPLBaseWindowController::editorVC() const
{
    return m_editorWrapViewVC ? m_editorWrapViewVC->editorVC() : nullptr;
}

void KPLBaseWindowController::revealHeadingOfShownDocument(int number)
{
    if (KPLEditorViewController *editor = editorVC()) {
        editor->revealHeading(number);
    }
}

// The document in the editor wins over the one given to setDocument, which serves as the fallback
// while the editor shows none.
KPLDocument *KPLBaseWindowController::theDoc() const
{
    if (KPLEditorViewController *editor = editorVC()) {
        if (KPLDocument *doc = editor->doc()) {
            return doc;
        }
    }
    return m_document;
}

// The title is taken from theDoc(), so while the editor shows another document the title stays
// with that one.
void KPLBaseWindowController::setDocument(KPLDocument *doc)
{
    m_document = doc;
    synchronizeWindowTitleWithDocumentName();
}

AppDelegate *KPLBaseWindowController::appDelegate() const
{
    return m_app.orRunningApplication();
}

// Looked up anew on each call; callers test the member they need for null.
AppOwners KPLBaseWindowController::owners() const
{
    return AppOwners::of(appDelegate());
}

void KPLBaseWindowController::setAppDelegate(AppDelegate *app)
{
    m_app = app;
    if (m_editorWrapView) {
        m_editorWrapView->setAppDelegate(app);
    }
}

MyPreferences *KPLBaseWindowController::prfs() const
{
    return MyPreferences::sharedInstance();
}

// ---- Pane state ----

qint64 KPLBaseWindowController::paneState() const
{
    // Asked before isEditorOnlyMode. What is left after both tests counts as three panes; in a
    // window without a list that means the tree is shown.
    if (isLibraryTwoPaneMode()) {
        return KPLPaneStateListAndEditor;
    }
    return isEditorOnlyMode() ? KPLPaneStateEditorOnly : KPLPaneStateThreePanes;
}

// With a list, the list alone decides: list collapsed and tree shown still counts as editor only.
// Without a list the tree decides.
bool KPLBaseWindowController::isEditorOnlyMode() const
{
    if (KPLSplitViewItem *list = m_splitViewController->listItem()) {
        return list->isCollapsed();
    }
    KPLSplitViewItem *tree = m_splitViewController->catItem();
    return tree && tree->isCollapsed();
}

// Needs both panes, so it is false in a window without a list.
bool KPLBaseWindowController::isLibraryTwoPaneMode() const
{
    KPLSplitViewItem *list = m_splitViewController->listItem();
    KPLSplitViewItem *tree = m_splitViewController->catItem();
    return list && !list->isCollapsed() && tree && tree->isCollapsed();
}

bool KPLBaseWindowController::isInFullScreen() const
{
    return m_window && (m_window->windowState() & Qt::WindowFullScreen);
}

// For types 1 and 2 the info pane is docked, and it is showing when its parent is something other
// than the popover. For other types the popover's visibility answers.
bool KPLBaseWindowController::isShowInfoPopoverInOpen() const
{
    const qint64 type = prfs()->documentOutlineDisplayType();
    if (type == 1 || type == 2) {
        return m_docInfoVC && m_docInfoVC->parentWidget() && m_docInfoVC->parentWidget() != m_infoPopover;
    }
    return m_infoPopover && m_infoPopover->isVisible();
}

// The name passed in is ignored. The result is empty just when there is no document.
QString KPLBaseWindowController::windowTitleForDocumentDisplayName(const QString &) const
{
    KPLDocument *doc = theDoc();
    if (!doc) {
        return QString();
    }
    // A document without a file has no title of its own: the window says what its tab says.
    const QString title = doc->documentTitleRemoveMark();
    return title.isEmpty() ? KPLLocalizedString(QStringLiteral("Untitled")) : title;
}

void KPLBaseWindowController::synchronizeWindowTitleWithDocumentName()
{
    if (m_window) {
        m_window->setWindowTitle(windowTitleForDocumentDisplayName(QString()));
    }
}

// ---- Set-up ----

void KPLBaseWindowController::windowDidLoad()
{
    // The observers are registered under this object and removed together in the destructor.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, kKPLTheEditorLinkEnableClickableNotification,
                       [this](const Notification &) { editorLinkEnableClickableNotification(true); });
    center.addObserver(this, kKPLTheEditorLinkDisableClickableNotification,
                       [this](const Notification &) { editorLinkEnableClickableNotification(false); });
    // Limited to the shared preferences object, so the same notification from another sender is
    // ignored.
    center.addObserver(this, MyPreferencesDidChangeNotification, prfs(),
                       [this](const Notification &) { preferencesChangeBaseNotification(); });
    // These copies are what preferencesChangeBaseNotification compares with to find out which
    // preference changed, so they are filled before the first theme pass.
    m_prfsIsDarkMode = prfs()->isDarkThemes();
    m_prfsOutlineDisplayType = prfs()->documentOutlineDisplayType();
    // The starting point for eventFilter, which acts when the state differs from this one.
    m_wasFullScreen = isInFullScreen();
    updateThemeMode();
}

// Needs the split view controller and the panes to be set. The tree and list connections are made
// for the panes present now; a tree or list set later gets none from here.
void KPLBaseWindowController::setupBaseUI()
{
    m_splitViewController->viewDidLoad();
    connect(m_splitViewController, &KPLSplitViewController::didResizeSubviews, this, [this] {
        // The area is looked up when the signal comes, so one set after this call is served too.
        if (m_editorWrapViewVC) {
            m_editorWrapViewVC->updateAllViewConstraints();
        }
    });
    connect(m_splitViewController, &KPLSplitViewController::panesCollapsedToFit, this,
            &KPLBaseWindowController::doActionAfterResizePane);
    if (m_treeViewVC) {
        KPLTreeOutlineView *outline = m_treeViewVC->outlineView();
        connect(outline, &KPLTreeOutlineView::tabKeyDown, this, [this, outline] { outlineViewTabKeyDown(outline); });
        connect(outline, &KPLTreeOutlineView::backtabKeyDown, this,
                [this, outline] { outlineViewBacktabKeyDown(outline); });
        connect(outline, &KPLTreeOutlineView::rightKeyDown, this,
                [this, outline] { outlineViewRightKeyDown(outline); });
    }
    if (m_listViewVC && m_listViewVC->tableView()) {
        KPLTableView *table = m_listViewVC->tableView();
        // Tab and Right both go on to the editor; Left and Shift+Tab both go back to the tree.
        connect(table, &KPLTableView::tabKeyDown, this, [this, table] { tableViewTabKeyDown(table); });
        connect(table, &KPLTableView::rightKeyDown, this, [this, table] { tableViewTabKeyDown(table); });
        connect(table, &KPLTableView::leftKeyDown, this, [this, table] { tableViewLeftKeyDown(table); });
        connect(table, &KPLTableView::backtabKeyDown, this, [this, table] { tableViewLeftKeyDown(table); });
        connect(m_listViewVC, &KPLListViewController::searchFieldTabKeyDown, this, [this] { searchFieldTabKeyDown(); });
    }
    // Panes attached after the first theme pass take the look now.
    updateThemeMode();
    synchronizeWindowTitleWithDocumentName();
    // Brings the tab bar and list margins in line with the panes as they stand at the start.
    doActionAfterResizePane();
}

// ---- Pane operations ----

void KPLBaseWindowController::setCollapsed(QObject *object, bool collapsed)
{
    // An object that is no split view item is ignored. Whether the change is animated follows the
    // preference.
    if (auto *item = qobject_cast<KPLSplitViewItem *>(object)) {
        item->setCollapsed(collapsed, prfs()->isEnableAnimation());
    }
}

// With animation the split view does the toggling; without it the tree's collapsed state is
// flipped directly. Does nothing without a tree.
void KPLBaseWindowController::toggleSidebarWithVC(KPLSplitViewController *splitViewController)
{
    if (!splitViewController || !splitViewController->catItem()) {
        return;
    }
    if (prfs()->isEnableAnimation()) {
        splitViewController->toggleSidebar(true);
    } else {
        KPLSplitViewItem *tree = splitViewController->catItem();
        tree->setCollapsed(!tree->isCollapsed(), false);
    }
}

// From two panes this collapses the list, leaving the editor. From other states it hands over to
// toggleShowPaneThreePane, which goes from three panes to one and back. Without a list it toggles
// the tree.
void KPLBaseWindowController::toggleShowPaneEditorOnly(QObject *sender)
{
    KPLSplitViewItem *list = m_splitViewController->listItem();
    if (!list) {
        toggleSidebarWithVC(m_splitViewController);
        doActionAfterResizePane();
        return;
    }
    if (isLibraryTwoPaneMode()) {
        setCollapsed(list, true);
        doActionAfterResizePane();
        return;
    }
    toggleShowPaneThreePane(sender);
}

// Steps by what is shown now: three panes lose the tree, two lose the list, and otherwise the list
// comes back while the tree stays as it is. Pressed repeatedly from three panes it gives 2, 1, 2,
// 1.
void KPLBaseWindowController::toggleShowPaneTwoPane(QObject *)
{
    KPLSplitViewItem *list = m_splitViewController->listItem();
    KPLSplitViewItem *tree = m_splitViewController->catItem();
    if (!list || !tree) {
        toggleSidebarWithVC(m_splitViewController);
        doActionAfterResizePane();
        return;
    }
    if (!tree->isCollapsed() && !list->isCollapsed()) {
        toggleSidebarWithVC(m_splitViewController); // 3 -> 2
    } else if (tree->isCollapsed() && !list->isCollapsed()) {
        setCollapsed(list, true); // 2 -> 1
    } else {
        setCollapsed(list, false); // 1 -> 2; tree shown, list collapsed -> 3
    }
    doActionAfterResizePane();
}

// From three panes both side panes go; from other states whatever is missing comes back.
void KPLBaseWindowController::toggleShowPaneThreePane(QObject *)
{
    KPLSplitViewItem *list = m_splitViewController->listItem();
    KPLSplitViewItem *tree = m_splitViewController->catItem();
    if (!list || !tree) {
        toggleSidebarWithVC(m_splitViewController);
        doActionAfterResizePane();
        return;
    }
    if (!tree->isCollapsed() && !list->isCollapsed()) {
        setCollapsed(list, true); // 3 -> 1
        setCollapsed(tree, true);
    } else if (tree->isCollapsed() && !list->isCollapsed()) {
        toggleSidebarWithVC(m_splitViewController); // 2 -> 3
    } else {
        setCollapsed(tree, false); // 1 (or tree shown, list collapsed) -> 3
        setCollapsed(list, false);
    }
    doActionAfterResizePane();
}

// Reaches a stored state through the toggles. They act on the present state, so each is guarded by
// a test that the window is not already there; without it, restoring the same state would leave
// it.
void KPLBaseWindowController::setupPaneWithPaneState(qint64 state)
{
    if (m_splitViewController->listItem()) {
        if (state == KPLPaneStateEditorOnly && !isEditorOnlyMode()) {
            toggleShowPaneEditorOnly(nullptr);
        } else if (state == KPLPaneStateListAndEditor && !isLibraryTwoPaneMode()) {
            toggleShowPaneTwoPane(nullptr);
        } else if (state == KPLPaneStateThreePanes && (isEditorOnlyMode() || isLibraryTwoPaneMode())) {
            toggleShowPaneThreePane(nullptr);
        }
        return;
    }
    // Without a list there are two states, tree shown or hidden, so both of the other stored
    // values mean that the tree is shown.
    if (state == KPLPaneStateEditorOnly && !isEditorOnlyMode()) {
        toggleShowPaneEditorOnly(nullptr);
    } else if (state != KPLPaneStateEditorOnly && isEditorOnlyMode()) {
        toggleShowPaneTwoPane(nullptr);
    }
}

// Call this after panes are shown, hidden or collapsed: the space left of the tab bar depends on
// which panes are open. The list is adjusted just for a library document.
void KPLBaseWindowController::doActionAfterResizePane()
{
    if (m_editorWrapViewVC) {
        m_editorWrapViewVC->checkTabControlHideORVisible();
        m_editorWrapViewVC->updateTabBarLeftInnerSpace();
    }
    KPLDocument *doc = theDoc();
    if (m_listViewVC && doc && doc->isLibraryDocument()) {
        m_listViewVC->updateListViewConstraint();
    }
}

// ---- Focus and keys ----

void KPLBaseWindowController::focusSearchField(QObject *)
{
    // A window without a list has no search field, so the tree takes the focus instead.
    if (m_listViewVC && m_listViewVC->tbSearchTextField()) {
        m_listViewVC->tbSearchTextField()->setFocus(Qt::OtherFocusReason);
        // Its words are picked, so that typing starts a new search.
        m_listViewVC->tbSearchTextField()->selectAll();
    } else if (m_treeViewVC) {
        m_treeViewVC->outlineView()->setFocus(Qt::OtherFocusReason);
    }
}

void KPLBaseWindowController::focusEditorField(QObject *)
{
    if (KPLEditorViewController *editor = editorVC(); editor && editor->textView()) {
        editor->textView()->setFocus(Qt::OtherFocusReason);
    }
}

// The way into the editor from the other panes. Unlike focusEditorField it also lets the text view
// adjust its selection after taking the focus.
void KPLBaseWindowController::focusEditor()
{
    KPLEditorViewController *editor = editorVC();
    if (!editor || !editor->textView()) {
        return;
    }
    editor->textView()->setFocus(Qt::TabFocusReason);
    editor->textViewSelectionMoveToFirstLineIfInBegin();
}

// Tab goes through the panes in the order search field, tree, list, editor; Shift+Tab back.
void KPLBaseWindowController::outlineViewTabKeyDown(const KPLTreeOutlineView *outline)
{
    // A signal from an outline that is no longer this window's tree is ignored; the other key
    // handlers make the same check.
    if (!m_treeViewVC || outline != m_treeViewVC->outlineView()) {
        return;
    }
    KPLSplitViewItem *list = m_splitViewController->listItem();
    // A collapsed list is skipped and Tab goes straight to the editor. A list without a split view
    // item counts as open.
    if (m_listViewVC && m_listViewVC->tableView() && !(list && list->isCollapsed())) {
        m_listViewVC->tableView()->setFocus(Qt::TabFocusReason);
    } else {
        focusEditor();
    }
}

// The search field belongs to the list controller, so Shift+Tab does nothing in a window without a
// list.
void KPLBaseWindowController::outlineViewBacktabKeyDown(const KPLTreeOutlineView *outline)
{
    if (!m_treeViewVC || outline != m_treeViewVC->outlineView() || !m_listViewVC) {
        return;
    }
    if (QLineEdit *search = m_listViewVC->tbSearchTextField()) {
        search->setFocus(Qt::BacktabFocusReason);
    }
}

// Goes to the tree unless it is collapsed, and then to the list.
void KPLBaseWindowController::searchFieldTabKeyDown()
{
    KPLSplitViewItem *tree = m_splitViewController->catItem();
    if (m_treeViewVC && !(tree && tree->isCollapsed())) {
        m_treeViewVC->outlineView()->setFocus(Qt::TabFocusReason);
    } else if (m_listViewVC && m_listViewVC->tableView()) {
        m_listViewVC->tableView()->setFocus(Qt::TabFocusReason);
    }
}

void KPLBaseWindowController::outlineViewRightKeyDown(const KPLTreeOutlineView *outline)
{
    if (!m_treeViewVC || outline != m_treeViewVC->outlineView()) {
        return;
    }
    if (m_listViewVC) {
        if (KPLTableView *table = m_listViewVC->tableView()) {
            table->setFocus(Qt::TabFocusReason);
        }
        // Gives the arrow keys a row to start from when the list has no selection yet.
        m_listViewVC->selectFirstIfNoSelected();
    } else {
        focusEditor();
    }
}

void KPLBaseWindowController::tableViewTabKeyDown(const KPLTableView *table)
{
    if (!m_listViewVC || table != m_listViewVC->tableView()) {
        return;
    }
    focusEditor();
}

void KPLBaseWindowController::tableViewLeftKeyDown(const KPLTableView *table)
{
    if (!m_listViewVC || table != m_listViewVC->tableView() || !m_treeViewVC) {
        return;
    }
    m_treeViewVC->outlineView()->setFocus(Qt::BacktabFocusReason);
}

// ---- Editor commands ----

void KPLBaseWindowController::toggleEditorAndPreviewViewMode(QObject *)
{
    if (KPLEditorViewController *editor = editorVC()) {
        editor->toggleEditorAndPreviewViewMode();
    }
}

void KPLBaseWindowController::toggleEditorOnlyORPreviewOnlyMode(QObject *)
{
    if (KPLEditorViewController *editor = editorVC()) {
        editor->toggleEditorOnlyORPreviewOnlyMode();
    }
}

void KPLBaseWindowController::gotoToNextTabAction(QObject *sender)
{
    if (m_editorWrapViewVC) {
        m_editorWrapViewVC->gotoToNextTabAction(sender);
    }
}

void KPLBaseWindowController::gotoToPrevTabAction(QObject *sender)
{
    if (m_editorWrapViewVC) {
        m_editorWrapViewVC->gotoToPrevTabAction(sender);
    }
}

void KPLBaseWindowController::parseAllTextHihlightNow()
{
    if (KPLEditorViewController *editor = editorVC()) {
        editor->parseAllTextHihlightNow();
    }
}

void KPLBaseWindowController::renderEditorPreviewWebViewIfNeeded()
{
    if (KPLEditorViewController *editor = editorVC()) {
        editor->renderEditorPreviewWebViewIfNeeded();
    }
}

QWidget *KPLBaseWindowController::windowWidget() const
{
    return m_window;
}

// Loading comes first so that the look and the observers are in place before the window appears; a
// window already loaded is just brought forward.
void KPLBaseWindowController::showWindow(QObject *sender)
{
    loadWindow();
    makeKeyAndOrderFront(sender);
}

bool KPLBaseWindowController::isTreeViewReady() const
{
    return m_treeViewVC && m_treeViewVC->isTreeViewReady();
}

// The list is preferred and the tree is the fallback. The result is null when the window has
// neither.
QObject *KPLBaseWindowController::openFilesNotificationObject() const
{
    if (m_listViewVC) {
        return m_listViewVC;
    }
    return m_treeViewVC;
}

void KPLBaseWindowController::makeKeyAndOrderFront(QObject *)
{
    if (!m_window) {
        return;
    }
    // Shown before it is raised and activated, since a hidden window cannot be brought forward or
    // take the keys.
    m_window->show();
    noteOrderedFront(this);
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        m_window->raise(); // the off-screen platform has no stacking order
    }
    m_window->activateWindow();
}

void KPLBaseWindowController::copyHtml(QObject *)
{
    KPLEditorViewController *editor = editorVC();
    if (!editor || !editor->textView()) {
        return;
    }
    const QString whole = editor->textView()->string();
    const TextRange selected = editor->textView()->selectedRange();
    // Without a selection the whole text is copied. Location and length index the same string: in
    // "one two", location 4 and length 3 give "two".
    const QString text = selected.length > 0 ? whole.mid(selected.location, selected.length) : whole;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The document's own line break setting goes before the general preference. The clipboard then
    // gets the HTML source as plain text.
    const bool newlineBR = editor->doc() ? editor->doc()->isMarkdownNewlineToBR() : prfs()->isTranslateNewlineToBRtags();
    clipboard->setText(MarkdownWrap::markdownToHtml(text, newlineBR, MarkdownRenderTypeDefault, nullptr));
}

// ---- Window commands ----

void KPLBaseWindowController::cancelOperation(QObject *sender)
{
    // An open table builder closes first; Escape leaves full screen otherwise.
    if (KPLEditorViewController *editor = editorVC(); editor && editor->textView()
        && editor->textView()->isTableBuilderShowing()) {
        editor->textView()->hideTableBuilderContainerView();
        // One press of Escape does one thing: with a table builder open in full screen, a second
        // press is needed to leave full screen.
        return;
    }
    if (isInFullScreen()) {
        toggleFullScreen(sender);
    }
}

// Changes the full-screen bit alone, so a maximized window is still maximized when it comes back.
// The panes are adjusted later, when eventFilter sees the state change.
void KPLBaseWindowController::toggleFullScreen(QObject *)
{
    if (!m_window) {
        return;
    }
    if (isInFullScreen()) {
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowFullScreen);
    } else {
        m_window->setWindowState(m_window->windowState() | Qt::WindowFullScreen);
    }
    if (!m_window->isVisible()) {
        m_window->show();
    }
}

void KPLBaseWindowController::toggleFloating(QObject *sender)
{
    if (!m_window) {
        return;
    }
    // The level has two values, 0 and the floating one, and the window flag below is derived from
    // it.
    m_windowLevel = m_windowLevel == 0 ? kKPLFloatingWindowLevel : 0;
    // Changing the flag hides the window: it is shown again, in front.
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, m_windowLevel == kKPLFloatingWindowLevel);
    makeKeyAndOrderFront(sender);
}

// The flag travels to windowShouldClose through the window's Close event, which close() delivers
// before it returns.
void KPLBaseWindowController::closeCurrentTab(QObject *sender)
{
    m_isDoCloseCurrentTab = true;
    performClose(sender);
}

void KPLBaseWindowController::performClose(QObject *)
{
    if (m_window) {
        m_window->close();
    }
    // Cleared even when the close was refused or there was no window; left set, the next ordinary
    // close would close a tab instead.
    m_isDoCloseCurrentTab = false;
}

// An empty function brings back the default query.
void KPLBaseWindowController::setKeyboardModifiersQuery(std::function<Qt::KeyboardModifiers()> query)
{
    modifiersQuery() = query ? std::move(query) : [] { return QGuiApplication::queryKeyboardModifiers(); };
}

// Returns whether the window may close. False means that a tab was closed in its place, or that
// the question about unsaved text has not been settled yet.
bool KPLBaseWindowController::windowShouldClose()
{
    const Qt::KeyboardModifiers flags = modifiersQuery()();
    const bool command = flags & Qt::ControlModifier;
    const bool shift = flags & Qt::ShiftModifier;
    // Control held, as in Ctrl+W, closes the current tab, and so does closeCurrentTab. Control and
    // Shift together mean the whole window. With none of these, as with the title bar button, the
    // window closes.
    if (!(command && shift) && (command || m_isDoCloseCurrentTab)) {
        const bool closed = m_editorWrapViewVC && m_editorWrapViewVC->closeTheCurrentTab();
        m_isDoCloseCurrentTab = false;
        // If the area closed no tab, the code goes on and closes the window.
        if (closed) {
            synchronizeWindowTitleWithDocumentName();
            return false;
        }
    }
    if (!askBeforeLosingText()) {
        return false;
    }
    // Saved once the close is certain, so a refused close leaves the stored state alone. Library
    // and other windows are stored apart, told by the document shown.
    if (WindowStateStore *states = owners().windowStates) {
        KPLDocument *doc = theDoc();
        states->saveLastWindowState(doc && doc->isLibraryDocument() ? WindowStateStore::Kind::Library
                                                                    : WindowStateStore::Kind::External,
                                    theWindowStates());
    }
    return true;
}

// Collects the documents of the tabs, adds the shown one if no tab holds it, and asks about them
// together. True means the window may close now.
bool KPLBaseWindowController::askBeforeLosingText()
{
    QList<KPLDocument *> docs;
    if (KPLEditorWrapViewController *area = editorWrapViewVC()) {
        for (KPLEditorTabItem *item : area->editorViewsArr()) {
            if (KPLDocument *doc = item ? item->document() : nullptr) {
                docs << doc;
            }
        }
    }
    if (KPLDocument *doc = theDoc(); doc && !docs.contains(doc)) {
        docs << doc;
    }
    // m_closesAfterQuestion is set just during the second close made below, after the question has
    // been answered; asking again would never let the window go.
    if (m_closesAfterQuestion || !KPLUnsavedTextQuestion::anyWouldLoseText(docs)) {
        return true;
    }
    // Answered at once (the alerts are modal): the window closes now. A save panel answers later:
    // the window closes then.
    enum State { Asking, AnsweredAtOnce, AnsweredLater };
    // Shared with the callback because it may run after this function has returned.
    auto state = std::make_shared<State>(Asking);
    QPointer<KPLBaseWindowController> self(this);
    KPLUnsavedTextQuestion::resolve(docs, [self, state] {
        if (*state == Asking) {
            *state = AnsweredAtOnce;
            return;
        }
        if (self && self->m_window) {
            // Sends the window through windowShouldClose again with the question marked as
            // settled. close() delivers its event before returning, so the flag covers this one
            // close.
            self->m_closesAfterQuestion = true;
            self->m_window->close();
            self->m_closesAfterQuestion = false;
        }
    });
    if (*state == AnsweredAtOnce) {
        return true;
    }
    *state = AnsweredLater;
    // Until the callback comes, this close is refused. If it never comes, the window stays open.
    return false;
}

// Handles events of the main window alone. Returning true keeps the event from the window; false
// lets the window handle it as usual.
bool KPLBaseWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as objects, never through the window pointer's own type.
    if (watched != m_filteredWindow) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Close:
        if (!windowShouldClose()) {
            // Ignoring the event tells QWidget::close that it was refused; returning true alone
            // would keep the window's closeEvent from running but would not mark the refusal.
            event->ignore();
            return true;
        }
        if (m_infoPopover) {
            m_infoPopover->close();
        }
        // Put off to the next turn of the event loop, so that the window has finished with its
        // Close event first. With this object as context, the call is dropped if the controller is
        // deleted before then.
        QTimer::singleShot(0, this, &KPLBaseWindowController::windowDidClose);
        return false;
    case QEvent::WindowStateChange:
        // The same event comes for minimizing and maximizing, so the remembered state decides
        // whether full screen really changed.
        if (isInFullScreen() != m_wasFullScreen) {
            m_wasFullScreen = isInFullScreen();
            windowDidChangeFullScreen();
        }
        return false;
    case QEvent::KeyPress:
        // Escape that no pane took.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
            && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
            cancelOperation(nullptr);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The panes leave room for the window buttons, and that room changes with full screen.
void KPLBaseWindowController::windowDidChangeFullScreen()
{
    if (m_editorWrapViewVC) {
        m_editorWrapViewVC->updateTabBarLeftInnerSpace();
    }
    if (m_listViewVC) {
        m_listViewVC->updateListViewConstraint();
    }
    if (m_treeViewVC) {
        m_treeViewVC->updateTreeViewConstraint();
    }
}

// ---- Info pane ----

QFrame *KPLBaseWindowController::infoPopover()
{
    if (!m_infoPopover) {
        // A Qt popup closes itself on a click outside it. As a child of the window it is made once
        // and reused.
        auto *popover = new QFrame(m_window, Qt::Popup | Qt::FramelessWindowHint);
        popover->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(popover);
        layout->setContentsMargins(0, 0, 0, 0);
        m_infoPopover = popover;
    }
    return m_infoPopover;
}

// One info pane serves both places. With types 1 and 2 it is docked in the editor area, otherwise
// it sits in the popover. The pane's parent tells where it is, so a change of type moves it out of
// the old place first.
void KPLBaseWindowController::toggleShowOrHideOutlineView(QObject *)
{
    const qint64 type = prfs()->documentOutlineDisplayType();
    KPLDocumentInfoViewController *info = docInfoVC();
    const bool docked = type == 1 || type == 2;
    if (docked) {
        // Taken out of the popover and left without a parent, so that the test below sees it as
        // not shown and docks it.
        if (m_infoPopover && info->parentWidget() == m_infoPopover) {
            m_infoPopover->layout()->removeWidget(info);
            info->setParent(nullptr);
        }
        if (!m_editorWrapViewVC) {
            return;
        }
        // A parent means the pane is docked, so this call hides it. That relies on
        // hideFixedOutlineView leaving the pane without a parent; otherwise the next toggle could
        // not show it.
        if (info->parentWidget()) {
            m_editorWrapViewVC->hideFixedOutlineView();
        } else {
            m_editorWrapViewVC->showFixedOutlineViewWithView(info);
        }
    } else {
        QFrame *popover = infoPopover();
        if (info->parentWidget() != popover) {
            // Still docked from an earlier type: the editor area lets go of it before the popover
            // takes it.
            if (info->parentWidget() && m_editorWrapViewVC) {
                m_editorWrapViewVC->hideFixedOutlineView();
            }
            info->setParent(popover);
            popover->layout()->addWidget(info);
        }
        info->setVisible(true);
        // The second press closes the popover and stops here, since a hidden pane needs no new
        // contents.
        if (popover->isVisible()) {
            popover->close();
            return;
        }
        info->resize(info->width(), kInfoPopoverHeight);
    }
    // The pane learns its window before the notifications go out, and both come before the popover
    // is shown, so that it can open with the current document's contents.
    info->setWinCtl(this);
    if (KPLEditorViewController *editor = editorVC()) {
        editor->postInfoPanelCurrentDocumentChangedNotification();
    }
    if (KPLDocument *doc = theDoc()) {
        NotificationCenter::defaultCenter().post(kKPLInfoPanelCurrentDocDidChangedNotification, nullptr,
                                                 {{QStringLiteral("doc"), QVariant::fromValue(static_cast<QObject *>(doc))}});
    }
    if (!docked) {
        showInfoPopover();
    }
}

// Places the popup centred under the anchor, then keeps it on the screen. Needs m_window.
void KPLBaseWindowController::showInfoPopover()
{
    QFrame *popover = infoPopover();
    QWidget *content = m_window->centralWidget() ? m_window->centralWidget() : m_window.data();
    // The anchor: 25 x 25 at (W - 59, 33) of the content, top-left origin; the popup opens below it.
    const int width = content->width();
    const QRect anchor(width - 59, 33, 25, 25);
    const QSize size(qMax(docInfoVC()->width(), KPLDocumentInfoViewController::kDefaultWidth), kInfoPopoverHeight);
    // With content 1000 wide the anchor runs from x 941 to 965 and y 33 to 57; a popup 300 wide
    // then starts at x 953 - 150 = 803 and y 58, in content coordinates.
    QPoint topLeft = content->mapToGlobal(QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1));
    if (QScreen *screen = m_window->screen()) {
        const QRect available = screen->availableGeometry();
        // right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a popup 300
        // wide may start at 1620 at most. The inner qMax keeps the upper bound from falling below
        // the lower one when the popup is larger than the screen; it then starts at the screen's
        // edge.
        topLeft.setX(qBound(available.left(), topLeft.x(), qMax(available.left(), available.right() + 1 - size.width())));
        topLeft.setY(qBound(available.top(), topLeft.y(), qMax(available.top(), available.bottom() + 1 - size.height())));
    }
    popover->setGeometry(QRect(topLeft, size));
    popover->show();
}

// ---- Theme ----

QPalette KPLBaseWindowController::windowPalette(bool dark)
{
    return KPLAppearance::palette(dark);
}

// Uses the remembered m_prfsIsDarkMode, so a caller has to update that first. Missing panes are
// skipped, which lets this run before they are attached.
void KPLBaseWindowController::updateThemeMode()
{
    const bool dark = m_prfsIsDarkMode;
    if (m_window) {
        m_window->setPalette(windowPalette(dark));
    }
    if (m_infoPopover) {
        m_infoPopover->setPalette(windowPalette(dark));
    }
    if (m_docInfoVC) {
        // Once the pane has a parent it can take its palette from there; without one it has to be
        // set by hand.
        if (!m_docInfoVC->parentWidget()) {
            m_docInfoVC->setPalette(windowPalette(dark));
        }
        m_docInfoVC->updateUIWithDarkMode(dark);
    }
    if (m_treeViewVC) {
        m_treeViewVC->updateUIWithDarkMode(dark);
        // The rows are painted on the viewport, a widget of its own, and their delegate reads the
        // look while painting.
        m_treeViewVC->outlineView()->viewport()->update();
    }
    if (m_listViewVC) {
        m_listViewVC->updateUIWithDarkMode(dark);
    }
    if (m_editorWrapViewVC) {
        m_editorWrapViewVC->updateThemeMode(dark);
    }
}

// The notification does not say which preference changed, so the remembered values are compared
// and work is done just for a difference.
void KPLBaseWindowController::preferencesChangeBaseNotification()
{
    if (prfs()->isDarkThemes() != m_prfsIsDarkMode) {
        m_prfsIsDarkMode = prfs()->isDarkThemes();
        updateThemeMode();
    }
    const qint64 type = prfs()->documentOutlineDisplayType();
    if (type != m_prfsOutlineDisplayType) {
        m_prfsOutlineDisplayType = type;
        if (m_infoPopover && m_infoPopover->isVisible()) {
            m_infoPopover->close();
        }
        if (m_editorWrapViewVC) {
            m_editorWrapViewVC->hideFixedOutlineView();
        }
        // Both places are hidden by now, so the toggle opens the outline in its new place, even if
        // it was closed before the change.
        QTimer::singleShot(200, this, [this] { toggleShowOrHideOutlineView(nullptr); });
    }
}

void KPLBaseWindowController::editorLinkEnableClickableNotification(bool enable)
{
    KPLEditorViewController *editor = editorVC();
    HGMarkdownHighlighter *highlighter = editor ? editor->highlighter() : nullptr;
    // Nothing to do when the state is already right; this spares a highlighting pass over the
    // text.
    if (!highlighter || highlighter->isEnableLinkClickable() == enable) {
        return;
    }
    highlighter->setIsEnableLinkClickable(enable);
    highlighter->highlightNow();
}

// ---- Messages ----

void KPLBaseWindowController::showMessageInfo(const QString &message)
{
    // The tree pane holds the message label, so in a window without a tree the message is dropped.
    if (m_treeViewVC) {
        m_treeViewVC->showMessageInfo(message);
    }
}

void KPLBaseWindowController::hideMessageInfo()
{
    if (m_treeViewVC) {
        m_treeViewVC->hideMessageInfo();
    }
}

// ---- Document actions ----

void KPLBaseWindowController::setCopyFilesInLibrary(CopyFilesInLibrary copy)
{
    // An empty function brings back the text view's own insertion. The setting holds for the whole
    // process, not for one window.
    copyFilesInLibrary() = copy ? std::move(copy) : defaultCopyFilesInLibrary();
}

void KPLBaseWindowController::setPrintPanel(PrintPanel panel)
{
    // Unlike setCopyFilesInLibrary, an empty function is kept as it is, and printing then ends as
    // if it had been cancelled.
    printPanel() = std::move(panel);
}

void KPLBaseWindowController::setPageSetupPanel(PrintPanel panel)
{
    pageSetupPanel() = std::move(panel);
}

QPageLayout KPLBaseWindowController::pageLayout()
{
    // A default-made QPageLayout is invalid, which is how "nothing chosen yet" is told; the layout
    // of a fresh printer then serves.
    return chosenPageLayout().isValid() ? chosenPageLayout() : QPrinter(QPrinter::HighResolution).pageLayout();
}

void KPLBaseWindowController::setPageLayout(const QPageLayout &layout)
{
    chosenPageLayout() = layout;
}

// The panel starts from the present layout, so an earlier choice is shown again. A cancelled panel
// changes nothing; an accepted one applies to later prints from the other windows too.
void KPLBaseWindowController::runPageLayout(QObject *)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pageLayout());
    if (pageSetupPanel() && pageSetupPanel()(&printer, m_window)) {
        setPageLayout(printer.pageLayout());
    }
}

// Makes a title usable as a file name: "a/b" becomes "a-b", and the result takes at most 200 bytes
// in UTF-8. Seventy characters of 3 bytes are 210 bytes, so 66 of them, 198 bytes, are kept.
QString KPLBaseWindowController::proposedFileName(const QString &name)
{
    QString out = name;
    out.replace(QLatin1Char('/'), QLatin1Char('-'));
    constexpr qsizetype kMaxBytes = 200;
    if (out.toUtf8().size() <= kMaxBytes) {
        return out;
    }
    // Cut whole characters (surrogate pairs stay together).
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < out.size()) {
        // A surrogate pair counts as one step of 2, so a character outside the basic plane is kept
        // or dropped whole.
        const qsizetype step = out.at(end).isHighSurrogate() && end + 1 < out.size() ? 2 : 1;
        const qsizetype size = out.mid(end, step).toUtf8().size();
        if (bytes + size > kMaxBytes) {
            break;
        }
        bytes += size;
        end += step;
    }
    return out.left(end);
}

// Makes the page for rich text export and reports the folders its pictures are looked up in.
// Either output pointer may be null. Without a document the folders are empty and the folder type
// is 0.
QByteArray KPLBaseWindowController::richTextPageOfDocument(KPLDocument *doc, const QString &markdown,
                                                           QString *baseFolder, QString *rootFolder)
{
    int folderType = 0;
    QString base;
    QString root;
    if (doc) {
        const QUrl media = doc->mediaSaveURL(nullptr, &folderType);
        // A media address that is not a local file gives an empty base folder.
        base = media.isLocalFile() ? media.toLocalFile() : QString();
        root = doc->pageSnapshot().documentRoot;
    }
    if (baseFolder) {
        *baseFolder = base;
    }
    if (rootFolder) {
        *rootFolder = root;
    }
    return RichTextPage::pageWithMarkdown(markdown, folderType);
}

// Null just when there is no document, which callers have to rule out before using the result.
std::unique_ptr<RichTextDocument> KPLBaseWindowController::attributeStringWithMarkdown(const QString &markdown)
{
    KPLDocument *doc = theDoc();
    if (!doc) {
        return nullptr;
    }
    QString base;
    QString root;
    const QByteArray page = richTextPageOfDocument(doc, markdown, &base, &root);
    auto styled = std::make_unique<RichTextDocument>(base, root);
    styled->readPage(page, RichTextPage::bodyFontFamilies());
    return styled;
}

// Puts the same text on the clipboard as RTF, HTML and plain text, so that the receiving program
// can pick what it understands.
void KPLBaseWindowController::copyMarkdownAttributeString(const QString &string)
{
    const std::unique_ptr<RichTextDocument> styled = attributeStringWithMarkdown(string);
    if (!styled) {
        return;
    }
    auto *data = new QMimeData;
    const RichTextResult rtf = RtfWriter::write(*styled);
    // If the RTF cannot be written, the other two forms are still offered.
    if (rtf.ok()) {
        data->setData(QStringLiteral("text/rtf"), rtf.bytes);
    }
    // The program the HTML is pasted into does not know the document's folder.
    styled->useFullImageAddresses();
    data->setHtml(styled->toHtml());
    // Pictures stand in the text as object replacement characters, which plain text cannot show.
    QString plain = styled->toPlainText();
    plain.remove(QChar::ObjectReplacementCharacter);
    data->setText(plain);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

void KPLBaseWindowController::copyRichText(QObject *)
{
    KPLEditorViewController *editor = editorVC();
    if (!editor || !editor->doc()) {
        return;
    }
    // The whole document is copied, whatever is selected; copyHtml, in contrast, honours the
    // selection.
    copyMarkdownAttributeString(editor->doc()->documentPureMarkdownString());
}

// The shared end of the exports: an error handed in means nothing is written, and the reason is
// shown.
void KPLBaseWindowController::writeExport(const QString &path, const QByteArray &data, const QString &error)
{
    QString why = error;
    // The write may fill in its reason, so emptiness is tested again after it; a failure without a
    // reason gets the general text.
    if (why.isEmpty() && !AtomicFileReplacement::writeData(data, path, &why) && why.isEmpty()) {
        why = QStringLiteral("The file could not be written.");
    }
    if (SharedServices *services = owners().services; services && !why.isEmpty()) {
        services->alertPresenter()->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")), why);
    }
}

void KPLBaseWindowController::exportToHTML(QObject *)
{
    KPLDocument *doc = theDoc();
    SharedServices *services = owners().services;
    if (!doc || !editorVC() || !services || !services->filePanel()) {
        return;
    }
    QString name;
    if (doc->isLibraryDocument()) {
        name = doc->documentTitleRemoveMark();
    } else if (!doc->fileURL().isEmpty()) {
        // The name without its last extension: "notes.v2.md" gives "notes.v2".
        name = QFileInfo(doc->fileURL().toLocalFile()).completeBaseName();
    }
    // A title of blanks counts as none, so the panel proposes "index".
    name = name.trimmed();
    if (name.isEmpty()) {
        name = QStringLiteral("index");
    }
    FilePanelInterface::SaveOptions options = FilePanelInterface::saveOptionsForTitle(name, QStringLiteral("html"));
    options.purpose = FilePanelInterface::Purpose::Export;
    options.directory = doc->folderForFilePanels();
    // The panel may answer after the document is gone; nothing is written then. The text is read
    // when the panel answers, so edits made until then are in the file.
    QPointer<KPLDocument> target(doc);
    services->filePanel()->runSavePanel(m_window, options, [this, target, title = proposedFileName(name)](const QString &path) {
        if (path.isEmpty() || !target) {
            return;
        }
        const QString page = target->makeHTMLWithString(target->documentPureMarkdownString(), title, nullptr, false,
                                                        false);
        writeExport(path, page.toUtf8(), QString());
    });
}

void KPLBaseWindowController::exportAsRTF(QObject *)
{
    if (KPLDocument *doc = editorVC() ? theDoc() : nullptr) {
        exportMarkdown(doc->documentPureMarkdownString(), kRtfType);
    }
}

void KPLBaseWindowController::exportAsDocx(QObject *)
{
    if (KPLDocument *doc = editorVC() ? theDoc() : nullptr) {
        exportMarkdown(doc->documentPureMarkdownString(), kDocxType);
    }
}

// Renders the text before the panel opens, so the file holds the text as it was when the export
// was asked for. A type other than the two known ones is ignored.
void KPLBaseWindowController::exportMarkdown(const QString &markdown, const QString &docType)
{
    KPLDocument *doc = theDoc();
    SharedServices *services = owners().services;
    if (!doc || !services || !services->filePanel() || (docType != kRtfType && docType != kDocxType)) {
        return;
    }
    // Shared rather than unique, because the panel's callback has to be copyable and keeps the
    // rendered text alive until it has run.
    std::shared_ptr<RichTextDocument> styled = attributeStringWithMarkdown(markdown);
    FilePanelInterface::SaveOptions options = FilePanelInterface::saveOptionsForTitle(doc->documentTitleRemoveMark(), docType);
    options.purpose = FilePanelInterface::Purpose::Export;
    options.directory = doc->folderForFilePanels();
    services->filePanel()->runSavePanel(m_window, options, [this, styled, docType](const QString &path) {
        if (path.isEmpty()) {
            return;
        }
        const RichTextResult result = docType == kRtfType ? RtfWriter::write(*styled) : DocxWriter::write(*styled);
        QString error = result.error;
        // A writer that gives neither an error nor bytes has failed too; without this an empty
        // file would be written.
        if (error.isEmpty() && result.bytes.isEmpty()) {
            error = QStringLiteral("No data was produced.");
        }
        writeExport(path, result.bytes, error);
    });
}

void KPLBaseWindowController::InsertPhotos(QObject *)
{
    KPLEditorViewController *editor = editorVC();
    SharedServices *services = owners().services;
    if (!editor || !editor->textView() || !theDoc() || !services || !services->filePanel()) {
        return;
    }
    FilePanelInterface::OpenOptions options;
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = true;
    options.prompt = KPLLocalizedString(QStringLiteral("Insert"));
    options.purpose = FilePanelInterface::Purpose::Images;
    options.directory = theDoc()->folderForFilePanels();
    // The pane can be closed while the panel is open; the pictures are then not inserted.
    QPointer<KPLEditorViewController> pane(editor);
    services->filePanel()->runOpenPanel(m_window, options, [pane](const QStringList &paths) {
        if (paths.isEmpty() || !pane || !pane->textView()) {
            return;
        }
        // The caret as it is when the panel closes.
        const qint64 location = pane->textView()->selectedRange().location;
        if (copyFilesInLibrary()) {
            copyFilesInLibrary()(pane->textView(), paths, location, false);
        }
    });
}

namespace {

// A printed page as a PDF file, as an export is: its links to local files through the page's
// scheme become file: addresses or text, links to library notes text, the document's title is
// the file's; a new file is readable as an export is.
bool writePrintedPdf(const QByteArray &bytes, const QString &target, const QString &title, QString *error)
{
    // The bytes are changed in memory and written at the end, so a failure to read them leaves the
    // target alone. The error pointer must not be null, as it is written without a test.
    PdfDocument pdf;
    QString reason;
    if (!pdf.openData(bytes, target, &reason)) {
        *error = reason;
        return false;
    }
    PrintedPageLinks::prepareForReaders(pdf, WebEngineContext::schemeName(), WebPageSource::pageFileName());
    // An empty title leaves the PDF's own title as it is.
    if (!title.isEmpty()) {
        pdf.setTitle(title);
    }
    if (!pdf.save(target, &reason)) {
        *error = KPLLocalizedString(QStringLiteral("The file “%1” could not be saved: %2")).arg(target, reason);
        return false;
    }
    return true;
}

} // namespace

void KPLBaseWindowController::printWebView(QObject *)
{
    KPLEditorViewController *editor = editorVC();
    if (!editor || !theDoc()) {
        return;
    }
    // The preview is what prints: it is shown for the print, and the layout comes back once the
    // print has ended, was cancelled or failed.
    const qint64 layout = editor->editorAreaViewState();
    // The toggle is used just when the preview is not already alone; in that state it would leave
    // it.
    if (layout != KPLEditorAreaViewStatePreviewOnly) {
        editor->toggleEditorOnlyORPreviewOnlyMode();
    }
    QPointer<KPLEditorViewController> pane(editor);
    printPreviewWhenReady([pane, layout] {
        // Goes back only if the preview is still alone, so a layout the user chose during the
        // print is kept.
        if (pane && layout != KPLEditorAreaViewStatePreviewOnly
            && pane->editorAreaViewState() == KPLEditorAreaViewStatePreviewOnly) {
            pane->setupEditorPreviewViewMode(layout);
        }
    });
}

// Runs a print as a chain of callbacks: wait for the page to be shown, wait until it is ready, ask
// for the printer, lay the page out for paper, print, then undo that layout and restore the pane.
// printFinished is emitted for success and failure; a cancelled panel just restores the layout.
void KPLBaseWindowController::printPreviewWhenReady(std::function<void()> restoreLayout)
{
    QPointer<KPLEditorViewController> editor(editorVC());
    KPLPreviewWebView *view = editor ? editor->previewWebView() : nullptr;
    if (!view) {
        // Without a preview nothing will be printed, but the pane's layout has already been
        // changed by the caller.
        restoreLayout();
        return;
    }
    // The layout is restored before the alert, so that the user sees the usual panes behind it.
    auto fail = [this, restoreLayout](const QString &why) {
        restoreLayout();
        if (SharedServices *services = owners().services) {
            services->alertPresenter()->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")), why);
        }
        emit printFinished(false);
    };
    // The pane's page may still be on its way: wait until it shows, then until it is ready.
    const QString title = theDoc() ? theDoc()->documentTitleRemoveMark() : QString();
    // The flag from the watcher is not used: the print goes on whatever it reports.
    auto print = [this, view = QPointer<KPLPreviewWebView>(view), fail, restoreLayout, title](bool) {
        if (!view) {
            restoreLayout();
            return;
        }
        // Printing runs on after this function returns, so the printer is shared with the finished
        // callback and stays alive until the print has ended.
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setPageLayout(pageLayout());
        // No panel counts as cancelled.
        if (!printPanel() || !printPanel()(printer.get(), m_window)) {
            restoreLayout();
            return;
        }
        // Stands for this one print. It is a child of the view, so if the view goes, the guarded
        // callbacks see that it is gone and stop, and the connection to it ends.
        QObject *context = new QObject(view);
        const QPointer<QWebEnginePage> page(view->page());
        // Undoes the paper layout on the page that was printed; a page that is gone needs nothing.
        auto closeSections = [page] {
            if (page) {
                page->runJavaScript(KPLDocumentPageBuilder::paperLayoutUndoScript(), QWebEngineScript::ApplicationWorld);
            }
        };
        auto finished = [this, printer, context, fail, restoreLayout, closeSections](bool ok) {
            // Deleted later, not at once, because this can run in a slot connected through the
            // context.
            context->deleteLater();
            closeSections();
            if (!ok) {
                fail(QStringLiteral("The page could not be printed."));
                return;
            }
            restoreLayout();
            emit printFinished(true);
        };
        auto printOpened = [this, view, context, printer, finished, fail, closeSections, title] {
            if (!view) {
                return;
            }
            // Printing to a PDF file keeps the page's text; a printer gets the rendered pages. The
            // file gets the links and the title an export gets and is written as exports are.
            if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
                const QString target = printer->outputFileName();
                const QPointer<QObject> alive(context);
                view->page()->printToPdf(
                    [alive, target, title, finished, fail, closeSections](const QByteArray &bytes) {
                        if (!alive) {
                            return;
                        }
                        QString error;
                        // Empty bytes are how printToPdf reports failure.
                        if (bytes.isEmpty()) {
                            finished(false);
                        } else if (!writePrintedPdf(bytes, target, title, &error)) {
                            // Cleans up as the finished callback does, but reports the writer's
                            // own reason; going through finished(false) would show the general
                            // message instead.
                            alive->deleteLater();
                            closeSections();
                            fail(error);
                        } else {
                            finished(true);
                        }
                    },
                    printer->pageLayout());
                return;
            }
            // The context is the receiver, so the connection ends with this print and a later one
            // does not answer it again.
            connect(view, &QWebEngineView::printFinished, context, finished);
            view->print(printer.get());
        };
        // The page is laid out for paper while it prints (collapsed sections open, wide tables
        // scaled to the width) and shown as it was once the print has ended.
        view->page()->runJavaScript(KPLDocumentPageBuilder::paperLayoutScript(), QWebEngineScript::ApplicationWorld,
                                    [alive = QPointer<QObject>(context), printOpened](const QVariant &) {
                                        if (alive) {
                                            printOpened();
                                        }
                                    });
    };
    auto watch = [view = QPointer<KPLPreviewWebView>(view), print] {
        if (view) {
            WebPageReadyWatcher::watch(view->page(), print);
        }
    };
    // With no page yet, or one being replaced, printing now would miss the current text; the next
    // pageShown starts the watcher instead.
    if (!view->hasPage() || view->isUpdating()) {
        auto *context = new QObject(view);
        connect(view, &KPLPreviewWebView::pageShown, context, [context, watch](bool) {
            // Makes the wait a single one: without it, each later page shown in this view would
            // start another print.
            context->deleteLater();
            watch();
        });
        return;
    }
    watch();
}

// With the toolbar shown, its share menu is used, or nothing if the area has none. With the
// toolbar hidden, the publish menu opens at the editor's corner instead.
void KPLBaseWindowController::showShareMenuAction(QObject *)
{
    KPLEditorWrapViewController *area = editorWrapViewVC();
    if (!prfs()->isHideEditorToolbar()) {
        if (area && area->toolbarViewVC()) {
            area->toolbarViewVC()->showShareMenu();
            emit shareMenuShown(QStringLiteral("toolbar"), QPoint());
        }
        return;
    }
    KPLEditorViewController *editor = editorVC();
    DynamicMenus *menus = owners().menus;
    if (!editor || !menus) {
        return;
    }
    // The menu from the last call is handed over for deletion before its pointer is replaced; the
    // newest one is deleted in the destructor.
    MenuLifetime::deleteWhenClosed(m_publishMenu);
    m_publishMenu = menus->theMainPublishMenus(editor);
    // The pane's top right corner.
    const QPoint at(editor->width(), 0);
    m_publishMenu->popup(editor->mapToGlobal(at));
    emit shareMenuShown(QStringLiteral("publish"), at);
}

void KPLBaseWindowController::revealInNavigator(QObject *)
{
    KPLDocument *doc = theDoc();
    // Needs a document with a local file and a tree pane. The base tree does nothing with the
    // request, so the result depends on the tree class in use.
    if (doc && !doc->fileURL().isEmpty() && doc->fileURL().isLocalFile() && m_treeViewVC) {
        m_treeViewVC->revealFileNavigatorWithURL(doc->fileURL());
    }
}

// Goes through the tabs, not just the current one. Tabs whose document has no file are passed
// over, as are areas known just by their interface.
void KPLBaseWindowController::saveWindownControllerAllDocsTextViewStateData()
{
    KPLEditorWrapViewController *area = editorWrapViewVC();
    if (!area) {
        return;
    }
    for (KPLEditorTabItem *item : area->editorViewsArr()) {
        KPLEditorViewController *pane = item ? item->VC() : nullptr;
        if (!pane || !pane->doc() || pane->doc()->fileURL().isEmpty()) {
            continue;
        }
        pane->saveCurrentDocumentTextViewStateData();
    }
}

// ---- Sheets ----

void KPLBaseWindowController::beginSheet(QWidget *sheet)
{
    if (!sheet || !m_window) {
        return;
    }
    // setParent would otherwise drop the window flags, so they are passed along. Qt::Dialog keeps
    // the sheet a window of its own; without a window flag it would be drawn inside the main
    // window. A sheet begun here before skips this step.
    if (sheet->parentWidget() != m_window) {
        sheet->setParent(m_window, sheet->windowFlags() | Qt::Dialog);
    }
    // Blocks this main window while the sheet is open and leaves the other windows usable.
    sheet->setWindowModality(Qt::WindowModal);
    if (auto *dialog = qobject_cast<QDialog *>(sheet)) {
        // open() returns at once, so the result comes later through endSheet.
        dialog->open();
    } else {
        sheet->show();
    }
    emit sheetBegun(sheet);
}

// The controller takes over the owner and deletes it in its destructor, before the window the
// sheets were begun on.
void KPLBaseWindowController::addSheetOwner(QObject *owner)
{
    m_sheetOwners << owner;
}

// Tag 12 gives the result 1, which is QDialog::Accepted; other tags give 0. The sheet is hidden
// and can be begun again. sheetEnded is emitted even for a null sheet.
void KPLBaseWindowController::endSheet(QWidget *sheet, int tag)
{
    const int result = tag == 12 ? 1 : 0;
    if (auto *dialog = qobject_cast<QDialog *>(sheet)) {
        dialog->done(result);
    } else if (sheet) {
        sheet->hide();
    }
    emit sheetEnded(sheet, result);
}

// The request carries the shown document, which can be null, so the receiver has to test it. The
// same holds for the PDF, EPUB and upload requests.
void KPLBaseWindowController::shareCopyToOrSaveAsImage(QObject *)
{
    emit saveToImageRequested(theDoc());
}

void KPLBaseWindowController::shareSaveAsPDF(QObject *)
{
    emit saveToPdfRequested(theDoc());
}

void KPLBaseWindowController::exportLibraryDocsToPDF(const QList<QUrl> &docs, const QUrl &baseURL)
{
    emit libraryDocsToPdfRequested(docs, baseURL);
}

void KPLBaseWindowController::exportToEpub(QObject *)
{
    emit saveToEpubRequested(theDoc());
}

void KPLBaseWindowController::exportLibraryListItemsToEpub(const QList<std::shared_ptr<KPLLibraryListDataItem>> &items,
                                                           const QUrl &libraryURL)
{
    emit libraryListItemsToEpubRequested(items, libraryURL);
}

void KPLBaseWindowController::exportLibraryCategoryToEpub(const std::shared_ptr<KPLCatTreeItem> &cat,
                                                          const QUrl &libraryURL)
{
    emit libraryCategoryToEpubRequested(cat, libraryURL);
}

void KPLBaseWindowController::uploadLocalImagesToRemote(QObject *)
{
    emit uploadLocalImagesRequested(theDoc());
}

// The service travels in the data of the menu action that was chosen. A sender that is no action,
// or an action without a service, is ignored.
void KPLBaseWindowController::publishDocumentToService(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    if (!action) {
        return;
    }
    const auto item = action->data().value<KPLPublishingServiceItemPtr>();
    if (!item) {
        return;
    }
    emit publishRequested(item);
}

void KPLBaseWindowController::publishToServicesSettings(QObject *)
{
    if (SharedWindows *windows = owners().windows) {
        windows->openPreferencesPane(2);
    }
}

// Answers for the five commands that open a sheet. Other actions, and a null one, whose selector
// is empty, are reported as available.
bool KPLBaseWindowController::validateUserInterfaceItem(QAction *item)
{
    // A sheet nobody answers for can't be opened. Validation runs while a menu opens (a submenu on
    // hover): it only asks whether the request is connected and never builds a sheet, whose
    // windows and web views must not come up while Qt is showing the menu.
    const QString selector = item ? ActionDispatcher::selectorOf(item) : QString();
    if (selector == QLatin1String("shareCopyToOrSaveAsImage:")) {
        return isSignalConnected(QMetaMethod::fromSignal(&KPLBaseWindowController::saveToImageRequested));
    }
    if (selector == QLatin1String("shareSaveAsPDF:")) {
        return isSignalConnected(QMetaMethod::fromSignal(&KPLBaseWindowController::saveToPdfRequested));
    }
    if (selector == QLatin1String("exportToEpub:")) {
        return isSignalConnected(QMetaMethod::fromSignal(&KPLBaseWindowController::saveToEpubRequested));
    }
    if (selector == QLatin1String("uploadLocalImagesToRemote:")) {
        return isSignalConnected(QMetaMethod::fromSignal(&KPLBaseWindowController::uploadLocalImagesRequested));
    }
    if (selector == QLatin1String("publishDocumentToService:")) {
        return isSignalConnected(QMetaMethod::fromSignal(&KPLBaseWindowController::publishRequested));
    }
    return true;
}
