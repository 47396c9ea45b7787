// Saving export files: a file the user agreed to replace is replaced whole or not at all.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "app/AtomicFileReplacement.h"

#include <QDir>
#include <QFile>

namespace {

QString home(const QString &relative)
{
    return QDir(VornTest::homePath()).filePath(relative);
}

TEST(AtomicFileReplacementTest, ReplacesAnExistingFileAndKeepsItsPermissions)
{
    const QString target = home("out/report.pdf");
    ASSERT_TRUE(VornTest::writeFile(target, "an older and longer file"));
    const auto permissions = QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ASSERT_TRUE(QFile::setPermissions(target, permissions));

    QString error;
    ASSERT_TRUE(AtomicFileReplacement::writeData("%PDF new", target, &error)) << error.toStdString();
    EXPECT_EQ(VornTest::readFile(target), "%PDF new");
    const int ownerGroupOther = 0x7077;
    EXPECT_EQ(QFile::permissions(target) & ownerGroupOther, permissions & ownerGroupOther);

    const QString source = home("cache/untitled.pdf");
    ASSERT_TRUE(VornTest::writeFile(source, "%PDF copied"));
    ASSERT_TRUE(AtomicFileReplacement::copyFile(source, target, &error)) << error.toStdString();
    EXPECT_EQ(VornTest::readFile(target), "%PDF copied");
    // Onto itself: nothing to do, nothing lost.
    ASSERT_TRUE(AtomicFileReplacement::copyFile(target, target, &error));
    EXPECT_EQ(VornTest::readFile(target), "%PDF copied");
    EXPECT_EQ(QDir(home("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
}

TEST(AtomicFileReplacementTest, AFailedWriteSaysWhyAndLeavesNothingBehind)
{
    const QString source = home("cache/untitled.pdf");
    ASSERT_TRUE(VornTest::writeFile(source, "%PDF"));
    ASSERT_TRUE(QDir().mkpath(home("out/folder.pdf")));
    struct Case {
        const char *target;
    } cases[] = {
        {"missing/folder/report.pdf"}, // its folder does not exist
        {"out/folder.pdf"},            // a folder is in the way
        {"cache/untitled.pdf/x.pdf"},  // a file stands where a folder should be
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        QString error;
        EXPECT_FALSE(AtomicFileReplacement::copyFile(source, home(c.target), &error));
        EXPECT_TRUE(error.contains(home(c.target))) << error.toStdString();
        error.clear();
        EXPECT_FALSE(AtomicFileReplacement::writeData("%PDF", home(c.target), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(QFileInfo(home("out/folder.pdf")).isDir());
    EXPECT_EQ(QDir(home("out")).entryList(QDir::Files | QDir::Hidden), QStringList());

    QString error;
    EXPECT_FALSE(AtomicFileReplacement::copyFile(home("cache/none.pdf"), home("out/report.pdf"), &error));
    EXPECT_FALSE(QFile::exists(home("out/report.pdf")));
}

} // namespace
