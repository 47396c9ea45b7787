#include "external/KPLExternalTreeViewController.h"

#include "external/KPLExternalTreeModel.h"
#include "external/KPLExternalWindowController.h"

#include "app/AppOwners.h"
#include "external/core/ExternalFolders.h"
#include "app/KPLBrowserNotifications.h"
#include "app/KPLDocument.h"
#include "core/KPLUtilities.h"
#include "core/MyPreferences.h"
#include "library/KPLBaseWindowController.h"
#include "library/KPLTreeGroupCellView.h"
#include "library/KPLTreeOutlineView.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "librarydb/KPLLibraryTypes.h"
#include "platform/DirectoryWalk.h"
#include "platform/NotificationCenter.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kMaxParentSteps = 100;

} // namespace

bool KPLExternalTreeViewController::isTopFolderKind(qint64 kind)
{
    return kind == KPLCatTypeGeneral || kind == KPLCatTypeSite;
}

KPLExternalTreeViewController::KPLExternalTreeViewController(QWidget *parent) : KPLBaseTreeViewController(parent)
{
    // Folders of the disk have no tags: the library's categories/tags switch has nothing to do here.
    switchCatsAndTagsButton()->hide();
}

KPLExternalTreeViewController::~KPLExternalTreeViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (KPLQuickLookPanel::sharedPreviewPanelExists()) {
        KPLQuickLookPanel::sharedPreviewPanel()->dataSourceWillGoAway(this);
    }
}

void KPLExternalTreeViewController::viewDidLoad()
{
    if (m_isLoaded) {
        return;
    }
    m_isLoaded = true;
    KPLTreeOutlineView *outline = outlineView();
    outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The group row is taller than the others.
    outline->setUniformRowHeights(false);
    outline->setExpandsOnDoubleClick(false);
    outline->setContextMenuPolicy(Qt::CustomContextMenu);
    outline->setAcceptDrops(true);
    outline->viewport()->setAcceptDrops(true);
    outline->setDragDropMode(QAbstractItemView::DropOnly);
    outline->viewport()->installEventFilter(this);
    updateUIWithDarkMode(MyPreferences::sharedInstance()->isDarkThemes());

    m_model = KPLExternalTreeModel::sharedExternalTree();
    if (ExternalFolders *folders = owners().externalFolders) {
        folders->fetchExternalTreeDataWithCompletion([this] { treeReady(); });
    } else {
        treeReady();
    }

    connect(outline, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { outlineViewDoClickActionWithRow(index); });
    connect(outline, &QAbstractItemView::doubleClicked, this, [this] { outlineViewDidDoubleClickAction(); });
    connect(outline, &KPLTreeOutlineView::enterKeyDown, this, &KPLExternalTreeViewController::outlineViewEnterKeyDown);
    connect(outline, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = outlineView()->indexAt(pos);
        m_clickedIndex = index;
        menuNeedsUpdate(index);
        if (!m_menu->isEmpty()) {
            m_menu->popup(outlineView()->viewport()->mapToGlobal(pos));
        }
    });

    m_addMenu = new QMenu(QStringLiteral("add"), this);
    addMenuItem(m_addMenu, QStringLiteral("Add External Folder..."), "addExternalSource:");
    setAddButtonMenu(m_addMenu);

    m_menu = new QMenu(QStringLiteral("rightClickMenuDefault"), this);
    // The clicked row lasts while the menu is open and its command runs.
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this] { m_clickedIndex = QModelIndex(); });
    });
    fillFolderMenu(false, false);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification,
                       [this](const Notification &n) { treeControllerRearrageObjectsNotification(n.userInfo); });
}

void KPLExternalTreeViewController::treeReady()
{
    KPLTreeOutlineView *outline = outlineView();
    if (outline->model() != m_model) {
        QItemSelectionModel *old = outline->selectionModel();
        outline->setModel(m_model);
        delete old;
    }
    m_model->setSortType(MyPreferences::sharedInstance()->externalModeSortType());
    m_model->rearrangeObjects();
    const QModelIndex group = m_model->index(0, 0);
    if (group.isValid()) {
        // The view reads rows of an expanded folder when it next lays out; the restore that
        // follows needs the top folders now.
        if (m_model->canFetchMore(group)) {
            m_model->fetchMore(group);
        }
        outline->expand(group);
    }
    setupGroupCell();
    setIsTreeViewReady(true);
    updateUIWithDarkMode(MyPreferences::sharedInstance()->isDarkThemes());
    outline->selectionModel()->clearSelection();
    if (KPLBaseWindowController *window = winCtl()) {
        window->setupTheWindowTabsAndTreeState();
    }
}

