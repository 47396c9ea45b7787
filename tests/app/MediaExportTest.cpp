#include "app/MediaExport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class MediaExportFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        docs = VornTest::homePath() + QStringLiteral("/lib/docs");
        dest = VornTest::homePath() + QStringLiteral("/out");
        ASSERT_TRUE(QDir().mkpath(docs));
        ASSERT_TRUE(QDir().mkpath(dest));
        ASSERT_TRUE(VornTest::writeFile(VornTest::homePath() + QStringLiteral("/private/key"), "secret"));
    }

    MediaExport::Result run(const QStringList &other = {})
    {
        return MediaExport::exportDocumentMedia(42, other, docs, dest);
    }

    QString docs, dest;
};

} // namespace

TEST_F(MediaExportFolders, OwnMediaIsCopiedOneLevelWithFoldersAndAnEmptyFolderMakesNothing)
{
    ASSERT_TRUE(QDir().mkpath(docs + QStringLiteral("/media/42")));
    EXPECT_TRUE(run().copied.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/media")));

    ASSERT_TRUE(VornTest::writeFile(docs + QStringLiteral("/media/42/a.png"), "a"));
    ASSERT_TRUE(VornTest::writeFile(docs + QStringLiteral("/media/42/sub/b.png"), "b"));
    const MediaExport::Result result = run();
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(VornTest::readFile(dest + QStringLiteral("/media/42/a.png")), QByteArray("a"));
    EXPECT_EQ(VornTest::readFile(dest + QStringLiteral("/media/42/sub/b.png")), QByteArray("b"));
}

TEST_F(MediaExportFolders, SymbolicLinksLeadNeitherOutOfTheLibraryNorOutOfTheDestination)
{
    // A link inside the document's media folder that points at a private file.
    ASSERT_TRUE(QDir().mkpath(docs + QStringLiteral("/media/42")));
    ASSERT_TRUE(QFile::link(VornTest::homePath() + QStringLiteral("/private/key"), docs + QStringLiteral("/media/42/key.png")));
    // A borrowed image whose destination folder is a link out of the export folder.
    ASSERT_TRUE(VornTest::writeFile(docs + QStringLiteral("/media/7/y.png"), "y"));
    ASSERT_TRUE(QDir().mkpath(dest + QStringLiteral("/media")));
    ASSERT_TRUE(QDir().mkpath(VornTest::homePath() + QStringLiteral("/elsewhere")));
    ASSERT_TRUE(QFile::link(VornTest::homePath() + QStringLiteral("/elsewhere"), dest + QStringLiteral("/media/7")));

    const MediaExport::Result result =
        run({QStringLiteral("media/7/y.png"), QStringLiteral("../../private/key"), QStringLiteral("/../../private/key")});
    EXPECT_TRUE(result.copied.isEmpty());
    EXPECT_EQ(result.failed.size(), 4);
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/media/42/key.png")));
    EXPECT_FALSE(QFileInfo::exists(VornTest::homePath() + QStringLiteral("/elsewhere/y.png")));
}

TEST_F(MediaExportFolders, AFileThatCannotBeCopiedIsReported)
{
    ASSERT_TRUE(VornTest::writeFile(docs + QStringLiteral("/media/7/y.png"), "y"));
    // A file where the target's folder should be.
    ASSERT_TRUE(VornTest::writeFile(dest + QStringLiteral("/media/7"), "in the way"));
    const MediaExport::Result result = run({QStringLiteral("media/7/y.png")});
    EXPECT_FALSE(result.ok());
    ASSERT_EQ(result.failed.size(), 1);
    EXPECT_TRUE(result.failed[0].startsWith(QStringLiteral("media/7/y.png: ")));
}
