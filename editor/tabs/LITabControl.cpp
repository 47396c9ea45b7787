#include "editor/tabs/LITabControl.h"

#include "editor/tabs/KPLTabControllBGView.h"
#include "editor/tabs/LITabButton.h"
#include "editor/tabs/LITabCell.h"
#include "editor/tabs/LITabDelegate.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/ResourceFolder.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace {

// An image of our own artwork (resources/images/NAME.svg) at `points` square, drawn at twice the
// size for high-density screens.
QImage bundleImage(const QString &name, int points)
{
    QSvgRenderer svg(ResourceFolder::filePath(QStringLiteral("images/%1.svg").arg(name)));
    if (!svg.isValid()) {
        return {};
    }
    QImage image(points * 2, points * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter, QRectF(0, 0, points * 2, points * 2));
    painter.end();
    image.setDevicePixelRatio(2.0);
    return image;
}

QString menuText(QString title)
{
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

LITabControl::LITabControl(QWidget *parent) : QWidget(parent)
{
    configureSubviews();
}

LITabControl::~LITabControl()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_model.isDragging()) {
        releaseMouse();
    }
    // The scroll buttons belong to no view unless a host placed them.
    for (LITabButton *button : {m_scrollLeftButton, m_scrollRightButton}) {
        if (button && !button->parent()) {
            delete button;
        }
    }
}

void LITabControl::configureSubviews()
{
    if (m_scrollView) {
        return;
    }
    m_cell = std::make_unique<LITabCell>(QString(), m_isDarkTheme);
    m_cell->setControlView(this);
    m_borderColor = m_cell->borderColor();
    m_backgroundColor = m_cell->backgroundColor();
    m_titleColor = m_cell->titleColor();
    m_titleHighlightColor = m_cell->titleHighlightColor();

    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setAutoFillBackground(false);
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_scrollView->viewport()->installEventFilter(this);
    connect(m_scrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updateButtons();
        invalidateRestorableState();
    });

    m_addButton = buttonWithImageNamed(QStringLiteral("tabs-more-btn"), [this](LITabButton *b) { add(b); });
    m_addButton->setParent(this);
    m_addButton->setTag(LITabModel::kMoreTabsButtonTag);
    m_addButton->setBorderMask(m_addButton->borderMask() | LITabCell::BorderLeft | LITabCell::BorderNone);
    m_addButton->setFixedWidth(int(LITabModel::kMoreTabsButtonWidth));
    m_tabsListMenu = new QMenu(this);
    m_tabsListMenu->setTitle(QStringLiteral("TabsListMenu"));
    connect(m_tabsListMenu, &QMenu::aboutToHide, m_addButton, qOverload<>(&QWidget::update));
    // Tabs renamed while the menu was open show when it next opens.
    connect(m_tabsListMenu, &QMenu::aboutToShow, this, &LITabControl::reloadMoreTabsButtonMenu);
    m_addButton->setMenu(m_tabsListMenu);

    m_scrollLeftButton = buttonWithImageNamed(QStringLiteral("tabs-scroll-left"), [this](LITabButton *) { goLeft(); });
    m_scrollRightButton = buttonWithImageNamed(QStringLiteral("tabs-scroll-right"), [this](LITabButton *) { goRight(); });
    for (LITabButton *button : {m_scrollLeftButton, m_scrollRightButton}) {
        button->setContinuous(true);
        button->setFixedWidth(24);
    }
    m_scrollLeftButton->setBorderMask(m_scrollLeftButton->borderMask() | LITabCell::BorderRight);
    m_scrollRightButton->setBorderMask(m_scrollRightButton->borderMask() | LITabCell::BorderLeft);

    layoutSubviews();
    updateButtons();
}

