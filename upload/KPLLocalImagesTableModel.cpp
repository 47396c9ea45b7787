#include "upload/KPLLocalImagesTableModel.h"

#include <QImageReader>

KPLLocalImagesTableModel::KPLLocalImagesTableModel(QObject *parent) : QAbstractListModel(parent) {}

void KPLLocalImagesTableModel::setRows(const QList<KPLLocalImageRow> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void KPLLocalImagesTableModel::setRemoteURLs(const QStringList &remoteURLs)
{
    bool changed = false;
    for (qsizetype i = 0; i < m_rows.size() && i < remoteURLs.size(); ++i) {
        if (m_rows[i].remoteURL != remoteURLs[i]) {
            m_rows[i].remoteURL = remoteURLs[i];
            changed = true;
        }
    }
    if (changed && !m_rows.isEmpty()) {
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {RemoteURLRole, Qt::ToolTipRole});
    }
}

int KPLLocalImagesTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant KPLLocalImagesTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const KPLLocalImageRow &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case LocalURLRole:
        return row.localURL;
    case RemoteURLRole:
        return row.remoteURL;
    case ImagePathRole:
    case Qt::ToolTipRole:
        return row.displayImagePath;
    case Qt::DecorationRole:
        return thumbnail(row.displayImagePath);
    default:
        return {};
    }
}

QImage KPLLocalImagesTableModel::thumbnail(const QString &path) const
{
    const auto cached = m_thumbnails.constFind(path);
    if (cached != m_thumbnails.cend()) {
        return cached.value();
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kThumbnailSize || size.height() > kThumbnailSize)) {
        reader.setScaledSize(size.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (!image.isNull() && (image.width() > kThumbnailSize || image.height() > kThumbnailSize)) {
        image = image.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    m_thumbnails.insert(path, image);
    return image;
}
