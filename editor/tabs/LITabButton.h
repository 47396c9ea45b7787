#pragma once

#include "editor/tabs/LITabDataSource.h"

#include <QAbstractButton>
#include <QColor>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <memory>

class LITabCell;
class LITabControl;
class QAction;
class QTimer;

// A button of the tab bar, drawn by its LITabCell: a document tab, the more-tabs button (tag 999)
// or a scroll button. Its action is sent on the left mouse press (a tab selects on press); the
// right mouse press opens the tab menu (close this tab, the others, those left or right of it,
// confirm the unconfirmed tab). Main thread only.
class LITabButton : public QAbstractButton
{
    Q_OBJECT

public:
    // The press that sent the action (a MouseButtonDblClick event for the second press of a
    // double click).
    using Action = std::function<void(LITabButton *sender, QMouseEvent *event)>;

    explicit LITabButton(QWidget *parent = nullptr);
    ~LITabButton() override;

    LITabCell *cell() const { return m_cell.get(); }
    // Takes the cell, points it at this button and applies its width bounds.
    void setCell(std::unique_ptr<LITabCell> cell);

    QString title() const;
    void setTitle(const QString &title);
    bool showsMenu() const;
    void setShowsMenu(bool showsMenu);
    int borderMask() const;
    void setBorderMask(int mask);
    QColor borderColor() const;
    void setBorderColor(const QColor &color);
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);
    QColor titleColor() const;
    void setTitleColor(const QColor &color);
    QColor titleHighlightColor() const;
    void setTitleHighlightColor(const QColor &color);
    QImage image() const;
    void setImage(const QImage &image);
    double minWidth() const;
    void setMinWidth(double width);
    double maxWidth() const;
    void setMaxWidth(double width);

    qint64 tabState() const { return m_tabState; }
    void setTabState(qint64 state);
    LITabControl *tabControl() const { return m_tabControl; }
    void setTabControl(LITabControl *control) { m_tabControl = control; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    void setAction(Action action) { m_action = std::move(action); }
    bool hasAction() const { return bool(m_action); }
    void sendAction(QMouseEvent *event);
    // A continuous button repeats its action while it is held down.
    void setContinuous(bool continuous) { m_continuous = continuous; }

    // The button's own menu (the more-tabs button's tabs list); not owned.
    QMenu *menu() const { return m_menu; }
    void setMenu(QMenu *menu) { m_menu = menu; }
    // Hover over the button is reported to its tab bar (tabs that show a close image).
    void setTracksHover(bool tracks) { m_tracksHover = tracks; }
    bool tracksHover() const { return m_tracksHover; }

    // Pressed look: held down, or its menu is open.
    bool isHighlighted() const;
    // Forgets a press whose release will not come here (the tab bar took the mouse for a drag).
    void cancelPress();

    // Applies the cell's width bounds as the button's minimum and maximum width.
    void constrainSizeWithCell(LITabCell *cell);
    // The tab menu for a right press, built anew each time; null for other presses, for a button
    // without item or tab bar.
    QMenu *menuForEvent(QMouseEvent *event);
    // The tab menu built last.
    QMenu *contextMenu() const { return m_ctMenu; }

    // The tab menu's actions; each acts on what the menu captured when it was built.
    void closeCurrentMenuItemAction(QAction *sender);
    void closeOthersMenuItemAction(QAction *sender);
    void closeLeftMenuItemAction(QAction *sender);
    void closeRightMenuItemAction(QAction *sender);
    void confirmOpenDocMenuItemAction(QAction *sender);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void leftPress(QMouseEvent *event);
    void postCloseRequests(const QVariant &items);

    std::unique_ptr<LITabCell> m_cell;
    qint64 m_tabState = 0;
    QPointer<LITabControl> m_tabControl;
    int m_tag = 0;
    Action m_action;
    bool m_continuous = false;
    QTimer *m_repeatTimer = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<QMenu> m_ctMenu;
    bool m_tracksHover = false;
    bool m_pressed = false;
};
