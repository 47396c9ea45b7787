#include "site/KPLExtensionTableModel.h"

#include "core/LocalizedStrings.h"

#include <QPainter>
#include <QPixmap>

void KPLExtensionTableModel::setItems(const QList<KPLLibraryExtensionItemPtr> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

int KPLExtensionTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int KPLExtensionTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 5;
}

QIcon KPLExtensionTableModel::lockIcon()
{
    static const QIcon icon = [] {
        QIcon themed = QIcon::fromTheme(QStringLiteral("object-locked"));
        if (!themed.isNull()) {
            return themed;
        }
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::darkGray, 1.6));
        painter.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
        painter.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
        painter.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
        painter.fillRect(QRectF(3, 7, 10, 8), Qt::darkGray);
        return QIcon(pixmap);
    }();
    return icon;
}

QVariant KPLExtensionTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size()) {
        return {};
    }
    const KPLLibraryExtensionItemPtr &item = m_items[index.row()];
    if (index.column() == 0) {
        if (role == Qt::DecorationRole && item->isThemeExtension()) {
            return lockIcon();
        }
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    switch (index.column()) {
    case 1:
        return item->title();
    case 2:
        return item->variableName();
    case 3:
        return item->inputFieldHeight();
    default:
        return item->exampleText();
    }
}

QVariant KPLExtensionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return KPLLocalizedString(QStringLiteral("Preferences/Extension/TBExtCol-%1").arg(section + 1));
}
