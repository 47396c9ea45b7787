#include "app/KPLQuickNotePopover.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kStripHeight = 12;
constexpr int kGap = 4;

} // namespace

KPLQuickNotePopover::KPLQuickNotePopover(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("quickNotePopover"));
    setAcceptDrops(true);
    resize(420, 380);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(1, 0, 1, 1);
    box->setSpacing(0);
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("quickNoteStrip"));
    m_strip->setFixedHeight(kStripHeight);
    m_strip->setCursor(Qt::SizeAllCursor);
    m_strip->setToolTip(tr("Drag to keep the quick note open as a window"));
    m_strip->installEventFilter(this);
    box->addWidget(m_strip);

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive && isVisible() && !m_detached) {
                hide();
            }
        });
        connect(app, &QGuiApplication::focusWindowChanged, this, &KPLQuickNotePopover::focusWindowDidChange);
    }
}

void KPLQuickNotePopover::setDetached(bool detached)
{
    m_detached = detached;
    // Changed on the shown window itself: the window manager keeps moving it meanwhile.
    if (QWindow *window = windowHandle()) {
        window->setFlag(Qt::WindowStaysOnTopHint, !detached);
    }
}

void KPLQuickNotePopover::focusWindowDidChange(QWindow *focus)
{
    QWindow *own = windowHandle();
    if (!own || !isVisible() || !focus) {
        // No window of the program has the keys: leaving the program is told on its own.
        return;
    }
    for (QWindow *window = focus; window; window = window->transientParent()) {
        if (window == own) {
            m_hadFocus = m_hadFocus || focus == own;
            return;
        }
    }
    const Qt::WindowType type = focus->type();
    if (m_detached || !m_hadFocus || type == Qt::Popup || type == Qt::ToolTip) {
        return;
    }
    hide();
}

void KPLQuickNotePopover::setContent(QWidget *content)
{
    if (m_content) {
        m_content->deleteLater();
    }
    m_content = content;
    content->setParent(this);
    static_cast<QVBoxLayout *>(layout())->addWidget(content, 1);
}

QPoint KPLQuickNotePopover::placement(const QSize &size, const QRect &anchor, const QPoint &point, const QRect &screen)
{
    QPoint at = anchor.isEmpty() ? point : QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + kGap);
    if (!anchor.isEmpty() && at.y() + size.height() > screen.bottom() + 1) {
        // A panel at the bottom of the screen: the popover goes above the icon.
        at.setY(anchor.top() - kGap - size.height());
    }
    if (screen.isValid()) {
        at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    }
    return at;
}

void KPLQuickNotePopover::showBelow(const QRect &anchor, const QPoint &point)
{
    QScreen *screen = QGuiApplication::screenAt(anchor.isEmpty() ? point : anchor.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect free = screen ? screen->availableGeometry() : QRect();
    setDetached(false);
    m_hadFocus = false;
    move(placement(size(), anchor, point, free));
    show();
    raise();
    activateWindow();
}

bool KPLQuickNotePopover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_strip && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The detach: the window manager moves the popover, which stays open from now on.
        setDetached(true);
        if (QWindow *window = windowHandle()) {
            window->startSystemMove();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void KPLQuickNotePopover::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown again while the system still counts it the window with the keys: no change follows.
    m_hadFocus = windowHandle() && QGuiApplication::focusWindow() == windowHandle();
    if (didShow) {
        didShow();
    }
}

void KPLQuickNotePopover::keyPressEvent(QKeyEvent *event)
{
    // Escape that the note's editor left alone.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KPLQuickNotePopover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_hadFocus = false;
    if (didClose) {
        didClose();
    }
}

void KPLQuickNotePopover::dragEnterEvent(QDragEnterEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void KPLQuickNotePopover::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void KPLQuickNotePopover::dropEvent(QDropEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (didDrop) {
        didDrop(event->mimeData());
    }
}
