// The library tree's category editing, drags and drops, and the exports of its context menu.
#include "app/SharedServices.h"
#include "library/KPLTreeViewController.h"

#include "library/KPLLibraryWindowController.h"
#include "library/KPLListViewController.h"
#include "library/KPLTreeController.h"
#include "library/KPLTreeOutlineView.h"

#include "editor/KPLEditorViewController.h"
#include "editor/KPLMDTextView.h"
#include "app/LibraryRegistry.h"
#include "app/FilePanelInterface.h"
#include "app/KPLAlertPresenter.h"
#include "core/LocalizedStrings.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/KPLLibraryTypes.h"
#include "platform/Archive.h"
#include "platform/NotificationCenter.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QSet>

#include <algorithm>

namespace {

// The group row is left out on purpose: validateDrop refuses a row drop into these four kinds but
// lets the group row take one, within limits of its own.
bool isFixedKind(qint64 kind)
{
    return kind == KPLCatTypeTrash || kind == KPLCatTypeInbox || kind == KPLCatTypeRecent
           || kind == KPLCatTypeUncategorized;
}

// Used by the Markdown export to pick the items whose documents are fetched by uuid into one
// folder, with no walk through sub-categories.
bool isFixedOrGroup(qint64 kind)
{
    return kind == KPLCatTypeGroup || isFixedKind(kind);
}

// The child index of a drop among the group row's fixed items (compared as unsigned, so -1, onto
// the row, is not among them).
bool isAmongFixedItems(int childIndex)
{
    // The first allowed gap is 4, just below the four fixed rows. For -1 the cast gives the
    // largest unsigned value, so the test fails and a drop onto the group row passes.
    return static_cast<unsigned>(childIndex) <= 3;
}

// Returns a sorted copy; the item's own child list keeps its order. Callers rely on the last entry
// having the highest sort value and on the list being free to edit.
QList<KPLCatTreeItemPtr> sortedBySort(const KPLCatTreeItemPtr &item)
{
    QList<KPLCatTreeItemPtr> list;
    for (const auto &child : item->children()) {
        // A child that is not a category item is left out, so the result can be shorter than the
        // child list.
        if (auto cat = KPLCatTreeItem::fromItem(child)) {
            list.append(cat);
        }
    }
    // The sort is stable, so children with equal sort values stay in the order the item holds
    // them.
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a->sort() < b->sort(); });
    return list;
}

} // namespace

KPLLibraryWindowControllerInterface *KPLTreeViewController::windowCommands() const
{
    return m_windowCommands ? m_windowCommands : winCtl();
}

bool KPLTreeViewController::performAction(const QString &action, QObject *sender)
{
    QString method = action;
    // Accepts names with or without a trailing colon: "buildSiteAction:" and "buildSiteAction"
    // both run buildSiteAction.
    if (method.endsWith(QLatin1Char(':'))) {
        method.chop(1);
    }
    // The lookup goes through Qt's meta-object by name, so a command has to be Q_INVOKABLE (or a
    // slot) and take a single QObject pointer. Renaming such a method breaks the menu items that
    // carry its name, with no compile error; the call then returns false.
    const QByteArray name = method.toLatin1();
    return QMetaObject::invokeMethod(this, name.constData(), Q_ARG(QObject *, sender));
}

// ---- New categories ----

QModelIndex KPLTreeViewController::selectedInsertedNodeWithParent(const QModelIndex &parent,
                                                                  const KPLCatTreeItemPtr &item)
{
    // The search compares item pointers in the model's rows, so the model must have re-read the
    // items before this is called. The callers post the rearrange notification first for that
    // reason. When no row matches, the selection is left as it was.
    KPLTreeController *model = treeController();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (itemAt(index) == item) {
            outlineView()->selectionModel()->clearSelection();
            outlineView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                                        | QItemSelectionModel::Rows);
            outlineView()->scrollTo(index);
            return index;
        }
    }
    return {};
}

