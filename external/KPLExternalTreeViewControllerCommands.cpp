// The commands of the external sidebar: menus, folders added and removed, files and folders made,
// trashed and revealed, opening in tabs and windows, expanding, the order and the popovers.
#include "app/SharedServices.h"
#include "app/KPLAlertPresenter.h"
#include "external/KPLExternalTreeViewController.h"

#include "external/core/ExternalFileOps.h"
#include "external/core/KPLExternalSourceItem.h"
#include "external/core/KPLExternalSourceItemManager.h"
#include "external/KPLExternalTopCatFloderViewController.h"
#include "external/KPLExternalTopCatViewController.h"
#include "external/KPLExternalTreeModel.h"
#include "external/KPLExternalWindowController.h"

#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "app/AppOwners.h"
#include "external/core/ExternalFolders.h"
#include "app/FilePanelInterface.h"
#include "app/KPLBrowserNotifications.h"
#include "app/KPLDocument.h"
#include "core/KPLUtilities.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "library/KPLTreeOutlineView.h"
#include "librarydb/KPLLibraryTypes.h"
#include "platform/NotificationCenter.h"
#include "platform/Trash.h"
#include "platform/UrlOpener.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Separates rows that can hold new files and folders from the group and file rows. Both create
// commands test it, so neither ever writes below the "FOLDERS" group, which has no directory of
// its own.
bool isFolderKind(qint64 kind)
{
    return KPLExternalTreeViewController::isTopFolderKind(kind) || kind == KPLCatTypeSubCategory;
}

QString L(const QString &key)
{
    return KPLLocalizedString(key);
}

// Null while the application has no external-folders owner, so callers test the result before they
// add or remove an entry.
KPLExternalSourceItemManager *folderList(const AppOwners &app)
{
    return app.externalFolders ? app.externalFolders->externalSourceItemManager() : nullptr;
}

// Both sides go through cleanPath, so "/a/b/" and "/a/x/../b" both match a listed "/a/b". The
// cleaning works on the text alone: links are not resolved, and a link and its target count as two
// folders.
bool isListed(KPLExternalSourceItemManager *list, const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    for (const KPLExternalSourceItemPtr &item : list->items()) {
        if (item && QDir::cleanPath(item->realURL().toLocalFile()) == clean) {
            return true;
        }
    }
    return false;
}

} // namespace

// Menu items carry names such as "refreshAction:". The trailing colon is cut and the rest is
// looked up in the meta-object, so a target must be Q_INVOKABLE or a slot and take a single
// QObject pointer. Renaming such a method without changing the strings in the menu code still
// compiles, but the menu item then does nothing.
bool KPLExternalTreeViewController::performAction(const QString &action, QObject *sender)
{
    QString method = action;
    if (method.endsWith(QLatin1Char(':'))) {
        method.chop(1);
    }
    // Kept in a local because constData points into it and must stay valid during the call.
    const QByteArray name = method.toLatin1();
    return QMetaObject::invokeMethod(this, name.constData(), Q_ARG(QObject *, sender));
}

QWidget *KPLExternalTreeViewController::sheetWindow() const
{
    return window();
}

// ---- Menus ----

QAction *KPLExternalTreeViewController::addMenuItem(QMenu *menu, const QString &key, const char *action)
{
    QAction *item = menu->addAction(KPLMnemonicSafe(L(key)));
    // The object name is the link between the item and its command: the handler below reads it
    // when the item is triggered.
    item->setObjectName(QString::fromLatin1(action));
    // The item passes itself as the sender, which is how a command can read data attached to it.
    // With this controller as the context object, the connection ends when the controller is
    // destroyed.
    connect(item, &QAction::triggered, this, [this, item] { performAction(item->objectName(), item); });
    return item;
}

