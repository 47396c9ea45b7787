/*
 * Checks that saved view states of documents survive a trip through a file, grow older with reads,
 * and stay in memory when the file can't be used. The fixture gives each test its own temporary
 * folder, and stores made by its helper resolve to that folder, so two stores in one test share
 * nothing but the file. A state goes in with add(), reaches the file with saveToDisk() and comes
 * back through readFromDisk() and stateFor().
 */
#include "app/EditorViewStateStore.h"
#include "platform/Archive.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

struct EditorViewStates : ::testing::Test {
    QTemporaryDir folder;
    QUrl support() const { return QUrl::fromLocalFile(folder.path()); }
    QString file() const { return QDir(folder.path()).filePath(QStringLiteral("textViewStateData.data")); }
    // The store gets a callback rather than a path, and the callback holds the fixture's pointer,
    // so a store must not outlive the fixture.
    EditorViewStateStore store() const
    {
        return EditorViewStateStore([this] { return support(); });
    }
    static KPLTextViewStateData state(qint64 age)
    {
        KPLTextViewStateData data(QRectF(0, 120, 400, 300), TextRange{42, 3}, TextRange{30, 200});
        data.activeNumber = age;
        return data;
    }
    const QUrl doc = QUrl::fromLocalFile(QStringLiteral("/notes/a.md"));
    const QUrl other = QUrl::fromLocalFile(QStringLiteral("/notes/b.md"));
};

TEST_F(EditorViewStates, EachReadAgesTheEntriesAndTheOldestOneIsDroppedAt366)
{
    ASSERT_TRUE(folder.isValid());
    {
        // The first store is gone before the second reads, so what the second knows can only come
        // from the file.
        EditorViewStateStore first = store();
        first.add(doc, state(0));
        // One read makes 364 into 365, which is still kept; after a save, the next read would make
        // it 366, which is dropped.
        first.add(other, state(364));
        ASSERT_TRUE(first.saveToDisk());
    }
    EXPECT_EQ(Archive::kindOf(VornTest::readFile(file())), Archive::Kind::Keyed);

    EditorViewStateStore second = store();
    second.readFromDisk();
    ASSERT_TRUE(second.stateFor(doc).has_value());
    EXPECT_EQ(second.stateFor(doc)->activeNumber, 1);
    EXPECT_EQ(second.stateFor(doc)->selectedRange, state(0).selectedRange);
    EXPECT_EQ(second.stateFor(doc)->visibleRect, state(0).visibleRect);
    ASSERT_TRUE(second.stateFor(other).has_value()) << "365 launches without being stored again are kept";
    EXPECT_EQ(second.stateFor(other)->activeNumber, 365);
    second.readFromDisk(); // reading again starts from the file, not from the aged table
    EXPECT_EQ(second.stateFor(doc)->activeNumber, 1);
    ASSERT_TRUE(second.saveToDisk());

    EditorViewStateStore third = store();
    third.readFromDisk();
    EXPECT_EQ(third.stateFor(doc)->activeNumber, 2);
    EXPECT_EQ(third.stateFor(other), std::nullopt) << "the 366th launch drops it";
    EXPECT_EQ(third.states().size(), 1);
}

TEST_F(EditorViewStates, OnePathSpelledTwoWaysSharesOneEntry)
{
    EditorViewStateStore states = store();
    states.add(QUrl::fromLocalFile(QStringLiteral("/notes/sub/../a.md")), state(0));
    states.add(doc, state(7));
    EXPECT_EQ(states.states().size(), 1);
    // The age 7 shows that the later add() replaced the entry of the first spelling instead of
    // being ignored.
    EXPECT_EQ(states.stateFor(QUrl::fromLocalFile(QStringLiteral("/notes/./a.md")))->activeNumber, 7);
    states.add(QUrl(), state(0));
    EXPECT_EQ(states.states().size(), 1) << "an empty URL stores nothing";
}

TEST_F(EditorViewStates, AFileThatCannotBeWrittenOrReadKeepsTheTable)
{
    EditorViewStateStore states = store();
    states.add(doc, state(0));
    ASSERT_TRUE(QDir().mkpath(file())); // a folder stands where the file goes
    EXPECT_FALSE(states.saveToDisk());
    states.readFromDisk();
    EXPECT_TRUE(states.stateFor(doc).has_value()) << "nothing readable replaces the table";
    ASSERT_TRUE(QDir(file()).removeRecursively());

    // The earlier failure was a folder in the file's place; this one is a real file whose bytes
    // can't be decoded.
    ASSERT_TRUE(VornTest::writeFile(file(), "not an archive"));
    states.readFromDisk();
    EXPECT_TRUE(states.stateFor(doc).has_value());
    EXPECT_TRUE(QFileInfo::exists(file() + QStringLiteral(".unreadable"))) << "the unreadable file is set aside";
    EXPECT_TRUE(states.saveToDisk());

    EditorViewStateStore nowhere([] { return QUrl(); }); // no Application Support folder
    nowhere.add(doc, state(0));
    EXPECT_FALSE(nowhere.saveToDisk());
    nowhere.readFromDisk();
    EXPECT_TRUE(nowhere.stateFor(doc).has_value());
}

} // namespace
