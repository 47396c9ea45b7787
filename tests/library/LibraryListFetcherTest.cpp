/*
 * Checks which documents each list of a library shows, in what order, and when they are grouped by
 * category. The tests work on a real library from LibraryFixture: they add categories and
 * articles, ask the fetcher, and compare ids. The recent list is kept apart from the database, so
 * its tests also look at what the fetcher leaves in it. Where a list sets no order of its own,
 * results are sorted before comparing, so that only the choice of documents counts.
 */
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
    // An id that none of the three articles has, standing for a document that is no longer in the
    // library.
    const qint64 gone = later + 1000;
    for (const bool removeMissing : {false, true}) {
        // Each round gets its own folder and list, so the round that removes entries starts from a
        // full list.
        QTemporaryDir saveDir;
        KPLLibraryRecentDocumentManager recent(saveDir.path());
        // Newest first: the list is added to from its far end.
        for (qint64 id : {later, gone, trashed, qint64(0), normal})
            recent.addItem(KPLLibraryRecentDocumentManager::entry(id));
        const auto articles = KPLLibraryListFetcher::recentArticles(recent, *manager, removeMissing);
        // Both rounds show the same documents: the trashed one still exists and stays, while 0 and
        // `gone` match no article.
        EXPECT_EQ(idsOf(articles), QList<qint64>({normal, trashed, later})) << removeMissing;
        if (removeMissing) {
            EXPECT_EQ(recentIds(recent), QList<qint64>({normal, trashed, later}));
            // A second manager on the same folder reads what was saved, which shows that the
            // removal reached the disk and not just the list in memory.
            KPLLibraryRecentDocumentManager reread(saveDir.path());
            EXPECT_EQ(recentIds(reread), QList<qint64>({normal, trashed, later}));
        } else {
            // Without removal the list keeps even the entries that match nothing, newest first.
            EXPECT_EQ(recentIds(recent), QList<qint64>({normal, qint64(0), trashed, gone, later}));
        }
    }
}

