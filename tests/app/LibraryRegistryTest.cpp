#include "app/LibraryRegistry.h"

#include "app/LibraryTreeNotifications.h"
#include "app/StorageLocations.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/NotificationCenter.h"

#include "tests/app/TemporaryDataRoot.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <thread>

namespace {

// A registry over a temporary data root whose main library is a real library folder.
class LibraryRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        lib = data.outside(QStringLiteral("lib"));
        ASSERT_TRUE(QDir().mkpath(lib + "/docs"));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + "/mainlib.db"));
        registry.setMainLibraryLookup([this] { return mainLibrary; });
        registry.setRecentDocumentCount([this] { return recentCount; });
        registry.clearAndSetupLibrarySecurityScoped();
    }

    std::shared_ptr<KPLDBManager> manager() { return registry.libraryModeMainDBManager(); }

    void addCat(qint64 uuid)
    {
        KPLDBCat cat;
        cat.setUuid(uuid);
        cat.setName(QStringLiteral("Work"));
        cat.setCatType(12);
        ASSERT_TRUE(manager()->insertItemDBCat(cat));
    }

    void addArticle(qint64 uuid, const QList<qint64> &cats)
    {
        KPLDBArticle art;
        art.setUuid(uuid);
        art.setState(1);
        art.setSort(uuid);
        ASSERT_TRUE(manager()->insertItemDBArticle(art));
        ASSERT_TRUE(manager()->updateDBArticleWithCatIIDS(uuid, cats));
    }

    void fetchTree()
    {
        bool done = false;
        registry.fetchLibraryTreeDataWithCompletion([&] { done = true; });
        ASSERT_TRUE(VornTest::waitUntil([&] { return done; }));
    }

    KPLCatTreeItemPtr child(int i) { return KPLCatTreeItem::fromItem(registry.libraryCatsTreeContent().first()->children().at(i)); }

    TemporaryDataRoot data;
    QString lib;
    QUrl mainLibrary = QUrl::fromLocalFile(data.outside(QStringLiteral("lib")));
    qint64 recentCount = 0;
    StorageLocations storage;
    LibraryRegistry registry{storage};
};

TEST_F(LibraryRegistryTest, OneManagerPerLibraryWhateverTheSpelling)
{
    const auto first = registry.libraryModeDBManagerByURL(QUrl());
    ASSERT_TRUE(first);
    ASSERT_TRUE(QFile::link(lib, data.outside("lib-link")));
    for (const QString &spelling : {lib, lib + "/", lib + "/docs/..", data.outside("lib-link")}) {
        EXPECT_EQ(registry.libraryModeDBManagerByURL(QUrl::fromLocalFile(spelling)), first) << spelling.toStdString();
    }

    // A reload replaces the manager for every spelling; the library switch forgets them all.
    const auto reloaded = registry.libraryModeDBManagerWithURL(QUrl::fromLocalFile(lib + "/"), true);
    ASSERT_TRUE(reloaded);
    EXPECT_NE(reloaded, first);
    EXPECT_EQ(registry.libraryModeMainDBManager(), reloaded);
    registry.clearLibraryDBManagers();
    const auto afterSwitch = registry.libraryModeMainDBManager();
    EXPECT_NE(afterSwitch, reloaded);
    EXPECT_EQ(registry.libraryModeDBManagerByURL(QUrl::fromLocalFile(data.outside("lib-link"))), afterSwitch);

    // No database, or no library: no manager; a reload of a gone database keeps nothing new.
    ASSERT_TRUE(QDir().mkpath(data.outside("empty")));
    EXPECT_FALSE(registry.libraryModeDBManagerByURL(QUrl::fromLocalFile(data.outside("empty"))));
    EXPECT_FALSE(registry.libraryModeDBManagerWithURL(QUrl::fromLocalFile(data.outside("empty")), true));
    mainLibrary = QUrl();
    EXPECT_FALSE(registry.libraryModeMainDBManager());
    EXPECT_TRUE(registry.libraryModeDocsURLByLibURL().isEmpty());
}