KPLExternalWindowController *KPLExternalTreeViewController::winCtl() const
{
    return m_winCtl;
}

void KPLExternalTreeViewController::setWinCtl(KPLExternalWindowController *window)
{
    m_winCtl = window;
}

KPLExternalCategoryItemPtr KPLExternalTreeViewController::itemAt(const QModelIndex &index)
{
    return KPLExternalTreeModel::itemAt(index);
}

QModelIndex KPLExternalTreeViewController::indexOfPath(const QString &path) const
{
    return m_model ? m_model->indexOfPath(path) : QModelIndex();
}

int KPLExternalTreeViewController::rowHeightForItem(const KPLBaseTreeItem *item) const
{
    return item && item->catType() == KPLCatTypeGroup ? kGroupRowHeight : kItemRowHeight;
}

void KPLExternalTreeViewController::setupGroupCell()
{
    const QModelIndex group = m_model ? m_model->index(0, 0) : QModelIndex();
    if (!group.isValid() || outlineView()->indexWidget(group)) {
        return;
    }
    // Over the row the pane paints: only the button, at the right end.
    auto *cell = new KPLTreeGroupCellView;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 6, 0);
    layout->addStretch(1);
    m_groupButton = new QToolButton(cell);
    m_groupButton->setProperty("tag", 3);
    m_groupButton->setAutoRaise(true);
    m_groupButton->hide();
    layout->addWidget(m_groupButton);
    connect(m_groupButton, &QToolButton::clicked, this, [this] { showOrHideGroupItem(m_groupButton); });
    // A click on the cell is a click on the group row.
    cell->installEventFilter(this);
    outlineView()->setIndexWidget(group, cell);
    connect(outlineView(), &QTreeView::expanded, this, &KPLExternalTreeViewController::setOutlineViewGroupState,
            Qt::UniqueConnection);
    connect(outlineView(), &QTreeView::collapsed, this, &KPLExternalTreeViewController::setOutlineViewGroupState,
            Qt::UniqueConnection);
    setOutlineViewGroupState();
}

void KPLExternalTreeViewController::showOrHideGroupItem(QObject *sender)
{
    auto *button = qobject_cast<QWidget *>(sender);
    auto *cell = button ? qobject_cast<KPLTreeGroupCellView *>(button->parentWidget()) : nullptr;
    if (!cell) {
        return;
    }
    const QModelIndex index = outlineView()->indexAt(cell->geometry().center());
    if (!index.isValid()) {
        return;
    }
    outlineView()->toggleExpenderItem(index);
    setOutlineViewGroupState();
}

void KPLExternalTreeViewController::setOutlineViewGroupState()
{
    const QModelIndex group = m_model ? m_model->index(0, 0) : QModelIndex();
    if (m_groupButton && group.isValid()) {
        m_groupButton->setText(KPLLocalizedTitle(outlineView()->isExpanded(group) ? QStringLiteral("Hide")
                                                                                   : QStringLiteral("Show")));
    }
}

// ---- Clicks and keys ----

bool KPLExternalTreeViewController::isDocumentExtension(const QString &extension)
{
    const QString lower = extension.toLower();
    return !lower.isEmpty() && KPLUtilities::supportedDocumentExt().contains(lower);
}

void KPLExternalTreeViewController::outlineViewDoClickActionWithRow(const QModelIndex &index)
{
    const KPLExternalCategoryItemPtr item = itemAt(index);
    if (!item) {
        return;
    }
    if (item->catType() == KPLCatTypeFile) {
        if (!isDocumentExtension(QFileInfo(item->fullPath()).suffix())) {
            showQuickLookForFile(item->fullPath());
            return;
        }
        NotificationCenter::defaultCenter().post(kKPLExternalTreeViewControllerSelectionFileDidChangeNotification, this,
                                                 {{QStringLiteral("path"), item->fullPath()}});
        return;
    }
    outlineView()->toggleExpenderItem(index);
}

void KPLExternalTreeViewController::outlineViewDidDoubleClickAction()
{
    const QModelIndexList rows = selectedRows();
    const KPLExternalCategoryItemPtr item = rows.isEmpty() ? nullptr : itemAt(rows.first());
    if (item && item->catType() == KPLCatTypeFile) {
        postDoubleClicked({item->fullPath()});
    }
}

