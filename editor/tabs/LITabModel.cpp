#include "editor/tabs/LITabModel.h"

#include <cmath>

namespace {

bool sameItem(const LITabItem &a, const LITabItem &b)
{
    return a.isValid() && b.isValid() && a == b;
}

} // namespace

void LITabModel::reload(const QList<Tab> &tabs)
{
    m_tabs = tabs;
    for (Tab &tab : m_tabs) {
        tab.state = 0;
        tab.current = false;
    }
    m_drag = Drag();
}

QList<LITabItem> LITabModel::items() const
{
    QList<LITabItem> result;
    result.reserve(m_tabs.size());
    for (const Tab &tab : m_tabs) {
        result.append(tab.item);
    }
    return result;
}

int LITabModel::indexOfItem(const LITabItem &item) const
{
    for (int i = count() - 1; i >= 0; --i) {
        if (sameItem(m_tabs.at(i).item, item)) {
            return i;
        }
    }
    return -1;
}

void LITabModel::setTitle(int index, const QString &title)
{
    if (index >= 0 && index < count()) {
        m_tabs[index].title = title;
    }
}

void LITabModel::setTabState(int index, qint64 state)
{
    if (index >= 0 && index < count()) {
        m_tabs[index].state = state;
    }
}

LITabItem LITabModel::selectedItem() const
{
    for (int i = count() - 1; i >= 0; --i) {
        if (m_tabs.at(i).current) {
            return m_tabs.at(i).item;
        }
    }
    for (const Tab &tab : m_tabs) {
        if (tab.state == 1 || tab.state == -1) {
            return tab.item;
        }
    }
    return {};
}

QList<int> LITabModel::setSelectedItem(const LITabItem &item)
{
    QList<int> made;
    for (int i = 0; i < count(); ++i) {
        Tab &tab = m_tabs[i];
        const bool match = sameItem(tab.item, item);
        if (tab.state != -1) {
            tab.state = match ? 1 : 0;
        }
        tab.current = match;
        if (match) {
            made.append(i);
        }
    }
    return made;
}

QList<int> LITabModel::showItemToVisible(const LITabItem &item)
{
    QList<int> made;
    for (int i = 0; i < count(); ++i) {
        m_tabs[i].current = sameItem(m_tabs.at(i).item, item);
        if (m_tabs.at(i).current) {
            made.append(i);
        }
    }
    return made;
}

void LITabModel::setButtonStateWithItem(const LITabItem &item, qint64 state)
{
    for (Tab &tab : m_tabs) {
        if (sameItem(tab.item, item)) {
            tab.state = state;
        } else if (tab.state != -1) {
            tab.state = 0;
        }
    }
}

LITabItem LITabModel::fetchMixedItemState() const
{
    for (int i = count() - 1; i >= 0; --i) {
        if (m_tabs.at(i).state == -1) {
            return m_tabs.at(i).item;
        }
    }
    return {};
}

QList<LITabModel::MenuEntry> LITabModel::tabMenu(int index) const
{
    if (index < 0 || index >= count()) {
        return {};
    }
    const LITabItem item = m_tabs.at(index).item;
    // The menu splits the items around the first tab that holds this item.
    int at = index;
    for (int i = 0; i < count(); ++i) {
        if (sameItem(m_tabs.at(i).item, item)) {
            at = i;
            break;
        }
    }
    QVariantList left;
    QVariantList right;
    for (int i = 0; i < count(); ++i) {
        if (i < at) {
            left.append(m_tabs.at(i).item);
        } else if (i > at) {
            right.append(m_tabs.at(i).item);
        }
    }
    const QVariantList others = left + right;
    const LITabItem mixed = fetchMixedItemState();
    return {
        {QStringLiteral("Close"), MenuAction::Close, item, true},
        {QStringLiteral("Close Other Tabs"), MenuAction::CloseOthers, others, count() >= 2},
        {QStringLiteral("Close Tabs to the Left"), MenuAction::CloseLeft, left, !left.isEmpty()},
        {QStringLiteral("Close Tabs to the Right"), MenuAction::CloseRight, right, !right.isEmpty()},
        {QString(), MenuAction::Separator, QVariant(), true},
        {QStringLiteral("Confirm Open (Double Click)"), MenuAction::ConfirmOpen, item, sameItem(mixed, item)},
    };
}

QStringList LITabModel::tabsListTitles() const
{
    QStringList titles;
    for (const Tab &tab : m_tabs) {
        titles.append(tab.title.isEmpty() ? QStringLiteral(" ") : tab.title);
    }
    return titles;
}

LITabItem LITabModel::tabsListItem(int tag) const
{
    if (tag < 0 || tag >= count()) {
        return {};
    }
    return m_tabs.at(tag).item;
}

qint64 LITabModel::selectedButtonIndex() const
{
    for (int s = 0; s < count(); ++s) {
        if (m_tabs.at(count() - 1 - s).state == 1) {
            return s;
        }
    }
    return kNotFound;
}

void LITabModel::restoreSelectedButtonIndex(qint64 index)
{
    for (int s = 0; s < count(); ++s) {
        m_tabs[count() - 1 - s].state = (s == index) ? 1 : 0;
    }
}

QList<double> LITabModel::tabOrigins(const QList<double> &widths)
{
    QList<double> origins;
    origins.reserve(widths.size());
    double x = 0;
    for (double width : widths) {
        origins.append(x);
        x += width - 1.0;
    }
    return origins;
}

