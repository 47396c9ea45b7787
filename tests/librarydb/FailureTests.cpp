#include "tests/librarydb/LibraryFixture.h"
#include "tests/support/TestSupport.h"

#include "librarydb/SqlStatement.h"

#include "platform/NotificationCenter.h"

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <functional>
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

namespace {

// A library folder whose mainlib.db is replaced by something SQLite can't read as a library.
struct UnreadableCase {
    const char *name;
    std::function<void(const QString &dbPath)> spoil;
};

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

TEST_F(LibraryFixture, ReadsOfAnUnreadableLibraryFailInsteadOfLookingEmpty)
{
    // Enough rows that the tables lie beyond the first pages of the file.
    const qint64 top = addCat(QStringLiteral("Top"));
    for (int i = 0; i < 60; ++i) {
        addCat(QStringLiteral("Category with a long name to fill pages %1").arg(i), top, i);
        addArticle({top}, {QStringLiteral("tag %1").arg(i)});
    }
    manager.reset();
    const QByteArray healthy = VornTest::readFile(dbPath());
    ASSERT_GT(healthy.size(), 8 * 4096);

    const UnreadableCase cases[] = {
        {"text", [](const QString &p) { writeBytes(p, "# Notes\n\nnot a database at all\n"); }},
        {"empty file", [](const QString &p) { writeBytes(p, QByteArray()); }},
        {"another schema", [](const QString &p) {
             writeBytes(p, QByteArray());
             SqlConnection c(p);
             ASSERT_TRUE(c.open());
             ASSERT_TRUE(c.execBatch("CREATE TABLE notes (id INTEGER, body TEXT); INSERT INTO notes VALUES (1, 'x');"));
         }},
        {"truncated", [&](const QString &p) { writeBytes(p, healthy.left(2 * 4096 + 100)); }},
        {"missing", [](const QString &p) { ASSERT_TRUE(QFile::remove(p)); }},
    };
    for (const UnreadableCase &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dbPath(), healthy);
        c.spoil(dbPath());
        const QByteArray before = QFile::exists(dbPath()) ? VornTest::readFile(dbPath()) : QByteArray("missing");
        KPLDBManager spoilt(dbPath(), 50);
        bool ok = true;
        spoilt.getAllItemDBCatTree(&ok);
        EXPECT_FALSE(ok) << "tree";
        for (auto count : {&KPLDBManager::getAllItemsDBArticleCountWithDB,
                           &KPLDBManager::getUnCatsItemsDBArticleCountWithDB,
                           &KPLDBManager::getTrashItemsDBArticleCountWithDB}) {
            ok = true;
            EXPECT_EQ((spoilt.*count)(nullptr, &ok), 0);
            EXPECT_FALSE(ok) << "count";
        }
        ok = true;
        spoilt.getAllItemsDBCat(&ok);
        EXPECT_FALSE(ok) << "categories";
        ok = true;
        spoilt.dicArticleCatsMaps(&ok);
        EXPECT_FALSE(ok) << "category links";
        ok = true;
        spoilt.getAllDbTags(&ok);
        EXPECT_FALSE(ok) << "tags";
        ok = true;
        EXPECT_FALSE(spoilt.itemDBCatWithUUID(top, &ok));
        EXPECT_FALSE(ok) << "one category";
        ok = true;
        spoilt.getAllItemsDBArticleWithSort(0, &ok);
        EXPECT_FALSE(ok) << "documents";
        // Reading changed nothing on disk.
        EXPECT_EQ(QFile::exists(dbPath()) ? VornTest::readFile(dbPath()) : QByteArray("missing"), before);
    }

    // The healthy file reads with success, and an empty library is no failure either.
    writeBytes(dbPath(), healthy);
    KPLDBManager good(dbPath(), 50);
    bool ok = false;
    EXPECT_EQ(good.getAllItemDBCatTree(&ok).size(), 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(good.getAllItemsDBArticleCount(&ok), 60);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(QFile::remove(dbPath()));
    ASSERT_TRUE(LibrarySchema::createDatabase(dbPath()));
    KPLDBManager empty(dbPath(), 50);
    ok = false;
    EXPECT_TRUE(empty.getAllItemDBCatTree(&ok).isEmpty());
    EXPECT_TRUE(ok);
    ok = false;
    EXPECT_EQ(empty.getTrashItemsDBArticleCount(&ok), 0);
    EXPECT_TRUE(ok);
    ok = false;
    EXPECT_FALSE(empty.itemDBCatWithUUID(top, &ok));
    EXPECT_TRUE(ok) << "no such category is an answer, not a failure";
}