void KPLExternalTreeViewController::outlineViewEnterKeyDown()
{
    outlineViewDidDoubleClickAction();
}

void KPLExternalTreeViewController::postDoubleClicked(const QStringList &paths)
{
    QVariantList items;
    for (const QString &path : paths) {
        items.append(QVariantMap{{QStringLiteral("path"), path}});
    }
    NotificationCenter::defaultCenter().post(kKPLExternalTreeViewControllerDoubleClickedFileNotification, this,
                                             {{QStringLiteral("items"), items}});
}

void KPLExternalTreeViewController::postRearrange(const QVariantMap &userInfo)
{
    NotificationCenter::defaultCenter().post(kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification,
                                             nullptr, userInfo);
}

// ---- Refresh ----

void KPLExternalTreeViewController::treeControllerRearrageObjectsNotification(const QVariantMap &userInfo)
{
    if (!m_model || outlineView()->model() != m_model) {
        return;
    }
    const ShownRows before = shownRows();
    QStringList paths;
    if (userInfo.contains(QStringLiteral("path"))) {
        paths.append(QFileInfo(userInfo.value(QStringLiteral("path")).toString()).path());
    }
    for (const QVariant &path : userInfo.value(QStringLiteral("changePaths")).toList()) {
        paths.append(path.toString());
    }
    paths.removeDuplicates();
    QScrollBar *bar = outlineView()->verticalScrollBar();
    const Qt::ScrollBarPolicy policy = outlineView()->verticalScrollBarPolicy();
    outlineView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const QString &path : std::as_const(paths)) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            updateTreeItemChildrenWithPath(path, itemAt(m_model->index(row, 0)));
        }
    }
    int position = bar->value();
    // Every sidebar shares the model: the first one to get the notification updates it, the
    // others find nothing more to do.
    m_model->rearrangeObjects();
    const QModelIndex group = m_model->index(0, 0);
    if (userInfo.value(QStringLiteral("op")).toString() == QLatin1String("addFolder") && group.isValid()
        && m_model->hasChildren(group)) {
        outlineView()->expand(group);
    }
    if (userInfo.contains(QStringLiteral("yPos"))) {
        position += userInfo.value(QStringLiteral("yPos")).toInt();
    }
    followRenamedFolders(before);
    bar->setValue(position);
    if (group.isValid() && outlineView()->selectionModel()->isSelected(group)) {
        outlineView()->selectionModel()->select(group, QItemSelectionModel::Deselect);
    }
    outlineView()->setVerticalScrollBarPolicy(policy);
}

KPLExternalTreeViewController::ShownRows KPLExternalTreeViewController::shownRows() const
{
    ShownRows shown;
    collectExpanded(QModelIndex(), shown.expanded);
    for (const QModelIndex &index : selectedRows()) {
        if (const KPLExternalCategoryItemPtr item = itemAt(index); item && !item->fullPath().isEmpty()) {
            shown.selected << item->fullPath();
        }
    }
    return shown;
}

void KPLExternalTreeViewController::collectExpanded(const QModelIndex &parent, QList<ShownRows::Folder> &out) const
{
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        if (!outlineView()->isExpanded(index)) {
            continue;
        }
        if (const KPLExternalCategoryItemPtr item = itemAt(index); item && !item->fullPath().isEmpty()) {
            out.append({item->fullPath(), item->folderDevice(), item->folderInode()});
        }
        collectExpanded(index, out);
    }
}

