#pragma once

#include "editor/tabs/LITabDataSource.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QVariant>

#include <limits>

// The state of a tab bar without its widgets: the tabs in tab order with their states, which tab
// is current, the unconfirmed (mixed) tab, the tab menu and the tabs list, the restorable state,
// the strip geometry, the close areas and a drag that reorders the tabs. LITabControl paints this
// state and feeds it events.
//
// Tab states: 1 on (confirmed, normally the selected tab), 0 off (confirmed, not selected), -1
// mixed (the unconfirmed tab, drawn grey and italic). Selecting other tabs never changes a -1
// state; only an explicit confirmation does.
//
// The strip lists its buttons last tab first (so each tab paints over the 1-px overlap with its
// right neighbour); the operations that speak of "the first button in the strip" therefore find
// the last matching tab in tab order.
class LITabModel
{
public:
    static constexpr double kTabWidth = 214.0;
    static constexpr double kMoreTabsButtonWidth = 28.0;
    static constexpr double kCloseImageSize = 10.0;
    static constexpr int kMoreTabsButtonTag = 999;
    // The restorable index when no tab is on.
    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();

    struct Tab {
        LITabItem item;
        QString title;
        bool hasMenu = false; // the data source offers a menu: the close image shows on hover
        qint64 state = 0;
        bool current = false;
    };

    enum class MenuAction { Close, CloseOthers, CloseLeft, CloseRight, Separator, ConfirmOpen };
    struct MenuEntry {
        QString titleKey; // a localisation key; empty for the separator
        MenuAction action;
        QVariant representedObject; // the tab's item, or a QVariantList of items in tab order
        bool enabled = false;
    };

    struct Overflow {
        bool moreTabsButtonHidden = true;
        bool scrollLeftEnabled = false;
        bool scrollRightEnabled = false;
    };

    struct DragResult {
        bool moved = false;
        QList<int> order;        // tab indexes in the new order
        LITabItem mixedItem;     // the unconfirmed tab's item when the drag began
        LITabItem selectedItem;  // the selected item when the drag began
    };

    // Replaces the tabs; every tab starts off (0) and not current.
    void reload(const QList<Tab> &tabs);

    int count() const { return int(m_tabs.size()); }
    const Tab &tab(int index) const { return m_tabs.at(index); }
    QList<LITabItem> items() const;
    // The index of the tab of `item` (the last equal one in tab order), or -1.
    int indexOfItem(const LITabItem &item) const;

    void setTitle(int index, const QString &title);
    // One tab's state, the others unchanged.
    void setTabState(int index, qint64 state);

    // The current tab's item (the last current tab in tab order); with no current tab the first
    // tab that is on or mixed; else an invalid item.
    LITabItem selectedItem() const;
    // Makes the tabs of `item` current and on (a mixed tab stays mixed); every other tab stops
    // being current and goes off unless mixed. An invalid item leaves no tab current. Answers the
    // indexes made current (to be scrolled into view).
    QList<int> setSelectedItem(const LITabItem &item);
    // Makes the tabs of `item` current without changing any state; answers their indexes.
    QList<int> showItemToVisible(const LITabItem &item);
    // The tabs of `item` get `state`; every other tab that is not mixed goes off. Currency is kept.
    void setButtonStateWithItem(const LITabItem &item, qint64 state);
    // The mixed tab's item (the last in tab order), or an invalid item.
    LITabItem fetchMixedItemState() const;

    // The context menu of the tab at `index`: close it, the others, those left or right of it, a
    // separator, and confirm it when it is the mixed tab.
    QList<MenuEntry> tabMenu(int index) const;
    // The tabs list: one title per tab in tab order (" " for an empty title); its entry tags are
    // the indexes.
    QStringList tabsListTitles() const;
    // The item of tabs-list entry `tag`, or an invalid item when the tag is out of range.
    LITabItem tabsListItem(int tag) const;

    // Restorable state: the index, in strip order (last tab first), of the first tab that is on,
    // or kNotFound. Restoring turns that tab on and every other tab off (a mixed one too).
    qint64 selectedButtonIndex() const;
    void restoreSelectedButtonIndex(qint64 index);

    // Strip geometry: tab n starts where tab n-1 ends minus the 1-px border column they share.
    static QList<double> tabOrigins(const QList<double> &widths);
    // The right edge of the last tab (0 without tabs).
    static double tabsExtent(const QList<double> &widths);
    // Whether the tabs fit the visible part of the strip, and which scroll buttons work. `spans`
    // are the tabs' (x, width) in the strip; the strip is as wide as the visible part or as wide
    // as the tabs, whichever is wider.
    static Overflow overflow(double clipWidth, double visibleX, const QList<QPair<double, double>> &spans);

    // Cell geometry, in the button's coordinates (`frame` is its rectangle).
    // Where the close image is drawn.
    static QRectF popupRectWithFrame(const QRectF &frame);
    // The part of the button where a press closes the tab: from 2 px left of the close image to
    // the right edge, full height. It works whether the image is showing or not.
    static QRectF closeAreaWithFrame(const QRectF &frame);
    // A press closes instead of selecting: not the more-tabs button, the tab's menu holds at least
    // one action, and the press lies in the close area.
    static bool isCloseClick(int tag, int menuActionCount, const QRectF &frame, const QPointF &location);
    // The rectangle the title is centred in. With a close image both sides give way to it.
    static QRectF titleRectForBounds(const QRectF &frame, double titleHeight, bool hasMenu);
    // The title editor's rectangle: the title rectangle of the bounds moved up by 1 px.
    static QRectF editingRectForBounds(const QRectF &bounds, double titleHeight, bool hasMenu);
    // The size a tab would like for its title.
    static QSizeF cellSize(const QSizeF &titleSize, bool hasMenu);

    // Dragging a tab: one exchange at most per move event.
    // `pressX` is the press in strip coordinates; `widths` the tabs' widths in tab order.
    void beginDrag(int pressedIndex, double pressX, const QList<double> &widths);
    bool isDragging() const { return m_drag.active; }
    // One move event at strip x. Answers whether the dragged tab changed places.
    bool dragTo(double x);
    // Where the floating copy of the dragged tab starts in the strip.
    double dragCopyX() const { return m_drag.copyX; }
    int draggedIndex() const { return m_drag.pressed; }
    int dragMoveCount() const { return m_drag.moves; }
    // The tab indexes in their order during the drag.
    QList<int> dragOrder() const { return m_drag.order; }
    // Ends the drag; a drag that exchanged anything reports moved, also when the tab came back.
    DragResult endDrag();

private:
    struct Drag {
        bool active = false;
        int pressed = -1;
        QList<int> order;
        QList<double> widths; // in tab order
        double originX = 0;
        double startX = 0;
        double previousX = 0;
        double copyX = 0;
        int moves = 0;
        bool moved = false;
        LITabItem mixedItem;
        LITabItem selectedItem;
    };

    QList<Tab> m_tabs;
    Drag m_drag;
};
