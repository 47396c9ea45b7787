#include "library/KPLTreeViewController.h"

#include "library/KPLLibraryWindowController.h"
#include "library/KPLTreeController.h"
#include "library/KPLTreeOutlineView.h"
#include "library/KPLCatEditBaseViewController.h"

#include "editor/KPLMDTextView.h"

#include "app/LibraryRegistry.h"
#include "app/LibraryTreeNotifications.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBManager.h"
#include "platform/NotificationCenter.h"
#include "platform/SaveFileWriter.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

namespace {

constexpr qint64 kGroupKind = 1;
constexpr qint64 kSiteKind = 11;
constexpr qint64 kTrashKind = 14;
constexpr qint64 kInboxKind = 15;
constexpr qint64 kRecentKind = 18;
constexpr qint64 kUncategorizedKind = 19;

} // namespace

KPLTreeViewController::KPLTreeViewController(QWidget *parent) : KPLBaseTreeViewController(parent)
{
    setTreeController(KPLTreeController::sharedLibraryTree());
    KPLTreeOutlineView *outline = outlineView();
    outline->setUniformRowHeights(false);
    outline->setSelectionMode(QAbstractItemView::SingleSelection);
    outline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(outline, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { outlineViewDoClickActionWithRow(index); });
    connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { outlineViewSelectionDidChange(); });
    connect(outline, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = outlineView()->indexAt(pos);
        m_clickedIndex = index;
        menuNeedsUpdate(index);
        if (!m_menu->isEmpty()) {
            // The chosen item runs (dialogs included) before exec returns; the clicked row counts
            // only for it, never for a later command such as a new document from the list.
            m_menu->exec(outlineView()->viewport()->mapToGlobal(pos));
        }
        m_clickedIndex = QModelIndex();
    });
    connect(switchCatsAndTagsButton(), &QToolButton::clicked, this,
            [this] { switchCatsAndTagsAction(switchCatsAndTagsButton()); });

    m_addMenu = new QMenu(QStringLiteral("add"), this);
    for (const auto &[title, action] : {std::pair{"New General Category", "newGeneralCategoryAction:"},
                                        std::pair{"New Static Site Category", "newStaticSiteCategoryAction:"}}) {
        QAction *item = m_addMenu->addAction(KPLLocalizedTitle(QString::fromLatin1(title)));
        item->setObjectName(QString::fromLatin1(action));
        connect(item, &QAction::triggered, this, [this, item] {
            m_clickedIndex = QModelIndex(); // the add button points at no row
            performAction(item->objectName(), item);
        });
    }
    // A click pops the menu up under the button (the base pane does it); no menu arrow.
    setAddButtonMenu(m_addMenu);

    m_menu = new QMenu(QStringLiteral("rightClickNonMenuDefault"), this);
    buildNonMenuItem();

    // Rows are dragged within the tree; documents come from the list.
    treeController()->setRowDragType(kKPL_LIB_TREE_PASTEBOARD_TYPE, {kKPL_LIB_DOC_PASTEBOARD_TYPE});
    outline->setDragEnabled(true);
    outline->setAcceptDrops(true);
    outline->viewport()->setAcceptDrops(true);
    outline->setDragDropMode(QAbstractItemView::DragDrop);
    outline->setDropIndicatorShown(true);
    outline->setDragHooks(
        [this](const QModelIndexList &rows) {
            m_draggedNodes.clear();
            for (const QModelIndex &row : rows) {
                m_draggedNodes << QPersistentModelIndex(row);
            }
        },
        [this] { m_draggedNodes.clear(); });
    outline->viewport()->installEventFilter(this);
}

