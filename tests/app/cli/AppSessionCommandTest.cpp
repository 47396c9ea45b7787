// The application's session as a user meets it: documents opened from outside, windows saved at
// quit and brought back at the next launch, the fallback windows, the saved state files.
#include "core/MyPreferences.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Archive.h"
#include "platform/Bookmark.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr qint64 kFirst = 17000000000001;

struct Window {
    QString kind, title, current;
    QStringList tabs;
};

// The report's windows, front first.
QList<Window> parse(const QStringList &report)
{
    QList<Window> windows;
    for (const QString &line : report) {
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (line.startsWith(QLatin1String("window "))) {
            windows.append({rest.section(QLatin1Char(' '), 0, 0), rest.section(QLatin1Char(' '), 1), {}, {}});
        } else if (!windows.isEmpty() && line.startsWith(QLatin1String("tab "))) {
            windows.last().tabs << rest;
        } else if (!windows.isEmpty() && line.startsWith(QLatin1String("current "))) {
            windows.last().current = rest;
        }
    }
    return windows;
}

struct Result {
    int code = -1;
    QString out;
    QString err;
};

class AppSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = VornTest::homePath();
        lib = home + QStringLiteral("/Vorn Library");
        ASSERT_TRUE(QDir().mkpath(lib + QStringLiteral("/docs")));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
        KPLDBManager db(lib + QStringLiteral("/mainlib.db"));
        for (qint64 id : {kFirst, kFirst + 1}) {
            KPLDBArticle article;
            article.setUuid(id);
            article.setDateAdd(id);
            article.setDateArt(id);
            article.setDateModif(id);
            ASSERT_TRUE(db.insertItemDBArticle(article));
            ASSERT_TRUE(VornTest::writeFile(docPath(id), QByteArray("# Article ") + QByteArray::number(id) + "\n"));
        }
        // As the first run leaves them.
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        MyPreferences::sharedInstance()->setIsAppInstalled(true);
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/notes")));
        notes = home + QStringLiteral("/notes/notes.md");
        ASSERT_TRUE(VornTest::writeFile(notes, "# Notes\n"));
    }

    QString docPath(qint64 id) const { return lib + QStringLiteral("/docs/%1.md").arg(id); }
    QString support() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
               + QStringLiteral("/com.fenwold.Vorn3/Data/Library/Application Support");
    }

    Result run(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral(VORN_DEV_PATH), args);
        Result r;
        if (!p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
            r.err = QStringLiteral("timed out");
            return r;
        }
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // A session whose report is returned, one line each.
    QStringList session(const QStringList &args)
    {
        const QString report = home + QStringLiteral("/report.txt");
        QFile::remove(report);
        const Result r = run(QStringList{QStringLiteral("app"), QStringLiteral("session"), QStringLiteral("--report"), report} + args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return QString::fromUtf8(VornTest::readFile(report)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QJsonObject state()
    {
        const Result r = run({QStringLiteral("app"), QStringLiteral("state")});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).object();
    }

    QString home, lib, notes;
};

TEST_F(AppSession, AWindowSavedAtQuitComesBackAtTheNextLaunch)
{
    const QString id = QString::number(kFirst);
    const QStringList first = session({docPath(kFirst), QStringLiteral("--quit")});
    const QStringList expected{QStringLiteral("tab ") + id, QStringLiteral("current ") + id};
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first[0].startsWith(QStringLiteral("window library "))) << first[0].toStdString();
    EXPECT_EQ(first.mid(1), expected);

    const QStringList restored = session({QStringLiteral("--restore")});
    EXPECT_EQ(restored, first);

    const QJsonArray app = state().value(QStringLiteral("app")).toArray();
    ASSERT_EQ(app.size(), 1);
    EXPECT_EQ(app[0].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("lib"));
    EXPECT_EQ(app[0].toObject().value(QStringLiteral("currentDocUUID")).toVariant().toLongLong(), kFirst);

    // The editor position of the shown document, stored fresh at quit.
    const Result views = run({QStringLiteral("app"), QStringLiteral("view-states")});
    EXPECT_EQ(views.out, QUrl::fromLocalFile(docPath(kFirst)).toString() + QStringLiteral(" 0\n"));
    EXPECT_EQ(Archive::kindOf(VornTest::readFile(support() + QStringLiteral("/textViewStateData.data"))),
              Archive::Kind::Keyed);
}

