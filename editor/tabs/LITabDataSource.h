#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class LITabButton;
class LITabControl;
class QMenu;
struct Notification;

// One tab of the tab bar: an opaque value of the data source, compared with ==. A data source that
// keeps objects puts a pointer (or a shared pointer) into the variant, so equality is identity.
using LITabItem = QVariant;

// What the tab bar asks of its owner. The bar keeps no document data: it reads the items, their
// titles and menus from here and reports reordering, title edits and selection back.
// Main thread only.
class LITabDataSource
{
public:
    virtual ~LITabDataSource() = default;

    virtual int tabControlNumberOfTabs(LITabControl *control) = 0;
    virtual LITabItem tabControlItemAtIndex(LITabControl *control, int index) = 0;
    // The menu of a tab (not owned by the bar), or null. A tab with a menu gets the close image on
    // hover; a close click needs the menu to hold at least one action.
    virtual QMenu *tabControlMenuForItem(LITabControl *control, const LITabItem &item) = 0;
    virtual QString tabControlTitleForItem(LITabControl *control, const LITabItem &item) = 0;
    // A title edit ended with a non-empty text.
    virtual void tabControlSetTitleForItem(LITabControl *control, const QString &title, const LITabItem &item) = 0;
    // Asked on every single click on a tab before a drag may start.
    virtual bool tabControlCanReorderItem(LITabControl *control, const LITabItem &item) = 0;
    // The items in their new tab order after a drag (or after every exchange while dragging when
    // the bar notifies partial reorders). The data source adopts the order before the bar reloads.
    virtual void tabControlDidReorderItems(LITabControl *control, const QList<LITabItem> &orderedItems) = 0;

    // Optional operations. Called for every LITabControlSelectionDidChangeNotification of the bar
    // whose data source this is.
    virtual void tabControlDidChangeSelection(const Notification &notification) { }
    // No answer (the default) allows the edit.
    virtual std::optional<bool> tabControlCanEditItem(LITabControl *control, const LITabItem &item)
    {
        return std::nullopt;
    }
    // An answer becomes the tab cell's selectable flag.
    virtual std::optional<bool> tabControlCanSelectItem(LITabControl *control, const LITabItem &item)
    {
        return std::nullopt;
    }
    // Called for every tab button right after it is made.
    virtual void tabControlWillDisplayButton(LITabControl *control, LITabButton *button, const LITabItem &item) { }
};
