#include "app/KPLContainerView.h"

#include <QPaintEvent>
#include <QPainter>

KPLContainerView::KPLContainerView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void KPLContainerView::setBgColor(const QColor &color)
{
    m_bgColor = color;
    setNeedsDisplay();
}

void KPLContainerView::setNeedsDisplay()
{
    update();
}

void KPLContainerView::drawBackground(QPainter &painter, const QRect &) const
{
    painter.fillRect(rect(), m_bgColor);
}

void KPLContainerView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    drawBackground(painter, event->rect());
}
