#include "app/WindowStateStore.h"
#include "platform/Archive.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

struct WindowStates : ::testing::Test {
    QTemporaryDir folder;
    WindowStateStore store{[this] { return QUrl::fromLocalFile(folder.path()); }};
    QString path(const char *name) const { return QDir(folder.path()).filePath(QString::fromLatin1(name)); }
};

// A record of each kind, with every value type a window puts in one.
QVariantList records()
{
    const QVariantMap library{
        {"type", "lib"},
        {"libURL", QUrl::fromLocalFile("/home/me/Library")},
        {"currentDocUUID", qint64(17000000000001)},
        {"openedTabs", QVariantList{QVariantMap{{"artUUID", qint64(17000000000001)}, {"editorAreaState", 2}}}},
        {"winRect", "{{20, 30}, {640, 480}}"},
        {"pw1", 210.5},
        {"categoriesState", QVariantMap{{"17000000000009", 1}}},
        {"selectedCategoryUUID", qint64(0)},
        {"isShowInfoSide", true},
    };
    const QVariantMap external{
        {"type", "ext"},
        {"currentDocPath", ""},
        {"openedTabs", QVariantList{QVariantMap{{"fullPath", "/home/me/notes/ä b.md"}, {"editorAreaState", 0}}}},
        {"paneState", 1},
    };
    return {library, external};
}

TEST_F(WindowStates, RecordsComeBackAsTheyWereSaved)
{
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(store.appState(), std::nullopt) << "no file yet";
    ASSERT_TRUE(store.saveAppState(records()));
    EXPECT_EQ(store.appState(), records());
    EXPECT_EQ(Archive::kindOf(VornTest::readFile(path("AppStateData.data"))), Archive::Kind::Plain);

    // The last closed window of each kind, each in its own file.
    const QVariantList both = records();
    ASSERT_TRUE(store.saveLastWindowState(WindowStateStore::Kind::Library, both[0].toMap()));
    ASSERT_TRUE(store.saveLastWindowState(WindowStateStore::Kind::External, both[1].toMap()));
    EXPECT_EQ(store.lastWindowState(WindowStateStore::Kind::Library), both[0].toMap());
    EXPECT_EQ(store.lastWindowState(WindowStateStore::Kind::External), both[1].toMap());
    EXPECT_EQ(Archive::kindOf(VornTest::readFile(path("externalLastWindowState.data"))), Archive::Kind::Plain);
}

TEST_F(WindowStates, AStateFileThatCannotBeWrittenIsReported)
{
    ASSERT_TRUE(QDir().mkpath(path("AppStateData.data"))); // a folder stands where the file goes
    EXPECT_FALSE(store.saveAppState(records()));
    ASSERT_TRUE(QDir().mkpath(path("libraryLastWindowState.data")));
    EXPECT_FALSE(store.saveLastWindowState(WindowStateStore::Kind::Library, {{"paneState", 3}}));
    EXPECT_TRUE(store.saveLastWindowState(WindowStateStore::Kind::External, {{"paneState", 3}}))
        << "the other kind's file is not affected";

    WindowStateStore nowhere([] { return QUrl(); }); // no Application Support folder
    EXPECT_FALSE(nowhere.saveAppState(records()));
    EXPECT_EQ(nowhere.appState(), std::nullopt);
    EXPECT_TRUE(nowhere.lastWindowState(WindowStateStore::Kind::External).isEmpty());
}

TEST_F(WindowStates, ARecordReopensWithItsCurrentDocumentOrTheFirstTabLeft)
{
    const QString docs = path("lib/docs");
    const QString notes = path("notes");
    for (const QString &file : {docs + "/11.md", docs + "/13.md", notes + "/b.md"}) {
        ASSERT_TRUE(VornTest::writeFile(file, "# x\n"));
    }
    const auto libraryTabs = [](QList<qint64> ids) {
        QVariantList tabs;
        for (qint64 id : ids) {
            tabs << QVariantMap{{"artUUID", id}, {"editorAreaState", 0}};
        }
        return tabs;
    };
    const auto externalTabs = [](QStringList paths) {
        QVariantList tabs;
        for (const QString &each : paths) {
            tabs << QVariantMap{{"fullPath", each}, {"editorAreaState", 0}};
        }
        return tabs;
    };
    const QUrl library = QUrl::fromLocalFile(path("lib"));
    struct Case {
        const char *what;
        QVariantMap record;
        QString opened;          // empty: not restored
        QString currentKey;      // the key the record's current document is kept under
        QVariant current;        // its value afterwards
    };
    const QList<Case> cases = {
        {"library, current document there",
         {{"type", "lib"}, {"libURL", library}, {"currentDocUUID", 13}, {"openedTabs", libraryTabs({11, 13})}},
         docs + "/13.md", "currentDocUUID", qint64(13)},
        {"library, current document gone",
         {{"type", "lib"}, {"libURL", library}, {"currentDocUUID", 12}, {"openedTabs", libraryTabs({12, 13, 11})}},
         docs + "/13.md", "currentDocUUID", qint64(13)},
        {"library, every document gone",
         {{"type", "lib"}, {"libURL", library}, {"currentDocUUID", 12}, {"openedTabs", libraryTabs({12})}},
         {}, "currentDocUUID", qint64(12)},
        {"library without started access",
         {{"type", "lib"}, {"libURL", QUrl::fromLocalFile(path("other"))}, {"currentDocUUID", 11}},
         {}, "currentDocUUID", qint64(11)},
        {"external, current file gone",
         {{"type", "ext"}, {"currentDocPath", notes + "/a.md"}, {"openedTabs", externalTabs({"", notes + "/b.md"})}},
         notes + "/b.md", "currentDocPath", notes + "/b.md"},
        {"external without a current path",
         {{"openedTabs", externalTabs({notes + "/b.md"})}}, {}, "currentDocPath", QVariant()},
        {"external, empty current path and no tab left",
         {{"currentDocPath", ""}, {"openedTabs", externalTabs({"", notes + "/gone.md"})}}, {}, "currentDocPath", ""},
    };
    const auto docsFolderOf = [&](const QUrl &libURL) { return libURL == library ? docs : QString(); };
    for (Case c : cases) {
        EXPECT_EQ(WindowStateStore::documentToRestore(c.record, docsFolderOf), c.opened) << c.what;
        EXPECT_EQ(c.record.value(c.currentKey).toString(), c.current.toString()) << c.what;
    }
}

} // namespace
