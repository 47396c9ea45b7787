#include "KPLListViewController.h"

#include "KPLBaseTreeViewController.h"
#include "KPLBaseWindowController.h"
#include "KPLLibraryListDataItem.h"
#include "KPLListModel.h"
#include "KPLListRowDelegate.h"
#include "KPLTableView.h"
#include "KPLTreeOutlineView.h"

#include "app/AppDelegate.h"
#include "core/ImageExt.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "platform/ActionDispatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/Settings.h"

#include <QKeyEvent>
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
    m_searchField->setClearButtonEnabled(true);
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

    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    connect(m_tableView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid()) {
            openRow(index.row());
        }
    });
    connect(m_tableView, &QWidget::customContextMenuRequested, this, &KPLListViewController::showContextMenu);

    m_menu = new QMenu(QStringLiteral("rightClickNonMenuDefault"), this);
    buildNonMenuItemAndSet(m_menu);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, kKPLTableViewUpKeyDownNotification, m_tableView,
                       [this](const Notification &n) { tableViewUpKeyDown(n); });
    center.addObserver(this, kKPLTableViewDownKeyDownNotification, m_tableView,
                       [this](const Notification &n) { tableViewDownKeyDown(n); });
    center.addObserver(this, kKPLTableViewEnterKeyDownNotification, m_tableView,
                       [this](const Notification &n) { tableViewEnterKeyDown(n); });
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
}

KPLBaseWindowController *KPLListViewController::winCtl() const
{
    return m_winCtl;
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
    AppDelegate *app = AppDelegate::sharedDelegate();
    const QColor darkBG = app ? app->colorEditorUIPaneListDarkBGColor() : QColor(0x25, 0x25, 0x25);
    const QColor darkDes = app ? app->colorEditorUIPaneListDarkDesColor() : QColor::fromRgbF(0.56f, 0.56f, 0.55f);
    const QColor darkTitle = app ? app->colorEditorUIPaneListDarkTitleColor() : QColor::fromRgbF(0.82f, 0.82f, 0.82f);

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
    auto *doc = dynamic_cast<KPLLibraryListDataItem *>(item.get());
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
    auto *doc = dynamic_cast<KPLLibraryListDataItem *>(item.get());
    if (doc && !doc->isGroup() && doc->art()) {
        postOpen({doc->art()->uuid()});
    }
}

void KPLListViewController::tableViewEnterKeyDown(const Notification &)
{
    openRow(selectedRow());
}

void KPLListViewController::tableViewUpKeyDown(const Notification &)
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

void KPLListViewController::tableViewDownKeyDown(const Notification &)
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
            NotificationCenter::defaultCenter().post(kKPLTableViewTabKeyDownNotification, m_tableView);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Context menu ----

QAction *KPLListViewController::addMenuItem(QMenu *menu, const QString &key, bool enabled)
{
    QAction *item = menu->addAction(KPLLocalizedString(key));
    item->setEnabled(enabled);
    return item;
}

void KPLListViewController::buildTrashMenu(QMenu *menu)
{
    menu->clear();
    m_sortMenuItemsArr.clear();
    m_groupByCategoriesItem = nullptr;
    // The Trash commands come with the list commands; until then they show, disabled.
    addMenuItem(menu, QStringLiteral("Put Back"), false);
    addMenuItem(menu, QStringLiteral("Delete"), false);
    addMenuItem(menu, QStringLiteral("Empty Trash"), false);
}

qint64 KPLListViewController::selectedCategorySortType(const std::shared_ptr<KPLBaseTreeItem> &item) const
{
    auto *cat = dynamic_cast<KPLCatTreeItem *>(item.get());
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
    QAction *open = addMenuItem(menu, QStringLiteral("Open In New Tab"), true);
    connect(open, &QAction::triggered, this, [this] { openInNewTabAction(this); });
    // The other commands come with the list commands; until then they show, disabled.
    addMenuItem(menu, QStringLiteral("Open in New Window"), false);
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("Copy Note Link"), false);
    addMenuItem(menu, QStringLiteral("Export as PDF..."), false);
    addMenuItem(menu, QStringLiteral("Export as Epub..."), false);
    addMenuItem(menu, QStringLiteral("Export as Markdown..."), false);
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("Move to Trash"), false);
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
            QAction *order = addMenuItem(menu, key, false);
            order->setData(qint64(tag));
            order->setCheckable(true);
            order->setChecked((tag == KPLListOrderTypeDateModifDesc) == modifMarked);
        }
        menu->addSeparator();
        return;
    }
    m_groupByCategoriesItem = addMenuItem(menu, QStringLiteral("Group By Categories"), false);
    m_groupByCategoriesItem->setCheckable(true);
    m_groupByCategoriesItem->setChecked(prefs->isGroupLibDocumentsList());
    menu->addSeparator();
    const bool isCategory = type == KPLCatTypeSite || type == KPLCatTypeGeneral || type == KPLCatTypeSubCategory;
    const qint64 marked = isCategory ? selectedCategorySortType(item) : -1;
    const QMap<quint64, QString> titles = KPLDBCat::dicListOrderTypeTagNameMaps();
    for (quint64 tag : KPLDBCat::listOrderTypesSorted()) {
        QAction *order = addMenuItem(menu, titles.value(tag), false);
        order->setData(qint64(tag));
        order->setCheckable(true);
        order->setChecked(isCategory && qint64(tag) == marked);
        m_sortMenuItemsArr.append(order);
    }
}

bool KPLListViewController::menuNeedsUpdate(int clickedRow)
{
    m_clickedRow = clickedRow;
    const std::shared_ptr<KPLBaseTreeItem> item = m_selectedTreeItem ? m_selectedTreeItem() : nullptr;
    const bool isTrash = item && item->catType() == KPLCatTypeTrash;
    if (clickedRow < 0 || clickedRow >= m_model->rowCount()) {
        // A click below the rows keeps the menu built last.
        return !m_menu->actions().isEmpty();
    }
    if (!m_model->isDocumentRow(clickedRow)) {
        m_menu->clear();
        m_sortMenuItemsArr.clear();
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
    return true;
}

void KPLListViewController::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_tableView->indexAt(pos);
    if (menuNeedsUpdate(index.isValid() ? index.row() : -1)) {
        m_menu->exec(m_tableView->viewport()->mapToGlobal(pos));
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

void KPLListViewController::openInNewTabAction(QObject *)
{
    QList<qint64> ids;
    for (const KPLListDataItemPtr &item : tableViewSelectionsItems()) {
        auto *doc = dynamic_cast<KPLLibraryListDataItem *>(item.get());
        if (doc && !doc->isGroup() && doc->art()) {
            ids.append(doc->art()->uuid());
        }
    }
    postOpen(ids);
}