void KPLExternalTreeViewController::addSortMenusWithMenu(QMenu *menu)
{
    menu->addSeparator();
    // The two lists run in parallel: the title at position i belongs to the code at position i, so
    // they must keep the same order and length.
    const QStringList titles = KPLExternalTopCatViewController::orderListItemsOrderedArray();
    const QList<qint64> codes = KPLExternalTopCatViewController::orderListItemsOrderedCodes();
    const qint64 current = MyPreferences::sharedInstance()->externalModeSortType();
    const bool known = codes.contains(current);
    for (qsizetype i = 0; i < codes.size(); ++i) {
        QAction *item = menu->addAction(titles.value(i));
        // The sort items share one action name; only the code stored as their data tells them
        // apart in changeCatSortMenuItemAction.
        item->setObjectName(QStringLiteral("changeCatSortMenuItemAction:"));
        item->setData(codes[i]);
        item->setCheckable(true);
        // When the stored preference matches none of the codes, the first entry is ticked, so the
        // menu still shows one order as current. With codes 3, 5, 7 and a stored 9, known is false
        // and only i == 0 is checked.
        item->setChecked(known ? codes[i] == current : i == 0);
        connect(item, &QAction::triggered, this, [this, item] { performAction(item->objectName(), item); });
    }
}

// Fills the one menu object again instead of making a new one, so a pointer from contextMenu()
// stays good while the actions in it are replaced.
void KPLExternalTreeViewController::fillFolderMenu(bool withSortItems, bool isTopFolder)
{
    m_menu->clear();
    addMenuItem(m_menu, QStringLiteral("Edit"), "settingCatButtonAction:");
    addMenuItem(m_menu, QStringLiteral("New Document"), "newDocumentMenuAction:");
    addMenuItem(m_menu, QStringLiteral("New Folder"), "newExternalFloder:");
    m_menu->addSeparator();
    addMenuItem(m_menu, QStringLiteral("Refresh"), "refreshAction:");
    m_menu->addSeparator();
    addMenuItem(m_menu, QStringLiteral("Expand All"), "expandAllAction:");
    addMenuItem(m_menu, QStringLiteral("Collapse All"), "collapseAllAction:");
    if (withSortItems) {
        addSortMenusWithMenu(m_menu);
    }
    m_menu->addSeparator();
    // Only the label differs here. Both labels run the same command, and doDeleteCatWithSelections
    // looks at each item's kind to decide between leaving the list and going to the Trash.
    addMenuItem(m_menu, isTopFolder ? QStringLiteral("Remove the External Folder") : QStringLiteral("Move to Trash"),
                "deleteCategoryMenuAction:");
    m_menu->addSeparator();
    addMenuItem(m_menu, QStringLiteral("Show in Finder"), "showInFinderAction:");
}

void KPLExternalTreeViewController::fillFileMenu()
{
    m_menu->clear();
    // "Rename" runs the same command as "Edit" in the folder menu; settingCatButtonAction picks
    // the popover from the kind of the clicked row.
    addMenuItem(m_menu, QStringLiteral("Rename"), "settingCatButtonAction:");
    addMenuItem(m_menu, QStringLiteral("Open In New Tab"), "openInNewTabAction:");
    addMenuItem(m_menu, QStringLiteral("Open in New Window"), "openInNewWindowAction:");
    addSortMenusWithMenu(m_menu);
    m_menu->addSeparator();
    addMenuItem(m_menu, QStringLiteral("Move to Trash"), "deleteCategoryMenuAction:");
    m_menu->addSeparator();
    addMenuItem(m_menu, QStringLiteral("Show in Finder"), "showInFinderAction:");
}

// Looks only at the index passed in and does not store it. Commands such as Edit and Expand All
// act on m_clickedIndex, so that must be set to the same row through setClickedIndex before an
// item is chosen.
void KPLExternalTreeViewController::menuNeedsUpdate(const QModelIndex &clicked)
{
    const KPLExternalCategoryItemPtr item = itemAt(clicked);
    if (!item) {
        return;
    }
    if (item->catType() == KPLCatTypeGroup) {
        m_menu->clear();
        addMenuItem(m_menu, QStringLiteral("Add External Folder..."), "addExternalSource:");
    } else if (item->catType() == KPLCatTypeFile) {
        fillFileMenu();
    } else {
        // Whatever is neither the group nor a file gets the folder menu, so a new kind of row
        // would land here too.
        fillFolderMenu(true, isTopFolderKind(item->catType()));
    }
}

// ---- Order ----

