#include "KPLLibraryListArrangement.h"

#include "librarydb/KPLLibraryTypes.h"

#include <QHash>

#include <algorithm>

bool KPLLibraryListArrangement::hasSortKey(quint64 orderType)
{
    return orderType <= KPLListOrderTypeDateModifAsc;
}

void KPLLibraryListArrangement::sortRows(QList<KPLLibraryListDataItemPtr> &rows, quint64 orderType)
{
    using Row = KPLLibraryListDataItemPtr;
    switch (orderType) {
    case KPLListOrderTypeDateAddDesc:
        std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a->addDate() > b->addDate(); });
        break;
    case KPLListOrderTypeDateAddAsc:
        std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a->addDate() < b->addDate(); });
        break;
    case KPLListOrderTypeCustom:
        std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a->sort() > b->sort(); });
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
        std::sort(rows.begin(), rows.end(),
                  [](const Row &a, const Row &b) { return a->modifDate() > b->modifDate(); });
        break;
    case KPLListOrderTypeDateModifAsc:
        std::sort(rows.begin(), rows.end(),
                  [](const Row &a, const Row &b) { return a->modifDate() < b->modifDate(); });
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
