#include "app/KPLBaseWindowControllerInterface.h"

#include "app/KPLLibraryWindowControllerInterface.h"

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QWidget>

namespace {

QHash<const QWidget *, KPLBaseWindowControllerInterface *> &controllers()
{
    static QHash<const QWidget *, KPLBaseWindowControllerInterface *> table;
    return table;
}

// The registered windows, front-most first. Qt keeps no stacking order of its own that every
// platform reports, so showing or activating a window moves it to the front here.
QList<const QWidget *> &windowOrder()
{
    static QList<const QWidget *> order;
    return order;
}

void moveToFront(const QWidget *window)
{
    windowOrder().removeAll(window);
    windowOrder().prepend(window);
}

class OrderWatcher : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) {
            moveToFront(static_cast<QWidget *>(watched));
        }
        return false;
    }
};

OrderWatcher &orderWatcher()
{
    static OrderWatcher watcher;
    return watcher;
}

} // namespace

bool KPLBaseWindowControllerInterface::isLibraryWindow() const
{
    return dynamic_cast<const KPLLibraryWindowControllerInterface *>(this) != nullptr;
}

KPLBaseWindowControllerInterface *KPLBaseWindowControllerInterface::forWidget(const QWidget *widget)
{
    if (!widget) {
        return nullptr;
    }
    return controllers().value(widget->window(), nullptr);
}

void KPLBaseWindowControllerInterface::setControllerForWindow(QWidget *window, KPLBaseWindowControllerInterface *controller)
{
    if (!window) {
        return;
    }
    if (!controller) {
        controllers().remove(window);
        windowOrder().removeAll(window);
        window->removeEventFilter(&orderWatcher());
        return;
    }
    if (!controllers().contains(window)) {
        QObject::connect(window, &QObject::destroyed, [window] {
            controllers().remove(window);
            windowOrder().removeAll(window);
        });
        window->installEventFilter(&orderWatcher());
        // A new window goes behind the others until it is shown.
        windowOrder().append(window);
    }
    controllers().insert(window, controller);
}

QList<KPLBaseWindowControllerInterface *> KPLBaseWindowControllerInterface::orderedWindowControllers()
{
    QList<KPLBaseWindowControllerInterface *> list;
    for (const QWidget *window : std::as_const(windowOrder())) {
        KPLBaseWindowControllerInterface *controller = controllers().value(window, nullptr);
        if (controller && window->isVisible() && !list.contains(controller)) {
            list << controller;
        }
    }
    return list;
}

void KPLBaseWindowControllerInterface::noteOrderedFront(const KPLBaseWindowControllerInterface *controller)
{
    for (auto it = controllers().cbegin(); it != controllers().cend(); ++it) {
        if (it.value() == controller) {
            moveToFront(it.key());
            return;
        }
    }
}
