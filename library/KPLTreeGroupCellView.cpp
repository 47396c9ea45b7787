#include "library/KPLTreeGroupCellView.h"

#include <QEnterEvent>

KPLTreeGroupCellView::KPLTreeGroupCellView(QWidget *parent) : QWidget(parent) {}

void KPLTreeGroupCellView::setMouseInside(bool inside)
{
    if (m_mouseInside == inside) {
        return;
    }
    m_mouseInside = inside;
    update();
}

void KPLTreeGroupCellView::ensureTrackingArea()
{
    if (m_hasTrackingArea) {
        return;
    }
    m_hasTrackingArea = true;
    setAttribute(Qt::WA_Hover, true);
}

QWidget *KPLTreeGroupCellView::viewWithTag(int tag) const
{
    for (QWidget *child : findChildren<QWidget *>()) {
        if (child->property("tag").toInt() == tag && child->property("tag").isValid()) {
            return child;
        }
    }
    return nullptr;
}

void KPLTreeGroupCellView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (QWidget *control = viewWithTag(3)) {
        control->setVisible(true);
    }
    setMouseInside(true);
}

void KPLTreeGroupCellView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (QWidget *control = viewWithTag(3)) {
        control->setVisible(false);
    }
    setMouseInside(false);
}

void KPLTreeGroupCellView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ensureTrackingArea();
}