bool KPLTreeViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != outlineView()->viewport()) {
        return KPLBaseTreeViewController::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        const bool local = drag->source() == outlineView();
        const auto [node, childIndex] = dropTargetAt(drag->position().toPoint());
        const Qt::DropAction action = validateDrop(drag->mimeData(), local, node, childIndex);
        if (action == Qt::IgnoreAction && event->type() == QEvent::DragEnter
            && (dragIsLocalReorder(drag->mimeData(), local) || dragIsDocumentsToCat(drag->mimeData(), local))) {
            // A drag the tree takes enters over a row that refuses it (Inbox, Recent) on its way to
            // one that takes it: an entry refused would keep every later move from the tree. The
            // move that follows at once says what this place takes.
            drag->acceptProposedAction();
        } else if (action == Qt::IgnoreAction) {
            drag->ignore();
        } else {
            drag->setDropAction(action);
            drag->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const bool local = drop->source() == outlineView();
        const auto [node, childIndex] = dropTargetAt(drop->position().toPoint());
        if (acceptDrop(drop->mimeData(), local, node, childIndex)) {
            drop->setDropAction(local ? Qt::MoveAction : Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return KPLBaseTreeViewController::eventFilter(watched, event);
    }
}

KPLTreeViewController::~KPLTreeViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void KPLTreeViewController::viewDidLoad()
{
    if (m_isLoaded) {
        return;
    }
    m_isLoaded = true;
    updateUIWithDarkMode(MyPreferences::sharedInstance()->isDarkThemes());

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, kKPLTreeViewControllerTreeControllerRearrangeObjectsNotification,
                       [this](const Notification &) { treeViewControllerRearrangeObjectsNotification(); });
    center.addObserver(this, kKPLTreeViewControllerReloadOutlineViewNotification,
                       [this](const Notification &) { treeViewControllerReloadOutlineViewNotification(); });
    center.addObserver(this, kKPLLibraryCategoryTreeNeedToUpdateNotification,
                       [this](const Notification &) { catTreeItemCoutDidChangeNotification(); });
    center.addObserver(this, kKPLLibraryDidChangeNotification,
                       [this](const Notification &) { libraryDidChangeNotification(); });
    center.addObserver(this, KPLCatEditSiteChangeCatTypeOnNotification,
                       [this](const Notification &) { catEditSiteChangeCatTypeOnNotification(); });
    center.addObserver(this, KPLCatEditSiteChangeCatTypeOffNotification,
                       [this](const Notification &) { catEditSiteChangeCatTypeOffNotification(); });

    LibraryRegistry *registry = owners().libraries;
    if (!registry) {
        return;
    }
    QPointer<KPLTreeViewController> self(this);
    registry->fetchLibraryTreeDataWithCompletion([self, registry] {
        if (!self) {
            return;
        }
        KPLTreeItemList content;
        for (const auto &item : registry->libraryCatsTreeContent()) {
            content.append(item);
        }
        if (content != self->treeController()->content()) {
            self->treeController()->setContent(content);
        }
        KPLTreeOutlineView *outline = self->outlineView();
        outline->expand(self->treeController()->index(0, 0));
        self->selectedTheCategoryWithIndex(self->treeController()->index(0, 0, self->treeController()->index(0, 0)), 0);
        self->setIsTreeViewReady(true);
        if (KPLLibraryWindowController *window = self->winCtl()) {
            window->setupTheWindowTabsAndTreeState();
        }
        self->updateUIWithDarkMode(MyPreferences::sharedInstance()->isDarkThemes());
    });
}

KPLLibraryWindowController *KPLTreeViewController::winCtl() const
{
    return m_winCtl;
}

void KPLTreeViewController::setWinCtl(KPLLibraryWindowController *window)
{
    m_winCtl = window;
}

std::shared_ptr<KPLDBManager> KPLTreeViewController::dbManager() const
{
    KPLLibraryWindowController *window = winCtl();
    LibraryRegistry *registry = owners().libraries;
    return window && registry ? registry->libraryModeDBManagerByURL(window->libraryURL()) : nullptr;
}

std::shared_ptr<KPLCatTreeItem> KPLTreeViewController::itemAt(const QModelIndex &index)
{
    KPLBaseTreeItem *item = KPLTreeOutlineView::treeItemAt(index);
    return item ? KPLCatTreeItem::fromItem(item->shared_from_this()) : nullptr;
}

std::shared_ptr<KPLCatTreeItem> KPLTreeViewController::selectedItem() const
{
    const QModelIndexList rows = outlineView()->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : itemAt(rows.first());
}

QModelIndex KPLTreeViewController::indexOfUUID(qint64 uuid) const
{
    KPLTreeController *model = treeController();
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int row = model->rowCount(parent) - 1; row >= 0; --row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (const auto item = itemAt(index); item && item->uuid() == uuid) {
                return index;
            }
            pending.push_back(index);
        }
    }
    return {};
}

