#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Kind of a category or tree item. The fixed library items carry an id equal to their kind (the
// "LIBRARY" group the id 0); database categories have ids far above 999.
enum KPLCatType : qint64 {
    KPLCatTypeGroup = 1,
    KPLCatTypeSite = 11,
    KPLCatTypeGeneral = 12,
    KPLCatTypeSubCategory = 13,
    KPLCatTypeTrash = 14,
    KPLCatTypeInbox = 15,
    KPLCatTypeRecent = 18,
    KPLCatTypeUncategorized = 19,
    KPLCatTypeFile = 50,
    KPLCatTypeTag = 99,
};

// Order of a document list and of a site's pages (stored in cat.sortType).
enum KPLListOrderType : quint64 {
    KPLListOrderTypeDateAddDesc = 0,
    KPLListOrderTypeDateAddAsc = 1,
    KPLListOrderTypeCustom = 2,
    KPLListOrderTypeTitleAsc = 3,
    KPLListOrderTypeTitleDesc = 4,
    KPLListOrderTypeDateModifDesc = 5,
    KPLListOrderTypeDateModifAsc = 6,
};

enum KPLArticleType : int {
    KPLArticleTypePost = 0,
    KPLArticleTypePage = 1,
};

enum KPLArticleState : int {
    KPLArticleStateTrash = 0,
    KPLArticleStateNormal = 1,
};

// One entry of the article-categories and article-tags maps: the linked category uuids (or tag
// ids) and their names, in the same order.
struct KPLDBLinkNames {
    QList<qint64> uuids;
    QStringList names;
};
