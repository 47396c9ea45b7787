#include "site/KPLSiteMenuTableView.h"

#include "site/KPLSiteMenuTableModel.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>

KPLSiteMenuTableView::KPLSiteMenuTableView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
}

bool KPLSiteMenuTableView::accepts(const QDropEvent *event) const
{
    return event->source() == this && event->mimeData()->hasFormat(KPLSiteMenuTableModel::dragType());
}

void KPLSiteMenuTableView::dragEnterEvent(QDragEnterEvent *event)
{
    if (accepts(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KPLSiteMenuTableView::dragMoveEvent(QDragMoveEvent *event)
{
    if (accepts(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KPLSiteMenuTableView::dropEvent(QDropEvent *event)
{
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    int row = rowAt(event->position().toPoint().y());
    if (row < 0) {
        row = model() ? model()->rowCount() : 0;
    }
    const QList<int> rows = KPLSiteMenuTableModel::rowsFromMimeData(event->mimeData());
    // The rows are moved by the handler: the drag must not remove them again.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (onDrop && !rows.isEmpty()) {
        onDrop(rows, row);
    }
}