LITabButton *LITabControl::buttonWithImageNamed(const QString &name, std::function<void(LITabButton *)> action)
{
    auto *button = new LITabButton();
    button->setImage(bundleImage(name, 30));
    button->setEnabled(bool(action));
    if (action) {
        button->setAction([action](LITabButton *sender, QMouseEvent *) { action(sender); });
    }
    button->cell()->setMinWidth(0);
    button->cell()->setMaxWidth(0);
    return button;
}

int LITabControl::indexOfTabButton(const LITabButton *button) const
{
    return int(m_buttons.indexOf(const_cast<LITabButton *>(button)));
}

// Appearance: the control's own cell and the cells of its direct subviews that are buttons.
void LITabControl::setBorderWidth(double width)
{
    m_borderWidth = width;
    m_cell->setBorderWidth(width);
    m_addButton->cell()->setBorderWidth(width);
}

void LITabControl::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    m_cell->setBorderColor(color);
    m_addButton->setBorderColor(color);
}

void LITabControl::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    m_cell->setBackgroundColor(color);
    m_addButton->setBackgroundColor(color);
}

void LITabControl::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    m_cell->setTitleColor(color);
    m_addButton->setTitleColor(color);
}

void LITabControl::setTitleHighlightColor(const QColor &color)
{
    m_titleHighlightColor = color;
    m_cell->setTitleHighlightColor(color);
    m_addButton->setTitleHighlightColor(color);
}

LITabDelegate *LITabControl::delegate() const
{
    return (m_delegateIsObject && !m_delegateObject) ? nullptr : m_delegate;
}

void LITabControl::setDelegate(LITabDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = bool(m_delegateObject);
}

LITabDataSource *LITabControl::dataSource() const
{
    return (m_dataSourceIsObject && !m_dataSourceObject) ? nullptr : m_dataSource;
}

void LITabControl::setDataSource(LITabDataSource *dataSource)
{
    if (dataSource != m_dataSource) {
        NotificationCenter &center = NotificationCenter::defaultCenter();
        center.removeObserver(this, LITabControlSelectionDidChangeNotification, this);
        m_dataSource = dataSource;
        m_dataSourceObject = dynamic_cast<QObject *>(dataSource);
        m_dataSourceIsObject = bool(m_dataSourceObject);
        if (dataSource) {
            center.addObserver(this, LITabControlSelectionDidChangeNotification, this,
                               [this](const Notification &notification) {
                                   if (LITabDataSource *source = this->dataSource()) {
                                       source->tabControlDidChangeSelection(notification);
                                   }
                               });
        }
    }
    reloadData();
}

void LITabControl::setAddAction(std::function<void(LITabControl *)> action)
{
    m_addAction = std::move(action);
    updateButtons();
}

LITabButton *LITabControl::createTabButton()
{
    return new LITabButton();
}

int LITabControl::tabWidth(const LITabButton *button) const
{
    // Fixed-width tabs (the usual case) need not measure their titles.
    if (button->minimumWidth() == button->maximumWidth()) {
        return button->minimumWidth();
    }
    return std::max(button->minimumWidth(), std::min(button->sizeHint().width(), button->maximumWidth()));
}

LITabButton *LITabControl::tabWithItem(const LITabItem &item)
{
    auto cell = std::make_unique<LITabCell>(QStringLiteral(" "), m_isDarkTheme);
    cell->setRepresentedObject(item);
    cell->setBorderMask(LITabCell::BorderLeft | LITabCell::BorderRight | LITabCell::BorderNone);
    LITabDataSource *source = dataSource();
    LITabButton *button = createTabButton();
    button->setCell(std::move(cell));
    if (source) {
        button->setTitle(source->tabControlTitleForItem(this, item));
    }
    button->setAction([this](LITabButton *sender, QMouseEvent *event) { selectTab(sender, event); });
    if (source) {
        if (const std::optional<bool> selectable = source->tabControlCanSelectItem(this, item)) {
            button->cell()->setSelectable(*selectable);
        }
        source->tabControlWillDisplayButton(this, button, item);
    }
    return button;
}