double LITabModel::tabsExtent(const QList<double> &widths)
{
    if (widths.isEmpty()) {
        return 0;
    }
    return tabOrigins(widths).constLast() + widths.constLast();
}

LITabModel::Overflow LITabModel::overflow(double clipWidth, double visibleX, const QList<QPair<double, double>> &spans)
{
    Overflow result;
    double extent = 0;
    for (const auto &[x, width] : spans) {
        extent = std::max(extent, x + width);
    }
    const double stripRight = std::max(clipWidth, extent);
    if (spans.isEmpty() || clipWidth >= stripRight) {
        return result;
    }
    result.moreTabsButtonHidden = false;
    const double visibleRight = visibleX + clipWidth;
    for (const auto &[x, width] : spans) {
        if (x < visibleX) {
            result.scrollLeftEnabled = true;
        }
        if (x + width > visibleRight) {
            result.scrollRightEnabled = true;
        }
    }
    return result;
}

QRectF LITabModel::popupRectWithFrame(const QRectF &frame)
{
    return QRectF(frame.x() + frame.width() - kCloseImageSize - 8.0,
                  frame.y() + frame.height() * 0.5 - kCloseImageSize * 0.5, kCloseImageSize, kCloseImageSize);
}

QRectF LITabModel::closeAreaWithFrame(const QRectF &frame)
{
    const double left = popupRectWithFrame(frame).x() - 2.0;
    return QRectF(left, 0, frame.x() + frame.width() - left, frame.height());
}

bool LITabModel::isCloseClick(int tag, int menuActionCount, const QRectF &frame, const QPointF &location)
{
    if (tag == kMoreTabsButtonTag || menuActionCount < 1) {
        return false;
    }
    const QRectF area = closeAreaWithFrame(frame);
    // Half-open like a point-in-rectangle test: the left and top edges belong to the area.
    return location.x() >= area.left() && location.x() < area.right() && location.y() >= area.top()
        && location.y() < area.bottom();
}

QRectF LITabModel::titleRectForBounds(const QRectF &frame, double titleHeight, bool hasMenu)
{
    const double y = std::floor(float(frame.y() + frame.height() * 0.5 - titleHeight * 0.5));
    QRectF rect(frame.x(), y, frame.width(), titleHeight);
    if (hasMenu) {
        const double inset = std::ceil(float(frame.x() + frame.width() - popupRectWithFrame(frame).x()));
        rect.adjust(inset, 0, -inset, 0);
    }
    rect.adjust(-6, 0, 6, 0);
    return rect;
}

QRectF LITabModel::editingRectForBounds(const QRectF &bounds, double titleHeight, bool hasMenu)
{
    return titleRectForBounds(bounds.translated(0, -1), titleHeight, hasMenu);
}

QSizeF LITabModel::cellSize(const QSizeF &titleSize, bool hasMenu)
{
    const double image = hasMenu ? kCloseImageSize : 0;
    return QSizeF(titleSize.width() + 2 * image + 36, std::max(image, titleSize.height()));
}

void LITabModel::beginDrag(int pressedIndex, double pressX, const QList<double> &widths)
{
    m_drag = Drag();
    if (pressedIndex < 0 || pressedIndex >= count() || widths.size() != count()) {
        return;
    }
    m_drag.active = true;
    m_drag.pressed = pressedIndex;
    for (int i = 0; i < count(); ++i) {
        m_drag.order.append(i);
    }
    m_drag.widths = widths;
    m_drag.originX = tabOrigins(widths).at(pressedIndex);
    m_drag.startX = pressX;
    m_drag.previousX = pressX;
    m_drag.copyX = m_drag.originX;
    m_drag.mixedItem = fetchMixedItemState();
    m_drag.selectedItem = selectedItem();
}

bool LITabModel::dragTo(double x)
{
    if (!m_drag.active) {
        return false;
    }
    ++m_drag.moves;
    m_drag.copyX = x - m_drag.startX + m_drag.originX;
    QList<double> widthsInOrder;
    for (int index : std::as_const(m_drag.order)) {
        widthsInOrder.append(m_drag.widths.at(index));
    }
    const int place = int(m_drag.order.indexOf(m_drag.pressed));
    const double placeholderX = tabOrigins(widthsInOrder).at(place);
    const double width = m_drag.widths.at(m_drag.pressed);
    const double middle = m_drag.copyX + width * 0.5;
    bool exchanged = false;
    if (x < m_drag.previousX) {
        if (middle < placeholderX && place > 0) {
            m_drag.order.swapItemsAt(place, place - 1);
            exchanged = true;
        }
    } else if (x > m_drag.previousX) {
        if (middle > placeholderX + width && place < m_drag.order.size() - 1) {
            m_drag.order.swapItemsAt(place, place + 1);
            exchanged = true;
        }
    }
    m_drag.moved = m_drag.moved || exchanged;
    m_drag.previousX = x;
    return exchanged;
}

LITabModel::DragResult LITabModel::endDrag()
{
    DragResult result;
    if (m_drag.active) {
        result.moved = m_drag.moved;
        result.order = m_drag.order;
        result.mixedItem = m_drag.mixedItem;
        result.selectedItem = m_drag.selectedItem;
    }
    m_drag = Drag();
    return result;
}
