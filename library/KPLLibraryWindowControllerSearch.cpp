// The library window's search field, tags menu, note link, document settings and preview panel.
#include "library/KPLLibraryWindowController.h"

#include "library/KPLListModel.h"
#include "library/KPLListViewController.h"
#include "library/KPLSearchController.h"
#include "library/KPLTableView.h"
#include "library/KPLTreeViewController.h"

#include "editor/KPLEditorViewController.h"
#include "app/KPLDocument.h"
#include "core/ImageExt.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBManager.h"
#include "platform/ActionDispatcher.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

// These kinds are compared with, or stored in, an item's catType(). The menu code branches on
// them, so they must stay equal to the values the tree's items carry.
constexpr qint64 kTagKind = 99;
constexpr qint64 kLibraryGroupKind = 1;
constexpr qint64 kTrashKind = 14;
constexpr qint64 kInboxKind = 15;
// Equal to kInboxKind by number only: this one is passed to createIconByIconType() for the "All
// Tags:" title and is not compared with an item's type.
constexpr qint64 kTagsTitleIconKind = 15;

// `format` with its first "%ld" filled by `count`.
QString withCount(QString format, qint64 count)
{
    // Works on its own copy of the text. "Found: %ld " with 7 becomes "Found: 7 "; a text without
    // the placeholder comes back unchanged, since indexOf() gives -1.
    const qsizetype at = format.indexOf(QLatin1String("%ld"));
    return at < 0 ? format : format.replace(at, 3, QString::number(count));
}

} // namespace

// ---- Search ----

void KPLLibraryWindowController::setupSearch()
{
    // Needs m_list to exist already, because the search field is reached through it without a
    // check.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, &KPLLibraryWindowController::doSearchTimerFireAction);
    // Only the user's edits (typing, the clear button) search; the window's own changes don't.
    connect(m_list->tbSearchTextField(), &QLineEdit::textEdited, this,
            &KPLLibraryWindowController::searchTextFieldDidChange);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The engine is shared, so answers to other callers reach these observers too;
    // acceptsSearchNotification() picks out the ones meant for this window.
    KPLSearchController *engine = &KPLSearchController::sharedInstance();
    center.addObserver(this, kKPLSearchControllerDidUpdateInfoUINotification, engine,
                       [this](const Notification &n) { searchInfoUIDidUpdateNotification(n); });
    center.addObserver(this, kKPLSearchControllerDidUpdateResultNotification, engine,
                       [this](const Notification &n) { searchResultDidUpdateNotification(n); });
}

void KPLLibraryWindowController::searchTextFieldDidChange()
{
    if (m_searchTimer) {
        // Starting a running timer begins its interval anew. Edits at 0, 200 and 350 ms therefore
        // lead to a single search, at about 750 ms.
        m_searchTimer->start();
    }
}

bool KPLLibraryWindowController::isSearchPending() const
{
    return m_searchTimer && m_searchTimer->isActive();
}

// Runs from the timer but can also be called directly. With text it only sends the query; the rows
// arrive later through the two notification handlers. Without text it refills the list at once.
void KPLLibraryWindowController::doSearchTimerFireAction()
{
    if (!m_list) {
        return;
    }
    // The timer is single shot, so this matters for a direct call: a search still pending would
    // otherwise run a second time.
    m_searchTimer->stop();
    bool selected = false;
    const qint64 treeUUID = selectedTreeItemUUID(&selected);
    const QString text = m_list->tbSearchTextField()->text();
    // Set for an empty text as well, which takes the marks of the previous search out of the rows.
    m_list->setHighlightString(text);
    KPLSearchController &engine = KPLSearchController::sharedInstance();
    if (!text.isEmpty()) {
        // Counted before the signal, so a receiver of searchRequested() already sees the new
        // number.
        ++m_searchRequestCount;
        emit searchRequested(text);
        engine.queryWithLibraryURL(libraryURL(), dbManager(), text, this);
        return;
    }
    // The keys come from result notifications and are not tied to the field's text, so they have
    // to be emptied separately, before the rows are shown again.
    m_list->searchHighlightKeys().clear();
    engine.emptyLibraryAllDataItem(this);
    fetchAndReloadListDataByCatUUID(treeUUID);
}