void LITabControl::reloadData()
{
    if (m_model.isDragging()) {
        cancelReorder();
    }
    m_pendingDrag = {};
    if (m_editingField) {
        endTitleEditing();
    }
    LITabDataSource *source = dataSource();
    auto *strip = new KPLTabControllBGView();
    QList<LITabButton *> buttons;
    QList<LITabModel::Tab> tabs;
    const int count = source ? source->tabControlNumberOfTabs(this) : 0;
    for (int i = 0; i < count; ++i) {
        LITabModel::Tab tab;
        tab.item = source->tabControlItemAtIndex(this, i);
        tabs.append(tab);
    }
    for (LITabModel::Tab &tab : tabs) {
        LITabButton *button = tabWithItem(tab.item);
        button->setParent(strip);
        button->setTabControl(this);
        tab.title = button->title();
        if (source && source->tabControlMenuForItem(this, tab.item)) {
            // The tab shows its close image while the pointer is over it.
            tab.hasMenu = true;
            button->cell()->setHasMenu(true);
            button->setTracksHover(true);
        }
        buttons.append(button);
    }
    m_model.reload(tabs);

    if (QWidget *old = m_scrollView->takeWidget()) {
        old->hide();
        old->deleteLater(); // a button of it may be handling the event that led here
    }
    m_buttons = buttons;
    // Each tab paints over the border column it shares with its right neighbour.
    for (int i = int(buttons.size()) - 1; i >= 0; --i) {
        buttons.at(i)->raise();
    }
    reloadMoreTabsButtonMenu();
    if (buttons.isEmpty()) {
        delete strip;
        m_strip = nullptr;
        m_layoutOrder.clear();
    } else {
        m_strip = strip;
        m_scrollView->setWidget(strip);
        strip->setAutoFillBackground(false);
        layoutTabs(buttons, strip);
    }
    syncButtons();
    updateButtons();
    invalidateRestorableState();
}

void LITabControl::layoutTabs(const QList<LITabButton *> &buttons, KPLTabControllBGView *strip)
{
    if (!strip) {
        return;
    }
    m_layoutOrder.clear();
    QList<double> widths;
    for (LITabButton *button : buttons) {
        widths.append(tabWidth(button));
        m_layoutOrder.append(button);
    }
    if (strip == m_strip) {
        sizeStrip();
    }
    const QList<double> origins = LITabModel::tabOrigins(widths);
    for (int i = 0; i < buttons.size(); ++i) {
        buttons.at(i)->setGeometry(int(origins.at(i)), 0, int(widths.at(i)), strip->height());
    }
}

void LITabControl::sizeStrip()
{
    if (!m_strip) {
        return;
    }
    QList<double> widths;
    for (LITabButton *button : std::as_const(m_buttons)) {
        widths.append(tabWidth(button));
    }
    const QSize viewport = m_scrollView->viewport()->size();
    const int width = std::max(viewport.width(), int(std::ceil(LITabModel::tabsExtent(widths))));
    if (m_strip->size() != QSize(width, viewport.height())) {
        m_strip->resize(width, viewport.height());
        for (const QPointer<LITabButton> &button : std::as_const(m_layoutOrder)) {
            if (button) {
                button->resize(button->width(), viewport.height());
            }
        }
        if (m_drag.copy) {
            m_drag.copy->resize(m_drag.copy->width(), viewport.height());
        }
    }
}

void LITabControl::syncButtons()
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        const LITabModel::Tab &tab = m_model.tab(i);
        m_buttons.at(i)->setTabState(tab.state);
        m_buttons.at(i)->cell()->setIsCurrentTab(tab.current);
    }
}

void LITabControl::rearrangeData()
{
    LITabDataSource *source = dataSource();
    const int count = source ? source->tabControlNumberOfTabs(this) : 0;
    for (int i = 0; i < count; ++i) {
        const LITabItem item = source->tabControlItemAtIndex(this, i);
        if (LITabButton *button = tabButtonWithItem(item)) {
            button->setTitle(source->tabControlTitleForItem(this, item));
            m_model.setTitle(indexOfTabButton(button), button->title());
        }
    }
    reloadMoreTabsButtonMenu();
}

