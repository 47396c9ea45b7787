#include "LibraryFixture.h"

#include "librarydb/SqlStatement.h"

#include "platform/NotificationCenter.h"

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <sys/fsuid.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs `work` with file access checked as an unprivileged user, so that file modes hold even when
// the tests run as root. Nothing changes for an ordinary user.
template <class F>
void asUnprivilegedUser(F &&work)
{
    const bool root = geteuid() == 0;
    if (root) {
        setfsuid(65534);
    }
    work();
    if (root) {
        setfsuid(0);
    }
}

} // namespace

class ReadOnlyLibrary : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        cat = addCat(QStringLiteral("Notes"));
        article = addArticle({cat}, {QStringLiteral("t")});
        // Nobody may write the file, nor create a journal beside it.
        QFile::setPermissions(dbPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QFile::setPermissions(libPath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                             | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    void TearDown() override
    {
        QFile::setPermissions(libPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(dbPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    qint64 cat = 0;
    qint64 article = 0;
};

TEST_F(ReadOnlyLibrary, WritesReportFailureAndReadsStillWork)
{
    QObject observer;
    int posted = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLLibraryArticleCategoryDidChangeNotification,
                                                    [&](const Notification &) { ++posted; });
    asUnprivilegedUser([&] {
        KPLDBManager readOnly(dbPath(), 200);
        KPLDBCat other;
        other.setUuid(DocumentId::mint());
        other.setName(QStringLiteral("Other"));
        EXPECT_FALSE(readOnly.insertItemDBCat(other));
        EXPECT_FALSE(readOnly.updateDBArticleWithCatIIDS(article, {}));
        EXPECT_EQ(posted, 1); // announced whatever the result
        EXPECT_FALSE(readOnly.updateDBArticleWithTagNames(article, {QStringLiteral("new")}));
        EXPECT_FALSE(readOnly.updateDBArticleWithState(article, KPLArticleStateTrash));
        EXPECT_FALSE(readOnly.deleteDBCatAndAllChildItem(cat));
        EXPECT_FALSE(readOnly.deleteDBArticle(article));

        auto tree = readOnly.getAllItemDBCatTree();
        ASSERT_EQ(tree.size(), 1);
        auto node = tree.first();
        auto newParent = std::make_shared<KPLCatTreeItem>();
        newParent->setUuid(17000000000999);
        EXPECT_FALSE(readOnly.updateCatTreeParent(node, newParent));
        EXPECT_FALSE(node->parent());
        EXPECT_TRUE(newParent->children().isEmpty());

        EXPECT_EQ(readOnly.articleCatsIIDSByArticleUUID(article), QList<qint64>{cat});
        EXPECT_EQ(readOnly.articleTagsNamesByArticleUUID(article), QStringList{QStringLiteral("t")});
        EXPECT_EQ(readOnly.getAllItemsDBArticleCount(), 1);
    });
}

TEST_F(LibraryFixture, WriteFailsWhenTheLockIsHeldPastTheTimeout)
{
    SqlConnection other(dbPath());
    ASSERT_TRUE(other.open());
    ASSERT_TRUE(other.execBatch("BEGIN EXCLUSIVE"));

    QElapsedTimer timer;
    timer.start();
    KPLDBArticle a;
    a.setUuid(DocumentId::mint());
    a.setState(KPLArticleStateNormal);
    EXPECT_FALSE(manager->insertItemDBArticle(a));
    EXPECT_GE(timer.elapsed(), 250); // it waited for the lock first

    other.rollback();
    EXPECT_TRUE(manager->insertItemDBArticle(a));
}

TEST_F(LibraryFixture, WriteWaitsForAShortLock)
{
    manager = std::make_unique<KPLDBManager>(dbPath(), 10000);
    SqlConnection other(dbPath());
    ASSERT_TRUE(other.open());
    ASSERT_TRUE(other.execBatch("BEGIN EXCLUSIVE"));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        other.rollback();
    });
    EXPECT_NE(addCat(QStringLiteral("Waited")), 0);
    release.join();
    EXPECT_EQ(manager->getAllItemsDBCat().size(), 1);
}

TEST_F(LibraryFixture, FailedCategoryLoadKeepsTheFormerListAndRetries)
{
    addCat(QStringLiteral("First"));
    ASSERT_EQ(manager->getAllItemsDBCat().size(), 1);
    addCat(QStringLiteral("Second"), 0, 2);

    SqlConnection other(dbPath());
    ASSERT_TRUE(other.open());
    ASSERT_TRUE(other.execBatch("BEGIN EXCLUSIVE"));
    EXPECT_EQ(manager->getAllItemsDBCat().size(), 1);
    other.rollback();
    EXPECT_EQ(manager->getAllItemsDBCat().size(), 2);
}

TEST_F(LibraryFixture, MissingDatabaseIsNeverCreated)
{
    const QString missing = libPath() + QStringLiteral("/elsewhere.db");
    KPLDBManager m(missing, 50);
    EXPECT_TRUE(m.getAllItemsDBCat().isEmpty());
    EXPECT_FALSE(m.insertItemDBCat(KPLDBCat()));
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(LibraryFixture, ParallelReadersNeverSeeAHalfBuiltCache)
{
    manager = std::make_unique<KPLDBManager>(dbPath(), 5000);
    const qint64 top = addCat(QStringLiteral("Top"));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    const qint64 article = addArticle({top});
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            // One reader works like the background tree fetch, on a queue connection of its own.
            SqlConnection queue(manager->dbURL(), 5000);
            queue.open();
            qsizetype last = 0;
            while (!done) {
                if (r == 0 && manager->getAllItemDBCatTreeWithDB(&queue).isEmpty()) {
                    ++bad;
                }
                if (manager->dicArticleCatsMaps().value(article).uuids.isEmpty()) {
                    ++bad;
                }
                const auto cats = manager->getAllItemsDBCat();
                const auto map = manager->dicUUIDCatMaps();
                QSet<qint64> ids;
                for (const auto &c : cats) {
                    ids.insert(c.uuid());
                }
                if (cats.isEmpty() || ids.size() != cats.size() || cats.size() < last || map.size() < last) {
                    ++bad;
                }
                last = cats.size();
                if (!manager->topCatByCatUUID(top)) {
                    ++bad;
                }
            }
        });
    }
    for (int i = 0; i < 40; ++i) {
        const qint64 sub = addCat(QStringLiteral("Sub %1").arg(i), top, i);
        manager->updateDBArticleWithCatIIDS(article, {top, sub});
    }
    done = true;
    for (auto &t : readers) {
        t.join();
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(manager->getAllItemsDBCat().size(), 41);
    EXPECT_EQ(manager->allDBCatChildItemsWidthCatUUID(top).size(), 40);
}
