#include "library/KPLCustomOutlineView.h"

#include "app/KPLCustomDisclosureButton.h"

#include <QMouseEvent>

KPLCustomOutlineView::KPLCustomOutlineView(QWidget *parent)
    : QTreeView(parent), m_disclosure(new KPLCustomDisclosureButton(this))
{
    setHeaderHidden(true);
    m_disclosure->hide();
}

void KPLCustomOutlineView::toggleExpenderItem(const QModelIndex &index)
{
    if (index.isValid()) {
        setExpanded(index, !isExpanded(index));
    }
}

QRect KPLCustomOutlineView::disclosureRect(const QModelIndex &index) const
{
    if (!index.isValid() || !model() || !model()->hasChildren(index)) {
        return {};
    }
    const QRect row = visualRect(index);
    if (!row.isValid()) {
        return {};
    }
    const int side = qMin(indentation(), row.height());
    return QRect(row.left() - indentation() + (indentation() - side) / 2, row.top() + (row.height() - side) / 2, side, side);
}

void KPLCustomOutlineView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    const QRect control = disclosureRect(index);
    if (control.isEmpty()) {
        return;
    }
    m_disclosure->paintAt(painter, control.translated(0, rect.top() - visualRect(index).top()), isExpanded(index));
}

void KPLCustomOutlineView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(QPoint(viewport()->width() / 2, event->position().toPoint().y()));
    if (event->button() == Qt::LeftButton && disclosureRect(index).contains(event->position().toPoint())) {
        toggleExpenderItem(index);
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}