int KPLTreeViewController::rowHeightForItem(const KPLBaseTreeItem *item) const
{
    return item && item->catType() == kGroupKind ? kGroupRowHeight : kItemRowHeight;
}

// ---- Announcing the chosen item ----

void KPLTreeViewController::announceSelection(const QModelIndex &index)
{
    const auto item = itemAt(index);
    if (!item) {
        return;
    }
    // By uuid, not by row: a refresh may have moved another item onto the row announced last.
    if (item->uuid() == m_currentClickedUUID && !m_noneAnnounced) {
        return;
    }
    m_noneAnnounced = false;
    m_currentClickedUUID = item->uuid();
    emit selectionDidChange(item->uuid());
}

void KPLTreeViewController::listShowsOtherThanTheTree(bool clearingSelection)
{
    m_noneAnnounced = true;
    if (clearingSelection && outlineView()->selectionModel()) {
        outlineView()->selectionModel()->clearSelection();
    }
}

void KPLTreeViewController::outlineViewSelectionDidChange()
{
    const QModelIndexList rows = outlineView()->selectionModel()->selectedRows();
    if (!rows.isEmpty()) {
        announceSelection(rows.first());
    }
}

void KPLTreeViewController::outlineViewDoClickActionWithRow(const QModelIndex &index)
{
    if (index.isValid()) {
        announceSelection(index);
    }
}

// ---- Revealing a document ----

void KPLTreeViewController::revealFileNavigatorWithURL(const QUrl &url)
{
    bool isNumber = false;
    const qint64 docUUID = QFileInfo(url.toLocalFile()).completeBaseName().toLongLong(&isNumber);
    const std::shared_ptr<KPLDBManager> db = dbManager();
    if (!isNumber || !db) {
        return;
    }
    const std::optional<KPLDBArticle> article = db->itemDBArticleWithUUID(docUUID);
    if (!article) {
        return;
    }
    const QList<qint64> cats = db->articleCatsIIDSByArticleUUID(docUUID);
    const qint64 target = !cats.isEmpty() ? cats.first() : (article->state() == 1 ? kUncategorizedKind : kTrashKind);
    const QModelIndex index = indexOfUUID(target);
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
        if (!outlineView()->isExpanded(parent)) {
            outlineView()->expand(parent);
        }
    }
    selectedTheCategoryWithIndex(index, docUUID);
}

void KPLTreeViewController::selectedTheCategoryWithIndex(const QModelIndex &index, qint64 selectedArtUUID)
{
    if (index.isValid()) {
        outlineView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                                    | QItemSelectionModel::Rows);
        outlineView()->scrollTo(index);
    }
    if (selectedArtUUID > 0) {
        if (KPLLibraryWindowController *window = winCtl()) {
            window->selectedAndMoveToListItemWithDocUUID(selectedArtUUID);
        }
    }
}

// ---- Refreshes ----

void KPLTreeViewController::keepPlace(const std::function<void()> &change, bool keepFocus)
{
    KPLTreeOutlineView *outline = outlineView();
    const int top = outline->verticalScrollBar()->value();
    const int left = outline->horizontalScrollBar()->value();
    QPointer<QWidget> focus = keepFocus && window() ? window()->focusWidget() : nullptr;
    change();
    outline->verticalScrollBar()->setValue(top);
    outline->horizontalScrollBar()->setValue(left);
    if (focus && focus != QApplication::focusWidget()) {
        focus->setFocus(Qt::OtherFocusReason);
    }
}

