#pragma once

#include <QTreeView>

class KPLCustomDisclosureButton;

// The category tree of the document settings popover: a plain tree whose disclosure control (the
// panes' disclosure button, drawn in each row with children) toggles the row it belongs to.
class KPLCustomOutlineView : public QTreeView
{
    Q_OBJECT
public:
    explicit KPLCustomOutlineView(QWidget *parent = nullptr);

    // Collapses the row's item when it is expanded, else expands it.
    void toggleExpenderItem(const QModelIndex &index);
    // Where the disclosure control of `index` sits, in the viewport; empty for a row without
    // children.
    QRect disclosureRect(const QModelIndex &index) const;
    KPLCustomDisclosureButton *disclosureButton() const { return m_disclosure; }

protected:
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Never shown: it draws the control of every row in the state of that row.
    KPLCustomDisclosureButton *m_disclosure;
};