TEST_F(LibraryRegistryTest, FoldersAndLibraryOfAFileFollowTheStartedFolders)
{
    EXPECT_EQ(registry.dicLibraryAllAccessingScoped(),
              (QList<QUrl>{mainLibrary, storage.libraryQuickNoteLibraryURL()}));
    ASSERT_TRUE(QDir(lib + "/docs").removeRecursively());
    EXPECT_EQ(registry.libraryModeDocsURLByLibURL().toLocalFile(), lib + "/docs");
    EXPECT_TRUE(QFileInfo(lib + "/docs").isDir()) << "made again when missing";
    // A folder that holds no library (one moved away or trashed) gets nothing made in it.
    ASSERT_TRUE(QDir(lib).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(lib));
    EXPECT_EQ(registry.libraryModeDocsURLByLibURL().toLocalFile(), lib + "/docs");
    EXPECT_EQ(registry.libraryModeMetaDataURLByLibURL().toLocalFile(), lib + "/metadata");
    EXPECT_TRUE(QDir(lib).isEmpty());
    EXPECT_EQ(registry.libraryModeMetaDataURLByLibURL(QUrl::fromLocalFile(data.outside("other"))).toLocalFile(),
              data.outside("other/metadata"));
    EXPECT_FALSE(QFileInfo::exists(data.outside("other")));

    const struct {
        QString file;
        QUrl library; // empty: none
    } cases[] = {
        {lib + "/docs/17000000000001.md", mainLibrary},
        {storage.libraryQuickNoteLibraryURL().toLocalFile() + "/docs/1.md", storage.libraryQuickNoteLibraryURL()},
        {lib + "/docs/media/1.png", QUrl()},
        {data.outside("other/docs/1.md"), QUrl()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(registry.libraryURLByFileURL(QUrl::fromLocalFile(c.file)), c.library) << c.file.toStdString();
    }

    // Without a main library only the quick-note library is started.
    mainLibrary = QUrl();
    registry.clearAndSetupLibrarySecurityScoped();
    EXPECT_EQ(registry.dicLibraryAllAccessingScoped(), QList<QUrl>{storage.libraryQuickNoteLibraryURL()});
    EXPECT_TRUE(registry.libraryURLByFileURL(QUrl::fromLocalFile(lib + "/docs/17000000000001.md")).isEmpty());
}

TEST_F(LibraryRegistryTest, CountRefreshesCollapseIntoOneAndTheLastCallDecidesTheRecount)
{
    const qint64 work = 17000000001000;
    addCat(work);
    recentCount = 3;
    fetchTree();
    ASSERT_EQ(registry.libraryCatsTreeContent().size(), 1);
    ASSERT_EQ(registry.libraryCatsTreeContent().first()->children().size(), 5);
    EXPECT_EQ(registry.recentCatTreeItem(), child(1));
    EXPECT_EQ(child(1)->itemCount(), 3);

    QObject observer;
    int posts = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLLibraryCategoryTreeNeedToUpdateNotification,
                                                    [&](const Notification &) { ++posts; });
    addArticle(17000000010000, {work});
    registry.updateLibraryCategoryWithAllCats(true);
    registry.updateLibraryCategoryWithAllCats(true);
    registry.updateLibraryCategoryWithAllCats(false);
    EXPECT_TRUE(registry.isLibraryCategoryRefreshPending());
    ASSERT_TRUE(VornTest::waitUntil([&] { return posts > 0; }));
    VornTest::waitUntil([] { return false; }, 800);
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(registry.isLibraryCategoryRefreshPending());
    EXPECT_EQ(child(0)->itemCount(), 1) << "Inbox";
    EXPECT_EQ(child(2)->itemCount(), 0) << "Uncategorized";
    EXPECT_EQ(child(4)->itemCount(), 0) << "categories are recounted only by a full refresh";
    EXPECT_EQ(child(1)->itemCount(), 3) << "Recent is left as it is";

    // A change of categories posted on a worker schedules a full refresh on the main thread.
    std::thread worker([] { NotificationCenter::defaultCenter().post(kKPLLibraryArticleCategoryDidChangeNotification); });
    worker.join();
    ASSERT_TRUE(VornTest::waitUntil([&] { return posts == 2; }));
    EXPECT_EQ(child(4)->itemCount(), 1);
}

TEST_F(LibraryRegistryTest, TheLaterOfTwoTreeBuildsKeepsTheTreeData)
{
    recentCount = 1;
    int completions = 0;
    registry.fetchLibraryTreeDataWithCompletion([&] { ++completions; });
    recentCount = 2;
    registry.fetchLibraryTreeDataWithCompletion([&] { ++completions; });
    ASSERT_TRUE(VornTest::waitUntil([&] { return completions == 2; }));
    EXPECT_EQ(child(1)->itemCount(), 2);
    EXPECT_EQ(registry.recentCatTreeItem(), child(1));

    // Filled data answers at once; a reload builds it again.
    bool atOnce = false;
    registry.fetchLibraryTreeDataWithCompletion([&] { atOnce = true; });
    EXPECT_TRUE(atOnce);
    recentCount = 5;
    bool reloaded = false;
    registry.reloadTheMainLibraryWithCompletion([&] { reloaded = true; });
    EXPECT_TRUE(registry.libraryCatsTreeContent().isEmpty());
    ASSERT_TRUE(VornTest::waitUntil([&] { return reloaded; }));
    EXPECT_EQ(child(1)->itemCount(), 5);
}