void KPLTreeViewController::treeViewControllerRearrangeObjectsNotification()
{
    keepPlace([this] { treeController()->rearrangeObjects(); }, false);
}

void KPLTreeViewController::treeViewControllerReloadOutlineViewNotification()
{
    keepPlace([this] { treeController()->rearrangeObjects(); }, false);
}

void KPLTreeViewController::catTreeItemCoutDidChangeNotification()
{
    keepPlace([this] { treeController()->rearrangeObjects(); }, true);
}

void KPLTreeViewController::libraryDidChangeNotification()
{
    LibraryRegistry *registry = owners().libraries;
    KPLTreeItemList content;
    if (registry) {
        for (const auto &item : registry->libraryCatsTreeContent()) {
            content.append(item);
        }
    }
    if (content != treeController()->content()) {
        treeController()->setContent(content);
    } else {
        treeController()->rearrangeObjects();
    }
    const QModelIndex group = treeController()->index(0, 0);
    outlineView()->expand(group);
    selectedTheCategoryWithIndex(treeController()->index(0, 0, group), 0);
}

// ---- Context menu ----

QAction *KPLTreeViewController::addMenuItem(const QString &title, const char *action)
{
    QAction *item = m_menu->addAction(KPLLocalizedTitle(title));
    item->setObjectName(QString::fromLatin1(action));
    item->setEnabled(validateUserInterfaceItem(item));
    connect(item, &QAction::triggered, this, [this, item] { performAction(item->objectName(), item); });
    return item;
}

void KPLTreeViewController::emptyTrashAction(QObject *sender)
{
    if (KPLLibraryWindowControllerInterface *window = windowCommands()) {
        window->emptyTrashAction(sender);
    }
}

void KPLTreeViewController::buildOtherCatsMenuItem()
{
    m_menu->clear();
    addMenuItem(QStringLiteral("New Document"), "newDocumentMenuAction:");
    m_menu->addSeparator();
    addMenuItem(QStringLiteral("Import Files To Library..."), "importFilesToLibraryMenuAction:");
    addMenuItem(QStringLiteral("Export as Markdown..."), "exportToMarkdownMenuAction:");
}

void KPLTreeViewController::buildGroupMenuItem()
{
    m_menu->clear();
    addMenuItem(QStringLiteral("New General Category"), "newGeneralCategoryAction:");
    addMenuItem(QStringLiteral("New Static Site Category"), "newStaticSiteCategoryAction:");
    addMenuItem(QStringLiteral("New Document"), "newDocumentMenuAction:");
}

void KPLTreeViewController::buildEmptyTrashMenuItem()
{
    m_menu->clear();
    addMenuItem(QStringLiteral("Empty Trash..."), "emptyTrashAction:");
}

void KPLTreeViewController::buildNonMenuItem()
{
    m_menu->clear();
    addMenuItem(QStringLiteral("Edit"), "settingCatButtonAction:");
    addMenuItem(QStringLiteral("New Category"), "newCategoryMenuAction:");
    addMenuItem(QStringLiteral("New Document"), "newDocumentMenuAction:");
    m_menu->addSeparator();
    addMenuItem(QStringLiteral("Import Files To Library..."), "importFilesToLibraryMenuAction:");
    addMenuItem(QStringLiteral("Export as Epub..."), "exportToEpubMenuAction:");
    addMenuItem(QStringLiteral("Export as PDF..."), "exportToPDFMenuAction:");
    addMenuItem(QStringLiteral("Export as Markdown..."), "exportToMarkdownMenuAction:");
    m_menu->addSeparator();
    addMenuItem(QStringLiteral("Delete"), "deleteCategoryMenuAction:");
    m_menu->addSeparator();
    addMenuItem(QStringLiteral("Build Site"), "buildSiteAction:");
    addMenuItem(QStringLiteral("Preview Site..."), "previewSiteAction:");
    addMenuItem(QStringLiteral("Build & Preview Site..."), "buildAndPreviewSiteAction:");
    addMenuItem(QStringLiteral("Clear & Rebuild Site"), "clearAndRebuildSiteAction:");
    addMenuItem(QStringLiteral("Open Build Path in Finder..."), "openBuildPathInFinderAction:");
    addMenuItem(QStringLiteral("Execute the Publish Script..."), "runShellScriptAction:");
}

