#pragma once

#include "site/KPLLibraryExtensionItem.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>

// A merged list of extension field definitions as a table: the lock icon of theme fields
// (column "icon"), title, variable name, input height and example text.
class KPLExtensionTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit KPLExtensionTableModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    void setItems(const QList<KPLLibraryExtensionItemPtr> &items);
    const QList<KPLLibraryExtensionItemPtr> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The icon shown beside theme fields.
    static QIcon lockIcon();

private:
    QList<KPLLibraryExtensionItemPtr> m_items;
};