void KPLExternalTreeViewController::followRenamedFolders(const ShownRows &before)
{
    // Old path -> new path, found by the folder's inode among the children of its parent.
    QList<std::pair<QString, QString>> renames;
    const auto mapped = [&renames](QString path) {
        for (const auto &[from, to] : renames) {
            if (path == from) {
                path = to;
            } else if (path.startsWith(from + QLatin1Char('/'))) {
                path = to + path.mid(from.size());
            }
        }
        return path;
    };
    for (const ShownRows::Folder &folder : before.expanded) {
        const QString path = mapped(folder.path);
        if (folder.inode == 0 || m_model->indexOfPath(path).isValid()) {
            continue;
        }
        const QModelIndex parent = m_model->indexOfPath(QFileInfo(path).path());
        for (int row = 0; parent.isValid() && row < m_model->rowCount(parent); ++row) {
            const KPLExternalCategoryItemPtr item = itemAt(m_model->index(row, 0, parent));
            if (item && item->catType() != KPLCatTypeFile && item->folderInode() == folder.inode
                && item->folderDevice() == folder.device) {
                renames.append({path, item->fullPath()});
                break;
            }
        }
    }
    // Parents first: a folder's rows are read before its open sub-folders are looked for.
    for (const ShownRows::Folder &folder : before.expanded) {
        const QString path = mapped(folder.path);
        const QModelIndex index = path == folder.path ? QModelIndex() : m_model->indexOfPath(path);
        if (index.isValid()) {
            if (m_model->canFetchMore(index)) {
                m_model->fetchMore(index);
            }
            outlineView()->expand(index);
        }
    }
    bool changed = false;
    QModelIndexList selection;
    for (const QString &path : before.selected) {
        const QString now = mapped(path);
        changed = changed || now != path || !m_model->indexOfPath(path).isValid();
        if (const QModelIndex index = m_model->indexOfPath(now); index.isValid()) {
            selection << index;
        }
    }
    if (!changed) {
        return;
    }
    QItemSelectionModel *model = outlineView()->selectionModel();
    model->clearSelection();
    for (const QModelIndex &index : std::as_const(selection)) {
        model->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (!selection.isEmpty()) {
        model->setCurrentIndex(selection.first(), QItemSelectionModel::NoUpdate);
    }
}

void KPLExternalTreeViewController::updateTreeItemChildrenWithPath(const QString &path,
                                                                   const KPLExternalCategoryItemPtr &node)
{
    if (!node || node->catType() == KPLCatTypeFile) {
        return;
    }
    const QString nodePath = node->fullPath();
    if (node->catType() != KPLCatTypeGroup && !path.startsWith(nodePath)) {
        return;
    }
    if (nodePath == path) {
        node->reloadChildren();
        return;
    }
    // Only the children read so far: a folder never read reads itself when first shown.
    for (const auto &child : node->childNodes()) {
        updateTreeItemChildrenWithPath(path, KPLExternalCategoryItem::fromItem(child));
    }
}

// ---- Reveal and the selected folder ----

void KPLExternalTreeViewController::revealFileNavigatorWithURL(const QUrl &url)
{
    if (!m_model || !url.isLocalFile()) {
        return;
    }
    const QString path = url.toLocalFile();
    QModelIndex level = m_model->index(0, 0);
    if (!level.isValid()) {
        return;
    }
    outlineView()->expand(level);
    // Down only the one row whose folder holds the file (a walk of every row would read every
    // folder and loop through a link to an ancestor).
    while (level.isValid()) {
        if (m_model->canFetchMore(level)) {
            m_model->fetchMore(level);
        }
        QModelIndex next;
        for (int row = 0; row < m_model->rowCount(level); ++row) {
            const QModelIndex child = m_model->index(row, 0, level);
            const KPLExternalCategoryItemPtr item = itemAt(child);
            if (!item) {
                continue;
            }
            if (item->fullPath() == path) {
                outlineView()->selectionModel()->setCurrentIndex(child, QItemSelectionModel::ClearAndSelect);
                outlineView()->scrollTo(child);
                return;
            }
            if (item->catType() != KPLCatTypeFile && KPLUtilities::isSubItemWithPath(path, item->fullPath())) {
                outlineView()->expand(child);
                next = child;
                break;
            }
        }
        level = next;
    }
}

void KPLExternalTreeViewController::selectShownFileWithURL(const QUrl &url)
{
    if (!m_model || !url.isLocalFile()) {
        return;
    }
    const QString path = url.toLocalFile();
    // Through the open folders only: following the tabs opens and reads nothing.
    QModelIndex level = m_model->index(0, 0);
    while (level.isValid() && outlineView()->isExpanded(level)) {
        QModelIndex next;
        for (int row = 0; row < m_model->rowCount(level); ++row) {
            const QModelIndex child = m_model->index(row, 0, level);
            const KPLExternalCategoryItemPtr item = itemAt(child);
            if (!item) {
                continue;
            }
            if (item->fullPath() == path) {
                if (selectedRows() != QModelIndexList{child}) {
                    outlineView()->selectionModel()->setCurrentIndex(child, QItemSelectionModel::ClearAndSelect);
                    outlineView()->scrollTo(child);
                }
                return;
            }
            if (item->catType() != KPLCatTypeFile && KPLUtilities::isSubItemWithPath(path, item->fullPath())) {
                next = child;
                break;
            }
        }
        level = next;
    }
}

KPLExternalCategoryItemPtr KPLExternalTreeViewController::fetchExternalFolderBySelectedFolder() const
{
    const QModelIndexList rows = selectedRows();
    QModelIndex index = rows.isEmpty() ? QModelIndex() : rows.first();
    for (int step = 0; index.isValid() && step < kMaxParentSteps; ++step) {
        const KPLExternalCategoryItemPtr item = itemAt(index);
        if (item && isTopFolderKind(item->catType())) {
            return item;
        }
        index = index.parent();
    }
    return nullptr;
}

KPLExternalCategoryItemPtr KPLExternalTreeViewController::topCatByCategroyNote(const QModelIndex &node) const
{
    for (QModelIndex index = node; index.isValid(); index = index.parent()) {
        const KPLExternalCategoryItemPtr item = itemAt(index);
        if (!item || item->catType() == KPLCatTypeGroup) {
            return nullptr;
        }
        if (item->rootSourceItem() || isTopFolderKind(item->catType())) {
            return item;
        }
    }
    return nullptr;
}

// ---- Selections ----

QModelIndexList KPLExternalTreeViewController::selectedRows() const
{
    QModelIndexList rows = outlineView()->selectionModel() ? outlineView()->selectionModel()->selectedRows()
                                                           : QModelIndexList();
    // In the order the rows are shown.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        return outlineView()->visualRect(a).top() < outlineView()->visualRect(b).top();
    });
    return rows;
}

