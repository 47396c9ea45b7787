#include "platform/FileSystemEventStream.h"
#include "platform/MountTableWatcher.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    return VornTest::waitUntil(done, timeoutMs);
}

// Lets the event loop run for a while (to see that nothing arrives).
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Recorder {
    QStringList paths;
    QStringList folders;
    QList<qint64> times;
    QElapsedTimer clock;

    explicit Recorder(FileSystemEventStream &stream)
    {
        clock.start();
        stream.setListener([this](const QString &path, bool isFolder) {
            (isFolder ? folders : paths).append(path);
            times.append(clock.elapsed());
        });
    }
    bool has(const QString &path) const { return paths.contains(path); }
    void clear()
    {
        paths.clear();
        folders.clear();
        times.clear();
    }
};

// Starts the stream and waits until its watches are placed; the number of folders watched.
int startAndWait(FileSystemEventStream &stream, const QStringList &roots)
{
    int placed = -1;
    QObject guard;
    QObject::connect(&stream, &FileSystemEventStream::watchesPlaced, &guard, [&](int n) { placed = n; });
    EXPECT_TRUE(stream.start(roots));
    EXPECT_TRUE(waitUntil([&] { return placed >= 0; }));
    return placed;
}

bool write(const QString &path, const QByteArray &bytes = "text")
{
    return VornTest::writeFile(path, bytes);
}

} // namespace

TEST(FileSystemEventStream, ReportsEachKindOfChangeWithTheEntryPath)
{
    QTemporaryDir tmp;
    QTemporaryDir outside;
    const QString root = tmp.path();
    ASSERT_TRUE(QDir().mkpath(root + "/sub"));
    ASSERT_TRUE(write(root + "/old.md"));
    ASSERT_TRUE(write(root + "/sub/keep.md"));
    ASSERT_TRUE(write(outside.path() + "/in.md"));

    FileSystemEventStream stream;
    stream.setLatency(0);
    Recorder events(stream);
    EXPECT_EQ(startAndWait(stream, {root}), 2);

    const struct {
        const char *change;
        std::function<bool()> act;
        QStringList expected;
    } cases[] = {
        {"made", [&] { return write(root + "/new.md"); }, {root + "/new.md"}},
        {"written in a sub-folder", [&] { return write(root + "/sub/keep.md", "more"); }, {root + "/sub/keep.md"}},
        {"attributes", [&] { return QFile::setPermissions(root + "/old.md", QFile::ReadOwner); }, {root + "/old.md"}},
        {"moved across folders", [&] { return QFile::rename(root + "/old.md", root + "/sub/moved.md"); },
         {root + "/old.md", root + "/sub/moved.md"}},
        {"deleted", [&] { return QFile::remove(root + "/new.md"); }, {root + "/new.md"}},
        {"moved in", [&] { return QFile::rename(outside.path() + "/in.md", root + "/in.md"); }, {root + "/in.md"}},
        {"moved out", [&] { return QFile::rename(root + "/sub/moved.md", outside.path() + "/out.md"); },
         {root + "/sub/moved.md"}},
    };
    for (const auto &c : cases) {
        events.clear();
        ASSERT_TRUE(c.act()) << c.change;
        EXPECT_TRUE(waitUntil([&] {
            for (const QString &p : c.expected) {
                if (!events.has(p)) {
                    return false;
                }
            }
            return true;
        })) << c.change << ": got " << events.paths.join(' ').toStdString();
    }
}

