#pragma once

#include "librarydb/KPLDBArticle.h"

#include <QList>

class KPLDBManager;
class KPLLibraryRecentDocumentManagerInterface;

// Chooses the documents a library list shows.
class KPLLibraryListFetcher
{
public:
    // The articles of the recent-documents list that the library holds, in list order, trashed
    // ones too. With `removeMissing`, entries without a valid id or without an article are taken
    // off the list, which is then saved once; a window of another library passes false, since it
    // can't see the main library's documents. An entry whose look-up fails (an unreadable
    // database) is kept and shows nothing.
    static QList<KPLDBArticle> recentArticles(KPLLibraryRecentDocumentManagerInterface &recent, KPLDBManager &db,
                                              bool removeMissing);
};
