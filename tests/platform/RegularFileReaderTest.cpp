#include "platform/RegularFileReader.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Every kind of file a person (or another program) can put where a file is expected: only regular
// files are read, at once and never past the limit; a FIFO or a device never holds the reader up.
TEST(RegularFileReaderTest, OnlyRegularFilesUpToTheLimitAreReadAndEverythingElseIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const auto at = [&](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    ASSERT_TRUE(VornTest::writeFile(at("text.md"), "# Text\n"));
    ASSERT_TRUE(VornTest::writeFile(at("full.md"), QByteArray(64, 'x')));
    ASSERT_TRUE(VornTest::writeFile(at("over.md"), QByteArray(65, 'x')));
    ASSERT_TRUE(QFile::link(at("text.md"), at("link.md")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at("zero.md")));
    ASSERT_TRUE(QDir().mkpath(at("folder.md")));
    VornTest::KnockedFifo fifo(at("pipe.md"));
    ASSERT_TRUE(fifo.made());
    VornTest::MemoryCap cap(512LL * 1024 * 1024);

    const struct {
        const char *name;
        QByteArray bytes;   // what is read, or
        const char *reason; // why not (empty: the system's words)
    } cases[] = {
        {"text.md", "# Text\n", nullptr},
        {"link.md", "# Text\n", nullptr},
        {"full.md", QByteArray(64, 'x'), nullptr},
        {"over.md", {}, "it is larger than 64 bytes"},
        {"zero.md", {}, "it is not a regular file"},
        {"pipe.md", {}, "it is not a regular file"},
        {"folder.md", {}, "it is a folder"},
        {"missing.md", {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const std::optional<QByteArray> read = RegularFileReader::read(at(c.name), 64, &error);
        if (!c.reason) {
            ASSERT_TRUE(read) << error.toStdString();
            EXPECT_EQ(*read, c.bytes);
            continue;
        }
        EXPECT_FALSE(read);
        if (*c.reason) {
            EXPECT_EQ(error, QString::fromLatin1(c.reason));
        } else {
            EXPECT_FALSE(error.isEmpty());
        }
        // Opening for a reader of its own takes the same kinds of file only.
        QFile file;
        EXPECT_EQ(RegularFileReader::open(at(c.name), file, &error), QByteArray(c.name) == "over.md");
    }
    QFile file;
    ASSERT_TRUE(RegularFileReader::open(at("link.md"), file));
    EXPECT_EQ(file.readAll(), QByteArray("# Text\n"));
}
