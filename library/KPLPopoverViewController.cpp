/*
 * Builds a view lazily, shows it in a frameless pop-up and runs the close hooks when that pop-up
 * goes away. Hiding is the common path: the event filter on the frame turns its hide event into
 * popoverClosed, whether closePopover or Qt's own popup handling hid it. Two flags, m_isOpen and
 * m_isDismissing, decide whether a close reaches the hooks.
 */
#include "library/KPLPopoverViewController.h"

#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QVBoxLayout>

KPLPopoverViewController::KPLPopoverViewController(QObject *parent) : QObject(parent) {}

KPLPopoverViewController::~KPLPopoverViewController()
{
    if (m_popover) {
        // No close hooks on a controller being taken apart.
        m_popover->removeEventFilter(this);
        delete m_popover;
    }
    // Once shown in the frame, the view is its child and went with it, leaving m_view null; only a
    // view without a parent is deleted here.
    if (m_view && !m_view->parentWidget()) {
        delete m_view;
    }
}

QWidget *KPLPopoverViewController::view()
{
    if (!m_view) {
        m_view = loadView();
        // m_view is set by now, so viewDidLoad can call view() without loading again.
        viewDidLoad();
    }
    return m_view;
}

QWidget *KPLPopoverViewController::popover()
{
    if (!m_popover) {
        auto *frame = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        frame->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(8, 8, 8, 8);
        // The layout makes the frame the view's parent, and so its owner.
        layout->addWidget(view());
        frame->installEventFilter(this);
        m_popover = frame;
    }
    return m_popover;
}

void KPLPopoverViewController::showPopover(const QRect &anchor)
{
    QWidget *pop = popover();
    pop->adjustSize();
    pop->move(anchor.left(), anchor.bottom() + 1);
    m_isOpen = true;
    pop->show();
    // The field that is there to be typed in takes the keys at once, its text chosen so that
    // typing replaces it.
    if (QLineEdit *field = initialFirstResponder()) {
        field->setFocus(Qt::PopupFocusReason);
        field->selectAll();
    }
}

QLineEdit *KPLPopoverViewController::initialFirstResponder()
{
    QWidget *content = view();
    // The chain of a window is a ring; it comes back to the view.
    int left = 10000;
    for (QWidget *next = content->nextInFocusChain(); next && next != content && left-- > 0;
         next = next->nextInFocusChain()) {
        if (!content->isAncestorOf(next)) {
            continue;
        }
        auto *field = qobject_cast<QLineEdit *>(next);
        // isVisibleTo ignores that the pop-up may still be hidden, so this also works before
        // showing.
        if (field && field->isEnabled() && !field->isReadOnly() && field->isVisibleTo(content)) {
            return field;
        }
    }
    return nullptr;
}

void KPLPopoverViewController::closePopover()
{
    if (m_popover && m_popover->isVisible()) {
        m_popover->hide(); // the hide event runs the close hooks
    } else {
        popoverClosed();
    }
}

void KPLPopoverViewController::dismissPopoverWithoutClosing()
{
    if (m_popover && m_popover->isVisible()) {
        m_isDismissing = true;
        // m_isOpen stays true, so a later closePopover still runs the hooks, even when they run
        // once per showing.
        m_popover->hide();
        m_isDismissing = false;
    }
}

bool KPLPopoverViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popover && event->type() == QEvent::Hide) {
        popoverClosed();
    }
    return QObject::eventFilter(watched, event);
}

void KPLPopoverViewController::popoverClosed()
{
    if (m_isDismissing) {
        return;
    }
    if (m_closesOncePerShowing && !m_isOpen) {
        return;
    }
    // Cleared before the hooks, so with m_closesOncePerShowing a hook that calls closePopover
    // again does not repeat them.
    m_isOpen = false;
    emit popoverWillClose();
    viewWillClose();
    viewDidClose();
    emit popoverDidClose();
}

void KPLPopoverViewController::closePopoverOnReturn(QLineEdit *field)
{
    connect(field, &QLineEdit::returnPressed, this, &KPLPopoverViewController::closePopover);
}
