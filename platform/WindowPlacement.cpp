#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QList>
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
    constexpr int border = 4;
    const int title = std::max(24, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
    return QMargins(border, title + border, border, border);
}

bool isFrameless(const QWidget *window)
{
    return window->windowFlags() & Qt::FramelessWindowHint;
}

// The frame a window has, or, before the window manager framed it, the guess.
QMargins frameOf(const QWidget *window)
{
    const QMargins known = knownFrame(window);
    return known.isNull() && !isFrameless(window) ? guessedFrame(window) : known;
}

// A window fitted before its frame was drawn: the place it was to take and the place the guessed
// frame left it. Once the real frame is known, the window is fitted again from the place it was
// to take (a guess larger than the frame moved it further than needed), unless it was placed anew
// meanwhile.
struct AwaitingFrame {
    QPointer<QWidget> window;
    QRect wanted;
    QRect fit;
};

// Kept by widget: a window whose native window is made anew waits for the new one's frame.
QList<AwaitingFrame> &awaitingFrame()
{
    static QList<AwaitingFrame> windows;
    return windows;
}

void forgetAwaiting(const QWidget *window)
{
    awaitingFrame().removeIf([window](const AwaitingFrame &entry) { return !entry.window || entry.window == window; });
}

bool isPlaced(const QWidget *widget)
{
    if (!widget->isWindow() || widget->isMaximized() || widget->isFullScreen()) {
        return false;
    }
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

// Puts `window` at `wanted` fitted to `screen` with `frame` around it, when that changes anything
// (or always, for a window not placed before).
void place(QWidget *window, const QRect &wanted, const QMargins &frame, const QScreen *screen, bool always)
{
    QRect fit = WindowPlacement::fitted(wanted, frame, screen->availableGeometry());
    fit.setSize(fit.size().expandedTo(window->minimumSize()));
    if (always || fit != window->geometry()) {
        // The rectangle inside the frame: the window manager puts the frame around it (a
        // position given for the frame would be taken for the inside by some).
        window->setGeometry(fit);
    }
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
    // Where the window was to go, when it was fitted to a guessed frame and has not moved since.
    for (const AwaitingFrame &entry : std::as_const(awaitingFrame())) {
        if (entry.window == window && entry.fit == wanted) {
            wanted = entry.wanted;
        }
    }
    const bool placed = window->testAttribute(Qt::WA_Moved);
    const QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *screen = placed ? QGuiApplication::screenAt(wanted.center()) : nullptr;
    if (!screen) {
        screen = parent && parent->isVisible() ? parent->screen() : window->screen();
    }
    if (!screen) {
        return;
    }
    if (!placed) {
        wanted.moveCenter(parent && parent->isVisible() ? parent->geometry().center()
                                                        : screen->availableGeometry().center());
    }
    const QMargins known = knownFrame(window);
    const bool framed = !known.isNull() || isFrameless(window);
    place(window, wanted, framed ? known : guessedFrame(window), screen, !placed);
    forgetAwaiting(window);
    if (!framed) {
        awaitingFrame().append({window, wanted, window->geometry()});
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
    } else if (event->type() == QEvent::Hide && watched->isWidgetType() && !awaitingFrame().isEmpty()) {
        forgetAwaiting(static_cast<QWidget *>(watched));
    } else if (event->type() == QEvent::Expose && watched->isWindowType() && !awaitingFrame().isEmpty()) {
        // Shown on the screen: the window manager has framed the window by now, where it frames
        // windows at all.
        const auto *handle = static_cast<const QWindow *>(watched);
        QList<AwaitingFrame> &waiting = awaitingFrame();
        const auto framed = std::find_if(waiting.cbegin(), waiting.cend(), [handle](const AwaitingFrame &entry) {
            return entry.window && entry.window->windowHandle() == handle && !handle->frameMargins().isNull();
        });
        if (framed != waiting.cend()) {
            const AwaitingFrame entry = *framed;
            waiting.erase(framed);
            // After the expose is handled: the move it may make is a new request.
            QMetaObject::invokeMethod(
                entry.window,
                [entry] {
                    QWidget *window = entry.window;
                    if (!window || !isPlaced(window) || !window->isVisible()) {
                        return;
                    }
                    const QRect wanted = window->geometry() == entry.fit ? entry.wanted : window->geometry();
                    const QScreen *screen = QGuiApplication::screenAt(wanted.center());
                    if (!screen) {
                        screen = window->screen();
                    }
                    if (screen) {
                        place(window, wanted, knownFrame(window), screen, false);
                    }
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}
