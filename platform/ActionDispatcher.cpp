#include "platform/ActionDispatcher.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPointer>
#include <QWidget>

namespace {

std::function<QList<QObject *>(QWidget *)> &windowResponders()
{
    static std::function<QList<QObject *>(QWidget *)> responders;
    return responders;
}

std::function<QList<QObject *>()> &applicationResponders()
{
    static std::function<QList<QObject *>()> responders;
    return responders;
}

std::function<void(const QString &)> &unansweredHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

QByteArray methodName(const QString &selector)
{
    QString name = selector;
    if (name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
    }
    // A name that C++ reserves gets a trailing underscore: "delete:" is answered by `delete_`.
    if (name == QLatin1String("delete")) {
        name += QLatin1Char('_');
    }
    return name.toLatin1();
}

int actionMethodIndex(const QObject *object, const QString &selector)
{
    if (!object || selector.isEmpty()) {
        return -1;
    }
    const QByteArray signature = methodName(selector) + "(QObject*)";
    const int index = object->metaObject()->indexOfMethod(signature.constData());
    if (index < 0) {
        return -1;
    }
    const QMetaMethod method = object->metaObject()->method(index);
    return method.methodType() == QMetaMethod::Signal ? -1 : index;
}

// The widget that held the keyboard focus when a menu bar took it (Alt, or Alt and a menu's
// letter): while the bar has the keys, its menus' items act where the user was.
QPointer<QWidget> &focusBeforeMenuBar()
{
    static QPointer<QWidget> widget;
    return widget;
}

void followFocusIntoMenuBars()
{
    static QPointer<QCoreApplication> followed;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || followed == app) {
        return;
    }
    followed = app;
    QObject::connect(app, &QApplication::focusChanged, app, [](QWidget *old, QWidget *now) {
        if (qobject_cast<QMenuBar *>(now) && old && !qobject_cast<QMenuBar *>(old)) {
            focusBeforeMenuBar() = old;
        }
    });
}

// From the application's start, so that a menu bar's first taking of the keys is seen.
Q_COREAPP_STARTUP_FUNCTION(followFocusIntoMenuBars)

// Where the chain starts without a widget given: the focus widget, or, while a menu bar holds the
// keys, the widget of its window that had them before.
QWidget *focusedResponder()
{
    followFocusIntoMenuBars();
    QWidget *focus = QApplication::focusWidget();
    QWidget *before = focusBeforeMenuBar();
    if (qobject_cast<QMenuBar *>(focus) && before && before->window() == focus->window()) {
        return before;
    }
    return focus;
}

QList<QObject *> chain(QWidget *start)
{
    QList<QObject *> objects;
    QWidget *widget = start ? start : focusedResponder();
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        objects << w;
    }
    QWidget *window = widget ? widget->window() : QApplication::activeWindow();
    // A popup (a popover, a drop-down) belongs to the window it opened from: typing in its field
    // leaves that window's commands reachable.
    while (window && window->windowType() == Qt::Popup && window->parentWidget()) {
        window = window->parentWidget()->window();
    }
    if (windowResponders() && window) {
        objects << windowResponders()(window);
    }
    if (applicationResponders()) {
        objects << applicationResponders()();
    }
    return objects;
}

} // namespace

bool ActionDispatcher::answers(const QObject *object, const QString &selector)
{
    return actionMethodIndex(object, selector) >= 0;
}

QObject *ActionDispatcher::targetForAction(const QString &selector, QWidget *start)
{
    for (QObject *object : chain(start)) {
        if (answers(object, selector)) {
            return object;
        }
    }
    return nullptr;
}

bool ActionDispatcher::sendAction(const QString &selector, QObject *sender, QWidget *start)
{
    QObject *target = targetForAction(selector, start);
    if (!target) {
        if (unansweredHandler()) {
            unansweredHandler()(selector);
        }
        return false;
    }
    const QMetaMethod method = target->metaObject()->method(actionMethodIndex(target, selector));
    return method.invoke(target, Qt::DirectConnection, Q_ARG(QObject *, sender));
}

QString ActionDispatcher::selectorOf(const QAction *item)
{
    if (!item) {
        return {};
    }
    const QVariant selector = item->property("selector");
    return selector.isValid() ? selector.toString() : item->objectName();
}

bool ActionDispatcher::validate(QAction *item, QWidget *start)
{
    QObject *target = targetForAction(selectorOf(item), start);
    if (!target) {
        return false;
    }
    const int index = target->metaObject()->indexOfMethod("validateUserInterfaceItem(QAction*)");
    if (index < 0) {
        return true;
    }
    bool enabled = true;
    target->metaObject()->method(index).invoke(target, Qt::DirectConnection, Q_RETURN_ARG(bool, enabled),
                                               Q_ARG(QAction *, item));
    return enabled;
}

void ActionDispatcher::setWindowResponders(std::function<QList<QObject *>(QWidget *)> responders)
{
    followFocusIntoMenuBars();
    windowResponders() = std::move(responders);
}

void ActionDispatcher::setApplicationResponders(std::function<QList<QObject *>()> responders)
{
    applicationResponders() = std::move(responders);
}

void ActionDispatcher::setUnansweredHandler(std::function<void(const QString &)> handler)
{
    unansweredHandler() = std::move(handler);
}
