#pragma once

#include "library/KPLLibraryListDataItem.h"

#include "librarydb/KPLDBArticle.h"

#include <QUrl>

#include <QList>

class KPLDBManager;
class KPLLibraryRecentDocumentManagerInterface;

// Chooses the documents a library list shows.
class KPLLibraryListFetcher
{
public:
    // The fixed items of the library tree a list can show.
    static constexpr qint64 kTrash = 14;
    static constexpr qint64 kInbox = 15;
    static constexpr qint64 kRecent = 18;
    static constexpr qint64 kUncategorized = 19;

    // The articles of a list other than Recent, in database order, and its order:
    // - a tag: its documents outside the Trash, narrowed, when `within` is Uncategorized, Recent
    //   (`recentIds`) or a category, to those also found there;
    // - a category (id above 1000): its documents and those of its descendants outside the
    //   Trash, in the order of its top category (`order` is left alone when there is none);
    // - the Trash; Uncategorized (documents outside the Trash in no category); anything else the
    //   whole library outside the Trash.
    // `order` starts as the caller's default order. Stray files are imported by the caller first.
    static QList<KPLDBArticle> articles(KPLDBManager &db, qint64 uuid, bool isTag, qint64 within,
                                        const QList<qint64> &recentIds, quint64 *order);
    // The articles of the recent-documents list that the library holds, in list order, trashed
    // ones too. With `removeMissing`, entries without a valid id or without an article are taken
    // off the list, which is then saved once; a window of another library passes false, since it
    // can't see the main library's documents. An entry whose look-up fails (an unreadable
    // database) is kept and shows nothing.
    struct Settings {
        // `libraryDefaultSortType`: 5 orders the lists that are no category by modification
        // date, anything else by added date.
        qint64 defaultSortType = 0;
        // `isGroupLibDocumentsList`: group rows for the sub-categories of a category list.
        bool groupByCategories = false;
        // The library's docs folder, where title orders read "<id>.md".
        QUrl docsURL;
        // Whether missing recent entries may be taken off the list (the main library's windows).
        bool removeMissingRecent = false;
    };

    // The rows of a list, in their order: a category list sorted by its top category's order and
    // grouped under its descendants when grouping is on or the order is Custom; Recent in the
    // recent-documents list's order (by modification date under the default order 5), never
    // grouped, trashed documents included; every other list sorted by the default order. Titles
    // are read only for a title order.
    static QList<KPLLibraryListDataItemPtr> rows(KPLDBManager &db, KPLLibraryRecentDocumentManagerInterface &recent,
                                                 qint64 uuid, bool isTag, qint64 within, const Settings &settings);

    static QList<KPLDBArticle> recentArticles(KPLLibraryRecentDocumentManagerInterface &recent, KPLDBManager &db,
                                              bool removeMissing);
};
