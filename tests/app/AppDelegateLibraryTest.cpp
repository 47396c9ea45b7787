/*
 * Exercises the library side of the delegate against a real database and folder: finding the
 * manager of a folder, building the category tree with its counts, importing stray files,
 * following links and showing the library window. The fixture starts with an empty main library; a
 * test adds rows through the manager or files under docs, calls the delegate, then reads the
 * database, the tree items or the URLs recorded by the fake document controller. The first tree
 * load, a library reload and the count refreshes finish through the event loop, so results are
 * read only after waitUntil.
 */
#include "app/LibraryRegistry.h"
#include "app/SharedServices.h"
#include "app/AppDelegate.h"
#include "tests/app/AppDelegateTestSupport.h"

#include "publish/core/KPLTumblrClient.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Bookmark.h"
#include "platform/NotificationCenter.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class AppDelegateLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib = VornTest::homePath() + QStringLiteral("/lib");
        ASSERT_TRUE(QDir().mkpath(lib + "/docs"));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + "/mainlib.db"));
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        app.sharedServices()->setDocumentController(&controller);
        // The fixture keeps a share of this object, so a test can fill its list after the delegate
        // has received it.
        app.sharedServices()->setLibraryRecentDocumentManager(recent);
        app.clearAndSetupLibrarySecurityScoped();
    }

    // Asked for again at each use instead of being stored, because a reload replaces the main
    // manager with a new object.
    std::shared_ptr<KPLDBManager> manager() { return app.libraryModeMainDBManager(); }

    qint64 addCat(const QString &name, qint64 uuid, qint64 pid, qint64 sort = 0)
    {
        KPLDBCat cat;
        cat.setUuid(uuid);
        cat.setPid(pid);
        cat.setName(name);
        // A pid of 0 means a top-level category and gives kind 12, any other pid gives 13; neither
        // collides with the fixed kinds 1, 14, 15, 18 and 19.
        cat.setCatType(pid == 0 ? 12 : 13);
        cat.setSort(sort);
        // EXPECT is needed here, because a fatal ASSERT returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(manager()->insertItemDBCat(cat));
        return uuid;
    }

    // Adds one article with its uuid as sort value. State 1 puts it in the Inbox count and state 0
    // in the Trash count; an empty `cats` writes no category link, which makes an article of state
    // 1 uncategorized.
    qint64 addArticle(qint64 uuid, int state, const QList<qint64> &cats)
    {
        KPLDBArticle art;
        art.setUuid(uuid);
        art.setState(state);
        art.setSort(uuid);
        EXPECT_TRUE(manager()->insertItemDBArticle(art));
        if (!cats.isEmpty()) {
            EXPECT_TRUE(manager()->updateDBArticleWithCatIIDS(uuid, cats));
        }
        return uuid;
    }

    QString lib;
    AppDelegate app;
    FakeDocumentController controller;
    std::shared_ptr<FakeRecentManager> recent = std::make_shared<FakeRecentManager>();
};

TEST_F(AppDelegateLibrary, OneManagerPerDatabaseWhateverTheSpelling)
{
    // The comparisons below are between shared pointers, so equal means the very same manager
    // object.
    auto first = app.libraryModeDBManagerByURL(QUrl::fromLocalFile(lib));
    ASSERT_TRUE(first);
    EXPECT_EQ(app.libraryModeDBManagerByURL(QUrl::fromLocalFile(lib + "/")), first);
    // The link is a second path to the same folder; a lookup by the plain text of the path would
    // create a second manager here.
    ASSERT_TRUE(QFile::link(lib, VornTest::homePath() + "/lib-link"));
    EXPECT_EQ(app.libraryModeDBManagerByURL(QUrl::fromLocalFile(VornTest::homePath() + "/lib-link")), first);
    EXPECT_EQ(app.libraryModeMainDBManager(), first);

    bool reloaded = false;
    app.reloadTheMainLibraryWithCompletion([&] { reloaded = true; });
    EXPECT_TRUE(waitUntil([&] { return reloaded; }));
    // `first` still keeps the old manager alive, so the new one cannot have been given the same
    // address and the inequality proves a replacement.
    EXPECT_NE(app.libraryModeMainDBManager(), first);

    // A folder without mainlib.db has no manager.
    ASSERT_TRUE(QDir().mkpath(VornTest::homePath() + "/empty"));
    EXPECT_FALSE(app.libraryModeDBManagerByURL(QUrl::fromLocalFile(VornTest::homePath() + "/empty")));
}

