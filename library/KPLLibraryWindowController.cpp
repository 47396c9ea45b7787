/*
 * Runs a library window: a category tree, a document list and a tabbed editor area, side by side
 * and working on one library folder. windowDidLoad builds the panes and subscribes to
 * notifications; a choice in the tree then clears the search, fetches rows from the library's
 * database and refills the list in place. The list remembers its last request, so a later event
 * can repeat it. Window state leaves through theWindowStates as a map and returns through
 * setupWindowStates once the tree is ready. Callbacks that may run late hold the window through a
 * QPointer, since it can be gone by then.
 */
#include "library/KPLLibraryWindowController.h"

#include "core/URLExt.h"
#include "app/FilePanelInterface.h"
#include "app/SharedServices.h"
#include "library/KPLLibraryDocumentImport.h"
#include "library/KPLLibraryListFetcher.h"
#include "library/KPLListModel.h"
#include "library/KPLListViewController.h"
#include "library/KPLSplitViewController.h"
#include "library/KPLTableView.h"
#include "library/KPLTreeController.h"
#include "library/KPLTreeOutlineView.h"
#include "library/KPLTreeViewController.h"
#include "app/WindowRectText.h"
#include "platform/WindowPlacement.h"

#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorTabItem.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLMDTextView.h"
#include "editor/tabs/LITabControl.h"
#include "app/AppOwners.h"
#include "app/KPLAlertPresenter.h"
#include "app/LibraryRegistry.h"
#include "app/LibraryTreeNotifications.h"
#include "app/MediaExport.h"
#include "app/KPLBrowserNotifications.h"
#include "app/KPLDocument.h"
#include "app/KPLLibraryRecentDocumentManagerInterface.h"
#include "app/KPLDocumentControllerInterface.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "core/StringExt.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibraryDocumentFile.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

namespace {

constexpr qint64 kInbox = KPLLibraryListFetcher::kInbox;
constexpr qint64 kRecent = KPLLibraryListFetcher::kRecent;
constexpr qint64 kUncategorized = KPLLibraryListFetcher::kUncategorized;

// Stands in for the recent-documents list when there is none (no data folder).
class NoRecentDocuments : public KPLLibraryRecentDocumentManagerInterface
{
public:
    QList<QVariantMap> items() override { return {}; }
    void addItem(const QVariantMap &) override {}
    void removeItem(const QVariantMap &) override {}
    void saveItems() override {}
};

using URLExt::folderKey;

} // namespace

KPLLibraryWindowController::KPLLibraryWindowController(QObject *parent) : KPLBaseWindowController(parent) {}

KPLLibraryWindowController::~KPLLibraryWindowController()
{
    // The observers added in windowDidLoad are lambdas that capture this, registered under this as
    // their key. One call drops them together; a notification posted after destruction would
    // otherwise run into a dead window.
    NotificationCenter::defaultCenter().removeObserver(this);
}

KPLLibraryWindowController *KPLLibraryWindowController::windowControllerByStoryboard()
{
    // Made without a parent, so the caller has to see to its lifetime; openInNewWindowWithURL does
    // it with deleteLater on closing.
    return new KPLLibraryWindowController;
}

QUrl KPLLibraryWindowController::libraryURL() const
{
    // Filled on first use and kept: once the main library's folder is stored here, a later change
    // of the main library does not move this window. A window meant for another library therefore
    // needs setLibraryURL before anything asks for the URL. Without a registry the value stays
    // empty and the next call tries again.
    if (m_libraryURL.isEmpty()) {
        if (LibraryRegistry *libraries = owners().libraries) {
            m_libraryURL = libraries->libraryModeMainURL();
        }
    }
    return m_libraryURL;
}

bool KPLLibraryWindowController::isMainLibrary() const
{
    LibraryRegistry *libraries = owners().libraries;
    const QUrl main = libraries ? libraries->libraryModeMainURL() : QUrl();
    // Folders are compared by their key rather than as raw URLs. The test for an empty main URL
    // comes first, because with no registry both sides could be empty and would count as equal.
    return !main.isEmpty() && folderKey(main) == folderKey(libraryURL());
}

std::shared_ptr<KPLDBManager> KPLLibraryWindowController::dbManager() const
{
    LibraryRegistry *libraries = owners().libraries;
    // Looked up on each call and not stored, so it follows libraryURL(). It is null when there is
    // no registry, and callers test for that before using it.
    return libraries ? libraries->libraryModeDBManagerByURL(libraryURL()) : nullptr;
}

KPLTreeViewControllerInterface *KPLLibraryWindowController::treeViewVC()
{
    return m_tree;
}

// ---- Set-up ----

void KPLLibraryWindowController::windowDidLoad()
{
    KPLBaseWindowController::windowDidLoad();
    LibraryRegistry *libraries = owners().libraries;
    // The panes are added from left to right: tree, list, editor area. The size check further down
    // relies on this order, with index 0 as the tree and index 1 as the list.
    splitViewController()->setAutosaveName(QStringLiteral("libSplitView"));

    m_tree = new KPLTreeViewController;
    m_tree->setWinCtl(this);
    setTreeViewVC(m_tree);
    splitViewController()->addSplitViewItem(m_tree, KPLSplitViewItem::Behavior::Sidebar);

    m_list = new KPLListViewController;
    m_list->setWinCtl(this);
    m_list->setMinimumWidth(180);
    // The window's own library, not always the main one.
    if (libraries) {
        // The documents folder and the database are handed to the list before it is registered and
        // put into the split view, so it has its library from the start.
        m_list->setLibDocsURL(libraries->libraryModeDocsURLByLibURL(libraryURL()));
    }
    m_list->setDBManager(dbManager());
    setListViewVC(m_list);
    splitViewController()->addSplitViewItem(m_list, KPLSplitViewItem::Behavior::ContentList);

    m_area = new KPLEditorWrapViewController;
    m_area->setLibraryURL(libraryURL());
    m_area->setListViewVC(m_list);
    setEditorWrapViewVC(m_area);
    splitViewController()->addSplitViewItem(m_area, KPLSplitViewItem::Behavior::Default);
    // An index that has no entry reads as 0, so this catches both missing and collapsed sizes.
    // With stored sizes of 0, 260 and 900, for example, all three panes go back to 200, 260 and
    // 640.
    if (splitViewController()->sizes().value(0) <= 0 || splitViewController()->sizes().value(1) <= 0) {
        splitViewController()->setSizes({200, 260, 640});
    }

    // When there is a saved state, the list is left to setupWindowStates, which fetches the
    // category recorded there. Loading the inbox here as well would only be thrown away.
    if (windowStatesData().isEmpty()) {
        fetchAndReloadListDataByCatUUID(kInbox);
    }

    connect(m_tree, &KPLTreeViewController::selectionDidChange, this,
            &KPLLibraryWindowController::treeViewSelectionDidChange);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, kKPLCatSortDidChangedNotification,
                       [this](const Notification &n) { catSortTypeDidChangedNotification(n); });
    center.addObserver(this, kKPLLibraryCategoryItemDidChangedNotification,
                       [this](const Notification &n) { categoryItemDidChangeNotification(n); });
    center.addObserver(this, kKPLLibraryDocumentDidAddNotification,
                       [this](const Notification &n) { libraryDocumentDidAddNotification(n); });
    m_area->setupAllUI();
    // The two preference values the list was built with. preferencesDidChangeNotification compares
    // against them, so they are taken before its observer is added.
    m_prfsIsDocumentListGroupByCategories = prfs()->isGroupLibDocumentsList();
    m_prfsLibraryDefaultSortType = prfs()->libraryDefaultSortType();
    center.addObserver(this, MyPreferencesDidChangeNotification, prfs(),
                       [this](const Notification &) { preferencesDidChangeNotification(); });
    setupSearch();
    setupBaseUI();
    // The tree loads once it sits in the window, so it finds its window and library.
    m_tree->viewDidLoad();
}

