#pragma once

#include "library/KPLListDataItem.h"

#include <QAbstractListModel>
#include <QList>

#include <functional>

// The rows of a document list, in display order, for the list's table. The list content is
// refilled by its owner and announced with `reloadData`. Heights depend on the row kind and the
// display style only, so asking for them reads no file; group rows can't be selected.
class KPLListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IsGroupRole = Qt::UserRole + 1 };

    static constexpr int kGroupRowHeight = 20;

    explicit KPLListModel(QObject *parent = nullptr);

    // The live rows; call `reloadData` after changing them.
    QList<KPLListDataItemPtr> &listContent() { return m_listContent; }
    const QList<KPLListDataItemPtr> &listContent() const { return m_listContent; }
    void reloadData();
    // Redraws one row whose record changed in place.
    void rowDidChange(int row);

    int displayType() const { return m_displayType; }
    // Changes the row heights; the owner reloads.
    void setDisplayType(int type) { m_displayType = type; }
    // 20 for group rows; 46 in the two-line style, 32 in the title-only style, 80 otherwise.
    static int rowHeight(bool isGroup, int displayType);

    KPLListDataItemPtr rowAt(int row) const;
    bool isDocumentRow(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Drags: document rows can be dragged (copy only) once the owner installs what a drag of rows
    // carries; from then on the list takes drops between rows (never onto a row), which the owner
    // decides, never the model.
    using DragData = std::function<QMimeData *(const QList<int> &rows)>;
    void setDragData(DragData dragData) { m_dragData = std::move(dragData); }
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool dropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &) override { return false; }

private:
    QList<KPLListDataItemPtr> m_listContent;
    int m_displayType = 0;
    DragData m_dragData;
};
