#pragma once

#include "library/KPLListDataItem.h"

#include <QDateTime>
#include <QString>

class KPLExternalListDataItem;
using KPLExternalListDataItemPtr = std::shared_ptr<KPLExternalListDataItem>;

// The row of one file of the disk (search results, the quick panel, the media pane, the open
// tabs of the external-folders window): its path, its attributes and an excerpt of its text.
// The base's URL, group flag and title stay unset.
class KPLExternalListDataItem : public KPLListDataItem
{
public:
    KPLExternalListDataItem() = default;
    // A row for the file, filled at once (`updateData`).
    explicit KPLExternalListDataItem(const QString &realPath);

    QString realPath() const { return m_realPath; }
    void setRealPath(const QString &realPath);
    QString fileName() const { return m_fileName; }
    QString content() const { return m_content; }
    void setContent(const QString &content) { m_content = content; }
    QDateTime creationDate() const { return m_creationDate; }
    QDateTime modificationDate() const { return m_modificationDate; }
    // Bytes; -1 until read.
    qint64 fileSize() const { return m_fileSize; }

    // Reads the file's dates and size, and its first lines (at most five, stopping once more than
    // 200 characters were read) as one line of text. Nothing is read when the file is missing.
    void updateData();

    KPLExternalListDataItem *asExternalRow() override { return this; }
    const KPLExternalListDataItem *asExternalRow() const override { return this; }

    // Equal to itself and to any external row with the same path.
    bool isEqual(const KPLListDataItem *other) const override;
    bool isEqualToWidget(const KPLExternalListDataItem *other) const;
    KPLListDataItemPtr copy() const override;

private:
    QString m_realPath;
    QString m_fileName;
    QString m_content;
    QDateTime m_creationDate;
    QDateTime m_modificationDate;
    qint64 m_fileSize = -1;
};
