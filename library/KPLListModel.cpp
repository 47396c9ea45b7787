#include "library/KPLListModel.h"

#include "editor/KPLMDTextView.h"

#include "library/KPLListRowText.h"

#include <QSize>

KPLListModel::KPLListModel(QObject *parent) : QAbstractListModel(parent)
{
}

void KPLListModel::reloadData()
{
    beginResetModel();
    endResetModel();
}

void KPLListModel::rowDidChange(int row)
{
    if (row >= 0 && row < m_listContent.size()) {
        emit dataChanged(index(row, 0), index(row, 0));
    }
}

int KPLListModel::rowHeight(bool isGroup, int displayType)
{
    if (isGroup) {
        return kGroupRowHeight;
    }
    switch (displayType) {
    case KPLListRowText::TwoLine:
        return 46;
    case KPLListRowText::TitleOnly:
        return 32;
    default:
        return 80;
    }
}

KPLListDataItemPtr KPLListModel::rowAt(int row) const
{
    return row >= 0 && row < m_listContent.size() ? m_listContent.at(row) : nullptr;
}

bool KPLListModel::isDocumentRow(int row) const
{
    const KPLListDataItemPtr item = rowAt(row);
    return item && !item->isGroup();
}

int KPLListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_listContent.size());
}

QVariant KPLListModel::data(const QModelIndex &index, int role) const
{
    const KPLListDataItemPtr item = rowAt(index.row());
    if (!item || index.parent().isValid()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return item->title();
    case Qt::SizeHintRole:
        return QSize(0, rowHeight(item->isGroup(), m_displayType));
    case IsGroupRole:
        return item->isGroup();
    default:
        return {};
    }
}

Qt::ItemFlags KPLListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        // The list itself takes drops between its rows (its owner decides which), so the view
        // offers every position between rows to a drag.
        return m_dragData ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    }
    const KPLListDataItemPtr item = rowAt(index.row());
    if (!item) {
        return Qt::NoItemFlags;
    }
    if (item->isGroup()) {
        return Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | (m_dragData ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

QStringList KPLListModel::mimeTypes() const
{
    return {kKPL_LIB_DOC_PASTEBOARD_TYPE};
}

QMimeData *KPLListModel::mimeData(const QModelIndexList &indexes) const
{
    if (!m_dragData) {
        return nullptr;
    }
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && !rows.contains(index.row())) {
            rows << index.row();
        }
    }
    return m_dragData(rows);
}
