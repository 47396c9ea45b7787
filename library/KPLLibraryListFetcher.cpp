#include "library/KPLLibraryListFetcher.h"

#include "app/KPLLibraryRecentDocumentManagerInterface.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBManager.h"

#include "library/KPLLibraryListArrangement.h"

#include <QDir>
#include <QSet>

namespace {

QSet<qint64> idSet(const QList<KPLDBArticle> &articles)
{
    QSet<qint64> ids;
    for (const KPLDBArticle &a : articles)
        ids.insert(a.uuid());
    return ids;
}

} // namespace

QList<KPLDBArticle> KPLLibraryListFetcher::articles(KPLDBManager &db, qint64 uuid, bool isTag, qint64 within,
                                                    const QList<qint64> &recentIds, quint64 *order)
{
    // The database calls take an order they do not apply; the caller sorts.
    const quint64 dbOrder = *order;
    if (isTag) {
        QList<KPLDBArticle> tagged = db.getItemsDBArticleWithTagID(uuid, dbOrder);
        QSet<qint64> narrow;
        if (within == kUncategorized)
            narrow = idSet(db.getUnCatsItemsDBArticleWithSort(dbOrder));
        else if (within == kRecent)
            narrow = QSet<qint64>(recentIds.begin(), recentIds.end());
        else if (within > 1000)
            narrow = idSet(db.getItemsDBArticleWithCatID(within, dbOrder));
        else
            return tagged;
        tagged.removeIf([&narrow](const KPLDBArticle &a) { return !narrow.contains(a.uuid()); });
        return tagged;
    }
    if (uuid > 1000) {
        if (const KPLCatTreeItemPtr top = db.topCatByCatUUID(uuid)) {
            if (const std::optional<KPLDBCat> topCat = db.itemDBCatWithUUID(top->uuid()))
                *order = topCat->sortType();
        }
        return db.getItemsDBArticleWithCatID(uuid, dbOrder);
    }
    if (uuid == kTrash)
        return db.getTrashItemsDBArticleWithSort(dbOrder);
    if (uuid == kUncategorized)
        return db.getUnCatsItemsDBArticleWithSort(dbOrder);
    return db.getAllItemsDBArticleWithSort(dbOrder);
}

QList<KPLDBArticle> KPLLibraryListFetcher::recentArticles(KPLLibraryRecentDocumentManagerInterface &recent,
                                                          KPLDBManager &db, bool removeMissing)
{
    QList<KPLDBArticle> articles;
    QList<QVariantMap> missing;
    SqlConnection connection(db.dbURL(), db.busyTimeoutMs());
    const bool opened = connection.open();
    for (const QVariantMap &entry : recent.items()) {
        const qint64 uuid = entry.value(QStringLiteral("uuid")).toLongLong();
        if (uuid < 1) {
            missing.append(entry);
            continue;
        }
        if (!opened)
            continue;
        bool ok = false;
        const std::optional<KPLDBArticle> article = db.itemDBArticleWithUUID(uuid, &connection, &ok);
        if (article)
            articles.append(*article);
        else if (ok)
            missing.append(entry);
    }
    if (removeMissing && !missing.isEmpty()) {
        for (const QVariantMap &entry : missing)
            recent.removeItem(entry);
        recent.saveItems();
    }
    return articles;
}

QList<KPLLibraryListDataItemPtr> KPLLibraryListFetcher::rows(KPLDBManager &db,
                                                             KPLLibraryRecentDocumentManagerInterface &recent,
                                                             qint64 uuid, bool isTag, qint64 within,
                                                             const Settings &settings)
{
    const quint64 defaultOrder =
        settings.defaultSortType == KPLListOrderTypeDateModifDesc ? KPLListOrderTypeDateModifDesc : KPLListOrderTypeDateAddDesc;
    // The category and tag maps are read once per list, not once per row.
    const QHash<qint64, KPLDBLinkNames> cats = db.dicArticleCatsMaps();
    const QHash<qint64, KPLDBLinkNames> tags = db.dicArticleTagsMaps();
    const auto rowOf = [&cats, &tags](const KPLDBArticle &article) {
        return KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(std::make_shared<const KPLDBArticle>(article),
                                                                        cats, tags);
    };

    QList<KPLLibraryListDataItemPtr> result;
    if (!isTag && uuid == kRecent) {
        for (const KPLDBArticle &article : recentArticles(recent, db, settings.removeMissingRecent))
            result.append(rowOf(article));
        if (defaultOrder == KPLListOrderTypeDateModifDesc)
            KPLLibraryListArrangement::sortRows(result, KPLListOrderTypeDateModifDesc);
        return result;
    }

    QList<qint64> recentIds;
    if (isTag && within == kRecent) {
        for (const QVariantMap &entry : recent.items())
            recentIds.append(entry.value(QStringLiteral("uuid")).toLongLong());
    }
    quint64 order = defaultOrder;
    const QList<KPLDBArticle> chosen = articles(db, uuid, isTag, within, recentIds, &order);
    const bool titleOrder = order == KPLListOrderTypeTitleAsc || order == KPLListOrderTypeTitleDesc;
    const QDir docs(settings.docsURL.toLocalFile());
    for (const KPLDBArticle &article : chosen) {
        KPLLibraryListDataItemPtr row = rowOf(article);
        if (titleOrder && !settings.docsURL.isEmpty())
            row->setupTitleAndContentWithFileURL(
                QUrl::fromLocalFile(docs.filePath(QStringLiteral("%1.md").arg(article.uuid()))));
        result.append(row);
    }
    // A tag has no sub-categories: its list is never grouped.
    if (!isTag && uuid > 1000 && (settings.groupByCategories || order == KPLListOrderTypeCustom))
        return KPLLibraryListArrangement::groupedRows(result, db.allDBCatChildItemsWidthCatUUID(uuid), order);
    KPLLibraryListArrangement::sortRows(result, order);
    return result;
}
