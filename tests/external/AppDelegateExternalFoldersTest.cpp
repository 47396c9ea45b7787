/*
 * Runs the application delegate against real folders on disk and checks what a folder list turns
 * into: rows in the tree, watched paths and settings for the documents inside. A case first writes
 * the list to disk through a manager of its own, then lets the delegate pick it up, so saveList()
 * has to come before the first list() or tree fetch. Later additions go through the delegate's own
 * list. File events arrive some time after a write, so those cases wait on a condition instead of
 * checking at once.
 */
#include "external/core/ExternalFolders.h"
#include "external/core/KPLDirWatchingController.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "external/core/KPLExternalRecentDocumentManager.h"
#include "external/core/KPLExternalSourceItemManager.h"

#include "tests/external/ExternalTestSupport.h"
#include "app/AppDelegate.h"
#include "app/KPLDocument.h"
#include "core/MyPreferences.h"
#include "platform/FileSystemEventStream.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// The application delegate with the external folders installed, in the test's own home.
class AppDelegateExternalFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.externalFolders()->setWatchTiming(0.0, 0.1);
        supportDir = app.applicationSupportURL().toLocalFile();
        // An empty path would turn the removals below into paths directly under the root. A fatal
        // failure in SetUp also keeps the test body from running.
        ASSERT_FALSE(supportDir.isEmpty());
        // Each case starts without lists or folders of an earlier one.
        QFile::remove(supportDir + "/" + KPLExternalSourceItemManager::fileName());
        QFile::remove(supportDir + "/" + KPLExternalRecentDocumentManager::fileName());
        QDir(VornTest::homePath() + "/folders").removeRecursively();
    }

    // Uses EXPECT because gtest's ASSERT macros return without a value and so only compile in void
    // functions. A folder that can't be made therefore marks the test as failed, but the path is
    // still returned.
    QString folder(const QString &name)
    {
        const QString path = VornTest::homePath() + "/folders/" + name;
        EXPECT_TRUE(ExternalTest::makeFolder(path));
        return path;
    }

    // Lists the folders as an earlier run saved them.
    void saveList(const QStringList &folders)
    {
        // A separate manager on the same support folder, so the delegate sees these folders only
        // through the saved file.
        KPLExternalSourceItemManager list(supportDir);
        for (const QString &f : folders) {
            list.addItem(std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(f)));
        }
        ASSERT_TRUE(list.saveItems());
    }

    KPLExternalSourceItemManager *list()
    {
        return dynamic_cast<KPLExternalSourceItemManager *>(app.externalSourceItemManager());
    }

    // From now on, `changed` collects the paths the watcher asks the sidebar to rescan.
    void watchRescans()
    {
        // Paths pile up over several notifications, repeats included. A notification without
        // "changePaths" adds nothing, as a missing value converts to an empty list.
        NotificationCenter::defaultCenter().addObserver(
            &observer, kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification,
            [this](const Notification &n) { changed += n.userInfo.value("changePaths").toStringList(); });
    }

    // Gives one "name type sortNumber" string per node, so "Two 12 1" is the folder Two with type
    // 12 and sort number 1. The nodes must be category items, since the converted pointer is used
    // unchecked.
    static QStringList describe(const KPLTreeItemList &nodes)
    {
        QStringList out;
        for (const auto &item : nodes) {
            const auto node = KPLExternalCategoryItem::fromItem(item);
            out.append(QStringLiteral("%1 %2 %3").arg(node->name()).arg(node->catType()).arg(node->sortNumber()));
        }
        return out;
    }

    AppDelegate app;
    QString supportDir;
    QStringList changed;
    // Declared last, so it is destroyed before `changed`, which the notification handler appends
    // to.
    QObject observer;
};

} // namespace

TEST_F(AppDelegateExternalFolders, TheTreeDataIsTheFoldersGroupWithOneTopFolderPerListedFolder)
{
    saveList({folder("One"), folder("Two"), folder("Three")});
    int completions = 0;
    app.fetchExternalTreeDataWithCompletion([&] { ++completions; });
    // Checked without waiting: the completion has to run before the fetch returns. The second
    // fetch below must call it too, although the tree already exists.
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(app.externalTreeData().size(), 1);
    const auto group = KPLExternalCategoryItem::fromItem(app.externalTreeData().first());
    ASSERT_TRUE(group);
    EXPECT_EQ(describe({group}), QStringList{"FOLDERS 1 1"});
    EXPECT_EQ(group->fullPath(), "Folders");
    EXPECT_EQ(describe(group->children()), QStringList({"One 12 0", "Two 12 1", "Three 12 2"}));

    const auto first = group->children().first();
    app.fetchExternalTreeDataWithCompletion([&] { ++completions; });
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(app.externalTreeData().size(), 1);
    EXPECT_EQ(group->children().first(), first) << "built once";
}