TEST_F(AppSession, HandedOverFilesJoinTheRightWindows)
{
    const QString folder = home + QStringLiteral("/notes");
    const QList<Window> windows =
        parse(session({docPath(kFirst), docPath(kFirst + 1), notes, folder, folder, QStringLiteral("--quit")}));
    ASSERT_EQ(windows.size(), 2);
    const Window &library = windows[0].kind == QLatin1String("library") ? windows[0] : windows[1];
    const Window &external = windows[0].kind == QLatin1String("library") ? windows[1] : windows[0];
    EXPECT_EQ(library.kind, QStringLiteral("library"));
    EXPECT_EQ(library.tabs, (QStringList{QString::number(kFirst), QString::number(kFirst + 1)}));
    EXPECT_EQ(external.kind, QStringLiteral("external"));
    EXPECT_TRUE(external.tabs.contains(notes)) << external.tabs.join(' ').toStdString();
    EXPECT_EQ(external.current, notes);

    const QString foldersFile = support() + QStringLiteral("/externalSourceItems.data");
    const qsizetype listed = VornTest::readFile(foldersFile).count(QFile::encodeName(folder));
    EXPECT_GT(listed, 0);

    // A library file given while its window is open becomes a tab there: no second window. The
    // folder, given again, is not listed twice.
    const QList<Window> again = parse(session({QStringLiteral("--restore"), docPath(kFirst + 1), folder}));
    EXPECT_EQ(again.size(), 2);
    EXPECT_EQ(VornTest::readFile(foldersFile).count(QFile::encodeName(folder)), listed);

    // A library article stays out of the recent documents; the plain file is first.
    const QJsonArray recent = state().value(QStringLiteral("recent")).toArray();
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_EQ(recent[0].toString(), notes);
    for (const QJsonValue &path : recent) {
        EXPECT_FALSE(path.toString().startsWith(lib));
    }
}

TEST_F(AppSession, ASavedStateWithNothingLeftFallsBackToAWindow)
{
    session({docPath(kFirst + 1), QStringLiteral("--quit")});
    ASSERT_TRUE(QFile::remove(docPath(kFirst + 1)));
    // Library mode: the library window with the newest document.
    const QStringList library = session({QStringLiteral("--restore")});
    ASSERT_FALSE(library.isEmpty());
    EXPECT_TRUE(library[0].startsWith(QStringLiteral("window library")));
    EXPECT_EQ(library.value(2), QStringLiteral("current %1").arg(kFirst));

    // External mode: the read-me, written again from the welcome text when it is missing.
    MyPreferences::sharedInstance()->setIsLauchExternalModeFirst(true);
    QFile::remove(support() + QStringLiteral("/AppStateData.data"));
    QFile::remove(support() + QStringLiteral("/README.md"));
    const QStringList external = session({QStringLiteral("--restore")});
    const QList<Window> windows = parse(external);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0].kind, QStringLiteral("external"));
    EXPECT_EQ(windows[0].current, support() + QStringLiteral("/README.md"));
    EXPECT_TRUE(VornTest::readFile(support() + QStringLiteral("/README.md")).startsWith("# Welcome to Vorn!"));
}

TEST_F(AppSession, AnUntitledDocumentGetsAnEditorOnlyWindow)
{
    const QString shot = home + QStringLiteral("/front.png");
    const QStringList report = session({QStringLiteral("--untitled"), QStringLiteral("--shot"), shot});
    const QList<Window> windows = parse(report);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0].kind, QStringLiteral("external"));
    EXPECT_EQ(windows[0].tabs, QStringList{QStringLiteral("Untitled")});
    EXPECT_EQ(windows[0].current, QStringLiteral("Untitled"));
    EXPECT_TRUE(VornTest::readFile(shot).startsWith("\x89PNG"));
}

} // namespace
