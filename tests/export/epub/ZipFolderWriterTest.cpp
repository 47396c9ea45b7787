// A folder zipped as a book container: the named entries first and stored, then the rest sorted
// and deflated, UTF-8 names marked, links left out, failures reported.
#include "tests/export/epub/EpubFixture.h"

#include "export/ZipFolderWriter.h"

using namespace EpubTest;

TEST(ZipFolderWriter, StoredEntriesComeFirstThenTheOthersSortedAndDeflated)
{
    const QString folder = home("zip-me");
    const QByteArray big(200000, 'a');
    ASSERT_TRUE(VornTest::writeFile(folder + "/mimetype", "application/epub+zip"));
    ASSERT_TRUE(VornTest::writeFile(folder + "/b/z.txt", big));
    ASSERT_TRUE(VornTest::writeFile(folder + "/a.txt", "A"));
    ASSERT_TRUE(VornTest::writeFile(folder + "/\u00e9t\u00e9.txt", "summer"));
    ASSERT_TRUE(VornTest::writeFile(folder + "/empty.txt", ""));
    ASSERT_TRUE(QDir().mkpath(folder + "/hollow"));
    ASSERT_TRUE(VornTest::writeFile(home("elsewhere/secret.txt"), "secret"));
    ASSERT_TRUE(QFile::link(home("elsewhere/secret.txt"), folder + "/link.txt"));
    ASSERT_TRUE(QFile::link(home("elsewhere"), folder + "/linked"));

    QString error;
    ASSERT_TRUE(ZipFolderWriter::writeFolder(folder, home("out.zip"), {"mimetype"}, &error)) << error.toStdString();
    const QList<ZipEntry> entries = readZip(home("out.zip"));
    QStringList names;
    for (const ZipEntry &e : entries) {
        names << e.name;
    }
    EXPECT_EQ(names, (QStringList{"mimetype", "a.txt", "b/z.txt", "empty.txt", "\u00e9t\u00e9.txt"}));
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0].method, 0);
    EXPECT_EQ(entries[0].extraSize, 0u);
    EXPECT_EQ(entries[0].bytes, "application/epub+zip");
    EXPECT_EQ(entries[2].method, 8);
    EXPECT_EQ(entries[2].bytes, big);
    EXPECT_LT(QFileInfo(home("out.zip")).size(), 10000); // deflated
    EXPECT_EQ(entries[3].bytes, "");
    EXPECT_EQ(entries[4].bytes, "summer");
    EXPECT_TRUE(entries[4].flag & (1u << 11)); // the name is UTF-8
    EXPECT_FALSE(entries[1].flag & (1u << 11));
}

TEST(ZipFolderWriter, FailuresAreReported)
{
    QString error;
    EXPECT_FALSE(ZipFolderWriter::writeFolder(home("no-such-folder"), home("x.zip"), {}, &error));
    EXPECT_FALSE(error.isEmpty());

    ASSERT_TRUE(VornTest::writeFile(home("has-file/a.txt"), "A"));
    error.clear();
    EXPECT_FALSE(ZipFolderWriter::writeFolder(home("has-file"), home("no-folder/x.zip"), {}, &error));
    EXPECT_FALSE(error.isEmpty());

    error.clear();
    EXPECT_FALSE(ZipFolderWriter::writeFolder(home("has-file"), home("y.zip"), {"missing"}, &error));
    EXPECT_TRUE(error.contains("missing")) << error.toStdString();
}
