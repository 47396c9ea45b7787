#pragma once

#include "editor/tabs/LITabDataSource.h"
#include "editor/tabs/LITabModel.h"

#include <QColor>
#include <QList>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class KPLTabControllBGView;
class LITabButton;
class LITabCell;
class LITabDelegate;
class QAction;
class QScrollArea;

// Posted by the tab bar when a tab was clicked or picked from the tabs list; no user info.
inline const QString LITabControlSelectionDidChangeNotification =
    QStringLiteral("LITabControlSelectionDidChangeNotification");
// Posted with the tab bar as object when a tab is to be closed; user info "data": its item. Closing
// several tabs posts one per tab, in tab order.
inline const QString LITabControlCloseButtonDidClickedNotification =
    QStringLiteral("LITabControlCloseButtonDidClickedNotification");
// Posted with the tab bar as object while a tab title is edited in place.
inline const QString NSControlTextDidBeginEditingNotification = QStringLiteral("NSControlTextDidBeginEditingNotification");
inline const QString NSControlTextDidChangeNotification = QStringLiteral("NSControlTextDidChangeNotification");
inline const QString NSControlTextDidEndEditingNotification = QStringLiteral("NSControlTextDidEndEditingNotification");

// The document tab bar at the top of an editor area: a horizontally scrolling strip of fixed-width
// tabs (214 px, neighbours sharing a 1-px border column) and the more-tabs button (28 px) that
// shows while the tabs do not fit and pops up the tabs list. A tab selects on a left press,
// confirms an unconfirmed tab on a double click, closes by its close image or its right-click
// menu, and reorders by dragging. The bar owns no document data: it shows the items of its data
// source. The tab states, the current tab and the drag live in an LITabModel; the buttons paint it.
// Main thread only.
class LITabControl : public QWidget
{
    Q_OBJECT

public:
    explicit LITabControl(QWidget *parent = nullptr);
    ~LITabControl() override;

    QScrollArea *scrollView() const { return m_scrollView; }
    LITabButton *addButton() const { return m_addButton; }
    // Scroll-one-tab buttons, kept up to date but not placed: a host may place them.
    LITabButton *scrollLeftButton() const { return m_scrollLeftButton; }
    LITabButton *scrollRightButton() const { return m_scrollRightButton; }
    // The strip holding the tab buttons (null without tabs).
    KPLTabControllBGView *strip() const { return m_strip; }
    // The in-place title editor while a title is edited, else null.
    QLineEdit *editingField() const { return m_editingField; }
    // The tabs list popped up by the more-tabs button.
    QMenu *tabsListMenu() const { return m_tabsListMenu; }
    // The control's own cell, which paints its background.
    LITabCell *cell() const { return m_cell.get(); }
    const LITabModel &model() const { return m_model; }

