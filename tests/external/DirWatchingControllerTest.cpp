#include "external/core/KPLDirWatchingController.h"
#include "external/core/KPLExternalSourceItemManager.h"

#include "tests/external/ExternalTestSupport.h"
#include "app/KPLDocument.h"
#include "platform/FileSystemEventStream.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

constexpr double kWindow = 0.2;

class DirWatchingController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock.start();
        NotificationCenter::defaultCenter().addObserver(
            &observer, kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification, [this](const Notification &n) {
                requests.append(n.userInfo.value("changePaths").toStringList());
                requestTimes.append(clock.elapsed());
            });
    }

    QString folder(const QString &name)
    {
        const QString path = tmp.filePath(name);
        EXPECT_TRUE(ExternalTest::makeFolder(path));
        return path;
    }

    void list(const QStringList &folders)
    {
        for (const QString &f : folders) {
            manager.addItem(std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(f)));
        }
    }

    // A controller with short constants, once its watches are placed.
    std::unique_ptr<KPLDirWatchingController> watch(int *directories = nullptr)
    {
        auto controller = std::make_unique<KPLDirWatchingController>(&manager, 0.0, kWindow);
        int placed = -1;
        // Only while this waits: a later placing (a restarted stream) must not write to `placed`.
        QObject context;
        QObject::connect(controller.get(), &KPLDirWatchingController::watchesPlaced, &context,
                         [&](int, int dirs) { placed = dirs; });
        EXPECT_TRUE(ExternalTest::waitUntil([&] { return placed >= 0; }));
        if (directories) {
            *directories = placed;
        }
        return controller;
    }

    bool waitForRequests(int n) { return ExternalTest::waitUntil([&] { return requests.size() >= n; }); }

    QTemporaryDir tmp;
    KPLExternalSourceItemManager manager{QString()};
    QObject observer;
    QList<QStringList> requests;
    QList<qint64> requestTimes;
    QElapsedTimer clock;
};

} // namespace

TEST_F(DirWatchingController, ABurstInOneFolderGivesOneRequestThatNamesItOnce)
{
    const QString a = folder("A");
    list({a});
    const auto controller = watch();
    const qint64 start = clock.elapsed();
    for (const char *f : {"x.md", "y.md", "z.md"}) {
        ASSERT_TRUE(VornTest::writeFile(a + "/" + f, "x"));
    }
    ASSERT_TRUE(waitForRequests(1));
    ExternalTest::settle(int(kWindow * 1000) + 100);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0], QStringList{a});
    EXPECT_GE(requestTimes[0] - start, qint64(kWindow * 1000) - 5);
}

TEST_F(DirWatchingController, NestedChangesNameEachFolderSortedAndLaterOnesGoToTheNextRequest)
{
    const QString a = folder("A");
    ASSERT_TRUE(ExternalTest::makeFolder(a + "/y"));
    list({a});
    const auto controller = watch();
    ASSERT_TRUE(VornTest::writeFile(a + "/y/z", "x"));
    ASSERT_TRUE(VornTest::writeFile(a + "/x", "x"));
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(requests[0], QStringList({a, a + "/y"}));

    ASSERT_TRUE(VornTest::writeFile(a + "/y/later", "x"));
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(requests[1], QStringList{a + "/y"});
}

TEST_F(DirWatchingController, AFolderMadeAfterTheStartIsWatched)
{
    const QString a = folder("A");
    list({a});
    const auto controller = watch();
    ASSERT_TRUE(ExternalTest::makeFolder(a + "/new"));
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(requests[0], QStringList{a});
    ASSERT_TRUE(VornTest::writeFile(a + "/new/doc.md", "x"));
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(requests[1], QStringList{a + "/new"});
}

TEST_F(DirWatchingController, StreamsFollowTheListAndAreReused)
{
    const QString a = folder("A");
    const QString b = folder("B");
    ASSERT_TRUE(ExternalTest::makeFolder(b + "/inner"));
    list({a, b});
    int directories = 0;
    const auto controller = watch(&directories);
    EXPECT_EQ(directories, 3);
    FileSystemEventStream *streamA = controller->streamForPath(a);
    FileSystemEventStream *streamB = controller->streamForPath(b);
    ASSERT_TRUE(streamA && streamB);

    manager.removeItem(manager.itemWithPath(b));
    controller->setupEventListernerPaths();
    EXPECT_FALSE(streamB->isWatching());
    EXPECT_TRUE(streamA->isWatching());
    EXPECT_EQ(controller->accessingPaths(), QSet<QString>{a});

    manager.removeItem(manager.itemWithPath(a));
    controller->setupEventListernerPaths();
    EXPECT_TRUE(streamA->isWatching()) << "the last folder's stream keeps running";

    list({b});
    controller->setupEventListernerPaths();
    EXPECT_EQ(controller->streamForPath(b), streamB) << "a folder watched before gets its stream back";
    EXPECT_TRUE(streamB->isWatching());
    EXPECT_FALSE(streamA->isWatching());
}

TEST_F(DirWatchingController, FoldersThatCanNotBeFoundAreNotWatchedAndAVanishedOneEndsItsStream)
{
    const QString a = folder("A");
    const QString b = folder("B");
    const QString c = folder("C");
    list({a, b, c});
    ASSERT_TRUE(QDir(b).removeRecursively());
    const auto controller = watch();
    EXPECT_EQ(controller->currentWatchingPaths(), QStringList({a, c}));
    EXPECT_EQ(controller->streamForPath(b), nullptr);

    FileSystemEventStream *streamC = controller->streamForPath(c);
    ASSERT_TRUE(QDir(c).removeRecursively());
    EXPECT_TRUE(ExternalTest::waitUntil([&] { return !streamC->isWatching(); }));
    // Back again (say, the disk was plugged in): the next re-read restarts the same stream.
    ASSERT_TRUE(ExternalTest::makeFolder(c));
    controller->setupEventListernerPaths();
    EXPECT_TRUE(streamC->isWatching());
    EXPECT_TRUE(ExternalTest::waitUntil([&] { return streamC->watchedFolderCount() == 1; }));
    ASSERT_TRUE(VornTest::writeFile(c + "/back.md", "x"));
    EXPECT_TRUE(ExternalTest::waitUntil([&] {
        return std::any_of(requests.cbegin(), requests.cend(), [&](const QStringList &r) { return r.contains(c); });
    }));
}

TEST(DirWatchingControllerReduction, PathsBecomeTheirFoldersOnceAndSorted)
{
    const struct {
        QStringList paths;
        QStringList folders;
    } cases[] = {
        {{"/A/x", "/A/y/z", "/A/w"}, {"/A", "/A/y"}},
        {{"/b/1", "/B/2", "/a/3"}, {"/B", "/a", "/b"}},
        {{"/top", "/A/"}, {"/", "/A"}}, // a trailing "/" names the folder itself
        {{"relative", "/x/"}, {"/x"}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLDirWatchingController::changedFolders(c.paths), c.folders) << c.paths.join(' ').toStdString();
    }
}