// ---- List building ----

QList<KPLLibraryListDataItemPtr> KPLLibraryWindowController::fetchListDataByCatUUID(qint64 uuid, bool isFetchTag,
                                                                                    qint64 inCurrentCatUUID)
{
    // A thin wrapper that supplies this window's delegate and library. With no delegate there is
    // nothing to ask, and the result is an empty list.
    AppDelegate *delegate = appDelegate();
    return delegate ? fetchListDataForLibrary(*delegate, libraryURL(), uuid, isFetchTag, inCurrentCatUUID)
                    : QList<KPLLibraryListDataItemPtr>();
}

QList<KPLLibraryListDataItemPtr> KPLLibraryWindowController::fetchListDataForLibrary(AppDelegate &delegate,
                                                                                     const QUrl &libraryURL, qint64 uuid,
                                                                                     bool isFetchTag,
                                                                                     qint64 inCurrentCatUUID)
{
    // Works from its arguments alone and touches no pane, so it can build rows for a library that
    // is not the one of an open window. The delegate's library registry and services must exist,
    // as both are used here without a null check.
    const AppOwners app = AppOwners::of(&delegate);
    LibraryRegistry &libraries = *app.libraries;
    const std::shared_ptr<KPLDBManager> db = libraries.libraryModeDBManagerByURL(libraryURL);
    if (!db) {
        return {};
    }
    MyPreferences *prefs = MyPreferences::sharedInstance();
    KPLLibraryListFetcher::Settings settings;
    settings.defaultSortType = prefs->libraryDefaultSortType();
    settings.groupByCategories = prefs->isGroupLibDocumentsList();
    settings.docsURL = libraries.libraryModeDocsURLByLibURL(libraryURL);
    // Another library's window can't see the main library's documents: it drops nothing.
    const QUrl main = libraries.libraryModeMainURL();
    settings.removeMissingRecent = !main.isEmpty() && folderKey(main) == folderKey(libraryURL);

    // Refreshes the uncategorized documents before rows are read, so that the fetch below sees the
    // result. It is skipped for tags, the trash, the recent list and ids above 1000: id 1000 still
    // triggers it, 1001 does not.
    if (!isFetchTag && uuid != KPLLibraryListFetcher::kTrash && uuid != kRecent && uuid <= 1000) {
        libraries.reloadUncategoriesDocumentToLibraryWithURL(libraryURL);
    }
    // The fetcher takes the manager by reference, so the substitute has to be a local that
    // outlives the call. Both branches of the conditional bind to the same interface and nothing
    // is copied.
    NoRecentDocuments none;
    KPLLibraryRecentDocumentManagerInterface *recent = app.services->libraryRecentDocumentManager();
    QList<KPLLibraryListDataItemPtr> rows =
        KPLLibraryListFetcher::rows(*db, recent ? *recent : none, uuid, isFetchTag, inCurrentCatUUID, settings);
    // Fetching the recent list also corrects the number on its tree item. If the item says 12 and
    // 10 rows came back, it is set to 10 and the categories are updated; when the numbers agree,
    // both steps are skipped.
    if (!isFetchTag && uuid == kRecent) {
        if (const std::shared_ptr<KPLCatTreeItem> item = libraries.recentCatTreeItem();
            item && item->itemCount() != rows.size()) {
            item->setItemCount(rows.size());
            libraries.updateLibraryCategoryWithAllCats(false);
        }
    }
    return rows;
}

void KPLLibraryWindowController::fetchAndReloadListDataByCatUUID(qint64 uuid, bool isFetchTag, qint64 inCurrentCatUUID)
{
    // Every refill of the list in this class ends here. The request is stored in the list before
    // fetching, which lets libraryDocumentDidAddNotification repeat exactly the same one later,
    // tag lists included.
    if (!m_list) {
        return;
    }
    m_list->setFetchUUID(uuid);
    m_list->setIsFetchTag(isFetchTag);
    m_list->setFetchInCatUUID(inCurrentCatUUID);
    const QList<KPLLibraryListDataItemPtr> rows = fetchListDataByCatUUID(uuid, isFetchTag, inCurrentCatUUID);
    // This is the list's own storage, not a copy. It changes under the model's feet, so reloadData
    // has to follow before anything uses the model again; until then its rows and the content may
    // disagree.
    QList<KPLListDataItemPtr> &content = m_list->listContent();
    content.clear();
    content.reserve(rows.size());
    for (const KPLLibraryListDataItemPtr &row : rows) {
        content.append(row);
    }
    m_list->reloadData();
}

void KPLLibraryWindowController::fetchAndReloadListDataByCatUUID(qint64 uuid)
{
    if (m_tree) {
        m_tree->showMessageInfo(QString());
    }
    // The list leaves search results and tags; the tags menu counts the new list.
    m_currentHeaderItem.reset();
    m_currentListShowCatInTagsItems.reset();
    fetchAndReloadListDataByCatUUID(uuid, false, 0);
}

QList<KPLLibraryListDataItemPtr> KPLLibraryWindowController::allTrashArticles()
{
    // Reads the database directly, not through the list fetcher, so the grouping and default sort
    // preferences are not passed on. Without a database the result is empty.
    QList<KPLLibraryListDataItemPtr> rows;
    if (const std::shared_ptr<KPLDBManager> db = dbManager()) {
        for (const KPLDBArticle &article : db->getTrashItemsDBArticleWithSort(0)) {
            // The row takes a shared pointer, while the loop variable only refers into a temporary
            // list. The article is therefore copied into an object of its own.
            rows.append(KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(
                std::make_shared<const KPLDBArticle>(article), *db));
        }
    }
    return rows;
}

