#include "library/KPLListViewController.h"
#include "render/PreviewAssetSnippets.h"

#include "app/FilePanelInterface.h"
#include "app/SharedServices.h"
#include "library/KPLBaseTreeViewController.h"
#include "library/KPLBaseWindowController.h"
#include "library/KPLLibraryListDataItem.h"
#include "library/KPLListModel.h"
#include "library/KPLListRowDelegate.h"
#include "library/KPLTableView.h"
#include "library/KPLTreeOutlineView.h"

#include "library/KPLLibraryWindowController.h"

#include "editor/KPLEditorViewController.h"
#include "editor/KPLMDTextView.h"
#include "app/LibraryRegistry.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/KPLUnsavedTextQuestion.h"
#include "app/KPLDocumentControllerInterface.h"
#include "platform/Archive.h"
#include "platform/Trash.h"
#include "core/ImageExt.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibraryDocumentFile.h"
#include "platform/ActionDispatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/Settings.h"

#include <QClipboard>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QSet>
#include <QTimer>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kSpacerHeight = 14;
constexpr int kAddButtonSize = 22;

} // namespace

KPLListViewController::KPLListViewController(QWidget *parent) : QWidget(parent)
{
    setupUI();
}

KPLListViewController::~KPLListViewController()
{
    // The table goes with this widget; nothing may reach the controller from it any more.
    if (m_tableView) {
        m_tableView->setItemDelegate(nullptr);
        m_tableView->disconnect(this);
    }
    if (m_searchField) {
        m_searchField->removeEventFilter(this);
    }
}

void KPLListViewController::setupUI()
{
    setObjectName(QStringLiteral("KPLListViewController"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_spacer = new QWidget(this);
    m_spacer->setFixedHeight(0);
    layout->addWidget(m_spacer);

    auto *top = new QWidget(this);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(8, 6, 8, 6);
    topLayout->setSpacing(6);
    m_searchField = new QLineEdit(top);
    m_searchField->setObjectName(QStringLiteral("tbSearchTextField"));
    // The clear button's image comes from the desktop's icon theme, whose first look-up is slow:
    // the empty field gets it just after the window is up.
    QTimer::singleShot(0, m_searchField, [field = m_searchField] { field->setClearButtonEnabled(true); });
    m_searchField->setPlaceholderText(KPLLocalizedString(QStringLiteral("Search")));
    m_searchField->installEventFilter(this);
    topLayout->addWidget(m_searchField, 1);
    m_btnAddDocument = new QToolButton(top);
    m_btnAddDocument->setObjectName(QStringLiteral("btnAddDocument"));
    m_btnAddDocument->setAutoRaise(true);
    m_btnAddDocument->setIconSize(QSize(kAddButtonSize, kAddButtonSize));
    m_btnAddDocument->setFixedSize(kAddButtonSize + 4, kAddButtonSize + 4);
    m_btnAddDocument->setToolTip(KPLLocalizedString(QStringLiteral("New Document")));
    // While pressed the button shows its image tinted.
    connect(m_btnAddDocument, &QToolButton::pressed, this,
            [this] { m_btnAddDocument->setIcon(m_btnAddDocument->property("pressedIcon").value<QIcon>()); });
    connect(m_btnAddDocument, &QToolButton::released, this,
            [this] { m_btnAddDocument->setIcon(m_btnAddDocument->property("normalIcon").value<QIcon>()); });
    connect(m_btnAddDocument, &QToolButton::clicked, this,
            [this] { ActionDispatcher::sendAction(QStringLiteral("newDocument:"), this, this); });
    topLayout->addWidget(m_btnAddDocument);
    layout->addWidget(top);

    m_tableView = new KPLTableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_model = new KPLListModel(this);
    m_tableView->setModel(m_model);
    m_delegate = new KPLListRowDelegate(m_model, [this] { return rowTextOptions(); }, this);
    m_tableView->setItemDelegate(m_delegate);
    layout->addWidget(m_tableView, 1);

    // Rows drag out as documents; the list takes only its own drags, to reorder.
    m_model->setDragData([this](const QList<int> &rows) {
        m_draggedRows = rows;
        std::sort(m_draggedRows.begin(), m_draggedRows.end());
        return mimeDataForRows(rows);
    });
    m_tableView->setDragEnabled(true);
    m_tableView->setAcceptDrops(true);
    m_tableView->setDragDropMode(QAbstractItemView::DragDrop);
    m_tableView->setDefaultDropAction(Qt::CopyAction);
    m_tableView->setDropIndicatorShown(true);
    m_tableView->viewport()->installEventFilter(this);
    connect(m_tableView, &KPLTableView::dragDidEnd, this, [this] { m_draggedRows.clear(); });

    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    connect(m_tableView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid()) {
            openRow(index.row());
        }
    });
    connect(m_tableView, &QWidget::customContextMenuRequested, this, &KPLListViewController::showContextMenu);
    connect(m_tableView, &KPLTableView::upKeyDown, this, &KPLListViewController::tableViewUpKeyDown);
    connect(m_tableView, &KPLTableView::downKeyDown, this, &KPLListViewController::tableViewDownKeyDown);
    connect(m_tableView, &KPLTableView::enterKeyDown, this, &KPLListViewController::tableViewEnterKeyDown);
    connect(m_tableView, &KPLTableView::deleteKeyDidPress, this, &KPLListViewController::tableViewDeleteKeyDidPress);

    m_menu = new QMenu(QStringLiteral("rightClickNonMenuDefault"), this);
    buildNonMenuItemAndSet(m_menu);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, MyPreferencesDidChangeNotification, [this](const Notification &) { preferencesDidChange(); });

    // By default the tree's first selected node; the library window may install another source.
    m_selectedTreeItem = [this]() -> std::shared_ptr<KPLBaseTreeItem> {
        KPLBaseTreeViewController *tree = m_winCtl ? m_winCtl->treeViewVC() : nullptr;
        QItemSelectionModel *selection = tree ? tree->outlineView()->selectionModel() : nullptr;
        const QModelIndexList rows = selection ? selection->selectedRows() : QModelIndexList();
        if (rows.isEmpty()) {
            return nullptr;
        }
        auto *item = rows.first().data(KPLTreeOutlineView::kTreeItemRole).value<KPLBaseTreeItem *>();
        return item ? item->shared_from_this() : nullptr;
    };

    MyPreferences *prefs = MyPreferences::sharedInstance();
    m_dateFormat = prefs->documentListDateformat();
    m_displayType = int(prefs->documentListDisplayType());
    m_model->setDisplayType(m_displayType);
    updateListViewConstraint();
    updateUIWithDarkMode(prefs->isDarkThemes());
}