void KPLTreeViewController::menuNeedsUpdate(const QModelIndex &index)
{
    const auto item = itemAt(index);
    if (!item) {
        return; // below the last row: the menu built last
    }
    switch (item->catType()) {
    case kInboxKind:
    case kRecentKind:
    case kUncategorizedKind:
        buildOtherCatsMenuItem();
        break;
    case kGroupKind:
        buildGroupMenuItem();
        break;
    case kTrashKind:
        buildEmptyTrashMenuItem();
        break;
    default:
        buildNonMenuItem();
        break;
    }
}

const QStringList &KPLTreeViewController::siteActionNames()
{
    static const QStringList names = {
        QStringLiteral("buildSiteAction:"),           QStringLiteral("previewSiteAction:"),
        QStringLiteral("buildAndPreviewSiteAction:"), QStringLiteral("clearAndRebuildSiteAction:"),
        QStringLiteral("openBuildPathInFinderAction:"), QStringLiteral("runShellScriptAction:")};
    return names;
}

bool KPLTreeViewController::validateUserInterfaceItem(QAction *item) const
{
    if (!item || !siteActionNames().contains(item->objectName())) {
        return true;
    }
    const auto clicked = itemAt(m_clickedIndex);
    const std::shared_ptr<KPLDBManager> db = clicked ? dbManager() : nullptr;
    const KPLCatTreeItemPtr top = db ? db->topCatByCatUUID(clicked->uuid()) : nullptr;
    LibraryRegistry *registry = owners().libraries;
    return top && top->catType() == kSiteKind && registry && !registry->siteIsBuilding(top->uuid());
}

void KPLTreeViewController::switchCatsAndTagsAction(QWidget *sender)
{
    KPLLibraryWindowController *window = winCtl();
    QMenu *menu = window ? window->getLibraryTagsMenu() : nullptr;
    if (menu && sender) {
        menu->popup(sender->mapToGlobal(QPoint(0, sender->height())));
    }
}

QString KPLTreeViewController::exportFolderForCategory(const QString &folder, const QString &name, qint64 uuid)
{
    QString part = name;
    part.replace(QLatin1Char('/'), QLatin1Char('-'));
    part.remove(QChar(u'\0'));
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
        part = QString::number(uuid);
    }
    return QDir(folder).filePath(part);
}

bool KPLTreeViewController::createURLIfNotExist(const QString &path)
{
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

QString KPLTreeViewController::shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString KPLTreeViewController::publishCommand(const QString &sitePath, const QString &scriptPath, bool show,
                                              const QString &siteURL)
{
    QString command = QStringLiteral("cd %1 && sh %2").arg(shellQuoted(sitePath), shellQuoted(scriptPath));
    // A site without an address has nothing to open: "xdg-open ''" would only fail after the script.
    const QString address = siteURL.trimmed();
    if (show && !address.isEmpty()) {
        command += QStringLiteral(" && xdg-open %1").arg(shellQuoted(address));
    }
    return command + QLatin1Char('\n');
}

QString KPLTreeViewController::writePublishScript(const QString &folder, qint64 uuid, const QString &script)
{
    if (folder.isEmpty() || !QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        return {};
    }
    const QString path = QDir(folder).filePath(QStringLiteral("sh_%1.sh").arg(uuid));
    QString reason;
    if (!SaveFileWriter::write(path, script.toUtf8(), &reason, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qWarning("The publish script %s can't be written: %s", qPrintable(path), qPrintable(reason));
        return {};
    }
    return path;
}
