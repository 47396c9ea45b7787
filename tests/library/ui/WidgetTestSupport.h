// Small tools of the library window's widget tests: a key pressed on a widget, and a count of a
// signal's emissions.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace VornTest {

inline void press(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &event);
}

struct SignalCount {
    int count = 0;
    QObject context; // ends the connection with the counter
    template <class Object, class Signal>
    SignalCount(Object *object, Signal signal)
    {
        QObject::connect(object, signal, &context, [this] { ++count; });
    }
};

} // namespace VornTest