KPLCatTreeItemPtr KPLTreeViewController::newTopCategoryIsStaticSite(bool isSite)
{
    const KPLTreeItemList &content = treeController()->content();
    // New top-level categories hang under the first item of the content, the group row. Without
    // it, the registry or a database, nothing is stored.
    const KPLCatTreeItemPtr root = content.isEmpty() ? nullptr : KPLCatTreeItem::fromItem(content.first());
    LibraryRegistry *libraries = owners().libraries;
    const std::shared_ptr<KPLDBManager> db = dbManager();
    if (!root || !libraries || !db) {
        return nullptr;
    }
    const QList<KPLCatTreeItemPtr> children = sortedBySort(root);
    KPLDBCat cat;
    cat.setUuid(libraries->nowDateUUID());
    // Top-level categories are stored with parent id 0; acceptDrop uses the same value for a drop
    // into the group row.
    cat.setPid(0);
    cat.setName(KPLLocalizedString(QStringLiteral("Category")));
    cat.setCatType(isSite ? KPLCatTypeSite : KPLCatTypeGeneral);
    // The list is sorted, so its last entry has the highest sort value: if that is 84 the new
    // category gets 85, and with no children it gets 1.
    cat.setSort((children.isEmpty() ? 0 : children.last()->sort()) + 1);
    if (!db->insertItemDBCat(cat)) {
        return nullptr;
    }
    // The row is read back so that the tree item is built from what the database holds. The tree
    // in memory is not touched until both the insert and this read have succeeded.
    const std::optional<KPLDBCat> stored = db->itemDBCatWithUUID(cat.uuid());
    if (!stored) {
        return nullptr;
    }
    const KPLCatTreeItemPtr item = root->addChildrenWithDBCat(*stored);
    // The lookup on the next line needs the new row in the model, so this post has to come between
    // adding the item and selecting it.
    NotificationCenter::defaultCenter().post(kKPLTreeViewControllerTreeControllerRearrangeObjectsNotification);
    const QModelIndex node = selectedInsertedNodeWithParent(treeController()->index(0, 0), item);
    // The settings open only for a row that was found. The item is returned either way, because
    // the category is stored by now.
    if (node.isValid()) {
        settingCatWithTreeNode(node);
    }
    return item;
}

void KPLTreeViewController::newGeneralCategoryAction(QObject *)
{
    newTopCategoryIsStaticSite(false);
}

void KPLTreeViewController::newStaticSiteCategoryAction(QObject *)
{
    newTopCategoryIsStaticSite(true);
}

void KPLTreeViewController::newCategoryMenuAction(QObject *)
{
    const QModelIndex clicked = outlineClickedTreeNode();
    if (!clicked.isValid()) {
        newTopCategoryIsStaticSite(false);
    } else {
        newCategoryWithTreeNode(clicked);
    }
}

// With no selected row this passes an invalid node, which ends in the "Please select parent
// category !" alert. newCategoryMenuAction differs: without a clicked row it makes a top-level
// category.
void KPLTreeViewController::newCategoryInSelectedCat(QObject *)
{
    const QModelIndexList rows = outlineView()->selectionModel()->selectedRows();
    newCategoryWithTreeNode(rows.isEmpty() ? QModelIndex() : rows.first());
}

