#include "platform/FileTrail.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool move(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

// How other programs move a file of an external folder (mv, git mv, a file manager) and where
// the trail finds it: in its folder, under a renamed folder, or in a folder that saw an entry
// move in. A move out of the top folder, or a deletion, leaves nothing to find.
TEST(FileTrailTest, AFileRenamedOrMovedInsideItsTopFolderIsFound)
{
    struct Case {
        const char *name;
        const char *from;         // the move, relative to the top folder
        const char *to;
        QStringList movedInto;    // folders where entries moved in, relative to the top folder
        const char *expected;     // where the file is found; empty: nowhere
    };
    const QList<Case> cases{
        {"renamed in its folder", "notes/2024/ideas.md", "notes/2024/ideas-renamed.md", {},
         "notes/2024/ideas-renamed.md"},
        {"its folder renamed", "notes/2024", "notes/2024-done", {}, "notes/2024-done/ideas.md"},
        {"a folder further up renamed", "notes", "journal", {}, "journal/2024/ideas.md"},
        {"moved to another folder, seen there", "notes/2024/ideas.md", "archive/ideas.md", {"archive"},
         "archive/ideas.md"},
        {"moved to another folder, not seen", "notes/2024/ideas.md", "archive/ideas.md", {}, ""},
        {"its folder moved into another one", "notes/2024", "archive/2024", {"archive"}, "archive/2024/ideas.md"},
        {"moved out of the top folder", "notes/2024/ideas.md", "../elsewhere/ideas.md", {"../elsewhere"}, ""},
        {"deleted", "notes/2024/ideas.md", "", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString top = dir.filePath(QStringLiteral("top"));
        const QString file = top + QStringLiteral("/notes/2024/ideas.md");
        ASSERT_TRUE(VornTest::writeFile(file, "ideas"));
        ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/archive")));
        const FileTrail trail = FileTrail::of(file, top);
        ASSERT_TRUE(trail.isInPlace());
        ASSERT_EQ(trail.top(), top);
        EXPECT_TRUE(trail.candidates().isEmpty());

        const QString from = top + QLatin1Char('/') + QString::fromUtf8(c.from);
        if (QString::fromUtf8(c.to).isEmpty()) {
            ASSERT_TRUE(QFile::remove(from));
        } else {
            ASSERT_TRUE(move(from, QDir::cleanPath(top + QLatin1Char('/') + QString::fromUtf8(c.to))));
        }
        QStringList into;
        for (const QString &folder : c.movedInto) {
            into << QDir::cleanPath(top + QLatin1Char('/') + folder);
        }
        EXPECT_FALSE(trail.isInPlace());
        const QString expected = *c.expected ? top + QLatin1Char('/') + QString::fromUtf8(c.expected) : QString();
        EXPECT_EQ(trail.candidates(into), expected.isEmpty() ? QStringList() : QStringList{expected});
    }
}

// A file outside any top folder is looked for in its own folder only.
TEST(FileTrailTest, WithoutATopFolderOnlyARenameInItsFolderIsFound)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a/letter.md"));
    ASSERT_TRUE(VornTest::writeFile(file, "letter"));
    const FileTrail trail = FileTrail::of(file);
    ASSERT_EQ(trail.top(), dir.filePath(QStringLiteral("a")));

    ASSERT_TRUE(move(file, dir.filePath(QStringLiteral("a/letter-final.md"))));
    EXPECT_EQ(trail.candidates(), QStringList{dir.filePath(QStringLiteral("a/letter-final.md"))});

    ASSERT_TRUE(move(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b"))));
    EXPECT_TRUE(trail.candidates({dir.path()}).isEmpty());
    EXPECT_FALSE(FileTrail::of(dir.filePath(QStringLiteral("nothing.md"))).isValid());
}