void KPLExternalTreeViewController::changeCatSortMenuItemAction(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    // A null sender, or one that is not a QAction, leaves the order unchanged.
    if (item) {
        changeSortType(item->data().toLongLong());
    }
}

void KPLExternalTreeViewController::changeSortType(qint64 sortType)
{
    // The preference is written even without a model, since addSortMenusWithMenu reads it to place
    // the tick the next time a menu is built.
    MyPreferences::sharedInstance()->setExternalModeSortType(sortType);
    if (m_model) {
        m_model->setSortType(sortType);
    }
}

// ---- Adding folders ----

void KPLExternalTreeViewController::addExternalSource(QObject *)
{
    const AppOwners app = owners();
    if (app.isEmpty() || !app.services->filePanel()) {
        return;
    }
    FilePanelInterface::OpenOptions options;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.prompt = L(QStringLiteral("Choose"));
    options.purpose = FilePanelInterface::Purpose::Folder;
    // The panel answers through a callback, and the sidebar may be gone by then. The weak pointer
    // turns that case into an early return.
    QPointer<KPLExternalTreeViewController> self(this);
    app.services->filePanel()->runOpenPanel(sheetWindow(), options, [self](const QStringList &paths) {
        // The owners are fetched again when the answer arrives instead of being captured, because
        // they may have changed while the panel was open.
        const AppOwners app = self ? self->owners() : AppOwners();
        KPLExternalSourceItemManager *list = folderList(app);
        if (!self || paths.isEmpty() || !list || app.isEmpty()) {
            return;
        }
        const QString path = paths.first();
        // Only a folder can be added (a panel may still hand over a file).
        if (!QFileInfo(path).isDir()) {
            return;
        }
        // Checked before anything is changed, so a refused folder leaves the list, the saved data
        // and the sidebars as they were.
        if (isListed(list, path)) {
            app.services->alertPresenter()->showErrorAlertWithMessage(
                L(QStringLiteral("Can't add this source because it's already added.")), self->sheetWindow());
            return;
        }
        // The order matters: the list is changed and saved and the top items are updated before
        // the notification goes out, because the sidebars refresh from that state when they
        // receive it.
        list->addItem(std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(path)));
        list->saveItems();
        app.externalFolders->updateExternalTreeDataTopItems();
        self->postRearrange({{QStringLiteral("yPos"), 40}, {QStringLiteral("op"), QStringLiteral("addFolder")}});
    });
}

// The result says whether paths were offered, not whether one was added: a drop of plain files or
// of folders already listed returns true and changes nothing.
bool KPLExternalTreeViewController::addDroppedPaths(const QStringList &paths)
{
    if (paths.isEmpty()) {
        return false;
    }
    const AppOwners app = owners();
    KPLExternalSourceItemManager *list = folderList(app);
    if (!list || app.isEmpty()) {
        return true;
    }
    bool added = false;
    for (const QString &path : paths) {
        // Unlike the panel command, this skips unsuitable paths without an alert, so one bad entry
        // does not stop the rest of the drop.
        if (!QFileInfo(path).isDir() || isListed(list, path)) {
            continue;
        }
        list->addItem(std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(QDir::cleanPath(path))));
        added = true;
    }
    // Saving and refreshing happen once for the whole drop, and not at all when every path was
    // skipped.
    if (added) {
        list->saveItems();
        app.externalFolders->updateExternalTreeDataTopItems();
        postRearrange({{QStringLiteral("yPos"), 0}, {QStringLiteral("op"), QStringLiteral("addFolder")}});
    }
    return true;
}

// ---- Popovers ----

