#pragma once

#include "library/KPLLibraryListDataItem.h"

#include "librarydb/KPLDBCat.h"

#include <QList>

// The order and grouping of a library document list: sorting rows by a list order
// (KPLListOrderType) and laying a category's rows out under one group row per sub-category.
class KPLLibraryListArrangement
{
public:
    // Whether the order has a sort key (the values 0 to 6).
    static bool hasSortKey(quint64 orderType);
    // Sorts the rows by the order's key and direction: added date, custom sort value (largest
    // first), title (UTF-16 code units, case-sensitive) or modification date. An order without a
    // key leaves the rows as built. Rows of equal keys may change places.
    static void sortRows(QList<KPLLibraryListDataItemPtr> &rows, quint64 orderType);
    // The rows of a category laid out with its descendants (depth first, as the database gives
    // them): first the rows filed in none of the descendants, sorted; then for every descendant a
    // group row (its name and id) followed by the rows filed in it, sorted, each carrying the
    // descendant's id in `groupCatUUID`. A row filed in two descendants appears under both, as a
    // separate row object per group, so each occurrence keeps its own group id. A descendant
    // without rows still gets its group row.
    static QList<KPLLibraryListDataItemPtr> groupedRows(const QList<KPLLibraryListDataItemPtr> &rows,
                                                        const QList<KPLDBCat> &descendants, quint64 orderType);
};
