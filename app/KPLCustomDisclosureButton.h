#pragma once

#include <QToolButton>

// The disclosure triangle of the panes: a checkable flat button pointing right when closed and
// down when open, drawn plainly (without the translucent look of the window behind it).
class KPLCustomDisclosureButton : public QToolButton
{
    Q_OBJECT
public:
    explicit KPLCustomDisclosureButton(QWidget *parent = nullptr);
    bool allowsVibrancy() const { return false; }
};
