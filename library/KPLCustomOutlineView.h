#pragma once

#include <QTreeView>

// The category tree of the document settings popover: a plain tree whose disclosure control
// toggles the row it belongs to.
class KPLCustomOutlineView : public QTreeView
{
    Q_OBJECT
public:
    explicit KPLCustomOutlineView(QWidget *parent = nullptr);

    // Collapses the row's item when it is expanded, else expands it.
    void toggleExpenderItem(const QModelIndex &index);
};
