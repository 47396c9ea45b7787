#include "KPLExternalTopCatBaseViewController.h"

#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QVBoxLayout>

KPLExternalTopCatBaseViewController::KPLExternalTopCatBaseViewController(QObject *parent) : QObject(parent)
{
}

KPLExternalTopCatBaseViewController::~KPLExternalTopCatBaseViewController()
{
    delete m_popover;
}

void KPLExternalTopCatBaseViewController::setCatData(const KPLExternalCategoryItemPtr &item)
{
    m_catData = item;
}

QWidget *KPLExternalTopCatBaseViewController::view()
{
    if (!m_view) {
        m_view = loadView();
        viewDidLoad();
    }
    return m_view;
}

QWidget *KPLExternalTopCatBaseViewController::popover()
{
    if (!m_popover) {
        auto *frame = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        frame->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(view());
        frame->installEventFilter(this);
        m_popover = frame;
    }
    return m_popover;
}

void KPLExternalTopCatBaseViewController::showPopover(const QRect &anchor)
{
    QWidget *pop = popover();
    pop->adjustSize();
    pop->move(anchor.left(), anchor.bottom() + 1);
    m_isOpen = true;
    pop->show();
}

void KPLExternalTopCatBaseViewController::closePopover()
{
    if (m_popover && m_popover->isVisible()) {
        m_popover->hide(); // the hide event runs the close hooks
    } else {
        popoverClosed();
    }
}

bool KPLExternalTopCatBaseViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popover && event->type() == QEvent::Hide) {
        popoverClosed();
    }
    return QObject::eventFilter(watched, event);
}

void KPLExternalTopCatBaseViewController::popoverClosed()
{
    if (!m_isOpen) {
        return;
    }
    m_isOpen = false;
    emit popoverWillClose();
    viewWillClose();
    viewDidClose();
    emit popoverDidClose();
}

void KPLExternalTopCatBaseViewController::closePopoverOnReturn(QLineEdit *field)
{
    connect(field, &QLineEdit::returnPressed, this, &KPLExternalTopCatBaseViewController::closePopover);
}
