#include "platform/DirectoryWalk.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

namespace {

void makeTree(const QString &root, const QStringList &folders)
{
    for (const QString &f : folders) {
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + f)) << f.toStdString();
    }
}

QStringList walkAll(const QString &root)
{
    QStringList visited;
    DirectoryWalk::Visitor visitor;
    visitor.enterFolder = [&](const QString &folder) {
        visited.append(folder);
        return DirectoryWalk::Step::Descend;
    };
    DirectoryWalk::walk(root, visitor);
    return visited;
}

} // namespace

TEST(DirectoryWalk, VisitsEveryLevelBeforeTheNextAndLeavesHiddenFoldersOut)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    makeTree(root, {"a/c/e", "b/d", ".git/objects", "a/.cache"});
    ASSERT_TRUE(VornTest::writeFile(root + "/a/file.md", "x"));

    const QStringList visited = walkAll(root);
    const QHash<QString, int> depth{{root, 0}, {root + "/a", 1}, {root + "/b", 1}, {root + "/a/c", 2},
                                    {root + "/b/d", 2}, {root + "/a/c/e", 3}};
    EXPECT_EQ(QSet<QString>(visited.begin(), visited.end()), QSet<QString>(depth.keyBegin(), depth.keyEnd()));
    for (qsizetype i = 1; i < visited.size(); ++i) {
        EXPECT_LE(depth.value(visited[i - 1]), depth.value(visited[i])) << "breadth first: " << visited.join(' ').toStdString();
    }
}

TEST(DirectoryWalk, FollowsLinksToFoldersButEntersEachFolderOnceSoLoopsEnd)
{
    QTemporaryDir tmp;
    QTemporaryDir outside;
    const QString root = tmp.path();
    makeTree(root, {"a/b"});
    makeTree(outside.path(), {"x"});
    ASSERT_TRUE(QFile::link(root, root + "/a/b/up"));             // a loop back to the root
    ASSERT_TRUE(QFile::link(root + "/a", root + "/again"));       // a second way into a
    ASSERT_TRUE(QFile::link(outside.path(), root + "/elsewhere")); // a folder outside the tree
    ASSERT_TRUE(QFile::link(root + "/missing", root + "/broken"));

    const QStringList visited = walkAll(root);
    EXPECT_EQ(visited.size(), 5) << visited.join(' ').toStdString(); // root, a (once), a/b, elsewhere, elsewhere/x
    EXPECT_TRUE(visited.contains(root + "/elsewhere/x"));
    EXPECT_FALSE(visited.contains(root + "/a/b/up"));
    EXPECT_EQ(visited.contains(root + "/a") + visited.contains(root + "/again"), 1);
}

TEST(DirectoryWalk, SkipLeavesAFolderUnlistedAndStopEndsTheWalk)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    makeTree(root, {"a/inner", "b/inner", "c"});

    QStringList visited;
    QStringList listed;
    DirectoryWalk::Visitor visitor;
    visitor.enterFolder = [&](const QString &folder) {
        visited.append(folder);
        return folder.endsWith("/a") ? DirectoryWalk::Step::Skip : DirectoryWalk::Step::Descend;
    };
    visitor.listedFolder = [&](const QString &folder, const QStringList &) { listed.append(folder); };
    EXPECT_EQ(DirectoryWalk::walk(root, visitor), 5); // a is entered, not listed
    EXPECT_FALSE(visited.contains(root + "/a/inner"));
    EXPECT_FALSE(listed.contains(root + "/a"));

    int entered = 0;
    visitor.enterFolder = [&](const QString &) {
        return ++entered == 2 ? DirectoryWalk::Step::Stop : DirectoryWalk::Step::Descend;
    };
    EXPECT_EQ(DirectoryWalk::walk(root, visitor), 1);
    EXPECT_EQ(DirectoryWalk::walk(root + "/nothing-here", visitor), 0);
}

TEST(DirectoryWalk, EntriesReadAttributesThroughLinks)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    makeTree(root, {"folder"});
    ASSERT_TRUE(VornTest::writeFile(root + "/file.md", "12345"));
    ASSERT_TRUE(QFile::link(root + "/folder", root + "/to-folder"));
    ASSERT_TRUE(QFile::link(root + "/gone", root + "/broken"));

    bool ok = false;
    QHash<QString, DirectoryWalk::Entry> byName;
    for (const DirectoryWalk::Entry &e : DirectoryWalk::entries(root, true, &ok)) {
        byName.insert(e.name, e);
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(byName.size(), 4);
    EXPECT_TRUE(byName["file.md"].exists);
    EXPECT_FALSE(byName["file.md"].isDirectory);
    EXPECT_EQ(byName["file.md"].size, 5);
    EXPECT_GT(byName["file.md"].modificationTimeMs, 0);
    EXPECT_TRUE(byName["folder"].isDirectory);
    EXPECT_TRUE(byName["to-folder"].isDirectory);
    EXPECT_TRUE(byName["to-folder"].isSymbolicLink);
    EXPECT_EQ(byName["to-folder"].inode, byName["folder"].inode);
    EXPECT_FALSE(byName["broken"].exists);

    DirectoryWalk::entries(root + "/file.md", true, &ok);
    EXPECT_FALSE(ok) << "a file is not a folder";
    DirectoryWalk::entries(root + "/none", true, &ok);
    EXPECT_FALSE(ok);
}