KPLCatTreeItemPtr KPLTreeViewController::newCategoryWithTreeNode(const QModelIndex &node)
{
    const KPLCatTreeItemPtr parent = itemAt(node);
    const AppOwners app = owners();
    // An invalid node gives no item, so it takes the same path as a fixed item: an alert if the
    // services exist, then null.
    if (!parent || !checkCatTypeIsDBCatItem(parent->catType())) {
        if (app.services) {
            app.services->alertPresenter()->runModal(
                {KPLAlert::Warning, KPLLocalizedString(QStringLiteral("Please select parent category !")), QString(),
                 {KPLLocalizedString(QStringLiteral("OK"))}});
        }
        return nullptr;
    }
    const std::shared_ptr<KPLDBManager> db = dbManager();
    if (!app.libraries || !db) {
        return nullptr;
    }
    KPLDBCat cat;
    cat.setUuid(app.libraries->nowDateUUID());
    // The parent's uuid is what ties the new row to its category in the database; the tree link is
    // made separately by addChildrenWithDBCat once the row is stored.
    cat.setPid(parent->uuid());
    cat.setName(KPLLocalizedString(QStringLiteral("Untitled")));
    cat.setCatType(KPLCatTypeSubCategory);
    cat.setSort(parent->children().size() + 1);
    if (!db->insertItemDBCat(cat)) {
        return nullptr;
    }
    const std::optional<KPLDBCat> stored = db->itemDBCatWithUUID(cat.uuid());
    if (!stored) {
        return nullptr;
    }
    // The post below makes the tree re-read its items, which can move rows. A persistent index is
    // updated by the model along with such changes, while the plain `node` could be stale by the
    // time the parent is expanded.
    const QPersistentModelIndex parentNode(node);
    const KPLCatTreeItemPtr item = parent->addChildrenWithDBCat(*stored);
    NotificationCenter::defaultCenter().post(kKPLTreeViewControllerTreeControllerRearrangeObjectsNotification);
    // The parent is expanded before the new row is selected and scrolled to, so that the row is
    // visible and its settings can be shown at it.
    outlineView()->expand(parentNode);
    const QModelIndex inserted = selectedInsertedNodeWithParent(parentNode, item);
    if (inserted.isValid()) {
        settingCatWithTreeNode(inserted);
    }
    return item;
}

// ---- Deleting ----

void KPLTreeViewController::deleteCategoryMenuAction(QObject *)
{
    const QModelIndex clicked = outlineClickedTreeNode();
    const KPLCatTreeItemPtr item = itemAt(clicked);
    SharedServices *services = owners().services;
    if (!item || !services) {
        return;
    }
    KPLAlertPresenter *alerts = services->alertPresenter();
    // The menu's clicked row may be a fixed item or the group row; these are turned away before
    // the user is asked to confirm anything.
    if (!checkCatTypeIsDBCatItem(item->catType())) {
        alerts->runModal({KPLAlert::Warning, KPLLocalizedString(QStringLiteral("Please select a category !")), QString(),
                          {KPLLocalizedString(QStringLiteral("OK"))}});
        return;
    }
    const int answer = alerts->runModal({KPLAlert::Warning, KPLLocalizedString(QStringLiteral("Delete the category?")),
                                         KPLLocalizedString(QStringLiteral("Deleted category cannot be restored.")),
                                         {KPLLocalizedString(QStringLiteral("Cancel")),
                                          KPLLocalizedString(QStringLiteral("OK"))}});
    // The answer is the index of the button in the list above: 0 is Cancel and 1 is OK. Reordering
    // the buttons would change what gets deleted, so the two must be kept in step.
    if (answer != 1) {
        return;
    }
    const std::shared_ptr<KPLDBManager> db = dbManager();
    QString error;
    // The database goes first. If the delete fails the alert shows its reason and the tree in
    // memory still matches what is stored.
    if (!db || !db->deleteDBCatAndAllChildItem(item->uuid(), &error)) {
        dropError(error);
        return;
    }
    // Taken before the item leaves the tree, because `clicked` itself may no longer be usable
    // after the post below.
    const QPersistentModelIndex parentNode(clicked.parent());
    // The sub-categories need no removal of their own: they hang under the item and leave the tree
    // with it. An item without a parent link is removed through the item of the row above it in
    // the model.
    if (const KPLCatTreeItemPtr parent = item->parent()) {
        parent->children().removeAll(item);
    } else if (const KPLCatTreeItemPtr parentItem = itemAt(clicked.parent())) {
        parentItem->children().removeAll(item);
    }
    NotificationCenter::defaultCenter().post(kKPLTreeViewControllerTreeControllerRearrangeObjectsNotification);
    if (parentNode.isValid()) {
        // The selection moves to the parent's first remaining child, or to the parent when it has
        // none left. For a deleted top-level category the parent is the group row, so its first
        // row is chosen.
        const QModelIndex first = treeController()->index(0, 0, parentNode);
        const QModelIndex target = first.isValid() ? first : QModelIndex(parentNode);
        outlineView()->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect
                                                                     | QItemSelectionModel::Rows);
    }
}

