#include "site/KPLSiteMenuTableModel.h"

#include "site/KPLSiteMenuData.h"
#include "core/LocalizedStrings.h"
#include "platform/Archive.h"

#include <QMimeData>

#include <algorithm>

void KPLSiteMenuTableModel::setItems(const QList<QVariantMap> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

int KPLSiteMenuTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int KPLSiteMenuTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant KPLSiteMenuTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size()) {
        return {};
    }
    const QVariantMap &item = m_items[index.row()];
    if (index.column() == 3) {
        if (role == Qt::CheckStateRole) {
            return KPLSiteMenuData::targetOpensNewWindow(item.value(QStringLiteral("target"))) ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    static const char *const keys[] = {"name", "url", "className"};
    return item.value(QLatin1String(keys[index.column()])).toString();
}

QVariant KPLSiteMenuTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return KPLLocalizedString(QStringLiteral("Preferences/Extension/TBMenuCol-%1").arg(section + 1));
}

Qt::ItemFlags KPLSiteMenuTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QMimeData *KPLSiteMenuTableModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (!rows.contains(index.row())) {
            rows.append(index.row());
        }
    }
    std::sort(rows.begin(), rows.end());
    QVariantList list;
    for (int row : rows) {
        list.append(row);
    }
    auto *data = new QMimeData;
    data->setData(dragType(), Archive::keyedDataWithRootObject(list));
    return data;
}

QList<int> KPLSiteMenuTableModel::rowsFromMimeData(const QMimeData *data)
{
    QList<int> rows;
    if (!data || !data->hasFormat(dragType())) {
        return rows;
    }
    const std::optional<QVariant> root = Archive::keyedRootObject(data->data(dragType()));
    if (!root) {
        return rows;
    }
    for (const QVariant &value : root->toList()) {
        rows.append(value.toInt());
    }
    return rows;
}