TEST_F(AppDelegateExternalFolders, FoldersAddedLaterAreAppendedAfterTheOthersOnce)
{
    saveList({folder("One"), folder("Two"), folder("Three")});
    // Builds the rows for the three saved folders first, so that the later ones can only come in
    // through the update.
    app.fetchExternalTreeDataWithCompletion({});
    const QString four = folder("Four");
    list()->addItem(std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(four)));
    list()->addItem(std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(folder("Five"))));
    list()->addItem(std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(four))); // listed twice
    app.updateExternalTreeDataTopItems();
    // The repeated update has nothing new to add and must leave the rows as they are.
    app.updateExternalTreeDataTopItems();
    const KPLTreeItemList &top = app.externalTreeData().first()->children();
    // Skips One, Two and Three. The list now holds six entries, but Four is in it twice, so
    // exactly two rows may follow.
    EXPECT_EQ(describe(top.mid(3)), QStringList({"Four 12 7", "Five 12 8"}));
    EXPECT_TRUE(AppDelegate::isTheExternalCatArr(top, list()->items().first().get()));
    EXPECT_FALSE(AppDelegate::isTheExternalCatArr({}, list()->items().first().get()));
}

TEST_F(AppDelegateExternalFolders, AChangedListRepointsTheWatcher)
{
    const QString one = folder("One");
    saveList({one});
    ASSERT_TRUE(list());
    auto *watcher = dynamic_cast<KPLDirWatchingController *>(app.watchingController());
    ASSERT_TRUE(watcher) << "the list's first use makes the watcher";
    EXPECT_EQ(watcher->eventListenerPaths(), QStringList{one});

    const QString two = folder("Two");
    list()->addItem(std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(two)));
    // The listener paths must be up to date as soon as addItem() returns, while the stream itself
    // starts later and is waited for below. Writing the file before that could lose the event.
    EXPECT_EQ(watcher->eventListenerPaths(), QStringList({one, two}));
    ASSERT_TRUE(ExternalTest::waitUntil([&] { return watcher->streamForPath(two)->watchedFolderCount() == 1; }));

    watchRescans();
    ASSERT_TRUE(VornTest::writeFile(two + "/new.md", "x"));
    // The request names the folder that holds the new file, not the file itself.
    EXPECT_TRUE(ExternalTest::waitUntil([&] { return changed.contains(two); }));
}

TEST_F(AppDelegateExternalFolders, DocumentsOfAListedFolderUseItsSettingsAndAreRemembered)
{
    const QString notes = folder("Notes");
    ASSERT_TRUE(VornTest::writeFile(notes + "/.VornMetaData/setting.json", R"({"name":"N","newlinesToBR":1})"));
    ASSERT_TRUE(VornTest::writeFile(notes + "/sub/doc.md", "# Doc"));
    saveList({notes});
    app.fetchExternalTreeDataWithCompletion({});
    // With the global preference off, a true isMarkdownNewlineToBR() below can only come from the
    // folder's setting.json.
    MyPreferences::sharedInstance()->setIsTranslateNewlineToBRtags(false);

    KPLDocument doc;
    // The document lies one level down in "sub", so its settings have to be found from the listed
    // folder above it.
    ASSERT_TRUE(doc.readFromURL(QUrl::fromLocalFile(notes + "/sub/doc.md"), KPLDocument::markdownTypeName(), nullptr));
    EXPECT_TRUE(doc.isExternalInnerDocument());
    EXPECT_TRUE(doc.isMarkdownNewlineToBR());
    auto *recent = dynamic_cast<KPLExternalRecentDocumentManager *>(app.externalRecentDocumentManager());
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->items(), QStringList{notes + "/sub/doc.md"});

    app.applicationDidResignActive();
    EXPECT_TRUE(QFile::exists(supportDir + "/" + KPLExternalRecentDocumentManager::fileName()));
    // A new manager has only the saved file to go by, so this compares what reached the disk, not
    // what the delegate holds in memory.
    EXPECT_EQ(KPLExternalRecentDocumentManager(supportDir).items(), QStringList{notes + "/sub/doc.md"});
}

TEST_F(AppDelegateExternalFolders, AFolderHandedOverWithATrailingSlashIsRescannedWhenItsFilesChange)
{
    // As a shell completes a folder name: "notes/".
    const QString notes = folder("Notes");
    // Starts from an empty list, so the last row under the group is the folder added below.
    saveList({});
    app.fetchExternalTreeDataWithCompletion({});
    ASSERT_TRUE(list());
    list()->addItemWithRealURL(QUrl::fromLocalFile(notes + "/"));
    app.updateExternalTreeDataTopItems();
    const auto top = KPLExternalCategoryItem::fromItem(app.externalTreeData().first()->children().last());
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->children().isEmpty());
    auto *watcher = dynamic_cast<KPLDirWatchingController *>(app.watchingController());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(ExternalTest::waitUntil([&] {
        // Asks for the path without the slash, and the stream may not exist yet while polling,
        // hence the null check.
        const FileSystemEventStream *stream = watcher->streamForPath(notes);
        return stream && stream->watchedFolderCount() == 1;
    }));

    // The sidebar rescans the rows whose path the request names.
    watchRescans();
    ASSERT_TRUE(VornTest::writeFile(notes + "/new.md", "x"));
    // Waits for any path at all, not the expected one, so a differently spelled path fails in the
    // next check, which prints the row's path, and not as a timeout here.
    ASSERT_TRUE(ExternalTest::waitUntil([&] { return !changed.isEmpty(); }));
    // The match is by exact string: "folders/Notes/" in the request would not equal
    // "folders/Notes" on the row, and the row would not be rescanned.
    EXPECT_TRUE(changed.contains(top->fullPath())) << top->fullPath().toStdString();
    EXPECT_EQ(list()->items().last()->realPath(), notes);
}