// ---- Commands handed to the window ----

void KPLTreeViewController::newDocumentMenuAction(QObject *sender)
{
    if (KPLLibraryWindowControllerInterface *window = windowCommands()) {
        window->newDocument(sender);
    }
}

void KPLTreeViewController::importFilesToLibraryMenuAction(QObject *sender)
{
    if (KPLLibraryWindowControllerInterface *window = windowCommands()) {
        window->importToLibrary(sender);
    }
}

// ---- Exports ----

bool KPLTreeViewController::exportDocumentToMarkdownWithCatItem(const KPLCatTreeItemPtr &item, const QString &folder)
{
    KPLLibraryWindowController *window = winCtl();
    KPLLibraryWindowControllerInterface *commands = windowCommands();
    // Both are needed: the window controller supplies the documents, and the command interface
    // writes them. The two can be different objects when setWindowCommands was used.
    if (!item || !window || !commands) {
        return false;
    }
    // The item's own documents go directly into `folder`. The loop below then repeats the whole
    // step for each child, one folder deeper.
    commands->exportDocumentsToMarkdown(window->listDataItemByCatItem(*item), QUrl::fromLocalFile(folder));
    bool ok = true;
    for (const KPLCatTreeItemPtr &child : sortedBySort(item)) {
        const QString sub = exportFolderForCategory(folder, child->name(), child->uuid());
        // A folder that cannot be made skips that child with its whole subtree, but its siblings
        // are still exported. The result is then false even though part of the export was written.
        if (!createURLIfNotExist(sub)) {
            ok = false;
            continue;
        }
        // The recursive call stands on the left of && so that it runs even when `ok` is already
        // false. Swapped round, the first failure would stop the export of the later
        // sub-categories.
        ok = exportDocumentToMarkdownWithCatItem(child, sub) && ok;
    }
    return ok;
}

void KPLTreeViewController::exportToMarkdownMenuAction(QObject *)
{
    const KPLCatTreeItemPtr item = itemAt(outlineClickedTreeNode());
    SharedServices *services = owners().services;
    if (!item || !services) {
        return;
    }
    FilePanelInterface::OpenOptions options;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.prompt = KPLLocalizedString(QStringLiteral("Export"));
    options.purpose = FilePanelInterface::Purpose::Export;
    // The callback may run after the pane is gone, so it holds a guarded pointer and tests it
    // first. The item is captured as a shared pointer and stays alive even if it leaves the tree
    // in the meantime.
    QPointer<KPLTreeViewController> self(this);
    services->filePanel()->runOpenPanel(window(), options, [self, item](const QStringList &paths) {
        // A cancelled panel is taken to give no paths, and nothing is written then.
        if (!self || paths.isEmpty()) {
            return;
        }
        const QString folder = paths.first();
        // For the group row and the fixed items the documents come from one fetch by uuid and go
        // straight into the chosen folder. Other categories take the recursive export, which makes
        // a folder for each sub-category.
        if (isFixedOrGroup(item->catType())) {
            KPLLibraryWindowController *window = self->winCtl();
            KPLLibraryWindowControllerInterface *commands = self->windowCommands();
            if (window && commands) {
                commands->exportDocumentsToMarkdown(window->fetchListDataByCatUUID(item->uuid(), false, 0),
                                                    QUrl::fromLocalFile(folder));
            }
            return;
        }
        self->exportDocumentToMarkdownWithCatItem(item, folder);
    });
}

void KPLTreeViewController::exportToEpubMenuAction(QObject *)
{
    const KPLCatTreeItemPtr item = itemAt(outlineClickedTreeNode());
    KPLLibraryWindowController *window = winCtl();
    if (!item || !window) {
        return;
    }
    window->exportLibraryCategoryToEpub(item, window->libraryURL());
}