// Leaves the rows alone: the caller is expected to fill the list with whatever was chosen instead.
void KPLLibraryWindowController::clearSearch()
{
    if (!m_list) {
        return;
    }
    if (m_searchTimer) {
        // Comes before the early return below. A user who has just emptied the field leaves it
        // blank with the timer still running, and that timer would refetch the tree item's list
        // over the new one.
        m_searchTimer->stop();
    }
    QLineEdit *field = m_list->tbSearchTextField();
    if (field->text().isEmpty() && m_list->searchHighlightKeys().isEmpty()) {
        return;
    }
    // Answers still on their way find the field empty and are dropped.
    field->clear();
    m_list->setHighlightString(QString());
    m_list->searchHighlightKeys().clear();
    KPLSearchController::sharedInstance().emptyLibraryAllDataItem(this);
}

// An answer counts only while field and engine agree on the text. If the field already reads "abc"
// but the engine still holds "ab" for this window, answers are dropped until the delayed search
// for "abc" is sent. An empty field accepts nothing.
bool KPLLibraryWindowController::acceptsSearchNotification(const Notification &notification) const
{
    // The table's focus does not matter: answers that arrive after the user moved into the list
    // are shown too (the focus and the selected document stay).
    if (!m_list || KPLSearchController::callerOf(notification) != this) {
        return false;
    }
    const QString text = m_list->tbSearchTextField()->text();
    return !text.isEmpty() && KPLSearchController::sharedInstance().searchString(this) == text
        && notification.userInfo.value(QStringLiteral("type")).toString() == QLatin1String("lib");
}

void KPLLibraryWindowController::searchInfoUIDidUpdateNotification(const Notification &notification)
{
    if (acceptsSearchNotification(notification) && notification.userInfo.value(QStringLiteral("isDoSearch")).toBool()) {
        showSearching();
    }
}

void KPLLibraryWindowController::showSearching()
{
    if (!m_list) {
        return;
    }
    // Clearing first makes the header row 0 and the only row. searchResultDidUpdateNotification()
    // relies on that when it counts the results.
    m_list->listContent().clear();
    addGroupWithString(KPLLocalizedString(QStringLiteral("Searching...")));
    reloadListKeepingSelection();
    emit searchListDidUpdate();
}

void KPLLibraryWindowController::addGroupWithString(const QString &text)
{
    auto header = std::make_shared<KPLLibraryListDataItem>();
    header->setIsGroup(true);
    header->setTitle(text);
    // The list and this member share one object, so a later setTitle() on the member changes the
    // row on display. A non-null member also marks the searching state, without which results are
    // refused.
    m_currentHeaderItem = header;
    m_list->listContent().append(header);
}