TEST(FileSystemEventStream, FoldersThatArriveAreWatchedAndWhatTheyHoldIsReported)
{
    QTemporaryDir tmp;
    QTemporaryDir outside;
    const QString root = tmp.path();
    FileSystemEventStream stream;
    stream.setLatency(0);
    Recorder events(stream);
    startAndWait(stream, {root});

    // Made with content at once: the file may come before the watch, it is reported either way.
    ASSERT_TRUE(QDir().mkpath(root + "/n/deep"));
    ASSERT_TRUE(write(root + "/n/deep/early.md"));
    EXPECT_TRUE(waitUntil([&] { return events.has(root + "/n") && events.has(root + "/n/deep/early.md"); }))
        << events.paths.join(' ').toStdString();
    // Moved in with content.
    ASSERT_TRUE(QDir().mkpath(outside.path() + "/t"));
    ASSERT_TRUE(write(outside.path() + "/t/u.md"));
    ASSERT_TRUE(QFile::rename(outside.path() + "/t", root + "/t"));
    EXPECT_TRUE(waitUntil([&] { return events.has(root + "/t/u.md"); })) << events.paths.join(' ').toStdString();

    events.clear();
    ASSERT_TRUE(write(root + "/n/deep/later.md"));
    ASSERT_TRUE(write(root + "/t/later.md"));
    EXPECT_TRUE(waitUntil([&] { return events.has(root + "/n/deep/later.md") && events.has(root + "/t/later.md"); }));

    // A hidden folder is reported, but not watched.
    events.clear();
    ASSERT_TRUE(QDir().mkpath(root + "/.hidden"));
    EXPECT_TRUE(waitUntil([&] { return events.has(root + "/.hidden"); }));
    ASSERT_TRUE(write(root + "/.hidden/x"));
    ASSERT_TRUE(write(root + "/marker"));
    EXPECT_TRUE(waitUntil([&] { return events.has(root + "/marker"); }));
    EXPECT_FALSE(events.has(root + "/.hidden/x"));
}

TEST(FileSystemEventStream, AFolderMovedInsideTheTreeReportsUnderItsNewPath)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    ASSERT_TRUE(QDir().mkpath(root + "/a/b"));
    FileSystemEventStream stream;
    stream.setLatency(0);
    Recorder events(stream);
    startAndWait(stream, {root});

    ASSERT_TRUE(QDir().rename(root + "/a", root + "/c"));
    EXPECT_TRUE(waitUntil([&] { return events.has(root + "/c"); }));
    settle(50);
    events.clear();
    ASSERT_TRUE(write(root + "/c/b/x.md"));
    EXPECT_TRUE(waitUntil([&] { return events.has(root + "/c/b/x.md"); })) << events.paths.join(' ').toStdString();
    EXPECT_FALSE(events.has(root + "/a/b/x.md"));
}

TEST(FileSystemEventStream, GathersEventsForTheLatencyAndReportsEachPathOnce)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    FileSystemEventStream stream;
    stream.setLatency(0.4);
    Recorder events(stream);
    startAndWait(stream, {root});

    QElapsedTimer sinceFirst;
    sinceFirst.start();
    const qint64 start = events.clock.elapsed();
    ASSERT_TRUE(write(root + "/a.md", "1"));
    ASSERT_TRUE(write(root + "/a.md", "2"));
    ASSERT_TRUE(write(root + "/b.md", "3"));
    ASSERT_TRUE(write(root + "/a.md", "4"));
    ASSERT_TRUE(waitUntil([&] { return events.has(root + "/b.md") && events.has(root + "/a.md"); }));
    settle(100);
    EXPECT_EQ(events.paths.count(root + "/a.md"), 1);
    EXPECT_EQ(events.paths.size(), 2);
    EXPECT_GE(events.times.first() - start, 390) << "held back for the latency";
    EXPECT_LE(events.times.last() - events.times.first(), 20) << "handed over together";
}

TEST(FileSystemEventStream, AStreamEndsWhenItsRootIsDeletedOrMovedAway)
{
    for (const bool moveAway : {false, true}) {
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/root";
        ASSERT_TRUE(QDir().mkpath(root + "/sub"));
        FileSystemEventStream stream;
        stream.setLatency(0);
        Recorder events(stream);
        bool ended = false;
        QObject::connect(&stream, &FileSystemEventStream::ended, [&] { ended = true; });
        startAndWait(stream, {root});

        ASSERT_TRUE(moveAway ? QDir().rename(root, tmp.path() + "/elsewhere") : QDir(root).removeRecursively());
        EXPECT_TRUE(waitUntil([&] { return ended; })) << (moveAway ? "moved" : "deleted");
        EXPECT_FALSE(stream.isWatching());
        EXPECT_TRUE(events.has(root));

        // The same stream can watch again once the folder is back.
        ASSERT_TRUE(QDir().mkpath(root));
        startAndWait(stream, {root});
        events.clear();
        ASSERT_TRUE(write(root + "/back.md"));
        EXPECT_TRUE(waitUntil([&] { return events.has(root + "/back.md"); }));
    }
}