QModelIndexList KPLExternalTreeViewController::outlineViewSelectionsItems() const
{
    const QModelIndexList rows = selectedRows();
    if (m_clickedIndex.isValid() && !rows.contains(QModelIndex(m_clickedIndex))) {
        return {QModelIndex(m_clickedIndex)};
    }
    return rows;
}

QModelIndex KPLExternalTreeViewController::commandNode() const
{
    if (m_clickedIndex.isValid()) {
        return m_clickedIndex;
    }
    const QModelIndexList rows = selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

// ---- Preview ----

void KPLExternalTreeViewController::showQuickLookForFile(const QString &path)
{
    m_qlPreviewCurrentFilePath = path;
    m_qlPreviewSelectedFiles.clear();
    const QString folder = QFileInfo(path).path();
    bool ok = false;
    const QList<DirectoryWalk::Entry> entries = DirectoryWalk::entries(folder, false, &ok);
    for (const DirectoryWalk::Entry &entry : entries) {
        const QString extension = QFileInfo(entry.name).suffix();
        if (!isDocumentExtension(extension)) {
            m_qlPreviewSelectedFiles.append(DirectoryWalk::childPath(folder, entry.name));
        }
    }
    if (m_qlPreviewSelectedFiles.isEmpty()) {
        m_qlPreviewSelectedFiles.append(path);
    }
    KPLQuickLookPanel::sharedPreviewPanel()->showForDataSource(this);
}

int KPLExternalTreeViewController::numberOfPreviewItemsInPreviewPanel(KPLQuickLookPanel *)
{
    return int(m_qlPreviewSelectedFiles.size());
}

QUrl KPLExternalTreeViewController::previewPanelPreviewItemAtIndex(KPLQuickLookPanel *, int index)
{
    if (index < 0 || index >= m_qlPreviewSelectedFiles.size()) {
        return {};
    }
    m_qlPreviewingFileURL = QUrl::fromLocalFile(m_qlPreviewSelectedFiles.at(index));
    return m_qlPreviewingFileURL;
}

void KPLExternalTreeViewController::beginPreviewPanelControl(KPLQuickLookPanel *panel)
{
    const qsizetype index = m_qlPreviewSelectedFiles.indexOf(m_qlPreviewCurrentFilePath);
    if (index >= 0) {
        panel->setCurrentPreviewItemIndex(int(index));
    }
}

// ---- Drops ----

bool KPLExternalTreeViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (qobject_cast<KPLTreeGroupCellView *>(watched) && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        outlineViewDoClickActionWithRow(m_model->index(0, 0));
        setOutlineViewGroupState();
        return true;
    }
    if (watched == outlineView()->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDropEvent *>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            QStringList paths;
            for (const QUrl &url : drop->mimeData()->urls()) {
                if (url.isLocalFile()) {
                    paths.append(url.toLocalFile());
                }
            }
            if (addDroppedPaths(paths)) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        default:
            break;
        }
    }
    return KPLBaseTreeViewController::eventFilter(watched, event);
}
