#include "external/core/ExternalFileOps.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

TEST(ExternalFileOps, TypedNamesStayInsideTheirFolder)
{
    const struct {
        const char *name;
        bool plain;
        bool nested;
    } cases[] = {
        {"notes.md", true, true}, {"a/b", false, true}, {".", false, false},  {"..", false, false},
        {"../x", false, false},   {"a/../b", false, false}, {"/etc", false, false}, {"", false, false},
        {"a/./b", false, false},  {".hidden", true, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ExternalFileOps::isAcceptableName(QString::fromUtf8(c.name), false), c.plain) << c.name;
        EXPECT_EQ(ExternalFileOps::isAcceptableName(QString::fromUtf8(c.name), true), c.nested) << c.name;
    }
}

TEST(ExternalFileOps, NewDocumentNamesTakeTheirExtensionAndNeverATakenName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(VornTest::writeFile(dir.filePath("2024-05-01.md"), "x"));
    ASSERT_TRUE(VornTest::writeFile(dir.filePath("2024-05-01-1.md"), "x"));
    const struct {
        const char *typed;
        const char *made;
    } cases[] = {
        {"2024-05-01", "2024-05-01-2.md"},
        {"notes.txt", "notes.txt"},
        {"Plan 2.5 review", "Plan 2.5 review"},
        {"plain", "plain.md"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ExternalFileOps::uniqueDocumentPath(dir.path(), QString::fromUtf8(c.typed), QStringLiteral(".md")),
                  dir.filePath(QString::fromUtf8(c.made)))
            << c.typed;
    }
    ASSERT_TRUE(QDir().mkpath(dir.filePath("New Folder")));
    EXPECT_EQ(ExternalFileOps::uniqueFolderPath(dir.path(), QStringLiteral("New Folder")), dir.filePath("New Folder-1"));
}

TEST(ExternalFileOps, TakenNamesWithPercentSignsGetTheirCounterInTheSameFolder)
{
    // A "%" followed by digits, in the typed name or in a folder above, is plain text.
    QTemporaryDir dir;
    const QString folder = dir.filePath("Notes %1");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Notes 1")));
    ASSERT_TRUE(VornTest::writeFile(folder + "/x.md", "x"));
    ASSERT_TRUE(VornTest::writeFile(folder + "/Plan %2.md", "x"));
    ASSERT_TRUE(VornTest::writeFile(folder + "/100% %3 done.txt", "x"));
    ASSERT_TRUE(QDir().mkpath(folder + "/Draft %1"));
    const struct {
        const char *typed;
        const char *made;
    } cases[] = {
        {"x", "x-1.md"},
        {"Plan %2", "Plan %2-1.md"},
        {"100% %3 done.txt", "100% %3 done-1.txt"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ExternalFileOps::uniqueDocumentPath(folder, QString::fromUtf8(c.typed), QStringLiteral(".md")),
                  folder + "/" + QString::fromUtf8(c.made))
            << c.typed;
    }
    EXPECT_EQ(ExternalFileOps::uniqueFolderPath(folder, QStringLiteral("Draft %1")), folder + "/Draft %1-1");
}

TEST(ExternalFileOps, RenamingNeverReplacesAFileOrAnEmptyFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(VornTest::writeFile(dir.filePath("a.md"), "A"));
    ASSERT_TRUE(VornTest::writeFile(dir.filePath("b.md"), "B"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("d")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("empty")));

    QString error;
    EXPECT_FALSE(ExternalFileOps::renameNoReplace(dir.filePath("a.md"), dir.filePath("b.md"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ExternalFileOps::renameNoReplace(dir.filePath("d"), dir.filePath("empty")));
    EXPECT_EQ(VornTest::readFile(dir.filePath("a.md")), "A");
    EXPECT_EQ(VornTest::readFile(dir.filePath("b.md")), "B");
    EXPECT_TRUE(QFileInfo(dir.filePath("d")).isDir());

    EXPECT_TRUE(ExternalFileOps::renameNoReplace(dir.filePath("a.md"), dir.filePath("c.md")));
    EXPECT_EQ(VornTest::readFile(dir.filePath("c.md")), "A");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.md")));
}

TEST(ExternalFileOps, ANewFileNeverOverwritesOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(VornTest::writeFile(dir.filePath("x.md"), "kept"));
    EXPECT_FALSE(ExternalFileOps::createNewFile(dir.filePath("x.md"), "# "));
    EXPECT_EQ(VornTest::readFile(dir.filePath("x.md")), "kept");
    EXPECT_TRUE(ExternalFileOps::createNewFile(dir.filePath("y.md"), "# "));
    EXPECT_EQ(VornTest::readFile(dir.filePath("y.md")), "# ");
}
