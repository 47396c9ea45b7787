#include "KPLDocumentInfoViewController.h"

#include "KPLBaseWindowController.h"

#include "core/LocalizedStrings.h"

#include <QLabel>
#include <QVBoxLayout>

KPLDocumentInfoViewController::KPLDocumentInfoViewController(QWidget *parent) : QWidget(parent)
{
    m_title = new QLabel(KPLLocalizedString(QStringLiteral("Outline")), this);
    QFont font = m_title->font();
    font.setPixelSize(13);
    font.setBold(true);
    m_title->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_title);
    layout->addStretch(1);
    resize(kDefaultWidth, 520);
    setAutoFillBackground(true);
}

void KPLDocumentInfoViewController::updateUIWithDarkMode(bool dark)
{
    Q_UNUSED(dark);
    update();
}
