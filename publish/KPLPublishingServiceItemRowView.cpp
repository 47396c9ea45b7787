#include "publish/KPLPublishingServiceItemRowView.h"

KPLPublishingServiceItemRowView::KPLPublishingServiceItemRowView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cell_identifier"));
    resize(kWidth, kHeight);
}

void KPLPublishingServiceItemRowView::setSelected(bool selected)
{
    m_selected = selected;
    update();
}
