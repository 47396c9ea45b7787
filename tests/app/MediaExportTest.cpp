#include "app/MediaExport.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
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

namespace {

// Every path below `folder`, relative to it.
QStringList everythingIn(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << QDir(folder).relativeFilePath(it.next());
    }
    return found;
}

} // namespace

TEST_F(MediaExportFolders, NothingIsCreatedThroughALinkOutOfTheDestination)
{
    const QString elsewhere = VornTest::homePath() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(VornTest::writeFile(docs + QStringLiteral("/media/42/own.png"), "own"));
    ASSERT_TRUE(VornTest::writeFile(docs + QStringLiteral("/media/7/sub/deeper/y.png"), "y"));
    const struct {
        const char *name;
        QString link;       // made a link to `elsewhere`
        QStringList other;  // borrowed images
        int failures;
    } cases[] = {
        {"a borrowed image's folder", QStringLiteral("/media/7"), {QStringLiteral("media/7/sub/deeper/y.png")}, 1},
        {"the media folder", QStringLiteral("/media"), {QStringLiteral("media/7/sub/deeper/y.png")}, 2},
        {"a folder below", QStringLiteral("/media/7/sub"), {QStringLiteral("media/7/sub/deeper/y.png")}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(dest).removeRecursively());
        ASSERT_TRUE(QDir(elsewhere).removeRecursively() || !QFileInfo::exists(elsewhere));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(dest + c.link).absolutePath()));
        ASSERT_TRUE(QFile::link(elsewhere, dest + c.link));

        const MediaExport::Result result = run(c.other);
        EXPECT_EQ(result.failed.size(), c.failures) << result.failed.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(everythingIn(elsewhere), QStringList()) << "nothing made outside the export folder";
    }
}

TEST_F(MediaExportFolders, ADestinationThatIsItselfALinkIsFollowedAndMadeWhenMissing)
{
    ASSERT_TRUE(VornTest::writeFile(docs + QStringLiteral("/media/7/sub/y.png"), "y"));
    ASSERT_TRUE(VornTest::writeFile(docs + QStringLiteral("/media/42/own.png"), "own"));
    const QString real = VornTest::homePath() + QStringLiteral("/real-out");
    ASSERT_TRUE(QDir().mkpath(real));
    const QString linked = VornTest::homePath() + QStringLiteral("/linked-out");
    ASSERT_TRUE(QFile::link(real, linked));
    const QString missing = VornTest::homePath() + QStringLiteral("/new/out");

    for (const QString &destination : {linked, missing}) {
        const MediaExport::Result result =
            MediaExport::exportDocumentMedia(42, {QStringLiteral("media/7/sub/y.png")}, docs, destination);
        EXPECT_TRUE(result.ok()) << result.failed.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(VornTest::readFile(destination + QStringLiteral("/media/7/sub/y.png")), QByteArray("y"));
        EXPECT_EQ(VornTest::readFile(destination + QStringLiteral("/media/42/own.png")), QByteArray("own"));
    }
    EXPECT_TRUE(QFileInfo::exists(real + QStringLiteral("/media/7/sub/y.png")));
}