void LITabControl::rearrangeDataAndKeepSelectionMoveToVisible()
{
    const LITabItem mixed = fetchMixedItemState();
    const LITabItem selected = selectedItem();
    LITabDataSource *source = dataSource();
    const int count = source ? source->tabControlNumberOfTabs(this) : 0;
    for (int i = 0; i < count; ++i) {
        const LITabItem item = source->tabControlItemAtIndex(this, i);
        if (LITabButton *button = tabButtonWithItem(item)) {
            button->setTitle(source->tabControlTitleForItem(this, item));
            m_model.setTitle(indexOfTabButton(button), button->title());
        }
    }
    setButtonStateWithItem(mixed, -1);
    setSelectedItem(selected);
    QPointer<LITabControl> self(this);
    Dispatch::mainAsync([self, selected] {
        if (self) {
            self->showItemToVisible(selected);
        }
    });
}

LITabItem LITabControl::selectedItem() const
{
    return m_model.selectedItem();
}

void LITabControl::setSelectedItem(const LITabItem &item)
{
    const QList<int> made = m_model.setSelectedItem(item);
    syncButtons();
    for (int index : made) {
        scrollButtonToVisible(m_buttons.at(index));
    }
    invalidateRestorableState();
}

void LITabControl::showItemToVisible(const LITabItem &item)
{
    const QList<int> made = m_model.showItemToVisible(item);
    syncButtons();
    for (int index : made) {
        scrollButtonToVisible(m_buttons.at(index));
    }
}

void LITabControl::setButtonStateWithItem(const LITabItem &item, qint64 state)
{
    m_model.setButtonStateWithItem(item, state);
    syncButtons();
    invalidateRestorableState();
}

LITabItem LITabControl::fetchMixedItemState() const
{
    return m_model.fetchMixedItemState();
}

LITabButton *LITabControl::tabButtonWithItem(const LITabItem &item) const
{
    const int index = m_model.indexOfItem(item);
    return index >= 0 ? m_buttons.at(index) : nullptr;
}

void LITabControl::tabButtonStateDidChange(LITabButton *button, qint64 state)
{
    const int index = indexOfTabButton(button);
    if (index >= 0 && m_model.tab(index).state != state) {
        m_model.setTabState(index, state);
    }
}

void LITabControl::updateUIWithDarkMode(bool dark)
{
    m_isDarkTheme = dark;
    const QColor title = LITabCell::defaultTitleColor(dark);
    const QColor border = LITabCell::defaultBorderColor(dark);
    const QColor highlight = LITabCell::defaultTitleHighlightColor(dark);
    const QColor background = LITabCell::defaultBackgroundColor(dark);
    QList<LITabCell *> cells{m_cell.get(), m_addButton->cell()};
    if (LITabDataSource *source = dataSource()) {
        const int count = source->tabControlNumberOfTabs(this);
        for (int i = 0; i < count; ++i) {
            if (LITabButton *button = tabButtonWithItem(source->tabControlItemAtIndex(this, i))) {
                cells.append(button->cell());
            }
        }
    }
    for (LITabCell *cell : std::as_const(cells)) {
        cell->setIsDarkTheme(dark);
        cell->setTitleColor(title);
        cell->setBorderColor(border);
        cell->setTitleHighlightColor(highlight);
        cell->setBackgroundColor(background);
    }
    update();
}

void LITabControl::reloadMoreTabsButtonMenu()
{
    // An open menu keeps its items: deleting them under it crashes Qt. It is filled again as it
    // next opens.
    if (m_tabsListMenu->isVisible()) {
        return;
    }
    m_tabsListMenu->clear();
    const QStringList titles = m_model.tabsListTitles();
    for (int tag = 0; tag < titles.size(); ++tag) {
        QAction *action = m_tabsListMenu->addAction(menuText(titles.at(tag)));
        action->setData(tag);
        connect(action, &QAction::triggered, this, [this, action] { tabsListMenuItemDidClicked(action); });
    }
}

