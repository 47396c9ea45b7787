#include "app/KPLCustomDisclosureButton.h"

#include <QPainter>
#include <QStyleOptionToolButton>

KPLCustomDisclosureButton::KPLCustomDisclosureButton(QWidget *parent) : QToolButton(parent)
{
    setCheckable(true);
    setAutoRaise(true);
    setArrowType(Qt::RightArrow);
    connect(this, &QToolButton::toggled, this, [this](bool open) { setArrowType(open ? Qt::DownArrow : Qt::RightArrow); });
}

void KPLCustomDisclosureButton::paintAt(QPainter *painter, const QRect &rect, bool open) const
{
    if (!painter || rect.isEmpty()) {
        return;
    }
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.rect = rect;
    option.arrowType = open ? Qt::DownArrow : Qt::RightArrow;
    option.iconSize = rect.size() * 3 / 4;
    // Drawn as a control of the row, never as the focused or pressed button itself.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver);
    option.state |= QStyle::State_Enabled | QStyle::State_AutoRaise;
    painter->save();
    style()->drawComplexControl(QStyle::CC_ToolButton, &option, painter, this);
    painter->restore();
}
