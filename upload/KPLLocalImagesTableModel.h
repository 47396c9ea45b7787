#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

// One local image of a document in the local-images upload sheet.
struct KPLLocalImageRow {
    QString localURL;         // the source as the rendered HTML writes it (percent-encoded form)
    QString displayImagePath; // the image file
    QString remoteURL;        // its address on the chosen account; empty when not uploaded
};

// The rows of the local-images upload sheet: each row's image (a thumbnail made when first shown),
// local source and remote address.
class KPLLocalImagesTableModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        LocalURLRole = Qt::UserRole + 1,
        RemoteURLRole,
        ImagePathRole,
    };
    static constexpr int kThumbnailSize = 48;

    explicit KPLLocalImagesTableModel(QObject *parent = nullptr);

    const QList<KPLLocalImageRow> &rows() const { return m_rows; }
    void setRows(const QList<KPLLocalImageRow> &rows);
    // Changes the remote addresses in place (same rows, same order).
    void setRemoteURLs(const QStringList &remoteURLs);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QImage thumbnail(const QString &path) const;

    QList<KPLLocalImageRow> m_rows;
    mutable QHash<QString, QImage> m_thumbnails;
};