void KPLTreeViewController::exportToPDFMenuAction(QObject *)
{
    const KPLCatTreeItemPtr item = itemAt(outlineClickedTreeNode());
    KPLLibraryWindowController *window = winCtl();
    KPLLibraryWindowControllerInterface *commands = windowCommands();
    SharedServices *services = owners().services;
    if (!item || !window || !commands || !services) {
        return;
    }
    const QList<KPLLibraryListDataItemPtr> rows = window->fetchListDataByCatUUID(item->uuid(), false, 0);
    // An empty category is reported here, before the window's PDF export is started with nothing
    // to write.
    if (rows.isEmpty()) {
        services->alertPresenter()->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")),
                                                     KPLLocalizedString(QStringLiteral("Can't find any document in this category.")));
        return;
    }
    commands->exportDocumentsToPDF(rows);
}

// ---- Drags and drops ----

void KPLTreeViewController::dropError(const QString &reason)
{
    // Also used when deleting a category fails. Without services the message is dropped silently,
    // so callers must still report the failure through their own result.
    if (SharedServices *services = owners().services) {
        services->alertPresenter()->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")), reason);
    }
}

KPLDocumentDropOperation KPLTreeViewController::dropOperation() const
{
    // The modifiers are read at each call, so pressing or releasing a key during a drag changes
    // the answer of the next validateDrop.
    const Qt::KeyboardModifiers modifiers = m_modifiers ? m_modifiers() : QGuiApplication::keyboardModifiers();
    // Alt is tested before Ctrl, so holding both gives Remove, not Copy.
    if (modifiers & Qt::AltModifier) {
        return KPLDocumentDropOperation::Remove;
    }
    return modifiers & Qt::ControlModifier ? KPLDocumentDropOperation::Copy : KPLDocumentDropOperation::Move;
}

// A node counts as its own descendant, since the walk starts at the node itself. validateDrop
// relies on this to refuse a row dropped onto itself. An invalid node gives false.
bool KPLTreeViewController::treeNodeIsDescendantOfNode(const QModelIndex &node, const QModelIndex &ancestor)
{
    for (QModelIndex up = node; up.isValid(); up = up.parent()) {
        if (up == ancestor) {
            return true;
        }
    }
    return false;
}

bool KPLTreeViewController::dragIsLocalReorder(const QMimeData *data, bool fromThisTree) const
{
    // The data holds just a type, so the rows come from m_draggedNodes, which must be filled for
    // as long as the drag lasts. A drag from another window's tree carries the same type but fails
    // the fromThisTree test.
    return fromThisTree && !m_draggedNodes.isEmpty() && data && data->hasFormat(kKPL_LIB_TREE_PASTEBOARD_TYPE);
}

bool KPLTreeViewController::dragIsDocumentsToCat(const QMimeData *data, bool fromThisTree) const
{
    // The mirror of the test above: dragged nodes that were not cleared after a drag would make
    // this tree refuse documents from the list.
    return !fromThisTree && m_draggedNodes.isEmpty() && data && data->hasFormat(kKPL_LIB_DOC_PASTEBOARD_TYPE);
}

Qt::DropAction KPLTreeViewController::validateDrop(const QMimeData *data, bool fromThisTree,
                                                   const QModelIndex &proposed, int childIndex) const
{
    const KPLCatTreeItemPtr target = itemAt(proposed);
    // Empty space below the rows, and the gap above the group row, have no item and so take no
    // drop.
    if (!target) {
        return Qt::IgnoreAction;
    }
    if (dragIsLocalReorder(data, fromThisTree)) {
        if (isFixedKind(target->catType())) {
            return Qt::IgnoreAction;
        }
        // Gaps 0 to 3 would put a category before one of the fixed rows. Dropping onto the group
        // row (-1) is allowed and appends the category at the end.
        if (target->catType() == KPLCatTypeGroup && isAmongFixedItems(childIndex)) {
            return Qt::IgnoreAction;
        }
        for (const QPersistentModelIndex &dragged : m_draggedNodes) {
            // Moving a category into itself or into its own subtree would cut that branch off from
            // the tree and make a loop of parents, so one such row refuses the whole drop.
            if (treeNodeIsDescendantOfNode(proposed, dragged)) {
                return Qt::IgnoreAction;
            }
        }
        return Qt::MoveAction;
    }
    if (dragIsDocumentsToCat(data, fromThisTree)) {
        const qint64 kind = target->catType();
        // Documents go onto a row, not between rows. Trash is the one fixed item that takes them;
        // Recent, Inbox and Uncategorized do not, and neither does the group row.
        if (childIndex != -1 || kind == KPLCatTypeGroup || kind == KPLCatTypeInbox || kind == KPLCatTypeRecent
            || kind == KPLCatTypeUncategorized) {
            return Qt::IgnoreAction;
        }
        // Removing shows as a move: the drag system has no action of its own for it.
        return dropOperation() == KPLDocumentDropOperation::Copy ? Qt::CopyAction : Qt::MoveAction;
    }
    return Qt::IgnoreAction;
}

