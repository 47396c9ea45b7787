#include "platform/FileChangeWatcher.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

namespace {

struct WatcherFixture : ::testing::Test {
    FileChangeWatcher watcher{10};
    QStringList reported;
    QString folder;

    void SetUp() override
    {
        folder = VornTest::homePath() + QStringLiteral("/watched");
        QDir().mkpath(folder);
        QObject::connect(&watcher, &FileChangeWatcher::filesMayHaveChanged, [this](const QStringList &paths) {
            reported << paths;
        });
    }
    QString path(const QString &name) const { return folder + QLatin1Char('/') + name; }
    // Waits until `name` is reported, then until every event of the changes so far has come (a
    // marker file changed now is reported after them), and forgets what was reported.
    bool reportedSoon(const QString &name)
    {
        const bool seen = VornTest::waitUntil([&] { return reported.contains(path(name)); });
        const QString marker = VornTest::homePath() + QStringLiteral("/marker/marker.md");
        if (!watcher.watchedPaths().contains(marker)) {
            VornTest::writeFile(marker, "");
            watcher.watch(&m_markerOwner, marker);
        }
        QFile file(marker);
        if (file.open(QIODevice::Append)) {
            file.write("x");
            file.close();
        }
        VornTest::waitUntil([&] { return reported.contains(marker); });
        reported.clear();
        return seen;
    }

private:
    QObject m_markerOwner;
};

// How other programs change a file: in place, by writing a new file over it, or by deleting it and
// making it again.
void appendInPlace(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("- butter\n");
}

void replaceByRename(const QString &path)
{
    ASSERT_TRUE(VornTest::writeFile(path + QStringLiteral(".new"), "replaced\n"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".new"), path));
}

void deleteAndMakeAgain(const QString &path)
{
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(VornTest::writeFile(path, "made again\n"));
}

} // namespace

TEST_F(WatcherFixture, EveryWayOfChangingAFileIsReportedAndTheFileStaysWatched)
{
    struct Case {
        const char *name;
        void (*change)(const QString &);
    };
    // Watched before it exists: its making is a change too.
    QObject owner;
    watcher.watch(&owner, path(QStringLiteral("notes.md")));
    for (const Case &c : {Case{"append", appendInPlace}, Case{"rename", replaceByRename}, Case{"recreate", deleteAndMakeAgain}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(VornTest::writeFile(path(QStringLiteral("notes.md")), "- milk\n"));
        EXPECT_TRUE(reportedSoon(QStringLiteral("notes.md")));
        c.change(path(QStringLiteral("notes.md")));
        EXPECT_TRUE(reportedSoon(QStringLiteral("notes.md")));
        // The new file at the path is the one watched now.
        appendInPlace(path(QStringLiteral("notes.md")));
        EXPECT_TRUE(reportedSoon(QStringLiteral("notes.md")));
    }
}

TEST_F(WatcherFixture, OnlyPathsSomeOwnerWatchesAreReported)
{
    ASSERT_TRUE(VornTest::writeFile(path(QStringLiteral("a.md")), "a\n"));
    ASSERT_TRUE(VornTest::writeFile(path(QStringLiteral("b.md")), "b\n"));
    ASSERT_TRUE(VornTest::writeFile(path(QStringLiteral("c.md")), "c\n"));
    auto first = std::make_unique<QObject>();
    QObject second;
    watcher.watch(first.get(), path(QStringLiteral("a.md")));
    watcher.watch(&second, path(QStringLiteral("a.md")));
    EXPECT_TRUE(watcher.watchedPaths().contains(path(QStringLiteral("a.md"))));

    // Two owners of one file share it: one of them going leaves it watched.
    first.reset();
    appendInPlace(path(QStringLiteral("a.md")));
    EXPECT_TRUE(reportedSoon(QStringLiteral("a.md")));

    // An owner that moves on to another file stops watching the first one. The change to c.md,
    // watched by nobody, is reported with no other path: events come in order, so once b.md is
    // reported the change to a.md would have been too.
    watcher.watch(&second, path(QStringLiteral("b.md")));
    appendInPlace(path(QStringLiteral("a.md")));
    appendInPlace(path(QStringLiteral("c.md")));
    appendInPlace(path(QStringLiteral("b.md")));
    ASSERT_TRUE(VornTest::waitUntil([&] { return reported.contains(path(QStringLiteral("b.md"))); }));
    EXPECT_EQ(reported, QStringList{path(QStringLiteral("b.md"))});
    watcher.unwatch(&second);
    EXPECT_FALSE(watcher.watchedPaths().contains(path(QStringLiteral("b.md"))));
}