void KPLListViewController::setWinCtl(KPLBaseWindowController *winCtl)
{
    m_winCtl = winCtl;
    m_libraryWinCtl = nullptr;
}

void KPLListViewController::setWinCtl(KPLLibraryWindowController *winCtl)
{
    m_winCtl = winCtl;
    m_libraryWinCtl = winCtl;
}

KPLBaseWindowController *KPLListViewController::winCtl() const
{
    return m_winCtl;
}

AppDelegate *KPLListViewController::appDelegate() const
{
    return m_winCtl ? m_winCtl->appDelegate() : nullptr;
}

AppOwners KPLListViewController::owners() const
{
    return m_winCtl ? m_winCtl->owners() : AppOwners();
}

QList<KPLListDataItemPtr> &KPLListViewController::listContent()
{
    return m_model->listContent();
}

void KPLListViewController::reloadData()
{
    m_model->reloadData();
}

KPLListRowText::Options KPLListViewController::rowTextOptions() const
{
    KPLListRowText::Options options;
    options.displayType = m_displayType;
    options.dateFormat = m_dateFormat;
    options.libDocsURL = m_libDocsURL;
    options.highlightKeys = m_searchHighlightKeys;
    options.dateColor = m_dateColor;
    options.titleColor = m_titleColor;
    options.summaryColor = m_summaryColor;
    return options;
}

KPLListRowText KPLListViewController::rowText(int row) const
{
    return KPLListRowText::forRow(m_model->rowAt(row), rowTextOptions());
}

// ---- Look ----

void KPLListViewController::updateUIWithDarkMode(bool dark)
{
    m_isDarkTheme = dark;
    const QColor darkBG = PreviewAssetSnippets::colorEditorUIPaneListDarkBGColor();
    const QColor darkDes = PreviewAssetSnippets::colorEditorUIPaneListDarkDesColor();
    const QColor darkTitle = PreviewAssetSnippets::colorEditorUIPaneListDarkTitleColor();

    const QImage image = ImageExt::imageNamed(dark ? QStringLiteral("icAddDark") : QStringLiteral("icAdd"))
                             .scaled(kAddButtonSize, kAddButtonSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QImage pressed = ImageExt::imageWithTintColor(image, QColor::fromRgbF(0.52f, 0.52f, 0.52f));
    m_btnAddDocument->setProperty("normalIcon", QIcon(QPixmap::fromImage(image)));
    m_btnAddDocument->setProperty("pressedIcon", QIcon(QPixmap::fromImage(pressed)));
    m_btnAddDocument->setIcon(QIcon(QPixmap::fromImage(m_btnAddDocument->isDown() ? pressed : image)));

    const QColor background = dark ? darkBG : QColor(Qt::white);
    QPalette pane = palette();
    pane.setColor(QPalette::Window, background);
    pane.setColor(QPalette::Base, background);
    pane.setColor(QPalette::Text, dark ? darkTitle : QColor(Qt::black));
    setPalette(pane);
    QPalette table = m_tableView->palette();
    table.setColor(QPalette::Base, background);
    table.setColor(QPalette::Window, background);
    table.setColor(QPalette::Text, dark ? darkTitle : QColor(Qt::black));
    m_tableView->setPalette(table);

    const float grid = dark ? 0.26f : 0.93f;
    m_delegate->setGridColor(QColor::fromRgbF(grid, grid, grid));
    m_delegate->setIsDarkTheme(dark);
    m_dateColor = dark ? darkDes : QColor::fromRgbF(0.48f, 0.48f, 0.48f);
    m_titleColor = dark ? darkTitle : QColor(Qt::black);
    m_summaryColor = dark ? darkDes : QColor::fromRgbF(0.41f, 0.41f, 0.41f);
    m_tableView->viewport()->update();
}

int KPLListViewController::spacerHeight() const
{
    return m_spacer->minimumHeight();
}

void KPLListViewController::updateListViewConstraint()
{
    const bool twoPane = m_winCtl && m_winCtl->isLibraryTwoPaneMode() && !m_winCtl->isInFullScreen();
    m_spacer->setFixedHeight(twoPane ? kSpacerHeight : 0);
}

void KPLListViewController::preferencesDidChange()
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    const QString format = prefs->documentListDateformat();
    if (!format.isEmpty() && format != m_dateFormat) {
        m_dateFormat = format;
        m_tableView->viewport()->update();
    }
    const int type = int(prefs->documentListDisplayType());
    if (type != m_displayType) {
        m_displayType = type;
        m_model->setDisplayType(type);
        reloadData();
    }
}

// ---- Selection and opening ----

