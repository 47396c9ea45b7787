#include "KPLLibraryWindowController.h"

#include "KPLLibraryListFetcher.h"
#include "KPLListModel.h"
#include "KPLListViewController.h"
#include "KPLSplitViewController.h"
#include "KPLTableView.h"
#include "KPLTreeViewController.h"

#include "KPLEditorViewController.h"
#include "KPLEditorWrapViewController.h"
#include "KPLMDTextView.h"
#include "app/AppDelegate.h"
#include "app/KPLBrowserNotifications.h"
#include "app/KPLDocument.h"
#include "app/KPLLibraryRecentDocumentManagerInterface.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBManager.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QItemSelectionModel>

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

QString folderKey(const QUrl &url)
{
    return QDir::cleanPath(url.toLocalFile());
}

} // namespace

KPLLibraryWindowController::KPLLibraryWindowController(QObject *parent) : KPLBaseWindowController(parent) {}

KPLLibraryWindowController::~KPLLibraryWindowController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

KPLLibraryWindowController *KPLLibraryWindowController::windowControllerByStoryboard()
{
    return new KPLLibraryWindowController;
}

void KPLLibraryWindowController::installAsLibraryWindowControllerMaker()
{
    KPLDocument::setLibraryWindowControllerMaker([]() -> QObject * { return windowControllerByStoryboard(); });
}

QUrl KPLLibraryWindowController::libraryURL() const
{
    if (m_libraryURL.isEmpty()) {
        if (AppDelegate *delegate = appDelegate()) {
            m_libraryURL = delegate->libraryModeMainURL();
        }
    }
    return m_libraryURL;
}

bool KPLLibraryWindowController::isMainLibrary() const
{
    AppDelegate *delegate = appDelegate();
    const QUrl main = delegate ? delegate->libraryModeMainURL() : QUrl();
    return !main.isEmpty() && folderKey(main) == folderKey(libraryURL());
}

std::shared_ptr<KPLDBManager> KPLLibraryWindowController::dbManager() const
{
    AppDelegate *delegate = appDelegate();
    return delegate ? delegate->libraryModeDBManagerByURL(libraryURL()) : nullptr;
}

KPLTreeViewControllerInterface *KPLLibraryWindowController::treeViewVC()
{
    return m_tree;
}

// ---- Set-up ----

void KPLLibraryWindowController::windowDidLoad()
{
    KPLBaseWindowController::windowDidLoad();
    AppDelegate *delegate = appDelegate();
    splitViewController()->setAutosaveName(QStringLiteral("libSplitView"));

    m_tree = new KPLTreeViewController;
    setTreeViewVC(m_tree);
    splitViewController()->addSplitViewItem(m_tree, KPLSplitViewItem::Behavior::Sidebar);

    m_list = new KPLListViewController;
    m_list->setWinCtl(this);
    m_list->setMinimumWidth(180);
    // The window's own library, not always the main one.
    if (delegate) {
        m_list->setLibDocsURL(delegate->libraryModeDocsURLByLibURL(libraryURL()));
    }
    m_list->setDBManager(dbManager());
    setListViewVC(m_list);
    splitViewController()->addSplitViewItem(m_list, KPLSplitViewItem::Behavior::ContentList);

    m_area = new KPLEditorWrapViewController;
    m_area->setLibraryURL(libraryURL());
    m_area->setListViewVC(m_list);
    setEditorWrapViewVC(m_area);
    splitViewController()->addSplitViewItem(m_area, KPLSplitViewItem::Behavior::Default);
    if (splitViewController()->sizes().value(0) <= 0 || splitViewController()->sizes().value(1) <= 0) {
        splitViewController()->setSizes({200, 260, 640});
    }

    if (windowStatesData().isEmpty()) {
        fetchAndReloadListDataByCatUUID(kInbox);
    }

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, kKPLTreeViewControllerSelectionDidChangeNotification, m_tree,
                       [this](const Notification &n) { treeViewSelectionDidChangeNotification(n); });
    center.addObserver(this, kKPLCatSortDidChangedNotification,
                       [this](const Notification &n) { catSortTypeDidChangedNotification(n); });
    m_area->setupAllUI();
    m_prfsIsDocumentListGroupByCategories = prfs()->isGroupLibDocumentsList();
    m_prfsLibraryDefaultSortType = prfs()->libraryDefaultSortType();
    center.addObserver(this, MyPreferencesDidChangeNotification, prfs(),
                       [this](const Notification &) { preferencesDidChangeNotification(); });
    setupBaseUI();
    // The tree loads once it sits in the window, so it finds its window and library.
    m_tree->viewDidLoad();
}

// ---- List building ----

QList<KPLLibraryListDataItemPtr> KPLLibraryWindowController::fetchListDataByCatUUID(qint64 uuid, bool isFetchTag,
                                                                                    qint64 inCurrentCatUUID)
{
    AppDelegate *delegate = appDelegate();
    return delegate ? fetchListDataForLibrary(*delegate, libraryURL(), uuid, isFetchTag, inCurrentCatUUID)
                    : QList<KPLLibraryListDataItemPtr>();
}