void KPLExternalTreeViewController::settingCatButtonAction(QObject *)
{
    // Works on the clicked row, not on the selection, because the popover has to be anchored to
    // one row.
    const QModelIndex index = m_clickedIndex;
    const KPLExternalCategoryItemPtr item = itemAt(index);
    if (!item || !checkCatTypeIsDBCatItem(item->catType())) {
        return;
    }
    if (isTopFolderKind(item->catType())) {
        // The popover controller is made on first use and kept for later ones. Its data is
        // therefore set again before each showing, or it would still hold the folder edited
        // before.
        if (!m_siteVC) {
            m_siteVC = new KPLExternalTopCatViewController(this);
            m_siteVC->setAppDelegate(appDelegate());
        }
        m_siteVC->setCatData(item);
        showPopoverFor(m_siteVC, index);
    } else if (item->catType() == KPLCatTypeSubCategory || item->catType() == KPLCatTypeFile) {
        if (!m_floderVC) {
            m_floderVC = new KPLExternalTopCatFloderViewController(this);
            m_floderVC->setAppDelegate(appDelegate());
        }
        m_floderVC->setCatData(item);
        showPopoverFor(m_floderVC, index);
    }
}

void KPLExternalTreeViewController::showPopoverFor(KPLExternalTopCatBaseViewController *controller,
                                                   const QModelIndex &index)
{
    // The other popover is closed while m_currentPopover still names it, so a close signal sent
    // during this call passes the test in popoverDidClose and its settings still reach the
    // preview.
    if (m_currentPopover && m_currentPopover != controller && m_currentPopover->isPopoverShown()) {
        m_currentPopover->closePopover();
    }
    m_currentPopover = controller;
    // The controllers are reused, so the previous connection is dropped first. Without this the
    // third showing would leave three handlers, and one close would run popoverDidClose three
    // times. It also removes any other connection from this controller to the sidebar.
    controller->disconnect(this);
    connect(controller, &KPLExternalTopCatBaseViewController::popoverDidClose, this,
            [this, controller] { popoverDidClose(controller); });
    // visualRect answers in viewport coordinates, while the anchor is in screen coordinates. Only
    // the corner is mapped and the size stays: a row at (0, 52) in a viewport at (100, 200) gives
    // an anchor at (100, 252).
    const QRect row = outlineView()->visualRect(index);
    const QRect anchor(outlineView()->viewport()->mapToGlobal(row.topLeft()), row.size());
    controller->showPopover(anchor);
}

void KPLExternalTreeViewController::popoverDidClose(KPLExternalTopCatBaseViewController *controller)
{
    // A close reported by a popover that has since been replaced is ignored.
    if (controller != m_currentPopover) {
        return;
    }
    // The folder's settings may change how the current document renders.
    KPLBaseWindowController *window = winCtl();
    KPLEditorViewController *pane = window ? window->editorVC() : nullptr;
    // The flag is set before the render call so that the call already finds it. Without a window,
    // an editor or an open document there is nothing to render again.
    if (pane && pane->doc()) {
        pane->doc()->setIsReRenderMarkdownPreviewHtml(true);
        pane->renderEditorPreviewWebViewIfNeeded();
    }
}

// ---- Creating ----

