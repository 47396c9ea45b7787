#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps windows on the screen they open on: no larger than its free area (panels and the
// window's own frame left out) and wholly inside it. Windows the program did not place are put
// in the middle of their parent window, or of the screen. Before the window manager has framed a
// window its frame is not known: the window keeps clear of a generous guess at it, and once it
// shows it is fitted again, to its real frame, from the place it was to take (a window put back
// where it was at quit returns there exactly when its frame fits the screen).
class WindowPlacement : public QObject
{
    Q_OBJECT
public:
    // The window rectangle `wanted` (without its frame, which adds `frame` around it) made to fit
    // `available`: shrunk to it where larger, then moved the least that puts the frame inside.
    static QRect fitted(const QRect &wanted, const QMargins &frame, const QRect &available);
    // The largest size the top-level `window` may take inside its frame on its screen.
    static QSize roomOnScreen(const QWidget *window);
    // Fits the top-level `window` to the screen that holds the middle of its rectangle (a window
    // not placed yet: of its parent window, else its own screen), moving it the least.
    static void fitToScreen(QWidget *window);
    // From now on every window and dialog of the application is fitted whenever it is shown, and
    // again once its frame is drawn.
    static void installForApplication();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
