#include "app/KPLDynamicControllListView.h"

KPLDynamicControllListView::KPLDynamicControllListView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setFrame(frame);
}

void KPLDynamicControllListView::setFrame(const QRect &frame)
{
    setFixedSize(frame.size());
    move(frame.topLeft());
}
