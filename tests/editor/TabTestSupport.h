#pragma once

#include "tests/support/TestSupport.h"

#include "editor/tabs/KPLTabControllBGView.h"
#include "editor/tabs/LITabButton.h"
#include "editor/tabs/LITabControl.h"
#include "editor/tabs/LITabDataSource.h"
#include "editor/tabs/LITabDelegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QVariant>
#include <QWindow>

#include <ostream>

inline void PrintTo(const QVariant &v, std::ostream *os)
{
    *os << (v.isValid() ? v.toString().toStdString() : std::string("<none>"));
}

namespace TabTest {

// Items are the numbers 1..n titled "Tab 1"...; each offers a menu (one action unless told
// otherwise). Reported orders are adopted; everything asked is counted.
class Source : public LITabDataSource
{
public:
    explicit Source(int count)
    {
        m_menu.addAction(QStringLiteral("Close"));
        for (int i = 1; i <= count; ++i) {
            items.append(i);
            titles.insert(i, QStringLiteral("Tab %1").arg(i));
        }
    }

    int tabControlNumberOfTabs(LITabControl *) override { return int(items.size()); }
    LITabItem tabControlItemAtIndex(LITabControl *, int index) override { return items.value(index); }
    QMenu *tabControlMenuForItem(LITabControl *, const LITabItem &) override
    {
        return menuMode == NoMenu ? nullptr : menuMode == EmptyMenu ? &m_emptyMenu : &m_menu;
    }
    QString tabControlTitleForItem(LITabControl *, const LITabItem &item) override { return titles.value(item.toInt()); }
    void tabControlSetTitleForItem(LITabControl *, const QString &title, const LITabItem &item) override
    {
        ++setTitleCalls;
        titles.insert(item.toInt(), title);
    }
    bool tabControlCanReorderItem(LITabControl *, const LITabItem &) override { return canReorder; }
    void tabControlDidReorderItems(LITabControl *, const QList<LITabItem> &ordered) override
    {
        items = ordered;
        reports.append(ordered);
    }
    void tabControlDidChangeSelection(const Notification &) override { ++selectionCalls; }
    std::optional<bool> tabControlCanEditItem(LITabControl *, const LITabItem &) override { return canEdit; }

    enum MenuMode { OneAction, EmptyMenu, NoMenu };
    QList<LITabItem> items;
    QHash<int, QString> titles;
    MenuMode menuMode = OneAction;
    bool canReorder = true;
    std::optional<bool> canEdit;
    QList<QList<LITabItem>> reports;
    int selectionCalls = 0;
    int setTitleCalls = 0;

private:
    QMenu m_menu;
    QMenu m_emptyMenu;
};

// Runs what the event loop has queued, deferred deletions included.
inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A pointer that enters through the window, so grabs and enter/leave apply as for a real one.
// Places are given on a widget and taken in window coordinates at once, so a widget that goes away
// during the events is never touched again.
class Pointer
{
public:
    explicit Pointer(QWidget *window) : m_window(window) { }

    void moveTo(QWidget *target, QPointF local) { send(QEvent::MouseMove, at(target, local), Qt::NoButton, m_held); }
    void press(QWidget *target, QPointF local, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF place = at(target, local);
        send(QEvent::MouseMove, place, Qt::NoButton, m_held);
        send(QEvent::MouseButtonPress, place, button, button);
        m_held = button;
    }
    void doublePress(QWidget *target, QPointF local)
    {
        send(QEvent::MouseButtonDblClick, at(target, local), Qt::LeftButton, Qt::LeftButton);
        m_held = Qt::LeftButton;
    }
    void release(QWidget *target, QPointF local) { releaseAt(at(target, local)); }
    void click(QWidget *target, QPointF local)
    {
        const QPointF place = at(target, local);
        send(QEvent::MouseMove, place, Qt::NoButton, m_held);
        send(QEvent::MouseButtonPress, place, Qt::LeftButton, Qt::LeftButton);
        m_held = Qt::LeftButton;
        releaseAt(place);
    }
    static QPointF middle(QWidget *w) { return QPointF(w->width() / 2.0, w->height() / 2.0); }

private:
    QPointF at(QWidget *target, QPointF local) const { return target->mapTo(m_window, local); }
    void releaseAt(QPointF place)
    {
        const Qt::MouseButton button = Qt::MouseButton(int(m_held));
        m_held = Qt::NoButton;
        send(QEvent::MouseButtonRelease, place, button, Qt::NoButton);
    }
    void send(QEvent::Type type, QPointF inWindow, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, inWindow, inWindow, m_window->mapToGlobal(inWindow), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window->windowHandle(), &event);
        settle();
    }

    QWidget *m_window;
    Qt::MouseButtons m_held = Qt::NoButton;
};

// Closes the menus a step opened.
inline void closePopups()
{
    while (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        settle();
    }
}

} // namespace TabTest
