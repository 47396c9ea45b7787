#include "platform/FileDiskState.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct timespec modificationTime(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mtim;
}

void setModificationTime(const QString &path, const struct timespec &time)
{
    const struct timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

void writeInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

// Two writes within one tick of the file system's clock leave the same file, size and time: only
// the bytes tell them apart.
TEST(FileDiskStateTest, AChangeThatKeepsTheSizeAndTheTimeIsStillAChange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.md"));
    ASSERT_TRUE(VornTest::writeFile(path, "mine"));
    const FileDiskState known = FileDiskState::of(path, "mine");
    const struct timespec written = modificationTime(path);
    EXPECT_EQ(known.compare(path), FileDiskState::Same);

    writeInPlace(path, "them");
    setModificationTime(path, written);
    EXPECT_EQ(known.compare(path), FileDiskState::Changed);

    // The same bytes again, written anew: touched, not changed.
    writeInPlace(path, "mine");
    setModificationTime(path, {written.tv_sec + 5, 0});
    EXPECT_EQ(known.compare(path), FileDiskState::Touched);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(known.compare(path), FileDiskState::Missing);
}