    bool isDarkTheme() const { return m_isDarkTheme; }
    void setIsDarkTheme(bool dark) { m_isDarkTheme = dark; }
    // The data source's items in tab order as of the last reload.
    QList<LITabItem> items() const { return m_model.items(); }
    // The tab buttons in tab order.
    QList<LITabButton *> tabButtons() const { return m_buttons; }
    int indexOfTabButton(const LITabButton *button) const;

    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor &color);
    QColor titleHighlightColor() const { return m_titleHighlightColor; }
    void setTitleHighlightColor(const QColor &color);

    // Not owned; must outlive the bar or be reset. A data source that is a QObject is dropped
    // when it is destroyed.
    LITabDelegate *delegate() const;
    void setDelegate(LITabDelegate *delegate);
    LITabDataSource *dataSource() const;
    // Starts delivering the selection notifications to the new data source and reloads.
    void setDataSource(LITabDataSource *dataSource);

    // Sent (when set) when the more-tabs button is pressed, before the tabs list opens.
    void setAddAction(std::function<void(LITabControl *)> action);
    // The bar's own action, sent when a tab is clicked (not when one is picked from the list).
    void setAction(std::function<void(LITabControl *)> action) { m_action = std::move(action); }
    // Report every intermediate order while a tab is dragged instead of the final one.
    bool notifiesOnPartialReorder() const { return m_notifiesOnPartialReorder; }
    void setNotifiesOnPartialReorder(bool notifies) { m_notifiesOnPartialReorder = notifies; }

    // Rebuilds every button from the data source; all tabs start off and not current, so the
    // owner re-applies the unconfirmed tab and the selection.
    void reloadData();
    // Re-reads every title and rebuilds the tabs list.
    void rearrangeData();
    // Re-reads every title, keeps the unconfirmed tab and the selection, and scrolls the selection
    // into view on a later turn of the event loop.
    void rearrangeDataAndKeepSelectionMoveToVisible();

    LITabItem selectedItem() const;
    void setSelectedItem(const LITabItem &item);
    // Marks the item's tab current and scrolls it into view; no tab state changes.
    void showItemToVisible(const LITabItem &item);
    // The item's tab gets `state`; every other tab that is not unconfirmed goes off.
    void setButtonStateWithItem(const LITabItem &item, qint64 state);
    LITabItem fetchMixedItemState() const;
    void updateUIWithDarkMode(bool dark);
    // Opens the in-place title editor on the item's tab.
    void editItem(const LITabItem &item);

    LITabButton *tabButtonWithItem(const LITabItem &item) const;
    // A new tab button for the item, owned by the caller.
    LITabButton *tabWithItem(const LITabItem &item);
    void layoutTabs(const QList<LITabButton *> &buttons, KPLTabControllBGView *strip);
    void reloadMoreTabsButtonMenu();
    void updateButtons();

    // Actions of the buttons and menus.
    void selectTab(LITabButton *button, QMouseEvent *event);
    void add(LITabButton *sender);
    void goLeft();
    void goRight();
    void tabsListMenuItemDidClicked(QAction *item);

    // "scrollOrigin" (double) and "selectedButtonIndex" (64-bit integer: the index, counting from
    // the last tab, of the first tab that is on, or LITabModel::kNotFound).
    QVariantMap encodeRestorableState() const;
    void restoreState(const QVariantMap &state);
    // Says that the restorable state changed.
    void invalidateRestorableState();

    // Reports from the buttons.
    void tabButtonStateDidChange(LITabButton *button, qint64 state);
    void tabButtonMouseMoved(LITabButton *button, QMouseEvent *event);
    void tabButtonMouseReleased(LITabButton *button, QMouseEvent *event);
    void mouseEnteredTab(const LITabItem &item);
    void mouseExitedTab(const LITabItem &item);

    QSize sizeHint() const override;

signals:
    void restorableStateChanged();

protected:
    // The widget made for every tab and for the drag's floating copy.
    virtual LITabButton *createTabButton();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct PendingDrag {
        QPointer<LITabButton> button;
        double pressX = 0;
    };
    struct ActiveDrag {
        QPointer<LITabButton> button;
        LITabButton *copy = nullptr;
    };

    void configureSubviews();
    int tabWidth(const LITabButton *button) const;
    LITabButton *buttonWithImageNamed(const QString &name, std::function<void(LITabButton *)> action);
    void layoutSubviews();
    void sizeStrip();
    void syncButtons();
    void scrollButtonToVisible(LITabButton *button);
    void finishSelectTab(LITabButton *button);
    void reorderTab(LITabButton *button, double pressX);
    void dragMovedTo(double stripX);
    void endReorder();
    void cancelReorder();
    void endTitleEditing();
    bool tryEndTitleEditing();
    void titleEdited();

    std::unique_ptr<LITabCell> m_cell;
    QScrollArea *m_scrollView = nullptr;
    LITabButton *m_addButton = nullptr;
    LITabButton *m_scrollLeftButton = nullptr;
    LITabButton *m_scrollRightButton = nullptr;
    QMenu *m_tabsListMenu = nullptr;
    KPLTabControllBGView *m_strip = nullptr;
    QList<LITabButton *> m_buttons; // tab order
    QList<QPointer<LITabButton>> m_layoutOrder; // as last laid out
    QPointer<QLineEdit> m_editingField;
    QPointer<LITabButton> m_editingButton;
    bool m_editBegan = false;
    bool m_endingEdit = false;
    LITabModel m_model;
    bool m_isDarkTheme = false;
    double m_borderWidth = 1.0;
    QColor m_borderColor;
    QColor m_backgroundColor;
    QColor m_titleColor;
    QColor m_titleHighlightColor;
    LITabDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    LITabDataSource *m_dataSource = nullptr;
    QPointer<QObject> m_dataSourceObject;
    bool m_dataSourceIsObject = false;
    std::function<void(LITabControl *)> m_addAction;
    std::function<void(LITabControl *)> m_action;
    bool m_notifiesOnPartialReorder = false;
    PendingDrag m_pendingDrag;
    ActiveDrag m_drag;
};