QList<KPLLibraryListDataItemPtr> KPLLibraryWindowController::listDataItemByCatItem(const KPLCatTreeItem &item)
{
    // Like allTrashArticles, this bypasses the fetcher and leaves the visible list and its stored
    // request alone. The rows are new objects, so changing them does not change what the list
    // shows.
    QList<KPLLibraryListDataItemPtr> rows;
    if (const std::shared_ptr<KPLDBManager> db = dbManager()) {
        for (const KPLDBArticle &article : db->getItemsDBArticleOnlyInCatID(item.uuid())) {
            rows.append(KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(
                std::make_shared<const KPLDBArticle>(article), *db));
        }
    }
    return rows;
}

void KPLLibraryWindowController::selectedAndMoveToListItemWithDocUUID(qint64 docUUID)
{
    // Looks for the first library row with this article id and makes it the only selected row.
    // Without a match nothing moves and the old selection stays. The selection model keeps its
    // signals here, unlike in shownDocumentDidChange, so whoever listens to it reacts as to a
    // click.
    if (!m_list) {
        return;
    }
    const QList<KPLListDataItemPtr> &rows = m_list->listContent();
    int match = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const KPLLibraryListDataItem *row = rows[i] ? rows[i]->asLibraryRow() : nullptr;
        if (row && row->art() && row->art()->uuid() == docUUID) {
            match = i;
            break;
        }
    }
    if (match < 0) {
        return;
    }
    KPLTableView *table = m_list->tableView();
    KPLListModel *model = m_list->model();
    // Scrolls two rows past the match where they exist, so that the chosen row does not sit on the
    // bottom edge. In a list of 10 rows a match at 5 scrolls to 7, while a match at 8 scrolls to 8
    // itself, because row 10 does not exist.
    const int visible = match + 2 < model->rowCount() ? match + 2 : match;
    table->scrollTo(model->index(visible, 0));
    table->selectionModel()->setCurrentIndex(model->index(match, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void KPLLibraryWindowController::updateTheListContentData()
{
    // Puts the text now in the editor into the matching row's title and excerpt, without a
    // database read or a save. Only that row is announced as changed, so the selection and scroll
    // position are left alone.
    KPLEditorViewController *editor = editorVC();
    KPLDocument *doc = editor ? editor->doc() : nullptr;
    if (!m_list || !doc || !editor->textView()) {
        return;
    }
    const QList<KPLListDataItemPtr> &rows = m_list->listContent();
    for (int i = 0; i < rows.size(); ++i) {
        KPLLibraryListDataItem *row = rows[i] ? rows[i]->asLibraryRow() : nullptr;
        if (row && row->art() && row->art()->uuid() == doc->libraryDocumentUUID()) {
            row->setupTitleAndContentWithEditorText(editor->textView()->string());
            m_list->model()->rowDidChange(i);
            return;
        }
    }
}

void KPLLibraryWindowController::shownDocumentDidChange()
{
    // Makes the list's selection follow the document in the editor, the reverse of choosing a row
    // to open it. A document that is not in the current list leaves the list with no selection.
    KPLDocument *doc = theDoc();
    if (!m_list || !doc) {
        return;
    }
    const qint64 uuid = doc->libraryDocumentUUID();
    KPLTableView *table = m_list->tableView();
    QItemSelectionModel *selection = table->selectionModel();
    const QList<KPLListDataItemPtr> &rows = m_list->listContent();
    int match = -1;
    // A document without a library id has 0 here. The test sits in the loop condition, so the loop
    // does not run and the selection is cleared instead of landing on some row whose id is also 0.
    for (int i = 0; uuid != 0 && i < rows.size(); ++i) {
        const KPLLibraryListDataItem *row = rows[i] ? rows[i]->asLibraryRow() : nullptr;
        if (row && !row->isGroup() && row->art() && row->art()->uuid() == uuid) {
            match = i;
            break;
        }
    }
    KPLListModel *model = m_list->model();
    // Leaving early protects a multiple selection: with rows 2, 3 and 4 chosen and row 3 shown,
    // ClearAndSelect would reduce the selection to row 3.
    if (match >= 0 && selection->isSelected(model->index(match, 0))) {
        return; // chosen in the list, maybe among other rows
    }
    // The document is shown already: following it must not load it again.
    const QSignalBlocker blocker(selection);
    if (match >= 0) {
        selection->setCurrentIndex(model->index(match, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table->scrollTo(model->index(match, 0));
    } else {
        selection->clear();
    }
    // With the selection model's signals blocked, the view is not told of the change either and
    // would go on painting the old highlight. This repaint stands in for that signal.
    table->viewport()->update();
}

void KPLLibraryWindowController::doReloadTheLibraryCatTreeAndDocsListDataAction(QObject *)
{
    LibraryRegistry *libraries = owners().libraries;
    if (!libraries) {
        return;
    }
    // The reload reports back through a callback, and the window may have been closed in the
    // meantime. The callback therefore captures a guarded pointer and not this.
    QPointer<KPLLibraryWindowController> self(this);
    libraries->reloadTheMainLibraryWithCompletion([self] {
        // Posted before the window is checked, because the library has changed for the other
        // observers too, whether or not this window still exists.
        NotificationCenter::defaultCenter().post(kKPLLibraryDidChangeNotification);
        if (!self) {
            return;
        }
        // The selection is read after the reload, not before it. If no item is selected then, the
        // list keeps the rows it has.
        bool selected = false;
        const qint64 uuid = self->selectedTreeItemUUID(&selected);
        if (selected) {
            self->fetchAndReloadListDataByCatUUID(uuid);
        }
    });
}

void KPLLibraryWindowController::addNewOrReplaceLibraryTabByUUID(qint64 uuid, bool isReplace, bool isDisplay)
{
    if (m_area) {
        m_area->addNewOrReplaceLibraryTabByUUID(uuid, isReplace, isDisplay);
    }
}

void KPLLibraryWindowController::addNewOrReplaceTabByUUID(qint64 uuid, const QString &, bool isReplace, bool isDisplay)
{
    // The unnamed text argument is ignored: a library tab is found by its article id alone.
    addNewOrReplaceLibraryTabByUUID(uuid, isReplace, isDisplay);
}

// ---- Events that refill the list ----

qint64 KPLLibraryWindowController::selectedTreeItemUUID(bool *hasSelection) const
{
    // The id alone can't tell a missing selection from an item whose id is 0, since both give 0.
    // Callers that must not refill the list without a selection go by the flag, and its pointer
    // must not be null.
    const std::shared_ptr<KPLCatTreeItem> item = m_tree ? m_tree->selectedItem() : nullptr;
    *hasSelection = bool(item);
    return item ? item->uuid() : 0;
}

void KPLLibraryWindowController::treeViewSelectionDidChange(qint64 uuid)
{
    // The search is cleared first, so that the rows of the chosen category are the last to fill
    // the list. Scrolling to the top comes after the refill, since the old position belonged to
    // other rows.
    clearSearch();
    fetchAndReloadListDataByCatUUID(uuid);
    if (m_list) {
        m_list->tableView()->scrollToTop();
    }
}

void KPLLibraryWindowController::categoryItemDidChangeNotification(const Notification &notification)
{
    // Carries a changed category name into the rows already listed, without fetching them again,
    // so order, selection and scroll position stay.
    const qint64 uuid = notification.userInfo.value(QStringLiteral("uuid")).toLongLong();
    const std::shared_ptr<KPLDBManager> db = dbManager();
    const std::optional<KPLDBCat> cat = db && m_list ? db->itemDBCatWithUUID(uuid) : std::nullopt;
    if (!cat) {
        return;
    }
    const QList<KPLListDataItemPtr> &rows = m_list->listContent();
    for (int i = 0; i < rows.size(); ++i) {
        KPLLibraryListDataItem *row = rows[i] ? rows[i]->asLibraryRow() : nullptr;
        // Ids and names are parallel lists, so the position in one is used in the other. For ids 4
        // and 9 with names Work and Home, a rename of 9 to House gives position 1 and the names
        // Work and House. The range check covers a row with fewer names than ids, and a row that
        // has the new name already is not redrawn.
        const qsizetype at = row ? row->catsIIDS().indexOf(uuid) : -1;
        if (at < 0 || at >= row->cats().size() || row->cats().at(at) == cat->name()) {
            continue;
        }
        QStringList names = row->cats();
        names[at] = cat->name();
        row->setCats(names);
        m_list->model()->rowDidChange(i);
    }
}

void KPLLibraryWindowController::catSortTypeDidChangedNotification(const Notification &notification)
{
    // Kept as a variant so that a notification without an id can be told apart: converted straight
    // away it would read as 0 and could match an item with that id. Only the category selected in
    // the tree is fetched again.
    const QVariant uuid = notification.userInfo.value(QStringLiteral("uuid"));
    bool selected = false;
    const qint64 shown = selectedTreeItemUUID(&selected);
    if (uuid.isValid() && selected && uuid.toLongLong() == shown) {
        fetchAndReloadListDataByCatUUID(shown);
    }
}

void KPLLibraryWindowController::libraryDocumentDidAddNotification(const Notification &notification)
{
    // Windows on other libraries get this notification too, so the folder is compared first. A
    // notification that names no library is ignored.
    const QUrl library = notification.userInfo.value(QStringLiteral("libURL")).toUrl();
    if (!m_list || library.isEmpty() || URLExt::folderKey(library) != URLExt::folderKey(libraryURL())) {
        return;
    }
    // While a search is typed or its matches are highlighted, the list shows results. Repeating
    // the category request would replace them under the person's hands.
    if (!m_list->tbSearchTextField()->text().isEmpty() || !m_list->searchHighlightKeys().isEmpty()) {
        return;
    }
    // Repeats the list's own last request instead of asking the tree, because a tag list is not
    // described by the tree's selection. The refill can shift the rows, so the selection is then
    // put back on the open document, without loading it again.
    fetchAndReloadListDataByCatUUID(m_list->fetchUUID(), m_list->isFetchTag(), m_list->fetchInCatUUID());
    shownDocumentDidChange();
}

void KPLLibraryWindowController::preferencesDidChangeNotification()
{
    // Called for a change of any preference, so it compares the two that shape the list with the
    // values remembered and ignores the rest. The remembered value is updated even when nothing is
    // selected, so the same change is not noticed again next time.
    bool selected = false;
    const qint64 shown = selectedTreeItemUUID(&selected);
    if (prfs()->isGroupLibDocumentsList() != m_prfsIsDocumentListGroupByCategories) {
        m_prfsIsDocumentListGroupByCategories = prfs()->isGroupLibDocumentsList();
        if (selected) {
            fetchAndReloadListDataByCatUUID(shown);
        }
    }
    if (prfs()->libraryDefaultSortType() != m_prfsLibraryDefaultSortType) {
        m_prfsLibraryDefaultSortType = prfs()->libraryDefaultSortType();
        if (selected) {
            fetchAndReloadListDataByCatUUID(shown);
        }
    }
}

// ---- Window state ----

QVariantMap KPLLibraryWindowController::theWindowStates()
{
    // Collects the state under the keys that setupWindowStates reads; a key renamed in one has to
    // be renamed in the other. openInNewWindowWithURL uses the same map to make a second window
    // resemble this one.
    QRectF listRect;
    if (m_list) {
        KPLTableView *table = m_list->tableView();
        // The viewport's rectangle in the table's content coordinates.
        listRect = QRectF(table->horizontalScrollBar()->value(), table->verticalScrollBar()->value(),
                          table->viewport()->width(), table->viewport()->height());
    }

    QVariantMap expanded;
    qint64 selected = 0;
    if (m_tree) {
        KPLTreeOutlineView *outline = m_tree->outlineView();
        // Rows inside collapsed branches are not shown, so they are not visited.
        for (QModelIndex i = m_tree->treeController()->index(0, 0); i.isValid(); i = outline->indexBelow(i)) {
            if (outline->isExpanded(i)) {
                if (const auto item = KPLTreeViewController::itemAt(i)) {
                    // Only the key counts: setupOutlineViewState asks whether the id is contained
                    // and does not look at the value. Keys are text because a variant map has
                    // string keys. As hidden rows are not visited, an item expanded inside a
                    // collapsed branch is not recorded.
                    expanded.insert(QString::number(item->uuid()), qint64(1));
                }
            }
        }
        if (const auto item = m_tree->selectedItem()) {
            selected = item->uuid();
        }
    }

    KPLDocument *doc = theDoc();
    QVariantList tabs;
    if (m_area) {
        for (const KPLEditorTabItem *item : m_area->editorViewsArr()) {
            // A tab whose pane was never made keeps the layout it was restored with.
            const qint64 layout = item->VC() ? item->VC()->editorAreaViewState() : item->editorAreaState().value_or(0);
            tabs.append(QVariantMap{{QStringLiteral("artUUID"), item->artUUID()},
                                    {QStringLiteral("editorAreaState"), layout}});
        }
    }

    KPLSplitViewController *split = splitViewController();
    const double pw1 = m_tree ? m_tree->width() : 0;
    // The list's width counts only while the split view has a list item; otherwise 0 is stored.
    const double pw2 = split && split->listItem() && m_list ? m_list->width() : 0;
    const QRectF winRect = window() ? QRectF(window()->geometry()) : QRectF();

    QVariantMap record{
        {QStringLiteral("type"), QStringLiteral("lib")},
        {QStringLiteral("paneState"), paneState()},
        {QStringLiteral("pw1"), pw1},
        {QStringLiteral("pw2"), pw2},
        {QStringLiteral("listRect"), WindowRectText::toText(listRect)},
        {QStringLiteral("categoriesState"), expanded},
        {QStringLiteral("selectedCategoryUUID"), selected},
        {QStringLiteral("currentDocUUID"), doc ? doc->libraryDocumentUUID() : qint64(0)},
        {QStringLiteral("openedTabs"), tabs},
        {QStringLiteral("winRect"), WindowRectText::toText(winRect)},
        {QStringLiteral("isShowInfoSide"), isShowInfoPopoverInOpen()},
    };
    // Left out when empty, so that restoring the record keeps the library the window already has.
    if (!libraryURL().isEmpty()) {
        record.insert(QStringLiteral("libURL"), libraryURL());
    }
    return record;
}

void KPLLibraryWindowController::setupOutlineViewState(const QModelIndex &parent, const QVariantMap &expanded,
                                                       qint64 selectedUUID)
{
    if (!m_tree) {
        return;
    }
    // Walks the model and not the visible rows, so it also reaches items inside branches that stay
    // collapsed, and a selected category there is still found. The recursion ends at items without
    // children.
    KPLTreeController *model = m_tree->treeController();
    KPLTreeOutlineView *outline = m_tree->outlineView();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const auto item = KPLTreeViewController::itemAt(index);
        if (!item) {
            continue;
        }
        // A parent is expanded before the call below goes into its children. With ids 3 and 7
        // recorded and 7 inside 3, item 3 opens first and 7 after it.
        if (expanded.contains(QString::number(item->uuid())) && !outline->isExpanded(index)) {
            outline->expand(index);
        }
        if (item->uuid() == selectedUUID) {
            outline->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
        }
        setupOutlineViewState(index, expanded, selectedUUID);
    }
}

void KPLLibraryWindowController::setupWindowStates(const QVariantMap &record, bool isRestoreDocs, bool isNewWin)
{
    // Comes before the rest, because the category fetch and the documents folder used further down
    // both go by libraryURL().
    if (const QUrl url = record.value(QStringLiteral("libURL")).toUrl(); !url.isEmpty()) {
        setLibraryURL(url);
    }
    const bool hasListRect = record.contains(QStringLiteral("listRect"));
    const QRectF listRect = WindowRectText::fromText(record.value(QStringLiteral("listRect")).toString());
    const bool hasCategories = record.contains(QStringLiteral("categoriesState"));
    const QVariantMap expanded = record.value(QStringLiteral("categoriesState")).toMap();
    const bool isShowInfoSide = record.value(QStringLiteral("isShowInfoSide")).toBool();
    const qint64 selected = record.value(QStringLiteral("selectedCategoryUUID")).toLongLong();

    // Both widths are stored before the split view is told to apply them. A record without these
    // keys gives 0 for each.
    setPaneCatWidth(record.value(QStringLiteral("pw1")).toDouble());
    setPaneListWidth(record.value(QStringLiteral("pw2")).toDouble());
    updateSplitViewCatAndListWidth();
    setupPaneWithPaneState(record.value(QStringLiteral("paneState")).toLongLong());

    // A record that lacks either key leaves the tree and the list as they are. Otherwise a missing
    // category would read as id 0 and the list would be refilled for it.
    if (hasListRect && hasCategories && m_tree) {
        setupOutlineViewState(QModelIndex(), expanded, selected);
        fetchAndReloadListDataByCatUUID(selected);
        // Must follow the fetch: a scroll bar limits its value to its current range, and the range
        // comes from the rows just loaded. Set earlier, the position would be cut down to the
        // range of the old list.
        if (listRect.width() > 0 && m_list) {
            KPLTableView *table = m_list->tableView();
            table->horizontalScrollBar()->setValue(int(listRect.x()));
            table->verticalScrollBar()->setValue(int(listRect.y()));
        }
    }

    // Only a second window takes its frame from the record; restoring a window's own saved state
    // passes false and leaves the frame alone.
    if (isNewWin && record.contains(QStringLiteral("winRect")) && window()) {
        QRectF frame = WindowRectText::fromText(record.value(QStringLiteral("winRect")).toString());
        if (frame.width() > 400 && frame.height() > 300) {
            // Shifted so that the new window does not cover the old one exactly. On a 1440 by 900
            // screen, a 500 by 600 frame at 1000, 100 moves to 1020, 120. Its right edge is then
            // at 1520, past 1440, so it goes to the left edge; the bottom at 720 still fits, so it
            // ends at 0, 120.
            frame.translate(20, 20);
            const QScreen *screen = QGuiApplication::primaryScreen();
            const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF();
            // Top-left origin: past the right edge goes to the left, past the bottom to the top.
            if (frame.x() + frame.width() > visible.x() + visible.width()) {
                frame.moveLeft(visible.x());
            }
            if (frame.y() + frame.height() > visible.y() + visible.height()) {
                frame.moveTop(visible.y());
            }
            window()->setGeometry(frame.toRect());
            WindowPlacement::fitToScreen(window());
            window()->update();
        }
    }

    // The action is a toggle, so it runs only if the outline is not open yet; otherwise it would
    // close it. A record that says the outline was hidden does not close one that is open.
    if (isShowInfoSide && prfs()->documentOutlineDisplayType() != 0 && !isShowInfoPopoverInOpen()) {
        toggleShowOrHideOutlineView(nullptr);
    }

    if (isRestoreDocs && m_area) {
        const qint64 current = record.value(QStringLiteral("currentDocUUID")).toLongLong();
        LibraryRegistry *libraries = owners().libraries;
        // Without a registry the folder name is empty, and the loop below then skips every
        // recorded tab.
        const QString docs = libraries ? libraries->libraryModeDocsURLByLibURL(libraryURL()).toLocalFile() : QString();
        // Tabs are added in their recorded order, and only the one with the current id is asked to
        // be displayed. For tabs 4, 7 and 9 with 7 current, 4 and 9 are added in the background.
        for (const QVariant &entry : record.value(QStringLiteral("openedTabs")).toList()) {
            const QVariantMap tab = entry.toMap();
            const qint64 uuid = tab.value(QStringLiteral("artUUID")).toLongLong();
            // An article deleted since the state was saved (the Trash emptied with its tab open) has
            // no file: its tab would open nothing and show the previous tab's text under "Untitled".
            if (docs.isEmpty() || !QFileInfo(QStringLiteral("%1/%2.md").arg(docs).arg(uuid)).isFile()) {
                continue;
            }
            // Each tab's pane starts in its own saved layout when it is first made.
            m_area->addNewOrReplaceLibraryTabByUUID(uuid, false, uuid == current,
                                                    tab.value(QStringLiteral("editorAreaState")).toLongLong());
        }
        // The tab control is reloaded once after the whole loop, and its visibility is decided
        // last, when the final number of tabs is known.
        m_area->setIsTabControllFirstReloadData(true);
        m_area->tabControl()->reloadData();
        m_area->checkTabControlHideORVisible();
    }
}

void KPLLibraryWindowController::setupTheWindowTabsAndTreeState()
{
    // The tree calls again once its data is there; a record applied before would restore no tree.
    if (windowStatesData().isEmpty() || isWindowStateIsInited() || !m_tree || !m_tree->isTreeViewReady()) {
        return;
    }
    // Set before the state is applied, so that a further call arriving while the tree and tabs are
    // being restored returns above instead of starting over.
    setIsWindowStateIsInited(true);
    setupWindowStates(windowStatesData(), true, false);
}

// ---- Tabs ----

QList<KPLLibraryListDataItemPtr> KPLLibraryWindowController::tabsOpenedDocumentData()
{
    // Lists the open tabs as rows with the shown document first: tabs 4, 7 and 9 with 7 shown give
    // 7, 4, 9. A tab whose article is not in the database is left out.
    QList<KPLLibraryListDataItemPtr> rows;
    const std::shared_ptr<KPLDBManager> db = dbManager();
    if (!db || !m_area) {
        return rows;
    }
    KPLDocument *doc = theDoc();
    const qint64 current = doc ? doc->libraryDocumentUUID() : 0;
    KPLLibraryListDataItemPtr currentRow;
    for (const KPLEditorTabItem *item : m_area->editorViewsArr()) {
        std::optional<KPLDBArticle> article = db->itemDBArticleWithUUID(item->artUUID());
        if (!article) {
            continue;
        }
        KPLLibraryListDataItemPtr row = KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(
            std::make_shared<const KPLDBArticle>(std::move(*article)), *db);
        // Only the first tab with the current id is set aside. A second one with the same id stays
        // in tab order among the others.
        if (current != 0 && item->artUUID() == current && !currentRow) {
            currentRow = row;
        } else {
            rows.append(row);
        }
    }
    if (currentRow) {
        rows.prepend(currentRow);
    }
    return rows;
}

QString KPLLibraryWindowController::tabTitleForText(const QString &text)
{
    // Only the first 40 characters are looked at, which keeps this cheap for long texts since it
    // runs on the whole editor text. The limit applies before the marks are removed, so marks
    // count towards it.
    QString head = text.left(40);
    for (int i = 0; i < head.size(); ++i) {
        const char16_t c = head[i].unicode();
        // Ends the title at the first line break of any kind, including the vertical tab, form
        // feed and the Unicode line and paragraph separators. From "# Plan", a line feed and "buy
        // milk" the part "# Plan" goes on to the mark removal. A text that starts with a line
        // break leaves nothing.
        if (c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029) {
            head.truncate(i);
            break;
        }
    }
    const QString title = StringExt::documentTitleRemoveMark(head);
    return title.isEmpty() ? KPLLocalizedString(QStringLiteral("Untitled")) : title;
}

void KPLLibraryWindowController::updateTabsTitlesAndRearrangeData()
{
    KPLEditorViewController *editor = editorVC();
    if (!m_area || !editor || !editor->textView() || !m_area->tabControl()) {
        return;
    }
    // The title is made from the current editor's text but given to the selected tab, so this has
    // to run while the two belong together. During a switch of tabs one document's title could
    // land on another tab.
    KPLEditorTabItem *item = m_area->editorItemForTabItem(m_area->tabControl()->selectedItem());
    if (!item) {
        return;
    }
    // The title is set before the tabs are rearranged, so the new arrangement already works with
    // it.
    item->setTitle(tabTitleForText(editor->textView()->string()));
    m_area->tabControl()->rearrangeData();
    synchronizeWindowTitleWithDocumentName();
}

// ---- New window ----

void KPLLibraryWindowController::openInNewWindow(QObject *)
{
    if (KPLDocument *doc = theDoc(); doc && !doc->fileURL().isEmpty()) {
        openInNewWindowWithURL(doc->fileURL());
    }
}

void KPLLibraryWindowController::openInNewWindowWithURL(const QUrl &url)
{
    SharedServices *services = owners().services;
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile() || !services || !services->documentController()) {
        return;
    }
    // State and library are copied now, because opening may finish later, when this window shows
    // something else or is gone.
    const QVariantMap record = theWindowStates();
    const QUrl library = libraryURL();
    QPointer<KPLLibraryWindowController> self(this);
    services->documentController()->openDocumentWithContentsOfURL(
        url, false, [self, record, library, url](KPLDocument *doc, bool) {
            if (!doc) {
                return;
            }
            KPLLibraryWindowController *window = windowControllerByStoryboard();
            // Set before loadWindow: windowDidLoad hands the library to the panes, and the first
            // call of libraryURL() would otherwise settle on the main library for good.
            window->setLibraryURL(library);
            doc->addWindowController(window);
            window->setDocument(doc);
            window->loadWindow();
            // Nothing else holds the new window: it goes when it is closed.
            connect(window, &KPLBaseWindowController::windowDidClose, window, &QObject::deleteLater);
            window->makeKeyAndOrderFront(nullptr);
            // The first flag leaves out the recorded tabs, as this window is for one document; the
            // second applies the frame, shifted from the old window. It needs the panes that
            // loadWindow has made.
            window->setupWindowStates(record, false, true);
            if (window->m_tree) {
                window->m_tree->revealFileNavigatorWithURL(url);
            }
            // The new window is complete by now whether or not the old one survived. Only the
            // signal depends on the old window, since it is the sender.
            if (self) {
                emit self->didOpenNewWindow(window);
            }
        });
}

// ---- New documents, import, export ----

void KPLLibraryWindowController::emptyTrashAction(QObject *sender)
{
    if (m_list) {
        m_list->emptyTrashAction(sender);
    }
}

void KPLLibraryWindowController::reportFailures(const QStringList &lines)
{
    // An empty list shows nothing, so callers can pass what they have collected without checking
    // it. Several failures share one alert, a line for each.
    if (SharedServices *services = owners().services; services && !lines.isEmpty()) {
        services->alertPresenter()->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")), lines.join(QLatin1Char('\n')));
    }
}

namespace {

// The category a command files into: the tree item's id when it is a database category, else 0.
qint64 categoryOfTreeItem(const std::shared_ptr<KPLCatTreeItem> &item)
{
    return item && KPLBaseTreeViewController::checkCatTypeIsDBCatItem(item->catType()) ? item->uuid() : 0;
}

} // namespace

void KPLLibraryWindowController::newDocument(QObject *)
{
    LibraryRegistry *libraries = owners().libraries;
    const std::shared_ptr<KPLDBManager> db = dbManager();
    if (!libraries || !db) {
        return;
    }
    // The item shown at the time of the command is remembered, because the list is refilled only
    // later, when the selection may have moved.
    bool hasSelection = false;
    const qint64 shown = selectedTreeItemUUID(&hasSelection);
    // An item clicked for the command goes before the selected one. If neither is a database
    // category, the document is made without a category.
    std::shared_ptr<KPLCatTreeItem> target = m_tree ? KPLTreeViewController::itemAt(m_tree->outlineClickedTreeNode()) : nullptr;
    if (!target && m_tree) {
        target = m_tree->selectedItem();
    }
    const qint64 cat = categoryOfTreeItem(target);

    const QString library = libraryURL().toLocalFile();
    qint64 uuid = 0;
    QString error;
    // The file comes first, since writing it yields the id that the database row, the tab and the
    // signal all use. If it fails, nothing has been stored yet and there is nothing to undo.
    if (!KPLLibraryDocumentImport::writeNewDocumentFile(library, QByteArrayLiteral("# "), &uuid, &error)) {
        reportFailures({KPLLocalizedString(QStringLiteral("The new document could not be made: %1")).arg(error)});
        return;
    }
    const KPLDBArticle article = KPLLibraryDocumentImport::newArticle(uuid, QDateTime::currentSecsSinceEpoch());
    if (!db->insertItemDBArticleWithCatIIDS(article, cat ? QList<qint64>{cat} : QList<qint64>())) {
        // Takes back the file just written, so that a failed insert does not leave a text behind
        // that no database row points to.
        QFile::remove(QStringLiteral("%1/docs/%2.md").arg(QDir::cleanPath(library)).arg(uuid));
        reportFailures({KPLLocalizedString(QStringLiteral("The new document could not be stored in the library."))});
        return;
    }
    if (cat == 0) {
        libraries->updateLibraryCategoryWithAllCats(false);
    }
    // Done before the new tab opens, while the previous document is still the one shown.
    if (m_area) {
        m_area->saveAndRemoveFromDCWithDocument(nullptr);
    }
    addNewOrReplaceLibraryTabByUUID(uuid, false, true);
    // The keys typed from now on write the new document.
    focusEditorField(nullptr);
    emit documentCreated(uuid);

    QPointer<KPLLibraryWindowController> self(this);
    // The tab opens at once and the list catches up after 350 ms. The timer is bound to this
    // window, so it does not fire once the window is destroyed.
    QTimer::singleShot(350, this, [self, shown] {
        if (!self) {
            return;
        }
        // The fetch replaces the row objects with ones built from the database, so the editor's
        // text has to be put into the list after it. The other way round it would be overwritten.
        self->fetchAndReloadListDataByCatUUID(shown);
        // What was typed meanwhile titles the new row at once, not only once it is saved.
        self->updateTheListContentData();
        KPLEditorViewController *editor = self->editorVC();
        if (!editor) {
            return;
        }
        if (editor->editorAreaViewState() == 2) {
            editor->toggleEditorOnlyORPreviewOnlyMode();
        }
        KPLMDTextView *text = editor->textView();
        if (!text) {
            return;
        }
        text->setFocus(Qt::OtherFocusReason);
        const QString string = text->string();
        // Only the text the document was made with: a person who started typing already keeps the
        // caret where the typing left it (a selection there would be typed over).
        if (string == QLatin1String("# ")) {
            // The starting text is two characters long, so position 2 with length 0 places the
            // caret right after it, ready for the title.
            text->setSelectedRange(TextRange{2, 0});
        }
    });
}

void KPLLibraryWindowController::importToLibrary(QObject *)
{
    SharedServices *services = owners().services;
    if (!services || !services->filePanel()) {
        return;
    }
    // The target is the item clicked when the command began, whatever is clicked meanwhile.
    const qint64 cat = categoryOfTreeItem(m_tree ? KPLTreeViewController::itemAt(m_tree->outlineClickedTreeNode()) : nullptr);
    FilePanelInterface::OpenOptions options;
    options.canChooseFiles = true;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = true;
    options.allowedFileTypes = {QStringLiteral("txt"), QStringLiteral("TXT"), QStringLiteral("md"), QStringLiteral("MD"),
                                QStringLiteral("markdown")};
    options.prompt = KPLLocalizedString(QStringLiteral("Import"));
    options.purpose = FilePanelInterface::Purpose::Import;
    QPointer<KPLLibraryWindowController> self(this);
    services->filePanel()->runOpenPanel(window(), options, [self, cat](const QStringList &paths) {
        if (!self || paths.isEmpty()) {
            return;
        }
        // Fetched on the main thread and captured by value in the worker. The shared pointer keeps
        // the database object alive until the import ends, even if the window closes first.
        const std::shared_ptr<KPLDBManager> db = self->dbManager();
        if (!db) {
            return;
        }
        // Files are read off the main thread: a slow disk or a special file never stops the program.
        const QString library = self->libraryURL().toLocalFile();
        // The guarded pointer is only passed through the worker. It is tested back on the main
        // thread, where the window lives and where testing and using it can't be interrupted by
        // its destruction.
        Dispatch::globalAsync([self, db, library, paths, cat] {
            KPLLibraryDocumentImport import(*db, library);
            const KPLLibraryDocumentImport::Outcome outcome = import.importPaths(paths, cat);
            Dispatch::mainAsync([self, outcome, cat] {
                if (self) {
                    self->importDidFinish(outcome, cat);
                }
            });
        });
    });
}

void KPLLibraryWindowController::importDidFinish(const KPLLibraryDocumentImport::Outcome &outcome, qint64 cat)
{
    // The signals for the single documents go out before the list is refilled, and importFinished
    // after everything else.
    for (const auto &[uuid, source] : outcome.imported) {
        emit documentImported(uuid, source);
    }
    if (!outcome.imported.isEmpty()) {
        if (cat == 0) {
            if (LibraryRegistry *libraries = owners().libraries) {
                libraries->updateLibraryCategoryWithAllCats(false);
            }
        }
        // Without a category the list stays on the tree's item (the group row lists nothing).
        bool selected = false;
        const qint64 shown = selectedTreeItemUUID(&selected);
        // With a target category of 12 the list switches to 12 and shows the imported documents
        // there, even if another item is selected in the tree.
        fetchAndReloadListDataByCatUUID(cat ? cat : shown);
    }
    // Failures are reported also when some files did come in. The general message appears only
    // when nothing was imported and nothing failed, that is, when no suitable file was found.
    if (!outcome.failures.isEmpty()) {
        reportFailures(outcome.failures);
    } else if (outcome.imported.isEmpty()) {
        reportFailures({KPLLocalizedString(QStringLiteral(
            "Can't import file, please make sure you choose's folder contain .txt, .md or .markdown file!"))});
    }
    // Sent after success and failure alike. A cancelled panel does not get this far, so nothing is
    // sent for it.
    emit importFinished();
}

void KPLLibraryWindowController::exportToMarkdown(QObject *)
{
    SharedServices *services = owners().services;
    const std::shared_ptr<KPLDBManager> db = dbManager();
    KPLDocument *doc = theDoc();
    if (!services || !db || !doc || !services->filePanel()) {
        return;
    }
    // The open document is passed on for saving first, because the export copies the files on disk
    // and does not read the editor.
    if (m_area) {
        m_area->saveAndRemoveFromDCWithDocument(nullptr);
    }
    // The row is built before the panel opens, so the export concerns the document shown when the
    // command was given, whatever is shown when a folder is chosen.
    QList<KPLLibraryListDataItemPtr> rows;
    if (std::optional<KPLDBArticle> article = db->itemDBArticleWithUUID(doc->libraryDocumentUUID())) {
        rows << KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(
            std::make_shared<const KPLDBArticle>(std::move(*article)), *db);
    }
    FilePanelInterface::OpenOptions options;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.prompt = KPLLocalizedString(QStringLiteral("Export"));
    options.purpose = FilePanelInterface::Purpose::Export;
    QPointer<KPLLibraryWindowController> self(this);
    services->filePanel()->runOpenPanel(window(), options, [self, rows](const QStringList &paths) {
        if (self && !paths.isEmpty()) {
            self->exportDocumentsToMarkdown(rows, QUrl::fromLocalFile(paths.first()));
        }
    });
}

QString KPLLibraryWindowController::exportBaseName(const QString &title, qint64 uuid)
{
    // The id takes over when no usable name is left of the title: article 42 then becomes 42.md,
    // the caller adding the ending.
    const QString name = proposedFileName(StringExt::documentTitleRemoveMark(title));
    return name.isEmpty() ? QString::number(uuid) : name;
}

void KPLLibraryWindowController::exportDocumentsToMarkdown(const QList<KPLLibraryListDataItemPtr> &rows,
                                                           const QUrl &exportURL)
{
    LibraryRegistry *libraries = owners().libraries;
    if (rows.isEmpty() || !libraries || !exportURL.isLocalFile()) {
        return;
    }
    const QString folder = QDir::cleanPath(exportURL.toLocalFile());
    const QUrl docsURL = libraries->libraryModeDocsURLByLibURL(libraryURL());
    const QString docs = docsURL.toLocalFile();
    QStringList failures;
    for (const KPLLibraryListDataItemPtr &row : rows) {
        if (!row || row->isGroup() || !row->art()) {
            continue;
        }
        const qint64 uuid = row->art()->uuid();
        // Media are exported before the text file is looked for, so an article whose text is
        // missing still gets its media written.
        const MediaExport::Result media = MediaExport::exportArticleMedia(*row->art(), docsURL, exportURL);
        failures << media.failed;
        const QString source = QStringLiteral("%1/%2.md").arg(docs).arg(uuid);
        // A missing text file is passed over without a message, while one that exists and can't be
        // read is reported below.
        if (!QFileInfo::exists(source)) {
            continue;
        }
        QString readError;
        const std::optional<QByteArray> read = LibraryDocumentFile::read(source, &readError);
        if (!read) {
            failures << QStringLiteral("%1: %2").arg(source, readError);
            continue;
        }
        const QByteArray &bytes = *read;
        QString title = row->title();
        if (title.isEmpty()) {
            // The title is worked out on a copy, so that exporting does not change the row the
            // list may be showing. The cast relies on copy() returning an object of the same class
            // as the row.
            const auto read = std::static_pointer_cast<KPLLibraryListDataItem>(row->copy());
            read->setupTitleAndContentWithFileURL(QUrl::fromLocalFile(source));
            title = read->title();
        }
        const QString name = exportBaseName(title, uuid);
        // Never replaces a file: the next free numbered name, taken only if still free on writing.
        QString written;
        QString error;
        // Tries the plain name, then numbers from 1 to 10000. If Plan.md and Plan-1.md exist, the
        // text goes to Plan-2.md. The loop stops as soon as a name has been written.
        for (int n = 0; n <= 10000 && written.isEmpty(); ++n) {
            const QString candidate = n == 0 ? QStringLiteral("%1.md").arg(name) : QStringLiteral("%1-%2.md").arg(name).arg(n);
            const QString target = folder + QLatin1Char('/') + candidate;
            // The link test is needed in addition, because a link whose target is missing counts
            // as not existing, though its name is taken.
            if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
                continue;
            }
            if (KPLLibraryDocumentImport::writeNewFile(target, bytes, &error)) {
                written = candidate;
            } else if (!QFileInfo::exists(target)) {
                // A failed write has two meanings. If the target exists now, something else took
                // the name in between and the next number is tried. If it still doesn't, the
                // folder itself is the likely trouble, such as a full disk, and other names would
                // fail as well.
                break;
            }
        }
        if (written.isEmpty()) {
            // An empty error means no write was attempted that failed: all the names were taken.
            failures << QStringLiteral("%1.md: %2").arg(name, error.isEmpty() ? KPLLocalizedString(QStringLiteral("no free file name")) : error);
        } else {
            emit documentExported(written);
        }
    }
    // One alert at the end covers the whole export, so a failure in one document does not hold up
    // the others.
    reportFailures(failures);
}

void KPLLibraryWindowController::exportDocumentsToPDF(const QList<KPLLibraryListDataItemPtr> &rows)
{
    LibraryRegistry *libraries = owners().libraries;
    if (!libraries) {
        return;
    }
    const QUrl docsURL = libraries->libraryModeDocsURLByLibURL(libraryURL());
    QList<QUrl> files;
    QStringList refused;
    for (const KPLLibraryListDataItemPtr &row : rows) {
        if (!row || row->isGroup() || !row->art()) {
            continue;
        }
        const QString path = QStringLiteral("%1/%2.md").arg(docsURL.toLocalFile()).arg(row->art()->uuid());
        // Tested before the file check, so that a refused path is reported with its reason. A path
        // that is neither refused nor a file is dropped without a message.
        if (LibraryDocumentFile::isRefused(path)) {
            refused << QStringLiteral("%1: %2").arg(path, LibraryDocumentFile::refusalReason());
        } else if (QFileInfo(path).isFile()) {
            files << QUrl::fromLocalFile(path);
        }
    }
    reportFailures(refused);
    // If one of three documents is refused, the other two still go on to the PDF export. If all
    // three are refused, the alert above is all that happens. With nothing refused the export is
    // called even for an empty list.
    if (!files.isEmpty() || refused.isEmpty()) {
        exportLibraryDocsToPDF(files, docsURL);
    }
}
