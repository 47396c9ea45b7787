#pragma once

#include <QPoint>
#include <QWidget>

// The strip of the tab bar that holds the tab buttons. It draws nothing of its own; dragging its
// empty part moves the window (the window manager keeps the window on screen).
class KPLTabControllBGView : public QWidget
{
    Q_OBJECT

public:
    explicit KPLTabControllBGView(QWidget *parent = nullptr);

    // The press in global coordinates minus the window's position.
    QPoint initialLocation() const { return m_initialLocation; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint m_initialLocation;
    bool m_moving = false;
};
