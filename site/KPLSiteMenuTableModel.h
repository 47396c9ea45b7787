#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QVariantMap>

// The site menu as a table: name, link, CSS class and whether the link opens a new window. Rows
// drag as "kKPLSiteMenuTableViewDataType": our keyed archive of the dragged row numbers.
class KPLSiteMenuTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static QString dragType() { return QStringLiteral("kKPLSiteMenuTableViewDataType"); }

    explicit KPLSiteMenuTableModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    void setItems(const QList<QVariantMap> &items);
    const QList<QVariantMap> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override { return {dragType()}; }
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    // The row numbers a drag of this model carries; empty for other data.
    static QList<int> rowsFromMimeData(const QMimeData *data);

private:
    QList<QVariantMap> m_items;
};
