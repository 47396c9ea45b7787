// The preferences window driven through the developer command: the window and its panes, the
// General pane's lists over a library, and recording shortcuts, each run printing one JSON line.
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

constexpr qint64 kNotes = 17000000000100;
constexpr qint64 kIdeas = 17000000000200;

struct PrefsRun {
    int code = -1;
    QJsonObject out;
    QString err;
};

PrefsRun prefsUi(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(VORN_DEV_PATH), QStringList{QStringLiteral("prefs-ui")} + args);
    PrefsRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.code = process.exitCode();
    run.err = QString::fromUtf8(process.readAllStandardError());
    run.out = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    return run;
}

QJsonArray row(const QString &title, qint64 tag, bool enabled = true)
{
    return QJsonArray{title, tag, enabled};
}

// JSON text of an array, so numbers compare by value whatever their stored kind.
QString text(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

TEST(PrefsUiCommand, ShowsOneWindowOfFivePanes)
{
    const PrefsRun run = prefsUi({QStringLiteral("show"), QStringLiteral("show")});
    ASSERT_EQ(run.code, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out.value("title").toString(), QStringLiteral("Preferences"));
    EXPECT_FALSE(run.out.value("resizable").toBool(true));
    EXPECT_EQ(run.out.value("windows").toInt(), 1);
    EXPECT_EQ(run.out.value("selected").toInt(), 0);
    const QJsonArray panes = run.out.value("panes").toArray();
    const QStringList identifiers{"GeneralPreferences", "ThemesPreferences", "PublishingPreferences",
                                  "BackupPreferences", "AdvancedPreferences"};
    const QStringList labels{"General", "Themes", "Publishing", "Library & Backup", "Extension"};
    ASSERT_EQ(panes.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(panes[i].toObject().value("identifier").toString(), identifiers[i]);
        EXPECT_EQ(panes[i].toObject().value("label").toString(), labels[i]);
    }
    const QJsonObject controls = run.out.value("controls").toObject();
    EXPECT_EQ(controls.value("tranTyping").toString(), QStringLiteral("Typing"));
    EXPECT_TRUE(controls.value("tranShowLocalPictureInEditor").isDouble());
    EXPECT_EQ(controls.value("shortcutOpenLibrary").toString(), QString());

    const PrefsRun extension = prefsUi({QStringLiteral("--pane"), QStringLiteral("4"), QStringLiteral("select"), QStringLiteral("3")});
    ASSERT_EQ(extension.code, 0) << qPrintable(extension.err);
    EXPECT_EQ(extension.out.value("selected").toInt(), 3);

    for (const QStringList &bad : {QStringList{"pick", "puDailyQuickNewNoteType"}, QStringList{"--pane", "9"},
                                   QStringList{"record", "shortcutOpenLibrary", "Ctrl+Nothing"}, QStringList{"jump"}}) {
        EXPECT_EQ(prefsUi(bad).code, 2) << qPrintable(bad.join(' '));
    }
}

TEST(PrefsUiCommand, GeneralListsTheLibraryCategoriesAndStoresThePeriod)
{
    const QString lib = VornTest::homePath() + QStringLiteral("/lib");
    ASSERT_TRUE(QDir().mkpath(lib + QStringLiteral("/docs")));
    ASSERT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
    {
        KPLDBManager db(lib + QStringLiteral("/mainlib.db"));
        qint64 parent = 0;
        qint64 uuid = kNotes;
        for (const char *name : {"Notes", "Ideas", "Deep"}) {
            KPLDBCat cat;
            cat.setName(QString::fromLatin1(name));
            cat.setUuid(uuid);
            cat.setPid(parent);
            cat.setCatType(parent ? 13 : 12);
            cat.setSort(10); // after the Inbox
            ASSERT_TRUE(db.insertItemDBCat(cat));
            parent = uuid;
            uuid += 100;
        }
    }
    const PrefsRun run = prefsUi({QStringLiteral("--lib"), lib, QStringLiteral("pick"), QStringLiteral("puDailyQuickNewNoteType"),
                             QStringLiteral("Every 7 days a new note")});
    ASSERT_EQ(run.code, 0) << qPrintable(run.err);
    const QJsonObject controls = run.out.value("controls").toObject();
    const QJsonObject categories = controls.value("puDailyQuickNoteStoreIn").toObject();
    EXPECT_EQ(text(categories.value("items").toArray()),
              text(QJsonArray{row("Inbox", 15), row("Notes", kNotes), row("Notes/Ideas", kIdeas)}));
    EXPECT_EQ(categories.value("selected").toArray(), (QJsonArray{"Inbox", 15}));
    EXPECT_EQ(controls.value("puDailyQuickNewNoteType").toObject().value("selected").toArray(),
              (QJsonArray{"Every 7 days a new note", 0}));
    EXPECT_EQ(run.out.value("posted").toArray(), QJsonArray{"dailyQuickNoteNewNoteType"});
}

TEST(PrefsUiCommand, RecordsShortcutsAndRefusesTakenOnes)
{
    const PrefsRun first = prefsUi({"record", "shortcutOpenLibrary", "F5", "record", "shortcutOpenLibrary", "A",
                               "record", "shortcutOpenLibrary", "Ctrl+O"});
    ASSERT_EQ(first.code, 0) << qPrintable(first.err);
    const QJsonObject searchKey{{"id", "values.libraryQuickSearch"}, {"keys", "F5"}, {"action", "openQuickSearchUI:"}};
    EXPECT_EQ(first.out.value("hotkeys").toArray(), QJsonArray{searchKey});
    EXPECT_EQ(first.out.value("controls").toObject().value("shortcutOpenLibrary").toString(), QStringLiteral("F5"));
    EXPECT_EQ(first.out.value("beeps").toInt(), 2);
    const QJsonArray alerts = first.out.value("alerts").toArray();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].toArray()[1].toString().contains(QStringLiteral("Open..."))) << qPrintable(alerts[0].toArray()[1].toString());
    EXPECT_EQ(first.out.value("posted").toArray(), QJsonArray{"libraryQuickSearch"});
    EXPECT_FALSE(first.out.value("paused").toBool(true));

    // The next run registers the stored shortcut on opening; recording pauses, clearing removes it.
    const PrefsRun second = prefsUi({"record-begin", "shortcutQuickNote"});
    ASSERT_EQ(second.code, 0) << qPrintable(second.err);
    EXPECT_TRUE(second.out.value("paused").toBool());
    EXPECT_EQ(second.out.value("hotkeys").toArray().size(), 1);
    const PrefsRun third = prefsUi({"clear", "shortcutOpenLibrary"});
    ASSERT_EQ(third.code, 0) << qPrintable(third.err);
    EXPECT_EQ(third.out.value("hotkeys").toArray(), QJsonArray());
    EXPECT_EQ(third.out.value("controls").toObject().value("shortcutOpenLibrary").toString(), QString());
}

} // namespace