int KPLListViewController::selectedRow() const
{
    QItemSelectionModel *selection = m_tableView->selectionModel();
    if (!selection || !selection->hasSelection()) {
        return -1;
    }
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isSelected(current)) {
        return current.row();
    }
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.last().row();
}

void KPLListViewController::selectRow(int row)
{
    const QModelIndex index = m_model->index(row);
    m_tableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_tableView->scrollTo(index);
}

int KPLListViewController::firstDocumentRow() const
{
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (m_model->isDocumentRow(i)) {
            return i;
        }
    }
    return -1;
}

int KPLListViewController::lastDocumentRow() const
{
    for (int i = m_model->rowCount() - 1; i >= 0; --i) {
        if (m_model->isDocumentRow(i)) {
            return i;
        }
    }
    return -1;
}

void KPLListViewController::selectFirstIfNoSelected()
{
    if (selectedRow() < 0 && m_model->rowCount() > 0) {
        const int first = firstDocumentRow();
        if (first >= 0) {
            selectRow(first);
        }
    }
}

void KPLListViewController::tableViewSelectionDidChange()
{
    const int row = selectedRow();
    const KPLListDataItemPtr item = m_model->rowAt(row);
    KPLLibraryListDataItem *doc = item ? item->asLibraryRow() : nullptr;
    if (!doc || doc->isGroup() || !doc->art()) {
        return;
    }
    NotificationCenter::defaultCenter().post(kKPLListViewControllerSelectionDidChanged, this,
                                             {{QStringLiteral("artUUID"), doc->art()->uuid()}});
}

void KPLListViewController::postOpen(const QList<qint64> &ids)
{
    if (ids.isEmpty()) {
        return;
    }
    QVariantList items;
    for (qint64 id : ids) {
        items.append(QVariantMap{{QStringLiteral("artUUID"), id}});
    }
    NotificationCenter::defaultCenter().post(kKPLListViewControllerDidDoubleClicked, this,
                                             {{QStringLiteral("items"), items}});
}

void KPLListViewController::openRow(int row)
{
    const KPLListDataItemPtr item = m_model->rowAt(row);
    KPLLibraryListDataItem *doc = item ? item->asLibraryRow() : nullptr;
    if (doc && !doc->isGroup() && doc->art()) {
        postOpen({doc->art()->uuid()});
    }
}

void KPLListViewController::tableViewEnterKeyDown()
{
    openRow(selectedRow());
}

