#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QMimeData;

// The quick note's popover: a frameless tool window with a top strip and the note editor below
// it. It shows below a rectangle (the status icon), or at a point, kept on that screen, above
// every other window. It closes on Escape, when the program stops being the active one, and when
// another window of the program takes the keys from it; unless the user dragged it off by its top
// strip: then it stays as a window of its own, among the others, until it is closed (Escape
// closes it too). It takes drops: a status icon takes none on this desktop.
class KPLQuickNotePopover : public QWidget
{
    Q_OBJECT
public:
    explicit KPLQuickNotePopover(QWidget *parent = nullptr);

    // Puts `content` below the top strip (the popover owns it from now on).
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // Shows the popover with its top centred below `anchor` (global coordinates); an empty anchor
    // shows it with its top left at `point`. The popover stays on the screen of the anchor or point.
    void showBelow(const QRect &anchor, const QPoint &point);
    // The position `showBelow` gives a popover of `size`, on a screen whose free area is `screen`.
    static QPoint placement(const QSize &size, const QRect &anchor, const QPoint &point, const QRect &screen);

    // Dragged off by its top strip: no longer closes when the program or the popover is left, and
    // no longer stays above the other windows.
    bool isDetached() const { return m_detached; }
    void setDetached(bool detached);

    // Called after the popover was shown / closed, and with what was dropped on it.
    std::function<void()> didShow;
    std::function<void()> didClose;
    std::function<void(const QMimeData *)> didDrop;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The window with the keys changed: another window of the program closes the popover once the
    // popover had the keys (its own menus and dialogs do not).
    void focusWindowDidChange(QWindow *focus);

    QWidget *m_strip = nullptr;
    QPointer<QWidget> m_content;
    bool m_detached = false;
    bool m_hadFocus = false;
};
