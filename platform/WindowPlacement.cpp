#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The frame the window manager drew around the window; null before it framed it (or when it
// draws none).
QMargins knownFrame(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle && handle->isVisible() ? handle->frameMargins() : QMargins();
}

// A generous guess at a frame not drawn yet: a title bar and borders as thick as most window
// managers draw them.
QMargins guessedFrame(const QWidget *window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint) {
        return {};
    }
    constexpr int border = 4;
    const int title = std::max(24, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
    return QMargins(border, title + border, border, border);
}

// The frame a window has, or, before the window manager framed it, the guess.
QMargins frameOf(const QWidget *window)
{
    const QMargins known = knownFrame(window);
    return known.isNull() ? guessedFrame(window) : known;
}

// The windows fitted before their frame was drawn, by their window system window: each is fitted
// again once its frame is known.
QHash<const QWindow *, QPointer<QWidget>> &awaitingFrame()
{
    static QHash<const QWindow *, QPointer<QWidget>> windows;
    return windows;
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
    QMargins frame = knownFrame(window);
    if (frame.isNull() && !(window->windowFlags() & Qt::FramelessWindowHint)) {
        // Not framed yet. A window put back where it was keeps its place: a guessed frame larger
        // than the real one would move it. One placed anew keeps clear of the guess. Either is
        // fitted again to its real frame once the window manager has drawn it.
        frame = placed ? QMargins() : guessedFrame(window);
        if (const QWindow *handle = window->windowHandle()) {
            awaitingFrame().insert(handle, window);
        }
    }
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
    } else if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        if (const QWindow *handle = static_cast<QWidget *>(watched)->windowHandle()) {
            awaitingFrame().remove(handle);
        }
    } else if (event->type() == QEvent::Expose && watched->isWindowType() && !awaitingFrame().isEmpty()) {
        // Shown on the screen: the window manager has framed the window by now, where it frames
        // windows at all.
        const auto *handle = static_cast<const QWindow *>(watched);
        const auto waiting = awaitingFrame().constFind(handle);
        if (waiting != awaitingFrame().constEnd() && (!waiting.value() || !handle->frameMargins().isNull())) {
            const QPointer<QWidget> widget = waiting.value();
            awaitingFrame().remove(handle);
            if (widget) {
                // After the expose is handled: the move it may make is a new request.
                QMetaObject::invokeMethod(
                    widget, [widget] { fitToScreen(widget); }, Qt::QueuedConnection);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
