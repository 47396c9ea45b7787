// The backup and library-move commands of the developer tool, each run in a process of its own as
// a new start of the program would be.
#include "tests/app/LibraryFolderSupport.h"

#include "core/MyPreferences.h"
#include "platform/Bookmark.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

class BackupCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = VornTest::homePath();
        lib = home + QStringLiteral("/lib");
        ASSERT_TRUE(makeLibraryFolder(lib));
    }

    // Standard output, one line each; the exit code in `code`.
    QStringList run(const QStringList &args, int *code = nullptr)
    {
        const VornTest::ProgramRun r =
            VornTest::runProgram(QStringLiteral(VORN_DEV_PATH), args, QProcessEnvironment::systemEnvironment(), 120000);
        if (code) {
            *code = r.code;
        } else {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
        }
        return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString home, lib;
};

TEST_F(BackupCommand, TheTimerIntervalComesFromTheSettingAndOnlyItsChangeReArmsIt)
{
    const QList<QPair<QString, QString>> stored{
        {QStringLiteral("0"), QStringLiteral("interval=1800")},
        {QStringLiteral("-5"), QStringLiteral("interval=1800")},
        {QStringLiteral("15"), QStringLiteral("interval=900")},
    };
    for (const auto &[minutes, interval] : stored) {
        run({QStringLiteral("prefs"), QStringLiteral("set"), QStringLiteral("backupPerMinutes"), minutes});
        EXPECT_EQ(run({QStringLiteral("backup"), QStringLiteral("status")}),
                  (QStringList{interval, QStringLiteral("rearmed=0")}))
            << minutes.toStdString();
    }
    EXPECT_EQ(run({QStringLiteral("backup"), QStringLiteral("status"), QStringLiteral("--set"), QStringLiteral("isSmartypants=true")}),
              (QStringList{QStringLiteral("interval=900"), QStringLiteral("rearmed=0")}));
    EXPECT_EQ(run({QStringLiteral("backup"), QStringLiteral("status"), QStringLiteral("--set"), QStringLiteral("backupPerMinutes=20")}),
              (QStringList{QStringLiteral("interval=1200"), QStringLiteral("rearmed=1")}));
}

TEST_F(BackupCommand, RunReportsTheDailyCopyEachMirrorAndTheDate)
{
    const QString b = home + QStringLiteral("/B");
    const QString foreign = home + QStringLiteral("/F");
    ASSERT_TRUE(QDir().mkpath(b));
    ASSERT_TRUE(VornTest::writeFile(foreign + QStringLiteral("/docs/keep.txt"), "mine"));
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setBackupLocationBookmark1(Bookmark::dataForPath(b));
    const QString daily = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                          + QStringLiteral("/com.fenwold.Vorn3/Data/Library/Caches/mainlib-%1.db")
                                .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));

    QStringList out = run({QStringLiteral("backup"), QStringLiteral("run"), QStringLiteral("--lib"), lib});
    ASSERT_EQ(out.size(), 3) << out.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(out[0], QStringLiteral("daily %1 created").arg(daily));
    EXPECT_EQ(out[1], QStringLiteral("mirror 1 %1 ok").arg(b));
    const QDateTime date = QDateTime::fromString(out[2].section(QLatin1Char(' '), 1), Qt::ISODate);
    EXPECT_TRUE(out[2].startsWith(QStringLiteral("lastBackupDate ")) && date.isValid()) << out[2].toStdString();
    EXPECT_LT(qAbs(date.secsTo(QDateTime::currentDateTime())), 120);
    EXPECT_EQ(filesBelow(b + QStringLiteral("/docs")), filesBelow(lib + QStringLiteral("/docs")));

    prefs->setBackupLocationBookmark3(Bookmark::dataForPath(foreign));
    out = run({QStringLiteral("backup"), QStringLiteral("run"), QStringLiteral("--lib"), lib});
    ASSERT_EQ(out.size(), 4) << out.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(out[0], QStringLiteral("daily %1 kept").arg(daily));
    EXPECT_EQ(out[1], QStringLiteral("mirror 1 %1 ok").arg(b));
    EXPECT_TRUE(out[2].startsWith(QStringLiteral("mirror 3 %1 refused ").arg(foreign))) << out[2].toStdString();
    EXPECT_EQ(out[3], QStringLiteral("lastBackupDate unchanged"));
    EXPECT_EQ(VornTest::readFile(foreign + QStringLiteral("/docs/keep.txt")), QByteArray("mine"));

    EXPECT_EQ(run({QStringLiteral("backup"), QStringLiteral("run"), QStringLiteral("--lib"), home + QStringLiteral("/nolib")}),
              QStringList{QStringLiteral("skipped invalid-library")});
}

