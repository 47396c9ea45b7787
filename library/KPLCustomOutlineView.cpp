#include "library/KPLCustomOutlineView.h"

KPLCustomOutlineView::KPLCustomOutlineView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
}

void KPLCustomOutlineView::toggleExpenderItem(const QModelIndex &index)
{
    if (index.isValid()) {
        setExpanded(index, !isExpanded(index));
    }
}