void KPLExternalTreeViewController::newDocumentMenuAction(QObject *)
{
    const AppOwners app = owners();
    if (app.isEmpty()) {
        return;
    }
    QModelIndex node = commandNode();
    KPLExternalCategoryItemPtr folder = itemAt(node);
    // A file stands for the folder it is in, so the new document becomes its sibling. The index
    // moves up together with the item because the extension lookup below starts from it.
    if (folder && folder->catType() == KPLCatTypeFile) {
        node = node.parent();
        folder = itemAt(node);
    }
    if (!folder || !isFolderKind(folder->catType())) {
        app.services->alertPresenter()->showAlertWithTitle(
            L(QStringLiteral("Error:")), L(QStringLiteral("If you'd like to create a document, please select a folder first!")),
            sheetWindow(), nullptr);
        return;
    }
    QString extension;
    // The extension comes from the settings of the listed folder above, however deep the target
    // lies. Without such a folder, or with the setting empty, it falls back to ".md".
    if (const KPLExternalCategoryItemPtr top = topCatByCategroyNote(node)) {
        if (const KPLExternalSourceItemPtr source = top->rootSourceItem()) {
            extension = source->settingData()->fileExtension();
        }
    }
    if (extension.isEmpty()) {
        extension = QStringLiteral(".md");
    }
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    KPLAlert alert{KPLAlert::Warning, L(QStringLiteral("New Document in: %@ ")).replace(QStringLiteral("%@"), folder->name()),
                   L(QStringLiteral("Please enter the Document name to create new Document. The default extension is: "
                                    "%@ , if you need to other extension, just add the extension."))
                       .replace(QStringLiteral("%@"), extension),
                   {L(QStringLiteral("OK")), L(QStringLiteral("Cancel"))}};
    alert.hasTextField = true;
    QString text = today;
    // The result is the position of the button in the alert's list: 0 is OK, and anything else
    // ends the command before a file is made.
    if (app.services->alertPresenter()->runModalWithText(alert, &text) != 0) {
        return;
    }
    // The date is both the suggested name and the fallback, so clearing the field and pressing OK
    // still gives a usable name.
    const QString name = text.isEmpty() ? today : text;
    // The false refuses the nested names that newExternalFloder permits by passing true: a
    // document goes straight into the chosen folder.
    if (!ExternalFileOps::isAcceptableName(name, false)) {
        app.services->alertPresenter()->showErrorAlertWithMessage(L(QStringLiteral("This name can't be used.")), sheetWindow());
        return;
    }
    const QString path = ExternalFileOps::uniqueDocumentPath(folder->fullPath(), name, extension);
    if (!ExternalFileOps::createNewFile(path, QByteArrayLiteral("# "))) {
        return;
    }
    // The folder is read again before the sidebars are told, so the new file is among its nodes
    // when they refresh. Opening follows, and focus comes last because it is meant for the editor
    // of the new document.
    folder->reloadChildren();
    postRearrange();
    postDoubleClicked({path});
    if (KPLExternalWindowController *window = winCtl()) {
        window->focusTheEditorForEdit();
    }
}

void KPLExternalTreeViewController::newExternalFloder(QObject *)
{
    const AppOwners app = owners();
    const KPLExternalCategoryItemPtr folder = itemAt(commandNode());
    // Unlike New Document, a file row is not swapped for its parent and no alert is shown; the
    // command just ends.
    if (app.isEmpty() || !folder || !isFolderKind(folder->catType())) {
        return;
    }
    const QString defaultName = L(QStringLiteral("New Folder"));
    KPLAlert alert{KPLAlert::Warning, L(QStringLiteral("New folder in %@ :")).replace(QStringLiteral("%@"), folder->name()),
                   L(QStringLiteral("Please enter the folder name:")), {L(QStringLiteral("OK")), L(QStringLiteral("Cancel"))}};
    alert.hasTextField = true;
    QString text = defaultName;
    if (app.services->alertPresenter()->runModalWithText(alert, &text) != 0) {
        return;
    }
    const QString name = text.isEmpty() ? defaultName : text;
    // "a/b" makes the nested folders; nothing may lead out of the folder.
    if (!ExternalFileOps::isAcceptableName(name, true)) {
        app.services->alertPresenter()->showErrorAlertWithMessage(L(QStringLiteral("This name can't be used.")), sheetWindow());
        return;
    }
    const QString path = ExternalFileOps::uniqueFolderPath(folder->fullPath(), name);
    // mkpath also makes missing folders on the way, which is what lets a name like "a/b" work in
    // one step.
    if (!QDir().mkpath(path)) {
        return;
    }
    folder->reloadChildren();
    postRearrange();
}

void KPLExternalTreeViewController::refreshAction(QObject *)
{
    const KPLExternalCategoryItemPtr item = itemAt(commandNode());
    if (!item) {
        return;
    }
    // The clicked node, or else the first selected one, is read from disk first; the post then
    // brings the sidebars in line with it.
    item->reloadChildren();
    postRearrange();
}

// ---- Expanding ----

void KPLExternalTreeViewController::expandAllAction(QObject *)
{
    if (m_clickedIndex.isValid()) {
        expandAllFromIndex(m_clickedIndex);
    }
}

