#include "librarydb/LibraryDocumentFile.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A library on a shared or synced folder can hold links in its documents' places. A link that
// stays in the library is read as the file it names; one that leads out of it is refused, whether
// absolute or relative, and says why.
TEST(LibraryDocumentFile, ALinkOutOfTheLibraryIsRefusedAndEverythingInsideIsRead)
{
    QTemporaryDir dir;
    const QString home = dir.path();
    const QString lib = home + QStringLiteral("/Library");
    const QString docs = lib + QStringLiteral("/docs");
    // A second library whose documents folder is a link to a folder elsewhere (a synced folder).
    const QString linkedLib = home + QStringLiteral("/Linked");
    ASSERT_TRUE(VornTest::writeFile(home + QStringLiteral("/synced/10.md"), "# Synced\n"));
    ASSERT_TRUE(QDir().mkpath(linkedLib));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/synced"), linkedLib + QStringLiteral("/docs")));

    ASSERT_TRUE(VornTest::writeFile(home + QStringLiteral("/secret.txt"), "# Secret title\nsecret content\n"));
    ASSERT_TRUE(VornTest::writeFile(docs + QStringLiteral("/1.md"), "# One\n"));
    ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/notes/kept.md"), "# Kept\n"));
    ASSERT_TRUE(QFile::link(QStringLiteral("1.md"), docs + QStringLiteral("/2.md")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../notes/kept.md"), docs + QStringLiteral("/3.md")));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/secret.txt"), docs + QStringLiteral("/4.md")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../secret.txt"), docs + QStringLiteral("/5.md")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), docs + QStringLiteral("/6.md")));
    // A link to a link that leads out.
    ASSERT_TRUE(QFile::link(QStringLiteral("5.md"), docs + QStringLiteral("/7.md")));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/nowhere.md"), docs + QStringLiteral("/8.md")));

    const struct {
        QString path;
        bool refused;
        QByteArray text; // what reading gives, when it is read
    } cases[] = {
        {docs + QStringLiteral("/1.md"), false, "# One\n"},
        {docs + QStringLiteral("/2.md"), false, "# One\n"},
        {docs + QStringLiteral("/3.md"), false, "# Kept\n"},
        {docs + QStringLiteral("/4.md"), true, {}},
        {docs + QStringLiteral("/5.md"), true, {}},
        {docs + QStringLiteral("/6.md"), true, {}},
        {docs + QStringLiteral("/7.md"), true, {}},
        {docs + QStringLiteral("/8.md"), false, {}}, // dangling: nothing to read, nothing refused
        {docs + QStringLiteral("/9.md"), false, {}}, // missing
        {linkedLib + QStringLiteral("/docs/10.md"), false, "# Synced\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(LibraryDocumentFile::isRefused(c.path), c.refused);
        EXPECT_EQ(LibraryDocumentFile::isRefused(c.path, LibraryDocumentFile::libraryFolderOf(c.path)), c.refused);
        QString error;
        const std::optional<QByteArray> read = LibraryDocumentFile::read(c.path, &error);
        if (c.refused) {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, QStringLiteral("it is a link to a file outside the library"));
        } else if (!c.text.isNull()) {
            ASSERT_TRUE(read) << error.toStdString();
            EXPECT_EQ(*read, c.text);
        } else {
            EXPECT_FALSE(read);
            EXPECT_FALSE(error.isEmpty());
        }
    }
    EXPECT_EQ(LibraryDocumentFile::libraryFolderOf(docs + QStringLiteral("/1.md")), lib);
}
