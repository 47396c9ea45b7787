#pragma once

#include "library/KPLListDataItem.h"

#include "librarydb/KPLLibraryTypes.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

class KPLDBArticle;
class KPLDBManager;
class KPLLibraryListDataItem;
using KPLLibraryListDataItemPtr = std::shared_ptr<KPLLibraryListDataItem>;

// The row of one library article: its database record, the names and ids of its categories and
// tags, title and summary read from its Markdown file, and the dates and sort value the list
// orders compare. Group header rows (a sub-category heading of a grouped list) have no article.
class KPLLibraryListDataItem : public KPLListDataItem
{
public:
    KPLLibraryListDataItem() = default;

    // A row for the article with its categories and tags from the two maps (keyed by article id);
    // an article missing from a map gets empty lists. Title and summary are not read here.
    static KPLLibraryListDataItemPtr LibraryListDataItemWithDBArticle(
        const std::shared_ptr<const KPLDBArticle> &art, const QHash<qint64, KPLDBLinkNames> &dicCats,
        const QHash<qint64, KPLDBLinkNames> &dicTags);
    // The same with the maps of the library's database manager.
    static KPLLibraryListDataItemPtr LibraryListDataItemWithDBArticle(const std::shared_ptr<const KPLDBArticle> &art,
                                                                      KPLDBManager &dbManager);

    QString content() const { return m_content; }
    void setContent(const QString &content) { m_content = content; }
    QString libName() const { return m_libName.isNull() ? QStringLiteral("") : m_libName; }
    void setLibName(const QString &libName) { m_libName = libName; }
    qint64 groupCatUUID() const { return m_groupCatUUID; }
    void setGroupCatUUID(qint64 uuid) { m_groupCatUUID = uuid; }
    QStringList cats() const { return m_cats; }
    void setCats(const QStringList &cats) { m_cats = cats; }
    QList<qint64> catsIIDS() const { return m_catsIIDS; }
    void setCatsIIDS(const QList<qint64> &ids) { m_catsIIDS = ids; }
    QStringList tags() const { return m_tags; }
    void setTags(const QStringList &tags) { m_tags = tags; }
    QList<qint64> tagsIIDS() const { return m_tagsIIDS; }
    void setTagsIIDS(const QList<qint64> &ids) { m_tagsIIDS = ids; }

    // The article's record; null on group rows. Setting one clears the kept dates and sort value;
    // setting none is ignored (a row's article can't be taken away).
    std::shared_ptr<const KPLDBArticle> art() const { return m_art; }
    void setArt(const std::shared_ptr<const KPLDBArticle> &art);

    // The article's `dateArt` and `dateModif` as dates and its custom `sort`, worked out on the
    // first read and kept; an invalid date (and sort 0) without an article. The setters store a
    // value directly.
    QDateTime addDate() const;
    void setAddDate(const QDateTime &date) { m_addDate = date; }
    QDateTime modifDate() const;
    void setModifDate(const QDateTime &date) { m_modifDate = date; }
    qint64 sort() const;
    void setSort(qint64 sort) { m_sort = sort; }

    // Reads the head of the article's file (14 lines, about 250 characters): the first line
    // without heading marks becomes the title; the rest, with LF turned into blanks, becomes the
    // summary unless the row has one already (an empty summary read before counts as one). A
    // missing URL or file changes nothing; a link to a file outside the library is not read: the
    // title is empty and the summary says why.
    void setupTitleAndContentWithFileURL(const QUrl &fileURL);
    // Title and summary from the text being edited, as the user types: of its first 150
    // characters, the first line without heading marks becomes the title and the rest, with LF
    // turned into blanks, the summary (empty for a single line). Both are replaced.
    void setupTitleAndContentWithEditorText(const QString &text);

    // The article's id; 0 without an article.
    qint64 articleId() const override;
    KPLLibraryListDataItem *asLibraryRow() override { return this; }
    const KPLLibraryListDataItem *asLibraryRow() const override { return this; }
    // The library row held by a list entry, sharing its ownership; null for other rows.
    static KPLLibraryListDataItemPtr fromRow(const KPLListDataItemPtr &row);

    // Equal to itself and to any library row whose article has the same id (no article = id 0).
    bool isEqual(const KPLListDataItem *other) const override;
    // Compares the two article ids only.
    bool isEqualToWidget(const KPLLibraryListDataItem *other) const;
    // A new row with the same article, categories, tags, title and summary; URL, group flag,
    // library name and group id are not carried over, and the dates are worked out again.
    KPLListDataItemPtr copy() const override;

private:
    QString m_content;
    QString m_libName;
    std::shared_ptr<const KPLDBArticle> m_art;
    qint64 m_groupCatUUID = 0;
    QStringList m_cats;
    QList<qint64> m_catsIIDS;
    QStringList m_tags;
    QList<qint64> m_tagsIIDS;
    mutable std::optional<QDateTime> m_addDate;
    mutable std::optional<QDateTime> m_modifDate;
    mutable std::optional<qint64> m_sort;
};
