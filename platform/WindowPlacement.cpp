#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The frame a window has, or, before the window manager framed it, a generous guess: a title
// bar and borders as thick as most window managers draw them.
QMargins frameOf(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    if (handle && handle->isVisible() && !handle->frameMargins().isNull()) {
        return handle->frameMargins();
    }
    if (window->windowFlags() & Qt::FramelessWindowHint) {
        return {};
    }
    constexpr int border = 4;
    const int title = std::max(24, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
    return QMargins(border, title + border, border, border);
}

bool isPlaced(const QWidget *widget)
{
    if (!widget->isWindow() || widget->isMaximized() || widget->isFullScreen()) {
        return false;
    }
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace

QRect WindowPlacement::fitted(const QRect &wanted, const QMargins &frame, const QRect &available)
{
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    QRect window(wanted.topLeft(), wanted.size().boundedTo(room));
    QRect outer = window.marginsAdded(frame);
    outer.moveLeft(std::clamp(outer.left(), available.left(), std::max(available.left(), available.right() + 1 - outer.width())));
    outer.moveTop(std::clamp(outer.top(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height())));
    return outer.marginsRemoved(frame);
}

QSize WindowPlacement::roomOnScreen(const QWidget *window)
{
    const QScreen *screen = window ? window->screen() : nullptr;
    if (!screen) {
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    const QMargins frame = frameOf(window);
    const QSize available = screen->availableGeometry().size();
    return QSize(std::max(1, available.width() - frame.left() - frame.right()),
                 std::max(1, available.height() - frame.top() - frame.bottom()));
}

void WindowPlacement::fitToScreen(QWidget *window)
{
    if (!window || !isPlaced(window)) {
        return;
    }
    QRect wanted = window->geometry();
    const bool placed = window->testAttribute(Qt::WA_Moved);
    const QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *screen = placed ? QGuiApplication::screenAt(wanted.center()) : nullptr;
    if (!screen) {
        screen = parent && parent->isVisible() ? parent->screen() : window->screen();
    }
    if (!screen) {
        return;
    }
    const QRect available = screen->availableGeometry();
    if (!placed) {
        wanted.moveCenter(parent && parent->isVisible() ? parent->geometry().center() : available.center());
    }
    const QMargins frame = frameOf(window);
    QRect fit = fitted(wanted, frame, available);
    fit.setSize(fit.size().expandedTo(window->minimumSize()));
    if (!placed || fit != window->geometry()) {
        // The rectangle inside the frame: the window manager puts the frame around it (a
        // position given for the frame would be taken for the inside by some).
        window->setGeometry(fit);
    }
}

void WindowPlacement::installForApplication()
{
    static WindowPlacement *filter = nullptr;
    QCoreApplication *app = QCoreApplication::instance();
    if (!filter && app) {
        filter = new WindowPlacement(app);
        app->installEventFilter(filter);
    }
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType() && !event->spontaneous()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow()) {
            fitToScreen(widget);
        }
    }
    return QObject::eventFilter(watched, event);
}