void KPLListViewController::tableViewUpKeyDown()
{
    const int row = selectedRow();
    if (row < 0) {
        if (m_model->rowCount() == 0) {
            m_searchField->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    for (int i = row - 1; i >= 0; --i) {
        if (m_model->isDocumentRow(i)) {
            return;
        }
    }
    m_searchField->setFocus(Qt::OtherFocusReason);
}

void KPLListViewController::tableViewDownKeyDown()
{
    const int row = selectedRow();
    if (row < 0) {
        if (m_model->rowCount() == 0) {
            m_searchField->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    for (int i = row + 1; i < m_model->rowCount(); ++i) {
        if (m_model->isDocumentRow(i)) {
            return;
        }
    }
    m_searchField->setFocus(Qt::OtherFocusReason);
}

bool KPLListViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_tableView && watched == m_tableView->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (!dragIsLocalReorder(drag->source(), drag->mimeData())) {
                drag->ignore();
                return true;
            }
            return false;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!dragIsLocalReorder(drop->source(), drop->mimeData())) {
                drop->ignore();
                return true;
            }
            // Placed between rows: above the row under the pointer, or below it past its middle.
            const QPoint at = drop->position().toPoint();
            const QModelIndex index = m_tableView->indexAt(at);
            int row = m_model->rowCount();
            if (index.isValid()) {
                row = index.row() + (at.y() > m_tableView->visualRect(index).center().y() ? 1 : 0);
            }
            if (acceptDropAtRow(row)) {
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
    if (watched == m_searchField && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up: {
            m_tableView->setFocus(Qt::OtherFocusReason);
            if (m_model->rowCount() > 0) {
                const int row = key->key() == Qt::Key_Down ? firstDocumentRow() : lastDocumentRow();
                if (row >= 0) {
                    selectRow(row);
                }
            }
            return true;
        }
        case Qt::Key_Tab:
            if (!(key->modifiers() & Qt::ShiftModifier)) {
                emit searchFieldTabKeyDown();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Context menu ----

QAction *KPLListViewController::addMenuItem(QMenu *menu, const QString &key, bool enabled)
{
    QAction *item = menu->addAction(KPLLocalizedTitle(key));
    item->setEnabled(enabled);
    return item;
}

QAction *KPLListViewController::connectedItem(QMenu *menu, const QString &key,
                                              void (KPLListViewController::*command)(QObject *))
{
    QAction *item = addMenuItem(menu, key, true);
    connect(item, &QAction::triggered, this, [this, item, command] { (this->*command)(item); });
    m_rowItems << item;
    return item;
}

void KPLListViewController::buildTrashMenu(QMenu *menu)
{
    menu->clear();
    m_sortMenuItemsArr.clear();
    m_rowItems.clear();
    m_groupByCategoriesItem = nullptr;
    connectedItem(menu, QStringLiteral("Put Back"), &KPLListViewController::putBackAction);
    connectedItem(menu, QStringLiteral("Delete"), &KPLListViewController::deleteAction);
    QAction *empty = addMenuItem(menu, QStringLiteral("Empty Trash"), true);
    connect(empty, &QAction::triggered, this, [this, empty] { emptyTrashAction(empty); });
}

qint64 KPLListViewController::selectedCategorySortType(const std::shared_ptr<KPLBaseTreeItem> &item) const
{
    KPLCatTreeItem *cat = item ? item->asCatItem() : nullptr;
    if (!cat || !m_dbManager) {
        return -1;
    }
    const KPLCatTreeItemPtr top = m_dbManager->topCatByCatUUID(cat->uuid());
    if (!top) {
        return -1;
    }
    const std::optional<KPLDBCat> record = m_dbManager->itemDBCatWithUUID(top->uuid());
    return record ? qint64(record->sortType()) : -1;
}

void KPLListViewController::buildNonMenuItemAndSet(QMenu *menu)
{
    menu->clear();
    m_sortMenuItemsArr.clear();
    m_rowItems.clear();
    connectedItem(menu, QStringLiteral("Open In New Tab"), &KPLListViewController::openInNewTabAction);
    connectedItem(menu, QStringLiteral("Open in New Window"), &KPLListViewController::openInNewWindowAction);
    menu->addSeparator();
    connectedItem(menu, QStringLiteral("Copy Note Link"), &KPLListViewController::copyNoteLinkMenuAction);
    connectedItem(menu, QStringLiteral("Export as PDF..."), &KPLListViewController::exportToPDFMenuAction);
    connectedItem(menu, QStringLiteral("Export as Epub..."), &KPLListViewController::exportToEpubMenuAction);
    connectedItem(menu, QStringLiteral("Export as Markdown..."), &KPLListViewController::exportToMarkdownMenuAction);
    menu->addSeparator();
    connectedItem(menu, QStringLiteral("Move to Trash"), &KPLListViewController::moveToTrashAction);
    menu->addSeparator();

    const std::shared_ptr<KPLBaseTreeItem> item = m_selectedTreeItem ? m_selectedTreeItem() : nullptr;
    const qint64 type = item ? item->catType() : 0;
    MyPreferences *prefs = MyPreferences::sharedInstance();
    if (type == KPLCatTypeInbox || type == KPLCatTypeUncategorized || type == KPLCatTypeRecent) {
        m_groupByCategoriesItem = nullptr;
        const bool modifMarked = prefs->libraryDefaultSortType() == KPLListOrderTypeDateModifDesc;
        for (const auto &[tag, key] : {std::pair{KPLListOrderTypeDateAddDesc, QStringLiteral("Category Sort Newest on Top")},
                                       std::pair{KPLListOrderTypeDateModifDesc,
                                                 QStringLiteral("Category Sort Modif Date DESC")}}) {
            QAction *order = addMenuItem(menu, key, true);
            order->setData(qint64(tag));
            order->setCheckable(true);
            order->setChecked((tag == KPLListOrderTypeDateModifDesc) == modifMarked);
            connect(order, &QAction::triggered, this, [this, order] { changeGlobalSortMenuItemAction(order); });
        }
        menu->addSeparator();
        return;
    }
    m_groupByCategoriesItem = addMenuItem(menu, QStringLiteral("Group By Categories"), true);
    m_groupByCategoriesItem->setCheckable(true);
    m_groupByCategoriesItem->setChecked(prefs->isGroupLibDocumentsList());
    QAction *group = m_groupByCategoriesItem;
    connect(group, &QAction::triggered, this, [this, group] { groupByCategoriesAction(group); });
    menu->addSeparator();
    const bool isCategory = type == KPLCatTypeSite || type == KPLCatTypeGeneral || type == KPLCatTypeSubCategory;
    const qint64 marked = isCategory ? selectedCategorySortType(item) : -1;
    const QMap<quint64, QString> titles = KPLDBCat::dicListOrderTypeTagNameMaps();
    for (quint64 tag : KPLDBCat::listOrderTypesSorted()) {
        // Only a category has an order of its own.
        // The titles are localised already.
        QAction *order = menu->addAction(KPLMnemonicSafe(titles.value(tag)));
        order->setEnabled(isCategory);
        order->setData(qint64(tag));
        order->setCheckable(true);
        order->setChecked(isCategory && qint64(tag) == marked);
        connect(order, &QAction::triggered, this, [this, order] { changeCatSortMenuItemAction(order); });
        m_sortMenuItemsArr.append(order);
    }
}

void KPLListViewController::updateMenuItemsEnabled()
{
    const bool hasRows = !tableViewSelectionsItems().isEmpty();
    for (QAction *item : std::as_const(m_rowItems)) {
        item->setEnabled(hasRows);
    }
}

bool KPLListViewController::menuNeedsUpdate(int clickedRow)
{
    m_clickedRow = clickedRow;
    const std::shared_ptr<KPLBaseTreeItem> item = m_selectedTreeItem ? m_selectedTreeItem() : nullptr;
    const bool isTrash = item && item->catType() == KPLCatTypeTrash;
    if (clickedRow < 0 || clickedRow >= m_model->rowCount()) {
        // A click below the rows keeps the menu built last.
        m_clickedRow = -1;
        updateMenuItemsEnabled();
        return !m_menu->actions().isEmpty();
    }
    if (!m_model->isDocumentRow(clickedRow)) {
        m_menu->clear();
        m_sortMenuItemsArr.clear();
        m_rowItems.clear();
        m_groupByCategoriesItem = nullptr;
        return false;
    }
    if (isTrash) {
        if (m_menu->actions().size() != 3) {
            buildTrashMenu(m_menu);
        }
    } else {
        buildNonMenuItemAndSet(m_menu);
    }
    updateMenuItemsEnabled();
    return true;
}

void KPLListViewController::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_tableView->indexAt(pos);
    if (menuNeedsUpdate(index.isValid() ? index.row() : -1)) {
        m_menu->exec(m_tableView->viewport()->mapToGlobal(pos));
        // Commands reached by keys later act on the selection again.
        m_clickedRow = -1;
    }
}

QList<KPLListDataItemPtr> KPLListViewController::tableViewSelectionsItems() const
{
    QList<KPLListDataItemPtr> items;
    QItemSelectionModel *selection = m_tableView->selectionModel();
    if (m_clickedRow >= 0 && m_clickedRow < m_model->rowCount()
        && !selection->isRowSelected(m_clickedRow, QModelIndex())) {
        items.append(m_model->rowAt(m_clickedRow));
        return items;
    }
    QModelIndexList rows = selection->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &index : rows) {
        items.append(m_model->rowAt(index.row()));
    }
    return items;
}

// ---- Commands ----

namespace {

KPLLibraryListDataItem *documentRow(const KPLListDataItemPtr &item)
{
    KPLLibraryListDataItem *doc = item ? item->asLibraryRow() : nullptr;
    return doc && !doc->isGroup() && doc->art() ? doc : nullptr;
}

} // namespace

QString KPLListViewController::docPath(qint64 uuid) const
{
    return QStringLiteral("%1/%2.md").arg(QDir::cleanPath(m_libDocsURL.toLocalFile())).arg(uuid);
}

QList<qint64> KPLListViewController::documentIds(const QList<KPLListDataItemPtr> &rows) const
{
    QList<qint64> ids;
    for (const KPLListDataItemPtr &item : rows) {
        if (KPLLibraryListDataItem *doc = documentRow(item)) {
            ids << doc->art()->uuid();
        }
    }
    return ids;
}

void KPLListViewController::reportFailures(const QStringList &lines)
{
    if (SharedServices *services = owners().services; services && !lines.isEmpty()) {
        services->alertPresenter()->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")), lines.join(QLatin1Char('\n')));
    }
}

void KPLListViewController::refetch()
{
    if (KPLLibraryWindowController *window = m_libraryWinCtl) {
        window->fetchAndReloadListDataByCatUUID(m_fetchUUID, m_isFetchTag, m_fetchInCatUUID);
    }
}

void KPLListViewController::openInNewTabAction(QObject *)
{
    postOpen(documentIds(tableViewSelectionsItems()));
}

void KPLListViewController::openInNewWindowAction(QObject *)
{
    if (!m_winCtl) {
        return;
    }
    for (qint64 uuid : documentIds(tableViewSelectionsItems())) {
        m_winCtl->openInNewWindowWithURL(QUrl::fromLocalFile(docPath(uuid)));
    }
}

QString KPLListViewController::noteLink(const QString &title, qint64 uuid)
{
    QString escaped;
    for (const QChar c : title) {
        if (c == u'\\' || c == u'[' || c == u']') {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    return QStringLiteral("[%1](vornlib://%2)").arg(escaped).arg(uuid);
}

void KPLListViewController::copyNoteLinkMenuAction(QObject *)
{
    QStringList links;
    for (const KPLListDataItemPtr &item : tableViewSelectionsItems()) {
        KPLLibraryListDataItem *doc = documentRow(item);
        if (!doc) {
            continue;
        }
        // A row never painted has not read its title yet.
        QString title = doc->title();
        if (title.isEmpty()) {
            const auto read = std::static_pointer_cast<KPLLibraryListDataItem>(doc->copy());
            read->setupTitleAndContentWithFileURL(QUrl::fromLocalFile(docPath(doc->art()->uuid())));
            title = read->title();
        }
        links << noteLink(title, doc->art()->uuid());
    }
    if (links.isEmpty()) {
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(links.join(QLatin1Char('\n')));
}

void KPLListViewController::exportToPDFMenuAction(QObject *)
{
    QList<KPLLibraryListDataItemPtr> rows;
    for (const KPLListDataItemPtr &item : tableViewSelectionsItems()) {
        if (auto row = KPLLibraryListDataItem::fromRow(item)) {
            rows << row;
        }
    }
    if (KPLLibraryWindowController *window = m_libraryWinCtl) {
        window->exportDocumentsToPDF(rows);
    }
}

void KPLListViewController::exportToEpubMenuAction(QObject *)
{
    KPLLibraryWindowController *window = m_libraryWinCtl;
    if (!window) {
        return;
    }
    QList<KPLLibraryListDataItemPtr> rows;
    for (const KPLListDataItemPtr &item : tableViewSelectionsItems()) {
        if (auto row = KPLLibraryListDataItem::fromRow(item)) {
            rows << row;
        }
    }
    m_winCtl->exportLibraryListItemsToEpub(rows, window->libraryURL());
}

void KPLListViewController::exportToMarkdownMenuAction(QObject *)
{
    SharedServices *services = owners().services;
    if (!services || !services->filePanel()) {
        return;
    }
    QList<KPLLibraryListDataItemPtr> rows;
    for (const KPLListDataItemPtr &item : tableViewSelectionsItems()) {
        if (auto row = KPLLibraryListDataItem::fromRow(item)) {
            rows << row;
        }
    }
    FilePanelInterface::OpenOptions options;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    options.prompt = KPLLocalizedString(QStringLiteral("Export"));
    options.purpose = FilePanelInterface::Purpose::Export;
    QPointer<KPLLibraryWindowController> target(m_libraryWinCtl);
    services->filePanel()->runOpenPanel(window(), options, [target, rows](const QStringList &paths) {
        if (KPLLibraryWindowController *window = target; window && !paths.isEmpty()) {
            window->exportDocumentsToMarkdown(rows, QUrl::fromLocalFile(paths.first()));
        }
    });
}

void KPLListViewController::setRowStates(int state)
{
    if (!m_dbManager) {
        return;
    }
    QList<KPLListDataItemPtr> &content = listContent();
    QStringList failures;
    for (const KPLListDataItemPtr &item : tableViewSelectionsItems()) {
        KPLLibraryListDataItem *doc = documentRow(item);
        if (!doc) {
            continue;
        }
        // The row leaves only once the new state is stored.
        if (m_dbManager->updateDBArticleWithState(doc->art()->uuid(), state)) {
            content.removeIf([&item](const KPLListDataItemPtr &row) { return row == item; });
        } else {
            failures << KPLLocalizedString(QStringLiteral("%1: the library database did not take the change"))
                            .arg(doc->art()->uuid());
        }
    }
    m_clickedRow = -1;
    m_tableView->clearSelection();
    reloadData();
    reportFailures(failures);
}

void KPLListViewController::moveToTrashAction(QObject *)
{
    setRowStates(KPLArticleStateTrash);
}

void KPLListViewController::putBackAction(QObject *)
{
    setRowStates(KPLArticleStateNormal);
}

void KPLListViewController::deleteAction(QObject *)
{
    deleteDBArticlesWithArray(tableViewSelectionsItems());
}

void KPLListViewController::deleteDBArticlesWithArray(const QList<KPLListDataItemPtr> &rows,
                                                      std::function<void()> deleted)
{
    SharedServices *services = owners().services;
    if (!m_dbManager || !services) {
        return;
    }
    // The documents open in a tab: edits their files don't hold yet go nowhere without asking.
    QSet<QString> files;
    for (const KPLListDataItemPtr &item : rows) {
        if (KPLLibraryListDataItem *doc = documentRow(item); doc && doc->art()->state() == KPLArticleStateTrash) {
            files.insert(docPath(doc->art()->uuid()));
        }
    }
    QList<KPLDocument *> open;
    for (KPLDocument *doc : KPLUnsavedTextQuestion::openDocuments(services->documentController())) {
        if (doc->isLibraryDocument() && files.contains(QDir::cleanPath(doc->fileURL().toLocalFile()))) {
            open << doc;
        }
    }
    QPointer<KPLListViewController> self(this);
    KPLUnsavedTextQuestion::resolveBeforeDeleting(open, [self, rows, deleted] {
        if (self) {
            self->deleteTrashedRows(rows);
            if (deleted) {
                deleted();
            }
        }
    });
}

namespace {

// The file name a deleted document takes in the desktop Trash: its title made a plain file name
// (no slashes, control characters or leading dots, at most 120 characters) with ".md"; empty for a
// document without a usable title.
QString trashFileNameOfTitle(const QString &title)
{
    QString name;
    for (const QChar c : title) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
            name += QLatin1Char('-');
        } else if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format) {
            name += c;
        }
    }
    name = name.simplified();
    while (name.startsWith(QLatin1Char('.'))) {
        name.remove(0, 1);
    }
    name = name.left(120).trimmed();
    return name.isEmpty() ? QString() : name + QStringLiteral(".md");
}

// Moves a deleted document's file to the desktop Trash under the name of its title, so that the
// Trash shows which document it was: the file is first renamed in its folder (to a name no file
// there has), then trashed; it takes its own name back when the Trash refuses it.
bool trashDocumentFileUnderItsTitle(const QString &file, const QString &title, QString *reason)
{
    const QString name = trashFileNameOfTitle(title);
    if (name.isEmpty()) {
        return Trash::moveToTrash(file, reason);
    }
    const QFileInfo info(file);
    const QDir folder = info.dir();
    QString named = folder.filePath(name);
    for (int n = 2; QFileInfo::exists(named) || QFileInfo(named).isSymLink(); ++n) {
        named = folder.filePath(QStringLiteral("%1 %2.md").arg(name.chopped(3)).arg(n));
    }
    if (!QFile::rename(file, named)) {
        return Trash::moveToTrash(file, reason);
    }
    if (!Trash::moveToTrash(named, reason)) {
        QFile::rename(named, file);
        return false;
    }
    return true;
}

} // namespace

void KPLListViewController::deleteTrashedRows(const QList<KPLListDataItemPtr> &rows)
{
    LibraryRegistry *libraries = owners().libraries;
    if (!m_dbManager || !libraries) {
        return;
    }
    QList<KPLListDataItemPtr> &content = listContent();
    QStringList failures;
    for (const KPLListDataItemPtr &item : rows) {
        KPLLibraryListDataItem *doc = documentRow(item);
        if (!doc || doc->art()->state() != KPLArticleStateTrash) {
            continue;
        }
        const qint64 uuid = doc->art()->uuid();
        // The database first: when it refuses, the file stays where the library finds it.
        if (!m_dbManager->deleteDBArticle(uuid)) {
            failures << KPLLocalizedString(QStringLiteral("%1: the library database did not delete it")).arg(uuid);
            continue;
        }
        const QString file = docPath(uuid);
        const QString media = QStringLiteral("%1/media/%2").arg(QDir::cleanPath(m_libDocsURL.toLocalFile())).arg(uuid);
        for (const QString &path : {file, media}) {
            QString reason;
            if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
                continue;
            }
            QString title = doc->title();
            if (path == file && title.isEmpty()) {
                // A row made from the database alone (the Trash's rows for Empty Trash) has not
                // read its file yet.
                KPLLibraryListDataItem read;
                read.setupTitleAndContentWithFileURL(QUrl::fromLocalFile(file));
                title = read.title();
            }
            const bool trashed = path == file ? trashDocumentFileUnderItsTitle(path, title, &reason)
                                              : Trash::moveToTrash(path, &reason);
            if (!trashed) {
                failures << QStringLiteral("%1: %2").arg(path, reason);
            }
        }
        content.removeIf([&item](const KPLListDataItemPtr &row) { return row->isEqual(item.get()); });
        NotificationCenter::defaultCenter().post(kKPLListViewControllerDeleteDocumentNotification, nullptr,
                                                 QVariantMap{{QStringLiteral("url"), QUrl::fromLocalFile(file)}});
    }
    m_clickedRow = -1;
    m_tableView->clearSelection();
    reloadData();
    libraries->updateLibraryCategoryWithAllCats(false);
    reportFailures(failures);
}

void KPLListViewController::tableViewDeleteKeyDidPress()
{
    const QList<KPLListDataItemPtr> rows = tableViewSelectionsItems();
    KPLLibraryListDataItem *first = rows.isEmpty() ? nullptr : documentRow(rows.first());
    if (!first) {
        return;
    }
    if (first->art()->state() != KPLArticleStateTrash) {
        moveToTrashAction(nullptr);
    } else {
        deleteDBArticlesWithArray(rows);
    }
}

void KPLListViewController::delete_(QObject *)
{
    tableViewDeleteKeyDidPress();
}

bool KPLListViewController::validateUserInterfaceItem(QAction *item)
{
    if (ActionDispatcher::selectorOf(item) == QLatin1String("delete:")) {
        const QList<KPLListDataItemPtr> rows = tableViewSelectionsItems();
        return !rows.isEmpty() && documentRow(rows.first()) != nullptr;
    }
    return true;
}

void KPLListViewController::emptyTrashAction(QObject *)
{
    KPLLibraryWindowController *window = m_libraryWinCtl;
    SharedServices *services = owners().services;
    if (!window || !services) {
        return;
    }
    QList<KPLListDataItemPtr> rows;
    for (const KPLLibraryListDataItemPtr &row : window->allTrashArticles()) {
        rows << row;
    }
    QPointer<KPLListViewController> self(this);
    services->alertPresenter()->showAlertWithTitle(
        KPLLocalizedString(QStringLiteral("Empty Trash?")),
        KPLLocalizedString(QStringLiteral(
            "The documents leave the library. Their files go to the desktop Trash, named after their titles. Put "
            "back from there, they are files outside the library, which the library does not list: Import Files To "
            "Library... brings one back in.")),
        this->window(), [self, rows](bool ok) {
            if (!self || !ok) {
                return;
            }
            self->deleteDBArticlesWithArray(rows, [self] {
                if (self && self->m_fetchUUID == KPLCatTypeTrash && !self->m_isFetchTag) {
                    self->refetch();
                }
            });
        });
}

void KPLListViewController::groupByCategoriesAction(QObject *sender)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    const bool grouped = !prefs->isGroupLibDocumentsList();
    prefs->setIsGroupLibDocumentsList(grouped);
    if (auto *item = qobject_cast<QAction *>(sender)) {
        item->setChecked(grouped);
    }
}

void KPLListViewController::changeGlobalSortMenuItemAction(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    if (item) {
        MyPreferences::sharedInstance()->setLibraryDefaultSortType(item->data().toLongLong());
    }
}

void KPLListViewController::changeCatSortMenuItemAction(QObject *sender)
{
    auto *menuItem = qobject_cast<QAction *>(sender);
    const std::shared_ptr<KPLBaseTreeItem> selected = m_selectedTreeItem ? m_selectedTreeItem() : nullptr;
    KPLCatTreeItem *item = selected ? selected->asCatItem() : nullptr;
    const qint64 type = item ? item->catType() : 0;
    if (!menuItem || !m_dbManager
        || (type != KPLCatTypeSite && type != KPLCatTypeGeneral && type != KPLCatTypeSubCategory)) {
        return;
    }
    const qint64 tag = menuItem->data().toLongLong();
    const KPLCatTreeItemPtr top = m_dbManager->topCatByCatUUID(item->uuid());
    std::optional<KPLDBCat> record = top ? m_dbManager->itemDBCatWithUUID(top->uuid()) : std::nullopt;
    if (!record) {
        return;
    }
    record->setSortType(quint64(tag));
    if (!m_dbManager->saveItemDBCat(*record)) {
        reportFailures({KPLLocalizedString(QStringLiteral("The order of %1 could not be stored.")).arg(record->name())});
        return;
    }
    for (QAction *order : std::as_const(m_sortMenuItemsArr)) {
        order->setChecked(order->data().toLongLong() == tag);
    }
    NotificationCenter::defaultCenter().post(kKPLCatSortDidChangedNotification, nullptr,
                                             QVariantMap{{QStringLiteral("sortType"), tag},
                                                         {QStringLiteral("uuid"), item->uuid()}});
}

// ---- Drag and drop ----

QMimeData *KPLListViewController::mimeDataForRows(const QList<int> &rows) const
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QVariantList documents;
    QList<QUrl> files;
    for (int row : sorted) {
        KPLLibraryListDataItem *doc = documentRow(m_model->rowAt(row));
        if (!doc) {
            continue;
        }
        documents << QVariantMap{{QStringLiteral("uuid"), doc->art()->uuid()},
                                 {QStringLiteral("state"), doc->art()->state()}};
        // Other programs get the file of a row, never a file outside the library through a link.
        if (const QString path = docPath(doc->art()->uuid()); QFileInfo(path).isFile() && !LibraryDocumentFile::isRefused(path)) {
            files << QUrl::fromLocalFile(path);
        }
    }
    auto *data = new QMimeData;
    data->setData(kKPL_LIB_DOC_PASTEBOARD_TYPE, Archive::keyedDataWithRootObject(documents));
    if (!files.isEmpty()) {
        data->setUrls(files);
    }
    return data;
}

bool KPLListViewController::dragIsLocalReorder(const QObject *source, const QMimeData *data) const
{
    return source == m_tableView && !m_draggedRows.isEmpty() && data && data->hasFormat(kKPL_LIB_DOC_PASTEBOARD_TYPE);
}

bool KPLListViewController::acceptDropAtRow(int row)
{
    if (m_isFetchTag || m_fetchUUID < 1000 || !m_dbManager || m_draggedRows.isEmpty()) {
        return false;
    }
    const KPLCatTreeItemPtr top = m_dbManager->topCatByCatUUID(m_fetchUUID);
    const std::optional<KPLDBCat> record = top ? m_dbManager->itemDBCatWithUUID(top->uuid()) : std::nullopt;
    if (!record) {
        return false;
    }
    if (record->sortType() != KPLListOrderTypeCustom) {
        showCanotDragMessageWithCatUUID(top->uuid());
        return false;
    }
    const QList<KPLListDataItemPtr> before = listContent();
    row = std::clamp(row, 0, int(before.size()));
    QList<int> dragged = m_draggedRows;
    std::sort(dragged.begin(), dragged.end());
    QList<KPLListDataItemPtr> moved;
    int movedAbove = 0;
    for (int index : dragged) {
        if (index >= 0 && index < before.size()) {
            moved << before[index];
            movedAbove += index < row ? 1 : 0;
        }
    }
    QList<KPLListDataItemPtr> working = before;
    for (const KPLListDataItemPtr &item : moved) {
        working.removeIf([&item](const KPLListDataItemPtr &entry) { return entry->isEqual(item.get()); });
    }
    const int at = std::clamp(row - movedAbove, 0, int(working.size()));
    for (int i = 0; i < moved.size(); ++i) {
        working.insert(at + i, moved[i]);
    }

    // The category: the heading above the drop, else the listed one.
    qint64 target = m_fetchUUID;
    for (int i = row - 1; i >= 0; --i) {
        KPLLibraryListDataItem *heading = before[i] ? before[i]->asLibraryRow() : nullptr;
        if (heading && heading->isGroup()) {
            target = heading->groupCatUUID() == -1 ? m_fetchUUID : heading->groupCatUUID();
            break;
        }
    }

    QHash<qint64, KPLDBManager::ArticleOrderWrite> writes;
    QList<qint64> order;
    auto writeFor = [&](qint64 uuid) -> KPLDBManager::ArticleOrderWrite & {
        if (!writes.contains(uuid)) {
            order << uuid;
            writes[uuid].uuid = uuid;
        }
        return writes[uuid];
    };
    bool categoriesChanged = false;
    for (const KPLListDataItemPtr &item : moved) {
        KPLLibraryListDataItem *doc = documentRow(item);
        if (!doc) {
            continue;
        }
        QList<qint64> cats = doc->catsIIDS();
        cats.removeAll(doc->groupCatUUID());
        if (target != m_fetchUUID) {
            cats.removeAll(m_fetchUUID);
        }
        if (!cats.contains(target)) {
            cats << target;
        }
        const QList<qint64> before = doc->catsIIDS();
        categoriesChanged = categoriesChanged
            || QSet<qint64>(cats.cbegin(), cats.cend()) != QSet<qint64>(before.cbegin(), before.cend());
        writeFor(doc->art()->uuid()).catIIDS = cats;
    }
    // Every document of the list is numbered, moved or not: the first N + 1000, the last 1001.
    const qint64 count = working.size();
    for (qint64 i = 0; i < count; ++i) {
        if (KPLLibraryListDataItem *doc = documentRow(working[i])) {
            writeFor(doc->art()->uuid()).sort = count + 1000 - i;
        }
    }
    QList<KPLDBManager::ArticleOrderWrite> all;
    for (qint64 uuid : order) {
        all << writes.value(uuid);
    }
    if (!m_dbManager->updateDBArticlesOrder(all)) {
        refetch();
        reportFailures({KPLLocalizedString(QStringLiteral("The new order could not be stored; nothing was changed."))});
        return false;
    }
    // A document that moved to another category: its editors show the new one, as after a drop
    // on the tree.
    if (categoriesChanged) {
        NotificationCenter::defaultCenter().post(kKPLLibraryDocumentCategoriesDidChangeNotification);
    }
    QPointer<KPLListViewController> self(this);
    QTimer::singleShot(10, this, [self] {
        if (self) {
            self->refetch();
        }
    });
    return true;
}

void KPLListViewController::showCanotDragMessageWithCatUUID(qint64 catUUID)
{
    QPointer<KPLListViewController> self(this);
    QTimer::singleShot(300, this, [self, catUUID] {
        SharedServices *services = self ? self->owners().services : nullptr;
        if (!self || !services || !services->alertPresenter()) {
            return;
        }
        KPLAlert alert;
        alert.style = KPLAlert::Warning;
        alert.messageText = KPLLocalizedString(QStringLiteral("Library_Canot_Drag_DocsList_Title"));
        alert.informativeText = KPLLocalizedString(QStringLiteral("Library_Canot_Drag_DocsList_Message"));
        alert.buttons = {KPLLocalizedString(QStringLiteral("OK")), KPLLocalizedString(QStringLiteral("Cancel"))};
        services->alertPresenter()->showSheet(alert, self->window(), [self, catUUID](int button) {
            if (!self || button != 0 || !self->m_dbManager) {
                return;
            }
            std::optional<KPLDBCat> record = self->m_dbManager->itemDBCatWithUUID(catUUID);
            if (!record) {
                return;
            }
            record->setSortType(KPLListOrderTypeCustom);
            if (!self->m_dbManager->saveItemDBCat(*record)) {
                self->reportFailures({KPLLocalizedString(QStringLiteral("The order of %1 could not be stored.")).arg(record->name())});
                return;
            }
            self->refetch();
        });
    });
}