TEST_F(LibraryRegistryTest, IdsNeverRepeatAndSkipExistingDocuments)
{
    QSet<qint64> seen;
    qint64 last = 0;
    for (int i = 0; i < 2000; ++i) {
        const qint64 id = registry.nowDateUUID();
        ASSERT_GT(id, last);
        seen.insert(id);
        last = id;
    }
    EXPECT_EQ(seen.size(), 2000);
    EXPECT_GE(last, QDateTime::currentSecsSinceEpoch() * 10000 - 100000);

    // Files named with the next ids are passed over.
    for (qint64 id = last + 1; id <= last + 300; ++id) {
        ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/%1.md").arg(id), "x"));
    }
    const qint64 next = registry.nowDateUUID();
    EXPECT_GT(next, last + 300);
    EXPECT_FALSE(QFileInfo::exists(lib + QStringLiteral("/docs/%1.md").arg(next)));
}

TEST_F(LibraryRegistryTest, StrayDocumentsAreImportedAtMostEveryTenSeconds)
{
    double clock = 1700000000.0;
    registry.setClock([&] { return clock; });
    registry.setLastReloadUncategoryDocumentsToLibTimeInterval(clock);
    const struct {
        const char *name;
        qint64 id;
        bool imported;
    } entries[] = {
        {"17000000000001.txt", 17000000000001, true}, // any extension
        {"146143050846.md", 146143050846, true},
        {"146143050845.md", 146143050845, false}, // the bound itself
        {"12345.md", 12345, false},
    };
    for (const auto &e : entries) {
        ASSERT_TRUE(VornTest::writeFile(lib + "/docs/" + QLatin1String(e.name), "x"));
    }
    ASSERT_TRUE(QDir().mkpath(lib + "/docs/media"));

    clock += 10.0;
    registry.reloadUncategoriesDocumentToLibraryWithURL();
    EXPECT_FALSE(manager()->itemDBArticleWithUUID(17000000000001)) << "10 s exactly is not more than 10 s";

    clock += 0.5;
    registry.reloadUncategoriesDocumentToLibraryWithURL(mainLibrary);
    for (const auto &e : entries) {
        EXPECT_EQ(bool(manager()->itemDBArticleWithUUID(e.id)), e.imported) << e.name;
    }
    EXPECT_EQ(manager()->itemDBArticleWithUUID(17000000000001)->dateModif(), 1700000010);
    EXPECT_EQ(registry.lastReloadUncategoryDocumentsToLibTimeInterval(), clock);

    const qint64 later = 17000000000002;
    ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/%1.md").arg(later), "x"));
    clock += 9.9;
    registry.reloadUncategoriesDocumentToLibraryWithURL();
    EXPECT_FALSE(manager()->itemDBArticleWithUUID(later));
    clock += 0.2;
    registry.reloadUncategoriesDocumentToLibraryWithURL();
    EXPECT_TRUE(manager()->itemDBArticleWithUUID(later));
}

// The tree's Inbox and Uncategorized counts take in the documents an import added; an import that
// added nothing refreshes nothing.
TEST_F(LibraryRegistryTest, AnImportThatAddedDocumentsRefreshesTheCounts)
{
    double clock = 1700000000.0;
    registry.setClock([&] { return clock; });
    registry.setLastReloadUncategoryDocumentsToLibTimeInterval(clock);
    fetchTree();
    ASSERT_EQ(child(0)->itemCount(), 0);

    clock += 11.0;
    registry.reloadUncategoriesDocumentToLibraryWithURL();
    EXPECT_FALSE(registry.isLibraryCategoryRefreshPending()) << "nothing imported";

    for (const char *name : {"17000000000001.md", "17000000000002.md"}) {
        ASSERT_TRUE(VornTest::writeFile(lib + "/docs/" + QLatin1String(name), "# stray\n"));
    }
    clock += 11.0;
    registry.reloadUncategoriesDocumentToLibraryWithURL();
    EXPECT_TRUE(registry.isLibraryCategoryRefreshPending());
    ASSERT_TRUE(VornTest::waitUntil([&] { return !registry.isLibraryCategoryRefreshPending(); }));
    EXPECT_EQ(child(0)->itemCount(), 2) << "Inbox";
    EXPECT_EQ(child(2)->itemCount(), 2) << "Uncategorized";
}

} // namespace
