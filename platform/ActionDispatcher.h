#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QWidget;

// Sends menu and key actions, named by their selector ("toggleStrong:"), along the responder
// chain: the start widget (the focus widget when none is given) and its parents, then the extra
// responders of its window (its window controller), then the application's responders. While a
// menu bar holds the keys (opened with Alt or Alt and a letter), the chain starts at the widget
// of its window that had the focus before, as it does for a menu opened with the mouse.
//
// An object answers an action when it has an invokable method of the selector's name without the
// colon that takes the sender: `Q_INVOKABLE void toggleStrong(QObject *sender)`; a name that C++
// reserves takes a trailing underscore (`delete:` is answered by `delete_`). Enabling asks
// the answering object's `validateUserInterfaceItem(QAction *)` when it has one.
class ActionDispatcher
{
public:
    // The first object of the chain that answers `selector`, or null.
    static QObject *targetForAction(const QString &selector, QWidget *start = nullptr);
    // Calls the action on the first object that answers it; false (and the unanswered handler
    // is told) when none does.
    static bool sendAction(const QString &selector, QObject *sender, QWidget *start = nullptr);
    // Whether the menu item is enabled: false without an answering object, else the object's own
    // validation (true when it has none). The item names its selector in the property "selector",
    // else in its object name.
    static bool validate(QAction *item, QWidget *start = nullptr);
    static QString selectorOf(const QAction *item);

    // Whether `object` answers `selector`.
    static bool answers(const QObject *object, const QString &selector);

    // Responders after a window's widgets: its controller. Installed by the application.
    static void setWindowResponders(std::function<QList<QObject *>(QWidget *window)> responders);
    // Responders at the end of every chain: the application delegate.
    static void setApplicationResponders(std::function<QList<QObject *>()> responders);
    // Told of every action that nothing answered (tools record them).
    static void setUnansweredHandler(std::function<void(const QString &selector)> handler);
};
