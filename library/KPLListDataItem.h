#pragma once

#include <QString>
#include <QUrl>

#include <memory>

class KPLExternalListDataItem;
class KPLLibraryListDataItem;
class KPLListDataItem;
using KPLListDataItemPtr = std::shared_ptr<KPLListDataItem>;

// The base record of a document-list row: a title, a file URL and the group-header flag. Rows are
// plain data and hold no reference to a view; lists keep them in shared pointers.
class KPLListDataItem
{
public:
    KPLListDataItem() = default;
    virtual ~KPLListDataItem() = default;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    bool isGroup() const { return m_isGroup; }
    void setIsGroup(bool isGroup) { m_isGroup = isGroup; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

    // Row equality as the lists search, count and remove rows by it; a plain row equals only
    // itself. Rows are never keys of hashed containers.
    virtual bool isEqual(const KPLListDataItem *other) const { return other == this; }
    // A new row of the same class with the fields its class carries over.
    virtual KPLListDataItemPtr copy() const;

    // The id of the library article the row lists; 0 when it lists none.
    virtual qint64 articleId() const { return 0; }
    // The same for a row that may be missing.
    static qint64 articleIdOf(const KPLListDataItem *row) { return row ? row->articleId() : 0; }
    // The row as a library-article row or as a file row; null for a row of another class.
    virtual KPLLibraryListDataItem *asLibraryRow() { return nullptr; }
    virtual const KPLLibraryListDataItem *asLibraryRow() const { return nullptr; }
    virtual KPLExternalListDataItem *asExternalRow() { return nullptr; }
    virtual const KPLExternalListDataItem *asExternalRow() const { return nullptr; }

protected:
    KPLListDataItem(const KPLListDataItem &) = default;
    KPLListDataItem &operator=(const KPLListDataItem &) = default;

private:
    QUrl m_url;
    bool m_isGroup = false;
    QString m_title;
};
