#include "library/KPLLibraryListFetcher.h"

#include "app/KPLLibraryRecentDocumentManager.h"
#include "tests/librarydb/LibraryFixture.h"

#include <QFile>

namespace {

class LibraryListFetcherTest : public LibraryFixture
{
protected:
    QList<qint64> recentIds(KPLLibraryRecentDocumentManager &recent)
    {
        QList<qint64> ids;
        for (const QVariantMap &entry : recent.items())
            ids.append(entry.value("uuid").toLongLong());
        return ids;
    }
    static QList<qint64> idsOf(const QList<KPLDBArticle> &articles)
    {
        QList<qint64> ids;
        for (const auto &a : articles)
            ids.append(a.uuid());
        return ids;
    }
};

} // namespace

TEST_F(LibraryListFetcherTest, RecentListsTheDocumentsThatExistAndOnlyTheMainLibraryDropsTheOthers)
{
    const qint64 normal = addArticle();
    const qint64 trashed = addArticle({}, {}, KPLArticleStateTrash);
    const qint64 later = addArticle();
    const qint64 gone = later + 1000;
    for (const bool removeMissing : {false, true}) {
        QTemporaryDir saveDir;
        KPLLibraryRecentDocumentManager recent(saveDir.path());
        // Newest first: the list is added to from its far end.
        for (qint64 id : {later, gone, trashed, qint64(0), normal})
            recent.addItem(KPLLibraryRecentDocumentManager::entry(id));
        const auto articles = KPLLibraryListFetcher::recentArticles(recent, *manager, removeMissing);
        EXPECT_EQ(idsOf(articles), QList<qint64>({normal, trashed, later})) << removeMissing;
        if (removeMissing) {
            EXPECT_EQ(recentIds(recent), QList<qint64>({normal, trashed, later}));
            KPLLibraryRecentDocumentManager reread(saveDir.path());
            EXPECT_EQ(recentIds(reread), QList<qint64>({normal, trashed, later}));
        } else {
            EXPECT_EQ(recentIds(recent), QList<qint64>({normal, qint64(0), trashed, gone, later}));
        }
    }
}

TEST_F(LibraryListFetcherTest, AnUnreadableLibraryShowsNoRecentDocumentsAndDropsNone)
{
    const qint64 normal = addArticle();
    QFile db(dbPath());
    ASSERT_TRUE(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
    db.write("not a database at all, but long enough to be read as a header of one......");
    db.close();
    KPLLibraryRecentDocumentManager recent(QString{});
    recent.addItem(KPLLibraryRecentDocumentManager::entry(normal));
    EXPECT_TRUE(KPLLibraryListFetcher::recentArticles(recent, *manager, true).isEmpty());
    EXPECT_EQ(recentIds(recent), QList<qint64>({normal}));
}