void KPLExternalTreeViewController::expandAllFromIndex(const QModelIndex &start)
{
    if (!m_model || !start.isValid()) {
        return;
    }
    // Each folder (device, inode) once: a link to an ancestor ends there.
    QSet<QPair<quint64, quint64>> seen;
    // Persistent indexes, because fetching one folder inserts rows and a plain index still waiting
    // in the queue could then point to the wrong row.
    QList<QPersistentModelIndex> queue{start};
    while (!queue.isEmpty()) {
        const QModelIndex index = queue.takeFirst();
        const KPLExternalCategoryItemPtr item = itemAt(index);
        // A waiting row may have disappeared in the meantime, in which case its persistent index
        // has become invalid and is passed over.
        if (!index.isValid() || !item || item->catType() == KPLCatTypeFile) {
            continue;
        }
        // The group is no directory, so it has nothing to stat and takes no part in the check for
        // repeats.
        if (item->catType() != KPLCatTypeGroup) {
            struct stat st;
            // stat follows links and reports the target's numbers. If "/a" has device 1 and inode
            // 50, a link "/a/b" back to "/a" also yields (1, 50), is found in the set and is not
            // expanded. A folder that can't be read this way is skipped along with what lies below
            // it.
            if (::stat(QFile::encodeName(item->fullPath()).constData(), &st) != 0) {
                continue;
            }
            const QPair<quint64, quint64> id(quint64(st.st_dev), quint64(st.st_ino));
            if (seen.contains(id)) {
                continue;
            }
            seen.insert(id);
        }
        // Children are read before the loop below counts them, as rowCount covers just the rows
        // fetched so far.
        if (m_model->canFetchMore(index)) {
            m_model->fetchMore(index);
        }
        outlineView()->expand(index);
        for (int row = 0; row < m_model->rowCount(index); ++row) {
            const QModelIndex child = m_model->index(row, 0, index);
            const KPLExternalCategoryItemPtr childItem = itemAt(child);
            if (childItem && childItem->catType() != KPLCatTypeFile) {
                queue.append(child);
            }
        }
    }
}

void KPLExternalTreeViewController::collapseAllAction(QObject *)
{
    if (!m_clickedIndex.isValid() || !m_model) {
        return;
    }
    // Only rows read so far can be expanded.
    std::function<void(const QModelIndex &)> collapse = [&](const QModelIndex &index) {
        // Asking first keeps Collapse All from walking into folders whose contents were never
        // read.
        if (m_model->isFetched(index)) {
            for (int row = 0; row < m_model->rowCount(index); ++row) {
                collapse(m_model->index(row, 0, index));
            }
        }
        // Runs after the children, so the deeper folders are closed as well. Collapsing the top
        // row alone would hide them, but they would be open again the next time it is expanded.
        outlineView()->collapse(index);
    };
    collapse(m_clickedIndex);
}

// ---- Trash and removal ----

void KPLExternalTreeViewController::deleteCategoryMenuAction(QObject *)
{
    const AppOwners app = owners();
    const QModelIndexList targets = outlineViewSelectionsItems();
    if (app.isEmpty() || targets.isEmpty()) {
        return;
    }
    // The indexes are turned into shared item pointers before the alert is shown: rows may move
    // while it is open, but the items stay alive in the callback.
    QList<KPLExternalCategoryItemPtr> items;
    for (const QModelIndex &index : targets) {
        if (const KPLExternalCategoryItemPtr item = itemAt(index)) {
            items.append(item);
        }
    }
    const bool one = items.size() == 1;
    const QString title = L(one ? QStringLiteral("Delete selected item.") : QStringLiteral("Delete selected items."));
    const QString message = L(one ? QStringLiteral("Click \"OK\" will Delete %ld item.")
                                  : QStringLiteral("Click \"OK\" will Delete %ld items."))
                                .replace(QStringLiteral("%ld"), QString::number(items.size()));
    QPointer<KPLExternalTreeViewController> self(this);
    app.services->alertPresenter()->showAlertWithTitle(title, message, sheetWindow(), [self, items](bool ok) {
        if (self && ok) {
            self->doDeleteCatWithSelections(items);
        }
    });
}