QList<KPLLibraryListDataItemPtr> KPLLibraryWindowController::fetchListDataForLibrary(AppDelegate &delegate,
                                                                                     const QUrl &libraryURL, qint64 uuid,
                                                                                     bool isFetchTag,
                                                                                     qint64 inCurrentCatUUID)
{
    const std::shared_ptr<KPLDBManager> db = delegate.libraryModeDBManagerByURL(libraryURL);
    if (!db) {
        return {};
    }
    MyPreferences *prefs = MyPreferences::sharedInstance();
    KPLLibraryListFetcher::Settings settings;
    settings.defaultSortType = prefs->libraryDefaultSortType();
    settings.groupByCategories = prefs->isGroupLibDocumentsList();
    settings.docsURL = delegate.libraryModeDocsURLByLibURL(libraryURL);
    // Another library's window can't see the main library's documents: it drops nothing.
    const QUrl main = delegate.libraryModeMainURL();
    settings.removeMissingRecent = !main.isEmpty() && folderKey(main) == folderKey(libraryURL);

    if (!isFetchTag && uuid != KPLLibraryListFetcher::kTrash && uuid != kRecent && uuid <= 1000) {
        delegate.reloadUncategoriesDocumentToLibraryWithURL(libraryURL);
    }
    NoRecentDocuments none;
    KPLLibraryRecentDocumentManagerInterface *recent = delegate.libraryRecentDocumentManager();
    QList<KPLLibraryListDataItemPtr> rows =
        KPLLibraryListFetcher::rows(*db, recent ? *recent : none, uuid, isFetchTag, inCurrentCatUUID, settings);
    if (!isFetchTag && uuid == kRecent) {
        if (const std::shared_ptr<KPLCatTreeItem> item = delegate.recentCatTreeItem();
            item && item->itemCount() != rows.size()) {
            item->setItemCount(rows.size());
            delegate.updateLibraryCategoryWithAllCats(false);
        }
    }
    return rows;
}

void KPLLibraryWindowController::fetchAndReloadListDataByCatUUID(qint64 uuid, bool isFetchTag, qint64 inCurrentCatUUID)
{
    if (!m_list) {
        return;
    }
    m_list->setFetchUUID(uuid);
    m_list->setIsFetchTag(isFetchTag);
    m_list->setFetchInCatUUID(inCurrentCatUUID);
    const QList<KPLLibraryListDataItemPtr> rows = fetchListDataByCatUUID(uuid, isFetchTag, inCurrentCatUUID);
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
    fetchAndReloadListDataByCatUUID(uuid, false, 0);
}

QList<KPLLibraryListDataItemPtr> KPLLibraryWindowController::allTrashArticles()
{
    QList<KPLLibraryListDataItemPtr> rows;
    if (const std::shared_ptr<KPLDBManager> db = dbManager()) {
        for (const KPLDBArticle &article : db->getTrashItemsDBArticleWithSort(0)) {
            rows.append(KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(
                std::make_shared<const KPLDBArticle>(article), *db));
        }
    }
    return rows;
}

QList<KPLLibraryListDataItemPtr> KPLLibraryWindowController::listDataItemByCatItem(const KPLCatTreeItem &item)
{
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
    if (!m_list) {
        return;
    }
    const QList<KPLListDataItemPtr> &rows = m_list->listContent();
    int match = -1;
    for (int i = 0; i < rows.size(); ++i) {
        auto *row = dynamic_cast<const KPLLibraryListDataItem *>(rows[i].get());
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
    const int visible = match + 2 < model->rowCount() ? match + 2 : match;
    table->scrollTo(model->index(visible, 0));
    table->selectionModel()->setCurrentIndex(model->index(match, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void KPLLibraryWindowController::updateTheListContentData()
{
    KPLEditorViewController *editor = editorVC();
    KPLDocument *doc = editor ? editor->doc() : nullptr;
    if (!m_list || !doc || !editor->textView()) {
        return;
    }
    const QList<KPLListDataItemPtr> &rows = m_list->listContent();
    for (int i = 0; i < rows.size(); ++i) {
        auto *row = dynamic_cast<KPLLibraryListDataItem *>(rows[i].get());
        if (row && row->art() && row->art()->uuid() == doc->libraryDocumentUUID()) {
            row->setupTitleAndContentWithEditorText(editor->textView()->string());
            m_list->model()->rowDidChange(i);
            return;
        }
    }
}

void KPLLibraryWindowController::doReloadTheLibraryCatTreeAndDocsListDataAction(QObject *)
{
    AppDelegate *delegate = appDelegate();
    if (!delegate) {
        return;
    }
    QPointer<KPLLibraryWindowController> self(this);
    delegate->reloadTheMainLibraryWithCompletion([self] {
        NotificationCenter::defaultCenter().post(kKPLLibraryDidChangeNotification);
        if (!self) {
            return;
        }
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
    addNewOrReplaceLibraryTabByUUID(uuid, isReplace, isDisplay);
}

// ---- Events that refill the list ----

qint64 KPLLibraryWindowController::selectedTreeItemUUID(bool *hasSelection) const
{
    const std::shared_ptr<KPLCatTreeItem> item = m_tree ? m_tree->selectedItem() : nullptr;
    *hasSelection = bool(item);
    return item ? item->uuid() : 0;
}

void KPLLibraryWindowController::treeViewSelectionDidChangeNotification(const Notification &notification)
{
    fetchAndReloadListDataByCatUUID(notification.userInfo.value(QStringLiteral("uuid")).toLongLong());
    if (m_list) {
        m_list->tableView()->scrollToTop();
    }
}

void KPLLibraryWindowController::catSortTypeDidChangedNotification(const Notification &notification)
{
    const QVariant uuid = notification.userInfo.value(QStringLiteral("uuid"));
    bool selected = false;
    const qint64 shown = selectedTreeItemUUID(&selected);
    if (uuid.isValid() && selected && uuid.toLongLong() == shown) {
        fetchAndReloadListDataByCatUUID(shown);
    }
}

void KPLLibraryWindowController::preferencesDidChangeNotification()
{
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