// Can run several times for one search: each batch is added below the rows already there, while
// the highlight keys are replaced by the newest set.
void KPLLibraryWindowController::searchResultDidUpdateNotification(const Notification &notification)
{
    const QVariant data = notification.userInfo.value(QStringLiteral("data"));
    // Results belong to the searching state; a list refilled from the tree meanwhile keeps its rows.
    if (!acceptsSearchNotification(notification) || !data.isValid() || !m_currentHeaderItem) {
        return;
    }
    QStringList &keys = m_list->searchHighlightKeys();
    keys.clear();
    keys << notification.userInfo.value(QStringLiteral("keys")).toStringList();

    // A reference to the list's own rows, so appending here changes the list directly; the reload
    // at the end makes it visible.
    QList<KPLListDataItemPtr> &content = m_list->listContent();
    QSet<qint64> listed;
    listed.reserve(content.size());
    for (const KPLListDataItemPtr &row : content) {
        if (const qint64 id = KPLListDataItem::articleIdOf(row.get())) {
            listed.insert(id);
        }
    }
    const QList<KPLListDataItemPtr> rows = data.value<QList<KPLListDataItemPtr>>();
    content.reserve(content.size() + rows.size());
    for (const KPLListDataItemPtr &row : rows) {
        const qint64 id = KPLListDataItem::articleIdOf(row.get());
        // Drops rows without an article id and documents already listed, including repeats inside
        // the batch. With 5 and 8 listed, an arriving 8, 9, 9, 0 adds a single 9.
        if (id != 0 && !listed.contains(id)) {
            listed.insert(id);
            content.append(row);
        }
    }
    // All rows but the header are results: a header and three documents give 3.
    const qint64 found = content.size() - 1;
    // "isOK" chooses between the closing text and the one that says the full-content search is
    // still going on.
    m_currentHeaderItem->setTitle(withCount(notification.userInfo.value(QStringLiteral("isOK")).toBool()
                                                ? KPLLocalizedString(QStringLiteral("Search Finish, Found: %ld "))
                                                : KPLLocalizedString(QStringLiteral("Found: %ld , Searching Full-content...")),
                                            found));
    reloadListKeepingSelection();
    emit searchListDidUpdate();
}

