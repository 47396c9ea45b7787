#include "platform/SaveFileWriter.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <unistd.h>

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

TEST(SaveFileWriterTest, AFullDiskLeavesTheOldFileWholeAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.md"));
    const QByteArray old("# The old text\n");
    // Small writes stay in Qt's buffer until the end; large ones fail on the way.
    const qsizetype sizes[] = {1, 200, 16 * 1024 - 1, 16 * 1024, 100 * 1024};
    for (const qsizetype size : sizes) {
        ASSERT_TRUE(VornTest::writeFile(path, old));
        QString reason;
        bool written = true;
        {
            VornTest::FullDisk full;
            written = SaveFileWriter::write(path, QByteArray(size, 'x'), &reason);
        }
        EXPECT_FALSE(written) << size;
        EXPECT_FALSE(reason.isEmpty()) << size;
        EXPECT_EQ(VornTest::readFile(path), old) << size;
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("note.md")}) << size;
    }
    // A write that the disk takes in part fails the same way.
    QString reason;
    {
        VornTest::FullDisk full(100);
        EXPECT_FALSE(SaveFileWriter::write(
            path, [](QIODevice &out) { return out.write(QByteArray(60, 'a')) == 60 && out.write(QByteArray(60, 'b')) == 60; },
            &reason));
    }
    EXPECT_EQ(VornTest::readFile(path), old);
}

TEST(SaveFileWriterTest, AWriteReplacesTheFileWithItsPermissionsOrTheOnesAsked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.data"));
    ASSERT_TRUE(VornTest::writeFile(path, "old"));
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
        | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(path, shared));
    ASSERT_TRUE(SaveFileWriter::write(path, QByteArray("new")));
    EXPECT_EQ(VornTest::readFile(path), QByteArray("new"));
    EXPECT_EQ(QFile::permissions(path) & 0x7077, shared & 0x7077);

    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(SaveFileWriter::write(path, QByteArray("private"), nullptr, own));
    EXPECT_EQ(QFile::permissions(path) & 0x7077, own & 0x7077);

    // A producer that gives up leaves the file as it was.
    QString reason;
    EXPECT_FALSE(SaveFileWriter::write(path, [](QIODevice &out) { out.write("half"); return false; }, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(VornTest::readFile(path), QByteArray("private"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("list.data")});
}

// The last look before the file is replaced comes after the new bytes are written: another
// program's write in the meantime keeps the file as it made it, and no temporary file is left.
TEST(SaveFileWriterTest, AReplaceCheckThatRefusesLeavesTheFileAsAnotherProgramMadeIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("letter.md"));
    ASSERT_TRUE(VornTest::writeFile(path, "theirs"));
    QString reason = QStringLiteral("not touched");
    int checks = 0;
    const bool written = SaveFileWriter::write(
        path,
        [&](QIODevice &out) {
            // Meanwhile, another program writes the file.
            EXPECT_TRUE(VornTest::writeFile(path, "theirs, newer"));
            return out.write("mine") == 4;
        },
        &reason, {}, [&] {
            ++checks;
            return VornTest::readFile(path) == QByteArray("theirs");
        });
    EXPECT_FALSE(written);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_EQ(VornTest::readFile(path), QByteArray("theirs, newer"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("letter.md")});

    EXPECT_TRUE(SaveFileWriter::write(path, QByteArray("mine"), &reason, {}, [] { return true; }));
    EXPECT_EQ(VornTest::readFile(path), QByteArray("mine"));
}

// Every sync of the process passes here first, so a test can act at the moment a writer waits for
// the disk: what another program can do during that wait.
namespace {
std::function<void()> g_whileSyncing;
int passSync(const char *name, int fd)
{
    if (g_whileSyncing) {
        g_whileSyncing();
    }
    using Sync = int (*)(int);
    static const Sync fsyncCall = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fsync"));
    static const Sync fdatasyncCall = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fdatasync"));
    return (std::strcmp(name, "fsync") == 0 ? fsyncCall : fdatasyncCall)(fd);
}
} // namespace

extern "C" int fsync(int fd)
{
    return passSync("fsync", fd);
}

extern "C" int fdatasync(int fd)
{
    return passSync("fdatasync", fd);
}

// Syncing takes long (seconds on a busy or network disk). The last look at the file comes after
// every sync of the new bytes, right before the rename: another program's write once the writer
// looked is never replaced unseen, because no wait comes between the look and the rename.
TEST(SaveFileWriterTest, NothingWaitsForTheDiskBetweenTheLastLookAndTheRename)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.md"));
    ASSERT_TRUE(VornTest::writeFile(path, "mine, as read\n"));
    bool looked = false;
    bool outsideWrite = false;
    g_whileSyncing = [&] {
        if (looked && !outsideWrite) {
            outsideWrite = true;
            QFile file(path);
            if (file.open(QIODevice::Append)) {
                file.write("theirs\n");
            }
        }
    };
    QString reason;
    const bool written = SaveFileWriter::write(path, QByteArray("mine, edited\n"), &reason, {}, [&] {
        looked = true;
        return VornTest::readFile(path) == QByteArray("mine, as read\n");
    });
    g_whileSyncing = nullptr;
    EXPECT_TRUE(written) << reason.toStdString();
    EXPECT_TRUE(!outsideWrite || VornTest::readFile(path).contains("theirs"))
        << "a write made while the disk was synced after the last look was replaced unseen";
    EXPECT_TRUE(VornTest::readFile(path).startsWith("mine, edited\n"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("note.md")});
}
