#pragma once

#include <QWidget>

// The header cell of a group row of a sidebar tree: its control tagged 3 (a child widget whose
// "tag" property is 3) shows only while the mouse is over the cell.
class KPLTreeGroupCellView : public QWidget
{
    Q_OBJECT
public:
    explicit KPLTreeGroupCellView(QWidget *parent = nullptr);

    bool mouseInside() const { return m_mouseInside; }
    // Stores the value; redraws only when it changes.
    void setMouseInside(bool inside);
    // Starts following the mouse (once).
    void ensureTrackingArea();
    bool hasTrackingArea() const { return m_hasTrackingArea; }
    // The child tagged `tag`, or null.
    QWidget *viewWithTag(int tag) const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_mouseInside = false;
    bool m_hasTrackingArea = false;
};
