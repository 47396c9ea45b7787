#pragma once

#include <QToolButton>

class QPainter;

// The disclosure triangle of the panes: a checkable flat button pointing right when closed and
// down when open, drawn plainly (without the translucent look of the window behind it).
class KPLCustomDisclosureButton : public QToolButton
{
    Q_OBJECT
public:
    explicit KPLCustomDisclosureButton(QWidget *parent = nullptr);
    bool allowsVibrancy() const { return false; }
    // Draws the button as it looks open or closed into `rect` of `painter`, for a view that shows
    // one control per row without a widget for each.
    void paintAt(QPainter *painter, const QRect &rect, bool open) const;
};
