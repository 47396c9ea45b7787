#pragma once

#include <QList>
#include <QPair>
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

// What a document drop does to the dropped documents' categories (a drop on the Trash or of Trash
// documents ignores it).
enum class KPLDocumentDropOperation { Move, Copy, Remove };

// Documents dropped on a category or on the Trash.
struct KPLDocumentDrop {
    QList<QPair<qint64, qint64>> documents; // (uuid, state as dropped); uuid 0 is skipped
    qint64 target = 0;                      // a category uuid, or KPLCatTypeTrash
    KPLDocumentDropOperation operation = KPLDocumentDropOperation::Move;
    qint64 listCategory = 0; // the category the document list shows, 0 for none
};

struct KPLDocumentDropResult {
    int dropped = 0;                // documents found and written
    bool categoriesChanged = false; // category sets were written
};