TEST(FileSystemEventStream, StopDropsPendingEventsAndOverlappingStreamsKeepTheirOwnWatches)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    ASSERT_TRUE(QDir().mkpath(root + "/sub"));
    FileSystemEventStream outer;
    FileSystemEventStream inner;
    outer.setLatency(0.2);
    inner.setLatency(0);
    Recorder outerEvents(outer);
    Recorder innerEvents(inner);
    startAndWait(outer, {root});
    startAndWait(inner, {root + "/sub"});

    ASSERT_TRUE(write(root + "/sub/x.md"));
    EXPECT_TRUE(waitUntil([&] { return innerEvents.has(root + "/sub/x.md"); }));
    outer.stop(); // before its latency passed
    settle(400);
    EXPECT_TRUE(outerEvents.paths.isEmpty()) << outerEvents.paths.join(' ').toStdString();

    // The folder both watched is still watched for the inner stream.
    ASSERT_TRUE(write(root + "/sub/y.md"));
    EXPECT_TRUE(waitUntil([&] { return innerEvents.has(root + "/sub/y.md"); }));

    // And for the outer one again, after the inner one stopped.
    inner.stop();
    startAndWait(outer, {root});
    ASSERT_TRUE(write(root + "/sub/z.md"));
    EXPECT_TRUE(waitUntil([&] { return outerEvents.has(root + "/sub/z.md"); }));
    EXPECT_FALSE(innerEvents.has(root + "/sub/z.md"));
    EXPECT_FALSE(outer.start({root})) << "already watching";
}

TEST(MountTableWatcher, ReportsAMountInTheWatchedTable)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) {
        GTEST_SKIP() << "unshare is not installed";
    }
    QTemporaryDir tmp;
    const QString go = tmp.filePath(QStringLiteral("go"));
    const QString ready = tmp.filePath(QStringLiteral("ready"));
    const QString target = tmp.filePath(QStringLiteral("mnt"));
    ASSERT_TRUE(QDir().mkpath(target));
    // A child in a mount namespace of its own says it is there (the "ready" file), then mounts a
    // tmpfs once the watcher is in place (the "go" file appears); its table changes. The watcher
    // must open the table only once the child is in its namespace, or it watches the old one.
    QProcess child;
    child.start(unshare, {"-rm", "sh", "-c",
                          QStringLiteral("touch '%3'; while [ ! -e '%1' ]; do sleep 0.02; done; mount -t tmpfs none '%2' && exec sleep 5")
                              .arg(go, target, ready)});
    ASSERT_TRUE(child.waitForStarted());
    waitUntil([&] { return QFile::exists(ready) || child.state() != QProcess::Running; }, 10000);
    MountTableWatcher watcher(QStringLiteral("/proc/%1/mountinfo").arg(child.processId()));
    if (!watcher.isActive() || child.state() != QProcess::Running) {
        child.kill();
        child.waitForFinished();
        GTEST_SKIP() << "no mount namespace for this user";
    }
    int changes = 0;
    QObject::connect(&watcher, &MountTableWatcher::mountsChanged, [&] { ++changes; });
    QFile flag(go);
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();
    const bool changed = waitUntil([&] { return changes > 0 || child.state() != QProcess::Running; }, 10000);
    child.kill();
    child.waitForFinished();
    if (changes == 0 && child.exitCode() != 0) {
        GTEST_SKIP() << "mounting is not allowed here";
    }
    EXPECT_TRUE(changed && changes > 0);
}
