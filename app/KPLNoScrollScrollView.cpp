#include "app/KPLNoScrollScrollView.h"

#include <QWheelEvent>

KPLNoScrollScrollView::KPLNoScrollScrollView(QWidget *parent) : QScrollArea(parent)
{
    hideScrollers();
}

void KPLNoScrollScrollView::setIsScrollViewCanScroll(bool canScroll)
{
    m_isScrollViewCanScroll = canScroll;
    hideScrollers();
}

void KPLNoScrollScrollView::hideScrollers()
{
    const Qt::ScrollBarPolicy policy = m_isScrollViewCanScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
}

void KPLNoScrollScrollView::wheelEvent(QWheelEvent *event)
{
    if (m_isScrollViewCanScroll) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // Unhandled: Qt hands the event on to the parent widgets unchanged.
    event->ignore();
}