bool KPLTreeViewController::acceptDrop(const QMimeData *data, bool fromThisTree, const QModelIndex &proposed,
                                       int childIndex)
{
    const KPLCatTreeItemPtr target = itemAt(proposed);
    const std::shared_ptr<KPLDBManager> db = dbManager();
    // The drop is validated again here, so carrying it out does not depend on what the caller
    // asked earlier or on how the state has changed since.
    if (!target || !db || validateDrop(data, fromThisTree, proposed, childIndex) == Qt::IgnoreAction) {
        return false;
    }
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (dragIsLocalReorder(data, fromThisTree)) {
        // Every dragged row is checked before anything moves: one fixed item refuses the drop.
        QList<KPLCatTreeItemPtr> moved;
        for (const QPersistentModelIndex &node : m_draggedNodes) {
            const KPLCatTreeItemPtr item = itemAt(node);
            // An index whose row has vanished gives no item, and a row listed twice is caught by
            // `contains`; both refuse the drop like a fixed item does.
            if (!item || !checkCatTypeIsDBCatItem(item->catType()) || moved.contains(item)) {
                return false;
            }
            moved.append(item);
        }
        const bool toGroup = target->catType() == KPLCatTypeGroup;
        const qint64 kind = toGroup ? KPLCatTypeGeneral : KPLCatTypeSubCategory;
        QList<KPLCatTreeItemPtr> order = sortedBySort(target);
        // A drop onto the row puts the dragged items last. Those that are already children are
        // taken out first, or they would stand in the order twice.
        if (childIndex == -1 || order.isEmpty()) {
            for (const auto &item : moved) {
                order.removeAll(item);
            }
            order.append(moved);
        } else {
            int offset = 0;
            for (const auto &item : moved) {
                const qsizetype at = order.indexOf(item);
                if (at >= 0) {
                    order.removeAt(at);
                    if (at < childIndex) {
                        --offset;
                    }
                }
            }
            // For one row: dragging A in [A, B, C, D] to gap 3 removes it at 0, which lowers the
            // gap by one, so it goes in at 2 and gives [B, C, A, D]. The clamp keeps the position
            // inside the list.
            qsizetype insertAt = std::clamp<qsizetype>(childIndex + offset, 0, order.size());
            for (const auto &item : moved) {
                order.insert(insertAt++, item);
            }
        }
        QList<qint64> movedIds, orderIds;
        for (const auto &item : moved) {
            movedIds << item->uuid();
        }
        for (const auto &item : order) {
            orderIds << item->uuid();
        }
        QString error;
        // The whole move is handed over in one call, before any item in memory is changed, so a
        // failure leaves the tree as it was.
        if (!db->moveDBCats(movedIds, toGroup ? 0 : target->uuid(), kind, orderIds, &error)) {
            dropError(error);
            return false;
        }
        // Stored: the items follow.
        for (const auto &item : moved) {
            // The item leaves its old parent first, even when that is the target, so it is not
            // listed there twice. The append puts it last whatever the drop position; the position
            // is carried by the sort values set below.
            if (const KPLCatTreeItemPtr old = item->parent()) {
                old->children().removeAll(item);
            }
            item->setParent(target);
            target->children().append(item);
            item->setCatType(kind);
        }
        // Items with a uuid of 999 or less keep their sort value. The others count up from 80 in
        // the new order, so three of them get 80, 81 and 82.
        qint64 sort = 80;
        for (const auto &item : order) {
            if (item->uuid() > 999) {
                item->setSort(sort++);
            }
        }
        center.post(kKPLTreeViewControllerReloadOutlineViewNotification);
        // The target is looked up again by uuid because the reload may have replaced the rows that
        // `proposed` pointed to.
        const QModelIndex targetNode = indexOfUUID(target->uuid());
        // The moved rows are gathered first and selected in one call, so several dragged rows stay
        // selected together instead of each replacing the one before.
        QItemSelection selection;
        for (int row = 0; row < treeController()->rowCount(targetNode); ++row) {
            const QModelIndex child = treeController()->index(row, 0, targetNode);
            if (moved.contains(itemAt(child))) {
                selection.select(child, child);
            }
        }
        if (!selection.isEmpty()) {
            outlineView()->expand(targetNode);
            outlineView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect
                                                                   | QItemSelectionModel::Rows);
        }
        return true;
    }

    // Documents from the list.
    const std::optional<QVariant> root = Archive::keyedRootObject(data->data(kKPL_LIB_DOC_PASTEBOARD_TYPE));
    // Data that cannot be unpacked ends the drop quietly, without an alert.
    if (!root) {
        return false;
    }
    KPLLibraryWindowController *window = winCtl();
    KPLListViewController *list = window ? window->libraryListVC() : nullptr;
    KPLDocumentDrop drop;
    for (const QVariant &entry : root->toList()) {
        const QVariantMap map = entry.toMap();
        const qint64 id = map.value(QStringLiteral("uuid")).toLongLong();
        // An id that is missing or not a number reads as 0, so this skips malformed entries and
        // keeps the rest of the drop.
        if (id != 0) {
            drop.documents.append({id, map.value(QStringLiteral("state")).toLongLong()});
        }
    }
    // Trash is passed by its kind constant, other targets by their own uuid.
    drop.target = target->catType() == KPLCatTypeTrash ? qint64(KPLCatTypeTrash) : target->uuid();
    drop.operation = dropOperation();
    // Names the category the list is showing; 0 stands for no list or a list of a tag.
    drop.listCategory = list && !list->isFetchTag() ? list->fetchUUID() : 0;
    QString error;
    const std::optional<KPLDocumentDropResult> result = db->dropDBArticles(drop, &error);
    if (!result) {
        dropError(error);
        return false;
    }
    if (result->categoriesChanged) {
        center.post(kKPLLibraryDocumentCategoriesDidChangeNotification);
    }
    // The tree is re-read when documents were dropped, and also when the list shows the target
    // category, even if nothing was dropped.
    if (result->dropped > 0 || (list && !list->isFetchTag() && list->fetchUUID() == target->uuid())) {
        center.post(kKPLTreeViewControllerReloadOutlineViewNotification);
    }
    if (window && list) {
        // The list is fetched again with the parameters it already has, so it goes on showing the
        // same category or tag with its new contents.
        window->fetchAndReloadListDataByCatUUID(list->fetchUUID(), list->isFetchTag(), list->fetchInCatUUID());
    }
    return true;
}

std::pair<QModelIndex, int> KPLTreeViewController::dropTargetAt(const QPoint &pos) const
{
    const QModelIndex index = outlineView()->indexAt(pos);
    if (!index.isValid()) {
        return {QModelIndex(), -1};
    }
    const QRect rect = outlineView()->visualRect(index);
    // A quarter of the row at each edge means "between rows". A 26 pixel row gives a margin of 6:
    // with its top at 100, y from 100 to 105 is the gap above, 120 to 125 the gap below, and 106
    // to 119 the row itself.
    const int margin = std::max(2, rect.height() / 4);
    if (pos.y() < rect.top() + margin) {
        return {index.parent(), index.row()};
    }
    // Below an expanded row come its own children, not its next sibling, so the lower edge of such
    // a row counts as a drop onto it.
    if (pos.y() > rect.bottom() - margin && !outlineView()->isExpanded(index)) {
        return {index.parent(), index.row() + 1};
    }
    return {index, -1};
}