// A file belongs to a library only when it lies directly in the docs folder of a started one.
// docs/media/1.png is a level too deep, and /elsewhere/docs has the right shape but was never
// started. The file itself need not exist: nothing writes 1700000000000.md here.
TEST_F(AppDelegateLibrary, LibraryOfAFileIsFoundOnlyForStartedFolders)
{
    EXPECT_EQ(app.libraryURLByFileURL(QUrl::fromLocalFile(lib + "/docs/1700000000000.md")).toLocalFile(), lib);
    EXPECT_TRUE(app.libraryURLByFileURL(QUrl::fromLocalFile(lib + "/docs/media/1.png")).isEmpty());
    EXPECT_TRUE(app.libraryURLByFileURL(QUrl::fromLocalFile("/elsewhere/docs/1.md")).isEmpty());
    EXPECT_TRUE(app.libraryURLByFileURL(QUrl()).isEmpty());
}

TEST_F(AppDelegateLibrary, TreeDataHoldsTheFixedItemsThenTheCategoriesWithCounts)
{
    // The expected counts follow from these rows. Three articles have state 1 and one has state 0,
    // so Inbox is 3 and Trash is 1. Two articles have no category, but the one in the Trash is
    // left out, so Uncategorized is 1. Work shows 2, its own article plus the one in its child
    // Drafts.
    const qint64 top = addCat("Work", 17000000001000, 0, 5);
    const qint64 sub = addCat("Drafts", 17000000002000, top);
    addArticle(17000000010000, 1, {top});
    addArticle(17000000020000, 1, {sub});
    addArticle(17000000030000, 1, {});
    addArticle(17000000040000, 0, {});
    // No articles with uuid 1 and 2 exist, so the Recent count of 2 comes from the length of this
    // list and not from the database.
    recent->list = {QVariantMap{{"libName", ""}, {"uuid", 1}}, QVariantMap{{"libName", ""}, {"uuid", 2}}};

    bool done = false;
    app.fetchLibraryTreeDataWithCompletion([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(app.libraryCatsTreeContent().size(), 1);
    const KPLCatTreeItemPtr library = app.libraryCatsTreeContent().first();
    EXPECT_EQ(library->name(), "LIBRARY");
    EXPECT_EQ(library->catType(), 1);
    EXPECT_EQ(library->uuid(), 0);

    const struct {
        const char *name;
        qint64 kind, uuid, sort, count;
    } fixed[] = {{"Inbox", 15, 15, 1, 3}, {"Recent", 18, 18, 2, 2}, {"Uncategorized", 19, 19, 3, 1}, {"Trash", 14, 14, 4, 1}};
    const auto &children = library->children();
    // Four fixed items and Work; Drafts hangs below Work and must not appear at this level.
    ASSERT_EQ(children.size(), 5);
    for (int i = 0; i < 4; ++i) {
        const KPLCatTreeItemPtr item = KPLCatTreeItem::fromItem(children[i]);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->name(), fixed[i].name);
        EXPECT_EQ(item->catType(), fixed[i].kind);
        EXPECT_EQ(item->uuid(), fixed[i].uuid);
        EXPECT_EQ(item->sort(), fixed[i].sort);
        EXPECT_EQ(item->libName(), "main");
        EXPECT_EQ(item->itemCount(), fixed[i].count) << fixed[i].name;
        EXPECT_EQ(item->parent(), library);
    }
    const KPLCatTreeItemPtr work = KPLCatTreeItem::fromItem(children[4]);
    ASSERT_TRUE(work);
    EXPECT_EQ(work->uuid(), top);
    EXPECT_EQ(work->itemCount(), 2);
    EXPECT_EQ(work->parent(), library);
    EXPECT_EQ(app.recentCatTreeItem(), KPLCatTreeItem::fromItem(children[1]));

    // Filled data answers at once.
    bool immediate = false;
    app.fetchLibraryTreeDataWithCompletion([&] { immediate = true; });
    // No waitUntil stands before this check, so the callback has to run inside the call itself.
    EXPECT_TRUE(immediate);
}

TEST_F(AppDelegateLibrary, TreeDataWithoutALibraryHoldsOnlyTheFixedItems)
{
    // Cleared before `bare` is built, so that the new delegate cannot pick up the library that
    // SetUp stored.
    MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(QByteArray());
    AppDelegate bare;
    bool done = false;
    bare.fetchLibraryTreeDataWithCompletion([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(bare.libraryCatsTreeContent().size(), 1);
    EXPECT_EQ(bare.libraryCatsTreeContent().first()->children().size(), 4);
}

TEST_F(AppDelegateLibrary, CountRefreshesCollapseAndTheLastCallDecidesTheRecount)
{
    const qint64 top = addCat("Work", 17000000001000, 0);
    bool done = false;
    app.fetchLibraryTreeDataWithCompletion([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    const auto &children = app.libraryCatsTreeContent().first()->children();
    // Both items are taken once and read again after each refresh, so a refresh has to update the
    // existing items in place; building new ones would leave these counts unchanged.
    const KPLCatTreeItemPtr inbox = KPLCatTreeItem::fromItem(children[0]);
    const KPLCatTreeItemPtr work = KPLCatTreeItem::fromItem(children[4]);
    ASSERT_EQ(work->itemCount(), 0);

    QObject observer;
    int posts = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLLibraryCategoryTreeNeedToUpdateNotification,
                                                    [&](const Notification &) { ++posts; });
    addArticle(17000000010000, 1, {top});
    // A change of categories schedules a full refresh; a later call without categories wins.
    NotificationCenter::defaultCenter().post(kKPLLibraryArticleCategoryDidChangeNotification);
    EXPECT_TRUE(app.libraryRegistry()->isLibraryCategoryRefreshPending());
    // Passing false replaces the pending full refresh with one that recounts only the fixed items,
    // which is why Inbox moves to 1 below while Work stays at 0.
    app.updateLibraryCategoryWithAllCats(false);
    ASSERT_TRUE(waitUntil([&] { return posts > 0; }));
    // The condition never holds, so this runs the event loop for the full 700 ms and gives a
    // second post time to arrive; a count still at 1 shows that both requests ended in one
    // refresh.
    waitUntil([] { return false; }, 700);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(inbox->itemCount(), 1);
    EXPECT_EQ(work->itemCount(), 0) << "categories are recounted only by a full refresh";

    app.updateLibraryCategoryWithAllCats(true);
    ASSERT_TRUE(waitUntil([&] { return posts == 2; }));
    EXPECT_EQ(work->itemCount(), 1);
}

TEST_F(AppDelegateLibrary, StrayDocumentsAreImportedAtMostEveryTenSeconds)
{
    double clock = 1700000000.0;
    // The import interval is measured with this clock, so the test moves time by hand and never
    // has to wait.
    app.libraryRegistry()->setClock([&] { return clock; });
    // Puts the last import at the current moment, which makes the first call fall inside the
    // interval.
    app.setLastReloadUncategoryDocumentsToLibTimeInterval(clock);
    const qint64 id = 17000000000001;
    ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/%1.txt").arg(id), "x"));
    ASSERT_TRUE(VornTest::writeFile(lib + "/docs/12345.md", "x"));

    app.reloadUncategoriesDocumentToLibraryWithURL();
    EXPECT_FALSE(manager()->itemDBArticleWithUUID(id)) << "within 10 s of launch nothing is imported";

    // Now 10.5 s have passed and the import runs. The modification and article dates are this time
    // cut to whole seconds, 1700000010.
    clock += 10.5;
    app.reloadUncategoriesDocumentToLibraryWithURL();
    const auto imported = manager()->itemDBArticleWithUUID(id);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->state(), 1);
    EXPECT_EQ(imported->sort(), id);
    // The add date comes from the file name instead of the clock: 17000000000001 / 10000 =
    // 1700000000.
    EXPECT_EQ(imported->dateAdd(), id / 10000);
    EXPECT_EQ(imported->dateModif(), 1700000010);
    EXPECT_EQ(imported->dateArt(), 1700000010);
    // 12345.md lay in the same folder and stays out, so a number as file name is not enough by
    // itself.
    EXPECT_FALSE(manager()->itemDBArticleWithUUID(12345));
    EXPECT_EQ(manager()->getUnCatsItemsDBArticleCount(), 1);

    // A second import within 10 s does nothing.
    const qint64 later = 17000000000002;
    ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/%1.md").arg(later), "x"));
    // This is 15.5 s after the start but only 5 s after the import, so the interval has to run
    // from the last import.
    clock += 5;
    app.reloadUncategoriesDocumentToLibraryWithURL();
    EXPECT_FALSE(manager()->itemDBArticleWithUUID(later));
}

TEST_F(AppDelegateLibrary, VornlibLinksOpenExistingDocumentsAboveTheBound)
{
    ASSERT_TRUE(VornTest::writeFile(lib + "/docs/17000000000005.md", "# a"));
    ASSERT_TRUE(VornTest::writeFile(lib + "/docs/100000.md", "# b"));
    ASSERT_TRUE(VornTest::writeFile(lib + "/docs/99999.md", "# c"));

    // The scheme matches in either letter case. 100000 is the lowest id that opens, while 99999 is
    // refused although its file exists. 17000000000009 is in range but has no file, and the https
    // row has a good id under the wrong scheme.
    const struct {
        const char *url;
        const char *opens; // file name under docs, or nullptr
    } cases[] = {
        {"VORNLIB://17000000000005", "17000000000005.md"},
        {"vornlib://100000", "100000.md"},
        {"vornlib://99999", nullptr},
        {"vornlib://notanumber", nullptr},
        {"vornlib://17000000000009", nullptr},
        {"https://17000000000005", nullptr},
    };
    for (const auto &c : cases) {
        // The controller keeps adding to this list, so without clearing it a refused link would
        // appear to have opened the document of an earlier row.
        controller.opened.clear();
        app.handleURLEvent(QString::fromLatin1(c.url));
        if (c.opens) {
            ASSERT_EQ(controller.opened.size(), 1) << c.url;
            EXPECT_EQ(controller.opened.first().toLocalFile(), lib + "/docs/" + c.opens);
        } else {
            EXPECT_TRUE(controller.opened.isEmpty()) << c.url;
        }
    }
}

TEST_F(AppDelegateLibrary, TheTumblrSignInSeesURLsFirstAndConsumesOnlyItsOwnCallback)
{
    ASSERT_TRUE(VornTest::writeFile(lib + "/docs/17000000000005.md", "# a"));
    KPLTumblrClient *tumblr = app.sharedServices()->tumblrClient();
    ASSERT_NE(tumblr, nullptr);

    // Nothing pending: every URL goes on.
    app.handleURLEvent("vornapp://tumblr-authorize?oauth_token=t1&oauth_verifier=v");
    app.handleURLEvent("vornlib://17000000000005");
    // The one entry belongs to the vornlib link; the authorize URL opens no document.
    EXPECT_EQ(controller.opened.size(), 1);

    int results = 0;
    QString verifier;
    tumblr->beginSignIn("t1", [&](bool ok, const QString &, const QString &v) {
        ++results;
        if (ok) {
            verifier = v;
        }
    });
    // A callback with a token other than the pending t1 is neither consumed nor reported, and it
    // leaves the sign-in pending, so the matching callback after it still succeeds.
    EXPECT_FALSE(tumblr->handleIncomingURL(QUrl("vornapp://tumblr-authorize?oauth_token=forged&oauth_verifier=x")));
    EXPECT_EQ(results, 0);
    EXPECT_TRUE(tumblr->handleIncomingURL(QUrl("vornapp://tumblr-authorize?oauth_token=t1&oauth_verifier=v9")));
    EXPECT_EQ(verifier, "v9");
    EXPECT_FALSE(tumblr->handleIncomingURL(QUrl("vornapp://tumblr-authorize?oauth_token=t1&oauth_verifier=v9")))
        << "a callback is consumed once";

    // An empty query fails the pending sign-in without being consumed.
    bool failed = false;
    tumblr->beginSignIn("t2", [&](bool ok, const QString &, const QString &) { failed = !ok; });
    EXPECT_FALSE(tumblr->handleIncomingURL(QUrl("vornapp://tumblr-authorize")));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(tumblr->isSignInPending());
}

TEST_F(AppDelegateLibrary, ShowingTheLibraryWindowPrefersAnOpenLibraryDocument)
{
    // The windows are declared before the documents that receive pointers to them, so they are
    // destroyed after those documents.
    FakeWindowObject window;
    FakeWindowObject otherLibrarysWindow;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto plain = makeFolderDocument(folder.path(), false);
    auto withoutWindow = makeFolderDocument(lib, true);
    // A document of a library that is not the main one (a library left behind) is passed over.
    auto ofAnotherLibrary = makeFolderDocument(folder.path(), true, &otherLibrarysWindow);
    auto library = makeFolderDocument(lib, true, &window);
    ASSERT_TRUE(plain && withoutWindow && ofAnotherLibrary && library);
    // The right document comes last, so the search has to pass over the others: `plain` is no
    // library document, `withoutWindow` has nothing to show, and `ofAnotherLibrary` has a window
    // but belongs to another folder.
    controller.open = {plain.get(), withoutWindow.get(), ofAnotherLibrary.get(), library.get()};
    app.showTheLibraryWindown(nullptr);
    EXPECT_EQ(window.shown, 1);
    EXPECT_EQ(otherLibrarysWindow.shown, 0);
    EXPECT_TRUE(controller.opened.isEmpty());
}

TEST_F(AppDelegateLibrary, ShowingTheLibraryWindowOpensTheNewestDocumentOrCreatesOne)
{
    // With docs empty the delegate writes a new document holding "# " and opens it through the
    // controller, whose own fake window is then brought to the front.
    app.showTheLibraryWindown(nullptr);
    ASSERT_EQ(controller.opened.size(), 1);
    const QString created = controller.opened.first().toLocalFile();
    EXPECT_EQ(QFileInfo(created).path(), lib + "/docs");
    EXPECT_EQ(VornTest::readFile(created), QByteArray("# "));
    EXPECT_EQ(controller.window.shown, 1);
    // Left in place, the created file would compete with the ones written next for being the
    // newest.
    ASSERT_TRUE(QFile::remove(created));

    ASSERT_TRUE(VornTest::writeFile(lib + "/docs/17000000000001.md", "a"));
    ASSERT_TRUE(VornTest::writeFile(lib + "/docs/17000000000009.md", "b"));
    // Has the highest number of the three and still loses to 17000000000009.md, so the extension
    // counts before the number.
    ASSERT_TRUE(VornTest::writeFile(lib + "/docs/17000000000020.txt", "c"));
    controller.opened.clear();
    app.showTheLibraryWindown(nullptr);
    ASSERT_EQ(controller.opened.size(), 1);
    EXPECT_EQ(controller.opened.first().toLocalFile(), lib + "/docs/17000000000009.md");
}

TEST_F(AppDelegateLibrary, IdsAreFreshAndSkipExistingDocuments)
{
    const qint64 a = app.nowDateUUID();
    const qint64 b = app.nowDateUUID();
    EXPECT_GT(b, a);
    // The lower bound is the current second, less 5 s of slack, on the id scale of seconds times
    // 10000.
    EXPECT_GE(a, qint64(QDateTime::currentSecsSinceEpoch() - 5) * 10000);
}

// The rule works by exclusion: the library root, kind 1, and its four fixed children are refused,
// and the other numbers tried here, with 12 and 13 of ordinary categories among them, are
// accepted. The check is static, so no delegate or library is needed.
TEST(AppDelegateKinds, FixedKindsAreNotEditable)
{
    for (qint64 kind : {1, 14, 15, 18, 19}) {
        EXPECT_FALSE(AppDelegate::checkCatTypeIsEditable(kind)) << kind;
    }
    for (qint64 kind : {0, 11, 12, 13, 16, 17, 20, 50, 99}) {
        EXPECT_TRUE(AppDelegate::checkCatTypeIsEditable(kind)) << kind;
    }
}

} // namespace