void KPLExternalTreeViewController::doDeleteCatWithSelections(const QList<KPLExternalCategoryItemPtr> &items)
{
    const AppOwners app = owners();
    if (app.isEmpty() || !m_model) {
        return;
    }
    QStringList failed;
    QStringList trashedFolders;
    for (const KPLExternalCategoryItemPtr &item : items) {
        // The position is looked up afresh for each item, since removing or reloading for an
        // earlier one may have shifted the rows.
        const QModelIndex index = m_model->indexOfItem(item.get());
        const KPLExternalCategoryItemPtr parent = itemAt(index.parent());
        if (isTopFolderKind(item->catType())) {
            const KPLExternalSourceItemPtr source = item->rootSourceItem();
            KPLExternalSourceItemManager *list = folderList(app);
            if (!source || !list) {
                continue;
            }
            // A watched folder only leaves the list and the tree; its contents on disk are not
            // touched.
            list->removeItem(source);
            list->saveItems();
            if (parent) {
                parent->childNodes().removeIf([&item](const auto &child) { return child.get() == item.get(); });
            }
        } else if (item->catType() == KPLCatTypeSubCategory || item->catType() == KPLCatTypeFile) {
            // An item below a folder trashed just before went to the Trash with it.
            const bool movedWithFolder = std::any_of(trashedFolders.cbegin(), trashedFolders.cend(),
                                                     [&item](const QString &folder) {
                                                         return KPLUtilities::isSubItemWithPath(item->fullPath(), folder);
                                                     });
            QString reason;
            if (!movedWithFolder && !Trash::moveToTrash(item->fullPath(), &reason)) {
                // A failed item is noted with its reason and the loop goes on. It is not added to
                // trashedFolders, so selected items below it are still tried on their own, and no
                // deletion notice goes out for it.
                failed.append(QStringLiteral("%1 (%2)").arg(item->fullPath(), reason));
                continue;
            }
            if (item->catType() == KPLCatTypeSubCategory) {
                trashedFolders.append(item->fullPath());
            }
            // For an item that went with its folder the parent directory is gone too, so there is
            // nothing left to read again.
            if (parent && !movedWithFolder) {
                parent->reloadChildren();
            }
            // Tabs of the file, or of files below the folder, must not write them back.
            NotificationCenter::defaultCenter().post(kKPLDocumentFileDidDeleteNotification, nullptr,
                                                     {{QStringLiteral("path"), item->fullPath()}});
        }
    }
    // One refresh serves the whole batch and comes before the error alert, so the sidebars already
    // show what was removed when the failures are listed.
    postRearrange({{QStringLiteral("yPos"), 0}});
    if (!failed.isEmpty()) {
        app.services->alertPresenter()->showErrorAlertWithMessage(
            L(QStringLiteral("These items could not be moved to the Trash:")) + QLatin1Char('\n') + failed.join(QLatin1Char('\n')),
            sheetWindow());
    }
}

// ---- Reveal and opening ----

void KPLExternalTreeViewController::showInFinderAction(QObject *)
{
    for (const QModelIndex &index : outlineViewSelectionsItems()) {
        const KPLExternalCategoryItemPtr item = itemAt(index);
        // The group has no place on disk to show, so it is passed over when it is part of the
        // selection.
        if (item && item->catType() != KPLCatTypeGroup && !item->fullPath().isEmpty()) {
            UrlOpener::reveal(item->fullPath());
        }
    }
}

void KPLExternalTreeViewController::openInNewTabAction(QObject *)
{
    const QModelIndexList targets = outlineViewSelectionsItems();
    if (targets.isEmpty()) {
        return;
    }
    QStringList paths;
    for (const QModelIndex &index : targets) {
        const KPLExternalCategoryItemPtr item = itemAt(index);
        // Folders in a mixed selection are left out; the remaining paths are sent together in one
        // post, in selection order.
        if (item && item->catType() == KPLCatTypeFile) {
            paths.append(item->fullPath());
        }
    }
    postDoubleClicked(paths);
}

void KPLExternalTreeViewController::openInNewWindowAction(QObject *)
{
    KPLBaseWindowController *window = winCtl();
    if (!window) {
        return;
    }
    for (const QModelIndex &index : outlineViewSelectionsItems()) {
        const KPLExternalCategoryItemPtr item = itemAt(index);
        // Here each file makes its own request, so three selected files lead to three calls, where
        // the tab command sends one list.
        if (item && item->catType() == KPLCatTypeFile) {
            window->openInNewWindowWithURL(QUrl::fromLocalFile(item->fullPath()));
        }
    }
}
