#include "publish/KPLPublishingServiceItemView.h"

#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KPLPublishingServiceItemView::KPLPublishingServiceItemView(QWidget *parent) : QWidget(parent)
{
    m_imageView = new QLabel(this);
    m_imageView->setFixedSize(32, 32);
    m_imageView->setScaledContents(true);
    m_lbServiceName = new QLabel(this);
    m_lbServiceURL = new QLabel(this);
    for (QLabel *label : {m_lbServiceName, m_lbServiceURL}) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    QFont small = m_lbServiceURL->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_lbServiceURL->setFont(small);
    m_editServiceButton = new QPushButton(KPLLocalizedTitle(QStringLiteral("Edit")), this);
    m_removeServiceButton = new QPushButton(KPLLocalizedTitle(QStringLiteral("Remove")), this);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(m_lbServiceName);
    texts->addWidget(m_lbServiceURL);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(m_imageView);
    layout->addLayout(texts, 1);
    layout->addWidget(m_editServiceButton);
    layout->addWidget(m_removeServiceButton);
}
