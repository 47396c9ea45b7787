// The program's own start-up, run in-process by the developer command: the first-run window on a
// fresh data root; with a library, its window, the typed text saved by quitting (by Quit and by
// SIGTERM) and the same window and tabs at the next start.
#include "core/MyPreferences.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Bookmark.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {

constexpr qint64 kArticle = 17000000000001;
constexpr qint64 kOldDate = 1500000000;

class AppLaunchCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = VornTest::homePath();
        report = home + QStringLiteral("/report.txt");
    }

    // A library with one article, installed as the first run leaves it.
    void installLibrary()
    {
        lib = home + QStringLiteral("/Vorn Library");
        ASSERT_TRUE(QDir().mkpath(lib + QStringLiteral("/docs")));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
        KPLDBManager db(lib + QStringLiteral("/mainlib.db"));
        KPLDBArticle article;
        article.setUuid(kArticle);
        article.setDateAdd(kOldDate);
        article.setDateArt(kOldDate);
        article.setDateModif(kOldDate);
        ASSERT_TRUE(db.insertItemDBArticle(article));
        ASSERT_TRUE(VornTest::writeFile(docPath(), "# Note\n\nSome text.\n"));
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        MyPreferences::sharedInstance()->setIsAppInstalled(true);
    }

    QString docPath() const { return lib + QStringLiteral("/docs/%1.md").arg(kArticle); }
    qint64 dateModif()
    {
        KPLDBManager db(lib + QStringLiteral("/mainlib.db"));
        const std::optional<KPLDBArticle> article = db.itemDBArticleWithUUID(kArticle);
        return article ? article->dateModif() : -1;
    }

    // Runs the command; the exit code, with standard error appended to `err`.
    int run(const QStringList &args, QString *err = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(VORN_DEV_PATH), args);
        if (!p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (err) {
            *err += QString::fromUtf8(p.readAllStandardError());
        }
        return p.exitCode();
    }
    // A launch whose report is returned.
    QString launch(const QStringList &args)
    {
        QFile::remove(report);
        QString err;
        EXPECT_EQ(run(QStringList{QStringLiteral("app"), QStringLiteral("launch"), QStringLiteral("--report"), report} + args, &err), 0)
            << err.toStdString();
        return QString::fromUtf8(VornTest::readFile(report));
    }

    QString home, report, lib;
};

TEST_F(AppLaunchCommand, AFreshDataRootShowsTheFirstRunWindow)
{
    const QString shot = home + QStringLiteral("/front.png");
    const QString text = launch({QStringLiteral("--shot"), shot});
    EXPECT_TRUE(text.startsWith(QStringLiteral("window first-run "))) << text.toStdString();
    EXPECT_TRUE(VornTest::readFile(shot).startsWith("\x89PNG"));
}

TEST_F(AppLaunchCommand, TheLibraryMadeByTheFirstRunOpensOnItsWelcomeDocument)
{
    lib = home + QStringLiteral("/New Library");
    ASSERT_TRUE(QDir().mkpath(lib));
    QString err;
    ASSERT_EQ(run({QStringLiteral("app"), QStringLiteral("first-run"), lib}, &err), 0) << err.toStdString();
    const QStringList docs = QDir(lib + QStringLiteral("/docs")).entryList(QDir::Files);
    ASSERT_EQ(docs.size(), 1);
    const QString text = launch({});
    EXPECT_TRUE(text.startsWith(QStringLiteral("window library "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\ncurrent %1\n").arg(QFileInfo(docs[0]).completeBaseName())))
        << text.toStdString();
}

TEST_F(AppLaunchCommand, TypedTextIsSavedByQuittingAndTheWindowComesBack)
{
    installLibrary();
    const QString text = launch({QStringLiteral("--type"), QStringLiteral("hello")});
    EXPECT_TRUE(text.startsWith(QStringLiteral("window library "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\ncurrent %1\n").arg(kArticle))) << text.toStdString();
    EXPECT_TRUE(VornTest::readFile(docPath()).endsWith("hello")) << VornTest::readFile(docPath()).toStdString();
    EXPECT_GT(dateModif(), kOldDate);

    // The quit saved the window's record; the next start restores the same window and tabs.
    QProcess state;
    state.start(QStringLiteral(VORN_DEV_PATH), {QStringLiteral("app"), QStringLiteral("state")});
    ASSERT_TRUE(state.waitForFinished(60000));
    const QJsonArray app = QJsonDocument::fromJson(state.readAllStandardOutput()).object().value(QStringLiteral("app")).toArray();
    ASSERT_EQ(app.size(), 1);
    EXPECT_EQ(app[0].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("lib"));
    EXPECT_EQ(launch({}), text);
}

TEST_F(AppLaunchCommand, SigtermWithAnEditedDocumentSavesItAsQuitDoes)
{
    installLibrary();
    QFile::remove(report);
    QProcess running;
    running.start(QStringLiteral(VORN_DEV_PATH), {QStringLiteral("app"), QStringLiteral("launch"), QStringLiteral("--type"),
                                                  QStringLiteral("hello"), QStringLiteral("--report"), report,
                                                  QStringLiteral("--stay"), QStringLiteral("120")});
    ASSERT_TRUE(running.waitForStarted());
    // The report is written once the text is typed; then the command stays.
    const QDeadlineTimer deadline(120000);
    while (!QFile::exists(report) && running.state() == QProcess::Running && !deadline.hasExpired()) {
        running.waitForFinished(50);
    }
    ASSERT_TRUE(QFile::exists(report)) << running.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(pid_t(running.processId()), SIGTERM), 0);
    ASSERT_TRUE(running.waitForFinished(60000));
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), 0) << running.readAllStandardError().toStdString();
    EXPECT_TRUE(VornTest::readFile(docPath()).endsWith("hello")) << VornTest::readFile(docPath()).toStdString();
    EXPECT_GT(dateModif(), kOldDate);
}

} // namespace