TEST_F(LibraryListFetcherTest, AnUnreadableLibraryShowsNoRecentDocumentsAndDropsNone)
{
    const qint64 normal = addArticle();
    QFile db(dbPath());
    // Overwrites the database under the manager, so that looking up articles fails instead of
    // finding none.
    ASSERT_TRUE(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
    db.write("not a database at all, but long enough to be read as a header of one......");
    db.close();
    KPLLibraryRecentDocumentManager recent(QString{});
    recent.addItem(KPLLibraryRecentDocumentManager::entry(normal));
    EXPECT_TRUE(KPLLibraryListFetcher::recentArticles(recent, *manager, true).isEmpty());
    // A failed read must not be taken for missing documents: although removal is asked for, the
    // entry stays. Otherwise one unreadable database would empty the whole recent list.
    EXPECT_EQ(recentIds(recent), QList<qint64>({normal}));
}

TEST_F(LibraryListFetcherTest, EachListChoosesItsDocumentsAndACategoryTakesItsTopCategorysOrder)
{
    const qint64 top = addCat("Top", 0, 10);
    const qint64 sub = addCat("Sub", top, 1);
    const qint64 subSub = addCat("SubSub", sub, 1);
    const qint64 other = addCat("Other", 0, 11);
    KPLDBCat topCat = *manager->itemDBCatWithUUID(top);
    // Only the top category gets the title order. The case for `sub` must then report the same
    // order without having it set.
    topCat.setSortType(KPLListOrderTypeTitleAsc);
    ASSERT_TRUE(manager->saveItemDBCat(topCat));

    const qint64 inTop = addArticle({top}, {"t"});
    const qint64 inSubSub = addArticle({subSub}, {"t"});
    const qint64 inOther = addArticle({other});
    const qint64 loose = addArticle({}, {"t"});
    const qint64 trashed = addArticle({top}, {"t"}, KPLArticleStateTrash);
    qint64 tag = 0;
    // The articles share the single tag name "t", so the id is picked up from the list of tags;
    // the check below stops the test if there is none.
    for (const KPLDBTag &t : manager->getAllDbTags())
        tag = t.uuid();
    ASSERT_GT(tag, 0);

    // `within` narrows a tag to another list, and 0 means no narrowing. The trashed article has
    // both the tag and the top category, so it shows that only the trash lists it. A category
    // includes its descendants: the article in `subSub` also counts for `sub` and `top`.
    const struct {
        const char *name;
        qint64 uuid;
        bool isTag;
        qint64 within;
        QList<qint64> expected;
        quint64 order;
    } cases[] = {
        {"inbox", KPLLibraryListFetcher::kInbox, false, 0, {inTop, inSubSub, inOther, loose}, 5},
        {"trash", KPLLibraryListFetcher::kTrash, false, 0, {trashed}, 5},
        {"uncategorized", KPLLibraryListFetcher::kUncategorized, false, 0, {loose}, 5},
        {"top category", top, false, 0, {inTop, inSubSub}, KPLListOrderTypeTitleAsc},
        {"sub-category in its top's order", sub, false, 0, {inSubSub}, KPLListOrderTypeTitleAsc},
        {"other category", other, false, 0, {inOther}, KPLListOrderTypeDateAddDesc},
        {"tag", tag, true, 0, {inTop, inSubSub, loose}, 5},
        {"tag within the inbox", tag, true, KPLLibraryListFetcher::kInbox, {inTop, inSubSub, loose}, 5},
        {"tag within uncategorized", tag, true, KPLLibraryListFetcher::kUncategorized, {loose}, 5},
        {"tag within recent", tag, true, KPLLibraryListFetcher::kRecent, {inSubSub}, 5},
        {"tag within a category", tag, true, sub, {inSubSub}, 5},
    };
    for (const auto &c : cases) {
        quint64 order = 5;
        // The list in braces is the recent documents. Only inSubSub of the two has the tag, so the
        // tag within recent gives just that one.
        const auto articles = KPLLibraryListFetcher::articles(*manager, c.uuid, c.isTag, c.within, {inSubSub, inOther}, &order);
        // Both sides are sorted, so this compares which documents were chosen; their order is
        // reported separately through `order`, which starts at 5.
        EXPECT_EQ(sorted(idsOf(articles)), sorted(c.expected)) << c.name;
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST_F(LibraryListFetcherTest, ACategoryListGroupsItsDescendantsWhenAskedOrWhenCustomOrdered)
{
    const qint64 top = addCat("Top", 0, 10);
    const qint64 sub1 = addCat("One", top, 1);
    const qint64 subSub = addCat("Deep", sub1, 1);
    const qint64 sub2 = addCat("Two", top, 2);
    const qint64 own = addArticle({top});
    const qint64 both = addArticle({sub1, sub2});
    const qint64 deep = addArticle({subSub});
    const QString b = QString::number(both), d = QString::number(deep), o = QString::number(own);
    // The titles come from the heading of each document's file. Their order, Alpha, beta, gamma,
    // differs from the order in which the articles were added.
    for (const auto &[id, title] : {std::pair{own, "beta"}, {both, "Alpha"}, {deep, "gamma"}}) {
        QFile file(QDir(libPath()).filePath(QStringLiteral("docs/%1.md").arg(id)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("# ") + title + "\nbody\n");
    }
    const auto layout = [](const QList<KPLLibraryListDataItemPtr> &rows) {
        QStringList out;
        for (const auto &r : rows)
            out << (r->isGroup() ? "group " + r->title() : QString::number(r->art()->uuid()));
        return out;
    };
    // Reads the category afresh each time, so saving changes nothing but its order.
    const auto setOrder = [&](quint64 order) {
        KPLDBCat cat = *manager->itemDBCatWithUUID(top);
        cat.setSortType(order);
        ASSERT_TRUE(manager->saveItemDBCat(cat));
    };
    KPLLibraryRecentDocumentManager recent(QString{});
    KPLLibraryListFetcher::Settings settings;
    settings.docsURL = QUrl::fromLocalFile(QDir(libPath()).filePath("docs"));

    settings.groupByCategories = true;
    // The document in two sub-categories appears under both, and Deep comes right after its parent
    // One, before Two.
    EXPECT_EQ(layout(KPLLibraryListFetcher::rows(*manager, recent, top, false, 0, settings)),
              QStringList({o, "group One", b, "group Deep", d, "group Two", b}));
    settings.groupByCategories = false;
    // One flat list, each document once (the fixture's added dates may tie).
    QStringList flat = layout(KPLLibraryListFetcher::rows(*manager, recent, top, false, 0, settings));
    flat.sort();
    QStringList each{d, b, o};
    each.sort();
    EXPECT_EQ(flat, each);
    setOrder(KPLListOrderTypeCustom);
    // The setting is still off here: the custom order alone brings the groups back.
    EXPECT_EQ(layout(KPLLibraryListFetcher::rows(*manager, recent, top, false, 0, settings)),
              QStringList({o, "group One", b, "group Deep", d, "group Two", b}));
    // A title order reads the titles; a sub-category lists in its top category's order.
    setOrder(KPLListOrderTypeTitleAsc);
    const auto titled = KPLLibraryListFetcher::rows(*manager, recent, top, false, 0, settings);
    // A title order does not force groups, so with the setting off the list is flat: Alpha, beta,
    // gamma.
    EXPECT_EQ(layout(titled), QStringList({b, o, d}));
    EXPECT_EQ(titled.first()->title(), "Alpha");
    // The sub-category has no order set here, yet it lists Alpha before gamma, as its top category
    // asks, and includes the document from Deep.
    EXPECT_EQ(layout(KPLLibraryListFetcher::rows(*manager, recent, sub1, false, 0, settings)), QStringList({b, d}));
}