void LITabControl::updateButtons()
{
    if (!m_scrollView) {
        return;
    }
    QList<QPair<double, double>> spans;
    for (LITabButton *button : std::as_const(m_buttons)) {
        spans.append({double(button->x()), double(button->width())});
    }
    const LITabModel::Overflow overflow = LITabModel::overflow(
        m_scrollView->viewport()->width(), m_scrollView->horizontalScrollBar()->value(), spans);
    m_addButton->setHidden(overflow.moreTabsButtonHidden);
    m_scrollLeftButton->setEnabled(overflow.scrollLeftEnabled);
    m_scrollRightButton->setEnabled(overflow.scrollRightEnabled);
}

void LITabControl::scrollButtonToVisible(LITabButton *button)
{
    if (m_strip && button && button->parentWidget() == m_strip) {
        m_scrollView->ensureWidgetVisible(button, 0, 0);
    }
}

void LITabControl::selectTab(LITabButton *button, QMouseEvent *event)
{
    QPointer<LITabButton> pressed(button);
    const LITabItem item = button->cell()->representedObject();
    setSelectedItem(item);
    if (m_action) {
        m_action(this);
    }
    NotificationCenter::defaultCenter().post(LITabControlSelectionDidChangeNotification, this);
    // Whoever listened may have rebuilt the tabs.
    if (!pressed || indexOfTabButton(pressed) < 0) {
        return;
    }
    if (event && event->type() == QEvent::MouseButtonDblClick) {
        // A double click confirms an unconfirmed tab.
        pressed->setTabState(1);
        finishSelectTab(pressed);
        return;
    }
    LITabDataSource *source = dataSource();
    if (event && event->type() == QEvent::MouseButtonPress && m_strip && source
        && source->tabControlCanReorderItem(this, item)) {
        // The next mouse event decides: a drag reorders, a release ends the click.
        m_pendingDrag = {pressed, pressed->mapTo(m_strip, event->position()).x()};
        return;
    }
    finishSelectTab(pressed);
}

void LITabControl::finishSelectTab(LITabButton *button)
{
    scrollButtonToVisible(button);
    invalidateRestorableState();
}

void LITabControl::tabButtonMouseMoved(LITabButton *button, QMouseEvent *event)
{
    if (!m_pendingDrag.button || m_pendingDrag.button != button || !m_strip) {
        return;
    }
    const double pressX = m_pendingDrag.pressX;
    m_pendingDrag = {};
    const double x = button->mapTo(m_strip, event->position()).x();
    reorderTab(button, pressX);
    dragMovedTo(x);
}

void LITabControl::tabButtonMouseReleased(LITabButton *button, QMouseEvent *)
{
    if (!m_pendingDrag.button || m_pendingDrag.button != button) {
        return;
    }
    m_pendingDrag = {};
    finishSelectTab(button);
}

void LITabControl::reorderTab(LITabButton *button, double pressX)
{
    const int index = indexOfTabButton(button);
    if (index < 0 || !m_strip) {
        return;
    }
    QList<double> widths;
    for (LITabButton *tab : std::as_const(m_buttons)) {
        widths.append(tabWidth(tab));
    }
    m_model.beginDrag(index, pressX, widths);

    // A floating copy follows the pointer; the pressed tab stays in the row, hidden, as the
    // placeholder of the dragged tab.
    LITabButton *copy = tabWithItem(button->cell()->representedObject());
    copy->setCell(button->cell()->copy());
    copy->setParent(m_strip);
    copy->setGeometry(button->geometry());
    copy->show();
    copy->raise();
    button->hide();
    button->cancelPress();
    m_drag = {button, copy};
    grabMouse();
}

