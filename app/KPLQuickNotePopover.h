#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QMimeData;

// The quick note's popover: a frameless tool window with a top strip and the note editor below
// it. It shows below a rectangle (the status icon), or at a point, kept on that screen. It closes
// when the program stops being the active one, unless the user dragged it off by its top strip
// (then it stays as a window of its own until it is closed). It takes drops: a status icon takes
// none on this desktop.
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

    // Dragged off by its top strip: no longer closes when the program is left.
    bool isDetached() const { return m_detached; }
    void setDetached(bool detached) { m_detached = detached; }

    // Called after the popover was shown / closed, and with what was dropped on it.
    std::function<void()> didShow;
    std::function<void()> didClose;
    std::function<void(const QMimeData *)> didDrop;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *m_strip = nullptr;
    QPointer<QWidget> m_content;
    bool m_detached = false;
};
