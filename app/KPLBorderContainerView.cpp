#include "app/KPLBorderContainerView.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

KPLBorderContainerView::KPLBorderContainerView(QWidget *parent) : KPLContainerView(parent) {}

void KPLBorderContainerView::setBorderMask(int mask)
{
    if (mask == m_borderMask) {
        return;
    }
    m_borderMask = mask;
    setNeedsDisplay();
}

void KPLBorderContainerView::setBorderWidth(double width)
{
    if (width == m_borderWidth && !std::isnan(width)) {
        return;
    }
    m_borderWidth = width;
    setNeedsDisplay();
}

void KPLBorderContainerView::setBorderColor(const QColor &color)
{
    if (color == m_borderColor) {
        return;
    }
    m_borderColor = color;
    setNeedsDisplay();
}

int KPLBorderContainerView::borderStrips(int mask, const QRectF &rect, double width, Strips &strips)
{
    int count = 0;
    if (mask & KPLBorderEdgeBottom) {
        strips[count++] = QRectF(rect.left(), rect.bottom() - width, rect.width(), width);
    }
    if (mask & KPLBorderEdgeLeft) {
        strips[count++] = QRectF(rect.left(), rect.top(), width, rect.height());
    }
    if (mask & KPLBorderEdgeRight) {
        strips[count++] = QRectF(rect.right() - width, rect.top(), width, rect.height());
    }
    if (mask & KPLBorderEdgeTop) {
        strips[count++] = QRectF(rect.left(), rect.top(), rect.width(), width);
    }
    return count;
}

void KPLBorderContainerView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    drawBackground(painter, event->rect());
    Strips strips;
    const int count = borderStrips(m_borderMask, QRectF(rect()), m_borderWidth, strips);
    for (int i = 0; i < count; ++i) {
        painter.fillRect(strips[i], m_borderColor);
    }
}