// Call it after changing listContent(). Without focus, or without a current row, it is a plain
// reload.
void KPLLibraryWindowController::reloadListKeepingSelection()
{
    KPLTableView *table = m_list->tableView();
    KPLListModel *model = m_list->model();
    const bool focused = table->hasFocus();
    const QModelIndex current = table->selectionModel()->currentIndex();
    // Keeps the item rather than its row number, as the same document may sit on another row after
    // the reload.
    const KPLListDataItemPtr selected = focused && current.isValid() ? model->rowAt(current.row()) : nullptr;
    m_list->reloadData();
    if (!selected) {
        return;
    }
    const QList<KPLListDataItemPtr> &rows = m_list->listContent();
    for (int i = 0; i < rows.size(); ++i) {
        // Compared with isEqual(), not by pointer, because refilled rows can be new objects for
        // the same document. If none matches, the method ends without selecting anything.
        if (!rows[i]->isGroup() && rows[i]->isEqual(selected.get())) {
            // The document is open already: selecting its row again must not reopen it.
            QItemSelectionModel *selection = table->selectionModel();
            const QSignalBlocker blocker(selection);
            selection->setCurrentIndex(model->index(i, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // The blocker also keeps the view from hearing about the new selection, so the repaint
            // has to be requested by hand.
            table->viewport()->update();
            return;
        }
    }
}

// ---- Tags ----

QList<KPLCatTreeItemPtr> KPLLibraryWindowController::currentListDocumentTags() const
{
    QList<KPLCatTreeItemPtr> tags;
    if (!m_list) {
        return tags;
    }
    QHash<qint64, KPLCatTreeItemPtr> byId;
    for (const KPLListDataItemPtr &entry : m_list->listContent()) {
        const KPLLibraryListDataItem *row = entry ? entry->asLibraryRow() : nullptr;
        if (!row) {
            continue;
        }
        const QStringList names = row->tags();
        const QList<qint64> ids = row->tagsIIDS();
        // Ids and names are matched by position. The ids lead: value() yields an empty name where
        // the list of names is shorter.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // Indexing the hash creates a null pointer for an id not met before, which is how the
            // first sighting is recognised. The hash and the result list share each tag object, so
            // counting through one shows in the other.
            KPLCatTreeItemPtr &tag = byId[ids[i]];
            if (!tag) {
                tag = std::make_shared<KPLCatTreeItem>();
                tag->setCatType(kTagKind);
                tag->setUuid(ids[i]);
                tag->setName(names.value(i));
                tags.append(tag);
            }
            tag->setItemCount(tag->itemCount() + 1);
        }
    }
    // Stable, so tags with equal counts keep the order in which the rows first named them. Rows
    // tagged {4, 7}, {7} and {7, 9} give 7 with 3, then 4 and 9 with 1 each.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const KPLCatTreeItemPtr &a, const KPLCatTreeItemPtr &b) { return a->itemCount() > b->itemCount(); });
    return tags;
}

QMenu *KPLLibraryWindowController::getLibraryTagsMenu()
{
    auto *menu = new QMenu(window());
    // The deletion must be deferred: a menu hides before it reports the chosen action, and the
    // handler below still needs that action alive.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    QWidget *start = m_tree;
    connect(menu, &QMenu::triggered, this, [start](QAction *item) {
        // The action itself goes along as the sender; chooseTag() reads the tag id and the text
        // from it.
        ActionDispatcher::sendAction(ActionDispatcher::selectorOf(item), item, start);
    });
    const QIcon tagIcon(QPixmap::fromImage(
        ImageExt::imageNamed(prfs()->isDarkThemes() ? QStringLiteral("button-tags-dark") : QStringLiteral("button-tags-light"))
            .scaled(17, 17, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Titles are disabled actions, so they serve as headings and cannot be triggered.
    auto addTitle = [&](const QString &title, qint64 kind) {
        QAction *item = menu->addAction(title);
        item->setEnabled(false);
        if (m_tree) {
            item->setIcon(QIcon(QPixmap::fromImage(m_tree->createIconByIconType(kind))));
        }
    };
    auto addTag = [&](const KPLCatTreeItemPtr &tag, const char *selector) {
        QAction *item = menu->addAction(tagIcon, QStringLiteral("%1 (%2)").arg(tag->name()).arg(tag->itemCount()));
        item->setData(tag->uuid());
        item->setProperty("selector", QString::fromLatin1(selector));
    };

    addTitle(KPLLocalizedString(QStringLiteral("All Tags:")), kTagsTitleIconKind);
    if (const std::shared_ptr<KPLDBManager> db = dbManager()) {
        for (const KPLCatTreeItemPtr &tag : db->getAllItemsTagsCatTreeItem()) {
            if (tag->itemCount() > 0) {
                addTag(tag, "showTheDocumentByTagsAction:");
            }
        }
    }
    const KPLCatTreeItemPtr selected = m_tree ? m_tree->selectedItem() : nullptr;
    if (selected && selected->catType() != kLibraryGroupKind && selected->catType() != kInboxKind
        && selected->catType() != kTrashKind) {
        menu->addSeparator();
        addTitle(KPLFormatString(KPLLocalizedString(QStringLiteral("%@ Tags:")), {selected->name()}), selected->catType());
        // Counted from the rows only while the optional is empty. Afterwards the stored tags and
        // counts are reused, even if a chosen tag has since narrowed the list, and nothing in this
        // method resets them.
        if (!m_currentListShowCatInTagsItems) {
            m_currentListShowCatInTagsItems = currentListDocumentTags();
        }
        for (const KPLCatTreeItemPtr &tag : *m_currentListShowCatInTagsItems) {
            addTag(tag, "showTheDocumentByTagsInCurrentCatAction:");
        }
    }
    return menu;
}

void KPLLibraryWindowController::showTheDocumentByTagsAction(QObject *sender)
{
    chooseTag(sender, false);
}

void KPLLibraryWindowController::showTheDocumentByTagsInCurrentCatAction(QObject *sender)
{
    chooseTag(sender, true);
}

void KPLLibraryWindowController::chooseTag(QObject *sender, bool inCurrentCat)
{
    auto *item = qobject_cast<QAction *>(sender);
    if (!item || !m_tree) {
        return;
    }
    bool selected = false;
    // 0 stands for no narrowing, so a tag of the whole library is fetched without regard to the
    // tree's selection.
    const qint64 inCat = inCurrentCat ? selectedTreeItemUUID(&selected) : 0;
    // The message repeats the menu text with its count: "work (3)" shows as "T: work (3)", or "TC:
    // work (3)" within a category.
    m_tree->showMessageInfo(KPLFormatString(inCurrentCat ? QStringLiteral("TC: %@") : QStringLiteral("T: %@"), {item->text()}));
    // A category chosen next, the one highlighted before too, lists its documents again and takes
    // the tag's line away. A tag of the whole library leaves no category highlighted; one of the
    // shown category keeps it, as the list's place.
    m_tree->listShowsOtherThanTheTree(!inCurrentCat);
    showTagDocuments(item->data().toLongLong(), inCat);
}

void KPLLibraryWindowController::showTagDocuments(qint64 tagUUID, qint64 inCatUUID)
{
    if (!m_list) {
        return;
    }
    m_list->tableView()->setFocus(Qt::OtherFocusReason);
    // The tag list replaces any search results; late answers of that search are not shown.
    m_currentHeaderItem.reset();
    // The one-argument fetch would not do here: it leaves tag mode and clears the message
    // chooseTag() has just put in the tree.
    fetchAndReloadListDataByCatUUID(tagUUID, true, inCatUUID);
    // The fetch keeps the scroll position, which belonged to the previous rows.
    m_list->tableView()->scrollToTop();
}

// ---- Other commands ----

void KPLLibraryWindowController::copyNoteLink(QObject *)
{
    // Without a library document the clipboard keeps its content. validateUserInterfaceItem()
    // applies the same test to this command, so the two should change together.
    KPLDocument *doc = theDoc();
    if (!doc || !doc->isLibraryDocument()) {
        return;
    }
    QApplication::clipboard()->setText(KPLListViewController::noteLink(doc->documentTitleRemoveMark(),
                                                                       doc->libraryDocumentUUID()));
}

void KPLLibraryWindowController::toggleDocumentSetting(QObject *)
{
    if (KPLEditorViewController *pane = editorVC()) {
        pane->showLibraryCategoriesAndTagsInfoView();
    }
}

bool KPLLibraryWindowController::validateUserInterfaceItem(QAction *item)
{
    // A null item gives an empty selector, matches neither command below and is left to the base
    // class.
    const QString selector = item ? ActionDispatcher::selectorOf(item) : QString();
    if (selector == QLatin1String("copyNoteLink:")) {
        KPLDocument *doc = theDoc();
        return doc && doc->isLibraryDocument();
    }
    if (selector == QLatin1String("toggleDocumentSetting:")) {
        return editorVC() != nullptr;
    }
    return KPLBaseWindowController::validateUserInterfaceItem(item);
}

// ---- Preview panel ----

void KPLLibraryWindowController::showFilesInPreviewPanel(const QStringList &items, const QString &current)
{
    // The files are stored before the panel is shown, because the panel gets them by calling back
    // into the data source methods below.
    m_qlPreviewSelectedFiles = items;
    if (!current.isEmpty()) {
        m_qlPreviewCurrentFilePath = current;
    }
    KPLQuickLookPanel::sharedPreviewPanel()->showForDataSource(this);
}

int KPLLibraryWindowController::numberOfPreviewItemsInPreviewPanel(KPLQuickLookPanel *)
{
    return int(m_qlPreviewSelectedFiles.size());
}

QUrl KPLLibraryWindowController::previewPanelPreviewItemAtIndex(KPLQuickLookPanel *, int index)
{
    // An index outside the list yields an empty URL instead of reading past the end.
    return index >= 0 && index < m_qlPreviewSelectedFiles.size() ? QUrl::fromLocalFile(m_qlPreviewSelectedFiles[index])
                                                                   : QUrl();
}

void KPLLibraryWindowController::beginPreviewPanelControl(KPLQuickLookPanel *panel)
{
    if (m_qlPreviewCurrentFilePath.isEmpty()) {
        return;
    }
    // The stored path may be left from an earlier call and missing from the present files; the
    // panel's index is then not touched. With a.md, b.md, c.md and a current b.md, the panel is
    // set to index 1.
    if (const qsizetype at = m_qlPreviewSelectedFiles.indexOf(m_qlPreviewCurrentFilePath); at >= 0) {
        panel->setCurrentPreviewItemIndex(int(at));
    }
}