void LITabControl::dragMovedTo(double stripX)
{
    if (!m_model.isDragging() || !m_drag.copy) {
        return;
    }
    const bool exchanged = m_model.dragTo(stripX);
    LITabButton *copy = m_drag.copy;
    if (m_model.dragMoveCount() == 1) {
        copy->setBorderMask(copy->borderMask() | LITabCell::BorderLeft | LITabCell::BorderRight);
    }
    copy->move(int(std::lround(m_model.dragCopyX())), 0);
    if (!exchanged) {
        return;
    }
    QList<LITabButton *> order;
    QList<LITabItem> items;
    for (int index : m_model.dragOrder()) {
        order.append(m_buttons.at(index));
        items.append(m_model.tab(index).item);
    }
    layoutTabs(order, m_strip);
    copy->raise();
    if (m_notifiesOnPartialReorder) {
        if (LITabDataSource *source = dataSource()) {
            source->tabControlDidReorderItems(this, items);
        }
    }
}

void LITabControl::endReorder()
{
    releaseMouse();
    if (m_drag.copy) {
        m_drag.copy->hide();
        m_drag.copy->deleteLater();
    }
    if (m_drag.button) {
        m_drag.button->show();
    }
    m_drag = {};
    const LITabModel::DragResult result = m_model.endDrag();
    if (!result.moved) {
        return;
    }
    if (!m_notifiesOnPartialReorder) {
        if (LITabDataSource *source = dataSource()) {
            QList<LITabItem> items;
            for (int index : result.order) {
                items.append(m_model.tab(index).item);
            }
            source->tabControlDidReorderItems(this, items);
        }
    }
    // The data source has adopted the order; rebuild from it and put the states back.
    reloadData();
    setButtonStateWithItem(result.mixedItem, -1);
    setSelectedItem(result.selectedItem);
    QPointer<LITabControl> self(this);
    const LITabItem selected = result.selectedItem;
    Dispatch::mainAsync([self, selected] {
        if (self) {
            self->showItemToVisible(selected);
        }
    });
}

void LITabControl::cancelReorder()
{
    releaseMouse();
    if (m_drag.copy) {
        m_drag.copy->hide();
        m_drag.copy->deleteLater();
    }
    if (m_drag.button) {
        m_drag.button->show();
    }
    m_drag = {};
    m_model.endDrag();
    layoutTabs(m_buttons, m_strip);
}

void LITabControl::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_model.isDragging() || !m_strip) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a window took the pointer): end the drag here.
        endReorder();
        return;
    }
    dragMovedTo(m_strip->mapFrom(this, event->position()).x());
}

void LITabControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_model.isDragging() && event->button() == Qt::LeftButton) {
        endReorder();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void LITabControl::add(LITabButton *sender)
{
    if (m_addAction) {
        m_addAction(this);
    }
    if (sender && sender->menu()) {
        sender->menu()->popup(sender->mapToGlobal(QPoint(0, sender->height())));
        sender->update();
    }
    invalidateRestorableState();
}

void LITabControl::goLeft()
{
    const int visibleX = m_scrollView->horizontalScrollBar()->value();
    for (int i = int(m_buttons.size()) - 1; i >= 0; --i) {
        if (m_buttons.at(i)->x() < visibleX) {
            scrollButtonToVisible(m_buttons.at(i));
            return;
        }
    }
}

void LITabControl::goRight()
{
    const int visibleRight = m_scrollView->horizontalScrollBar()->value() + m_scrollView->viewport()->width();
    for (LITabButton *button : std::as_const(m_buttons)) {
        if (button->x() + button->width() > visibleRight) {
            scrollButtonToVisible(button);
            return;
        }
    }
}

void LITabControl::tabsListMenuItemDidClicked(QAction *item)
{
    if (!item) {
        return;
    }
    bool ok = false;
    const int tag = item->data().toInt(&ok);
    const LITabItem picked = ok ? m_model.tabsListItem(tag) : LITabItem();
    if (!picked.isValid()) {
        return;
    }
    setSelectedItem(picked);
    NotificationCenter::defaultCenter().post(LITabControlSelectionDidChangeNotification, this);
}

QVariantMap LITabControl::encodeRestorableState() const
{
    return {
        {QStringLiteral("scrollOrigin"), double(m_scrollView->horizontalScrollBar()->value())},
        {QStringLiteral("selectedButtonIndex"), m_model.selectedButtonIndex()},
    };
}

void LITabControl::restoreState(const QVariantMap &state)
{
    if (state.contains(QStringLiteral("scrollOrigin"))) {
        m_scrollView->horizontalScrollBar()->setValue(int(std::lround(state.value(QStringLiteral("scrollOrigin")).toDouble())));
    }
    if (state.contains(QStringLiteral("selectedButtonIndex"))) {
        bool ok = false;
        const qint64 index = state.value(QStringLiteral("selectedButtonIndex")).toLongLong(&ok);
        m_model.restoreSelectedButtonIndex(ok ? index : LITabModel::kNotFound);
        syncButtons();
    }
}

void LITabControl::invalidateRestorableState()
{
    emit restorableStateChanged();
}

void LITabControl::mouseEnteredTab(const LITabItem &item)
{
    if (LITabButton *button = tabButtonWithItem(item)) {
        button->setShowsMenu(true);
    }
}

void LITabControl::mouseExitedTab(const LITabItem &item)
{
    if (LITabButton *button = tabButtonWithItem(item)) {
        button->setShowsMenu(false);
    }
}

void LITabControl::editItem(const LITabItem &item)
{
    LITabButton *button = tabButtonWithItem(item);
    if (m_editingField && !tryEndTitleEditing()) {
        return; // the open edit may not end yet
    }
    if (!button) {
        return;
    }
    LITabDataSource *source = dataSource();
    if (source) {
        const std::optional<bool> can = source->tabControlCanEditItem(this, item);
        if (can && !*can) {
            return;
        }
    }
    auto *field = new QLineEdit(button);
    LITabCell *cell = button->cell();
    QRectF rect = cell->editingRectForBounds(QRectF(button->rect()));
    const int height = std::max(int(std::ceil(rect.height())), field->sizeHint().height());
    rect = QRectF(rect.x(), rect.center().y() - height / 2.0, rect.width(), height);
    field->setGeometry(rect.toAlignedRect().intersected(button->rect()));
    field->setFrame(false);
    field->setFont(cell->font());
    field->setAlignment(Qt::AlignCenter);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, cell->backgroundColor());
    const double grey = 1.0 / 6.0; // dark grey blended half with black
    palette.setColor(QPalette::Text, QColor::fromRgbF(float(grey), float(grey), float(grey)));
    field->setPalette(palette);
    field->setText(button->title());
    field->selectAll();
    field->installEventFilter(this);
    connect(field, &QLineEdit::textEdited, this, [this] { titleEdited(); });
    m_editingField = field;
    m_editingButton = button;
    m_editBegan = false;
    field->show();
    field->setFocus(Qt::OtherFocusReason);
}

void LITabControl::titleEdited()
{
    if (!m_editingField) {
        return;
    }
    if (!m_editBegan) {
        LITabDelegate *d = delegate();
        const std::optional<bool> may = d ? d->controlTextShouldBeginEditing(this, m_editingField) : std::nullopt;
        if (may && !*may) {
            m_editingField->setText(m_editingButton ? m_editingButton->title() : QString());
            return;
        }
        m_editBegan = true;
        NotificationCenter::defaultCenter().post(NSControlTextDidBeginEditingNotification, this);
    }
    NotificationCenter::defaultCenter().post(NSControlTextDidChangeNotification, this);
}

