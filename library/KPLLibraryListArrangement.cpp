#include "library/KPLLibraryListArrangement.h"

#include "librarydb/KPLLibraryTypes.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

bool KPLLibraryListArrangement::hasSortKey(quint64 orderType)
{
    return orderType <= KPLListOrderTypeDateModifAsc;
}

namespace {

// Sorts by a whole-number key computed once per row (an absent date sorts as the earliest).
template <class Key>
void sortByKey(QList<KPLLibraryListDataItemPtr> &rows, Key key, bool descending)
{
    std::vector<std::pair<qint64, KPLLibraryListDataItemPtr>> keyed;
    keyed.reserve(size_t(rows.size()));
    for (const KPLLibraryListDataItemPtr &row : rows) {
        keyed.emplace_back(key(*row), row);
    }
    if (descending) {
        std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    } else {
        std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        rows[i] = std::move(keyed[size_t(i)].second);
    }
}

qint64 msecs(const QDateTime &date)
{
    return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

void KPLLibraryListArrangement::sortRows(QList<KPLLibraryListDataItemPtr> &rows, quint64 orderType)
{
    using Row = KPLLibraryListDataItemPtr;
    const auto added = [](const KPLLibraryListDataItem &row) { return msecs(row.addDate()); };
    const auto modified = [](const KPLLibraryListDataItem &row) { return msecs(row.modifDate()); };
    switch (orderType) {
    case KPLListOrderTypeDateAddDesc:
        sortByKey(rows, added, true);
        break;
    case KPLListOrderTypeDateAddAsc:
        sortByKey(rows, added, false);
        break;
    case KPLListOrderTypeCustom:
        sortByKey(rows, [](const KPLLibraryListDataItem &row) { return row.sort(); }, true);
        break;
    case KPLListOrderTypeTitleAsc:
        std::sort(rows.begin(), rows.end(),
                  [](const Row &a, const Row &b) { return QString::compare(a->title(), b->title()) < 0; });
        break;
    case KPLListOrderTypeTitleDesc:
        std::sort(rows.begin(), rows.end(),
                  [](const Row &a, const Row &b) { return QString::compare(a->title(), b->title()) > 0; });
        break;
    case KPLListOrderTypeDateModifDesc:
        sortByKey(rows, modified, true);
        break;
    case KPLListOrderTypeDateModifAsc:
        sortByKey(rows, modified, false);
        break;
    default:
        break;
    }
}

QList<KPLLibraryListDataItemPtr> KPLLibraryListArrangement::groupedRows(const QList<KPLLibraryListDataItemPtr> &rows,
                                                                        const QList<KPLDBCat> &descendants,
                                                                        quint64 orderType)
{
    QHash<qint64, QList<KPLLibraryListDataItemPtr>> buckets;
    for (const KPLDBCat &cat : descendants)
        buckets.insert(cat.uuid(), {});

    QList<KPLLibraryListDataItemPtr> direct;
    for (const KPLLibraryListDataItemPtr &row : rows) {
        bool placed = false;
        for (qint64 catId : row->catsIIDS()) {
            auto bucket = buckets.find(catId);
            if (bucket == buckets.end())
                continue;
            // The first group takes the row itself; every further group gets its own copy.
            KPLLibraryListDataItemPtr occurrence = row;
            if (placed) {
                occurrence = std::static_pointer_cast<KPLLibraryListDataItem>(row->copy());
                occurrence->setUrl(row->url());
                occurrence->setLibName(row->libName());
            }
            bucket->append(occurrence);
            placed = true;
        }
        if (!placed)
            direct.append(row);
    }

    sortRows(direct, orderType);
    QList<KPLLibraryListDataItemPtr> result = direct;
    for (const KPLDBCat &cat : descendants) {
        auto group = std::make_shared<KPLLibraryListDataItem>();
        group->setIsGroup(true);
        group->setTitle(cat.name());
        group->setGroupCatUUID(cat.uuid());
        result.append(group);
        QList<KPLLibraryListDataItemPtr> bucket = buckets.take(cat.uuid());
        sortRows(bucket, orderType);
        for (const KPLLibraryListDataItemPtr &row : bucket) {
            row->setGroupCatUUID(cat.uuid());
            result.append(row);
        }
    }
    return result;
}
