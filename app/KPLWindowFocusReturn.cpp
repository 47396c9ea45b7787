#include "app/KPLWindowFocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

KPLWindowFocusReturn::KPLWindowFocusReturn(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

KPLWindowFocusReturn::~KPLWindowFocusReturn()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

bool KPLWindowFocusReturn::isTracked(const QWidget *window)
{
    if (!window || !window->isWindow()) {
        return false;
    }
    const Qt::WindowType type = window->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

bool KPLWindowFocusReturn::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::WindowActivate || type == QEvent::Hide) && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        if (isTracked(window)) {
            if (type == QEvent::WindowActivate) {
                m_order.removeAll(window);
                m_order.removeAll(nullptr);
                m_order.prepend(window);
            } else if (!event->spontaneous()) {
                // A spontaneous hide is the window manager's (a minimised window).
                windowClosed(window);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void KPLWindowFocusReturn::windowClosed(QWidget *window)
{
    const bool hadTheKeys = !m_order.isEmpty() && m_order.first() == window;
    m_order.removeAll(window);
    m_order.removeAll(nullptr);
    if (!hadTheKeys) {
        return;
    }
    // Once the closing has run its course: the window system may have given the keys to another
    // window of ours meanwhile, which then keeps them.
    QTimer::singleShot(0, this, [this] {
        QWidget *active = QApplication::activeWindow();
        if (active && active->isVisible()) {
            return;
        }
        for (const QPointer<QWidget> &below : std::as_const(m_order)) {
            if (below && below->isVisible() && !below->isMinimized()) {
                below->raise();
                below->activateWindow();
                return;
            }
        }
    });
}