bool LITabControl::tryEndTitleEditing()
{
    if (!m_editingField) {
        return true;
    }
    if (LITabDelegate *d = delegate()) {
        const std::optional<bool> end = d->controlTextShouldEndEditing(this, m_editingField);
        if (end && !*end) {
            return false;
        }
        const std::optional<bool> valid = d->controlIsValidObject(this, m_editingField->text());
        if (valid && !*valid) {
            return false;
        }
    }
    endTitleEditing();
    return true;
}

void LITabControl::endTitleEditing()
{
    if (!m_editingField || m_endingEdit) {
        return;
    }
    m_endingEdit = true;
    QLineEdit *field = m_editingField;
    const QString text = field->text();
    field->removeEventFilter(this);
    disconnect(field, nullptr, this, nullptr);
    m_editingField = nullptr;
    field->hide();
    field->deleteLater();
    QPointer<LITabButton> button = m_editingButton;
    m_editingButton = nullptr;
    // An empty title is discarded.
    if (!text.isEmpty() && button) {
        button->setTitle(text);
        const int index = indexOfTabButton(button);
        m_model.setTitle(index, text);
        if (LITabDataSource *source = dataSource(); source && index >= 0) {
            source->tabControlSetTitleForItem(this, text, m_model.tab(index).item);
        }
    }
    m_endingEdit = false;
    NotificationCenter::defaultCenter().post(NSControlTextDidEndEditingNotification, this);
}

bool LITabControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrollView->viewport()) {
        if (event->type() == QEvent::Resize) {
            sizeStrip();
            updateButtons();
        } else if (event->type() == QEvent::Wheel) {
            // A plain wheel scrolls the strip sideways.
            auto *wheel = static_cast<QWheelEvent *>(event);
            QScrollBar *bar = m_scrollView->horizontalScrollBar();
            const QPoint pixels = wheel->pixelDelta();
            const QPoint angle = wheel->angleDelta();
            int delta = !pixels.isNull() ? (pixels.x() ? pixels.x() : pixels.y())
                                         : (angle.x() ? angle.x() : angle.y()) / 3;
            if (bar->maximum() > 0 && delta) {
                bar->setValue(bar->value() - delta);
            }
            return true;
        }
        return false;
    }
    if (watched == m_editingField) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            QString selector;
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter: selector = QStringLiteral("insertNewline:"); break;
            case Qt::Key_Tab: selector = QStringLiteral("insertTab:"); break;
            case Qt::Key_Backtab: selector = QStringLiteral("insertBacktab:"); break;
            case Qt::Key_Escape: selector = QStringLiteral("cancelOperation:"); break;
            default: return false;
            }
            if (LITabDelegate *d = delegate()) {
                const std::optional<bool> handled = d->controlDoCommandBySelector(this, m_editingField, selector);
                if (handled && *handled) {
                    return true;
                }
            }
            if (selector == QLatin1String("cancelOperation:")) {
                return false;
            }
            tryEndTitleEditing();
            return true;
        }
        if (event->type() == QEvent::FocusOut && !m_endingEdit) {
            auto *focus = static_cast<QFocusEvent *>(event);
            if (focus->reason() != Qt::PopupFocusReason && !tryEndTitleEditing()) {
                QPointer<QLineEdit> field = m_editingField;
                QTimer::singleShot(0, field, [field] {
                    if (field) {
                        field->setFocus(Qt::OtherFocusReason);
                    }
                });
            }
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void LITabControl::layoutSubviews()
{
    const int w = width();
    const int h = height();
    const int more = int(LITabModel::kMoreTabsButtonWidth);
    // The strip and the more-tabs button overlap by 1 px.
    m_scrollView->setGeometry(0, 0, std::max(0, w - more + 1), h);
    m_addButton->setGeometry(w - more, 0, more, h);
    m_addButton->raise();
}

void LITabControl::resizeEvent(QResizeEvent *)
{
    layoutSubviews();
}

void LITabControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_cell->drawBezelWithFrame(painter, QRectF(rect()));
}

QSize LITabControl::sizeHint() const
{
    return QSize(800, 30);
}
