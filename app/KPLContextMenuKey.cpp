#include "app/KPLContextMenuKey.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

KPLContextMenuKey::KPLContextMenuKey(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

KPLContextMenuKey::~KPLContextMenuKey()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

bool KPLContextMenuKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return QObject::eventFilter(watched, event);
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier) {
        return QObject::eventFilter(watched, event);
    }
    // The key goes to the control with the keys first, then up to its parents: it is answered
    // once, for the control that got it first.
    auto *target = static_cast<QWidget *>(watched);
    if (QWidget *focus = QApplication::focusWidget(); focus && focus != target && target->isAncestorOf(focus)) {
        return true;
    }
    if (!target->isEnabled()) {
        return true;
    }
    QPoint at = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    if (!target->rect().contains(at) || at.isNull()) {
        at = target->rect().center();
    }
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at), Qt::NoModifier);
    QApplication::sendEvent(target, &request);
    return true;
}
