#include "editor/tabs/KPLTabControllBGView.h"

#include <QMouseEvent>
#include <QWindow>

KPLTabControllBGView::KPLTabControllBGView(QWidget *parent) : QWidget(parent) { }

void KPLTabControllBGView::mousePressEvent(QMouseEvent *event)
{
    m_initialLocation = event->globalPosition().toPoint() - window()->pos();
    m_moving = false;
    event->accept();
}

void KPLTabControllBGView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (m_moving || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    // The window manager moves the window from here on, and keeps it on screen. Where it cannot,
    // the window follows the pointer.
    QWindow *handle = window()->windowHandle();
    m_moving = handle && handle->startSystemMove();
    if (!m_moving) {
        window()->move(event->globalPosition().toPoint() - m_initialLocation);
    }
}

void KPLTabControllBGView::mouseReleaseEvent(QMouseEvent *event)
{
    m_moving = false;
    event->accept();
}