TEST_F(BackupCommand, LibMoveSaysMovedRefusedOrFailed)
{
    int code = -1;
    EXPECT_EQ(run({QStringLiteral("lib"), QStringLiteral("move"), lib, lib + QStringLiteral("/docs/sub")}, &code),
              QStringList{QStringLiteral("refused Preferences/Backup/tranCannotSetCurrentLibSubURL")});
    EXPECT_EQ(code, 1);

    const QString withDocs = home + QStringLiteral("/withDocs");
    ASSERT_TRUE(QDir().mkpath(withDocs + QStringLiteral("/docs")));
    const QStringList failed = run({QStringLiteral("lib"), QStringLiteral("move"), lib, withDocs}, &code);
    EXPECT_EQ(code, 1);
    ASSERT_GE(failed.size(), 2);
    EXPECT_EQ(failed[0], QStringLiteral("failed"));
    EXPECT_TRUE(QFileInfo::exists(lib + QStringLiteral("/mainlib.db")));

    const QString target = home + QStringLiteral("/new");
    ASSERT_TRUE(QDir().mkpath(target));
    EXPECT_EQ(run({QStringLiteral("lib"), QStringLiteral("move"), lib, target}, &code), QStringList{QStringLiteral("moved")});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(articleCount(target + QStringLiteral("/mainlib.db")), 3);
    EXPECT_FALSE(QFileInfo::exists(lib + QStringLiteral("/docs")));
}

TEST_F(BackupCommand, LibMoveFailsWhenTheOldFolderHoldsNoLibrary)
{
    const QString target = home + QStringLiteral("/new");
    ASSERT_TRUE(QDir().mkpath(target));
    const QString plain = home + QStringLiteral("/plain");
    ASSERT_TRUE(VornTest::writeFile(plain + QStringLiteral("/docs/keep.md"), "mine"));
    for (const QString &old : {home + QStringLiteral("/gone"), plain}) {
        int code = -1;
        const QStringList out = run({QStringLiteral("lib"), QStringLiteral("move"), old, target}, &code);
        EXPECT_EQ(code, 1) << old.toStdString();
        ASSERT_EQ(out.size(), 2) << out.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(out[0], QStringLiteral("failed"));
        EXPECT_TRUE(out[1].contains(old)) << out[1].toStdString();
        EXPECT_TRUE(QDir(target).isEmpty());
    }
    EXPECT_EQ(VornTest::readFile(plain + QStringLiteral("/docs/keep.md")), QByteArray("mine"));
}

// The Library & Backup pane driven through the developer command.
TEST_F(BackupCommand, ThePaneChecksBackupFoldersAndLibraryChangesWaitForTheLibraryWindows)
{
    run({QStringLiteral("prefs"), QStringLiteral("set"), QStringLiteral("backupPerMinutes"), QStringLiteral("0")});
    const QString beside = home + QStringLiteral("/lib2");
    ASSERT_TRUE(QDir().mkpath(beside));
    const QStringList chosen = run({QStringLiteral("prefs-ui"), QStringLiteral("--lib"), lib, QStringLiteral("--pane"),
                                   QStringLiteral("3"), QStringLiteral("choose"), lib + QStringLiteral("/docs"),
                                   QStringLiteral("click"), QStringLiteral("tranChooseBackupPos1"), QStringLiteral("choose"),
                                   beside, QStringLiteral("click"), QStringLiteral("tranChooseBackupPos2")});
    ASSERT_EQ(chosen.size(), 1);
    const QJsonObject out = QJsonDocument::fromJson(chosen.first().toUtf8()).object();
    const QJsonObject controls = out.value(QStringLiteral("controls")).toObject();
    EXPECT_EQ(out.value(QStringLiteral("alerts")).toArray(),
              (QJsonArray{QJsonArray{QStringLiteral("Error:"),
                                     QStringLiteral("Backup Location can't be use Library Location, please choose another Location!")}}));
    EXPECT_EQ(controls.value(QStringLiteral("tbBackupLocation1")).toString(), QString());
    EXPECT_EQ(controls.value(QStringLiteral("tbBackupLocation2")).toString(), beside);
    EXPECT_EQ(controls.value(QStringLiteral("puBackupForMinutes")).toObject().value(QStringLiteral("selected")).toArray().at(1).toInt(), 30);
    EXPECT_EQ(Bookmark::path(MyPreferences::sharedInstance()->backupLocationBookmark2()), beside);

    const QStringList cancelled = run({QStringLiteral("prefs-ui"), QStringLiteral("--lib"), lib, QStringLiteral("--pane"),
                                       QStringLiteral("3"), QStringLiteral("libwin"), QStringLiteral("answer"),
                                       QStringLiteral("cancel"), QStringLiteral("press"), QStringLiteral("chooseMainLibraryLocation"),
                                       QStringLiteral("answer"), QStringLiteral("cancel"), QStringLiteral("press"),
                                       QStringLiteral("saveMainLibraryAs")});
    ASSERT_EQ(cancelled.size(), 1);
    const QJsonObject after = QJsonDocument::fromJson(cancelled.first().toUtf8()).object();
    EXPECT_EQ(after.value(QStringLiteral("alerts")).toArray().size(), 2);
    EXPECT_EQ(after.value(QStringLiteral("alerts")).toArray().at(0).toArray().at(0).toString(),
              QStringLiteral("Close the library windows?"));
    EXPECT_EQ(after.value(QStringLiteral("switched")).toInt(), 0);
    EXPECT_EQ(after.value(QStringLiteral("closeRequests")).toInt(), 0);
    EXPECT_EQ(after.value(QStringLiteral("trash")).toArray(), QJsonArray());
}

} // namespace
