// vorn-dev ui tree's site steps, run as a user runs them on the fixture library: builds
// from the tree, previews, the output folder and the publish script.
#include "tests/site/SiteFixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

using namespace SiteTest;

namespace {

class TreeSiteCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(QDir().mkpath(m_home.filePath(QStringLiteral("runtime"))));
        ASSERT_TRUE(makeFixtureLibrary(lib()));
        QString themes;
        for (const QString &line : QString::fromUtf8(run({QStringLiteral("paths")})).split(QLatin1Char('\n'))) {
            const QString key = line.section(QLatin1Char('='), 0, 0);
            if (key == QLatin1String("applicationShellExecuteLogsDir")) {
                m_logs = line.section(QLatin1Char('='), 1);
            } else if (key == QLatin1String("applicationThemesDirectorySiteThemes")) {
                themes = line.section(QLatin1Char('='), 1);
            }
        }
        ASSERT_FALSE(m_logs.isEmpty());
        // The fixture sites build with the fixture's theme.
        ASSERT_FALSE(themes.isEmpty());
        ASSERT_TRUE(copyFolder(QStringLiteral(VORN_TEST_DATA_DIR) + QStringLiteral("/themes/basic"), themes + QStringLiteral("/basic")));
    }

    QString lib() const { return m_home.filePath(QStringLiteral("lib")); }

    QByteArray run(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VORN_DEV_PATH), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }

    QJsonArray tree(const QStringList &steps)
    {
        return QJsonDocument::fromJson(run(QStringList{QStringLiteral("ui"), QStringLiteral("tree"), lib()} + steps))
            .object()
            .value(QStringLiteral("steps"))
            .toArray();
    }

    static QStringList names(const QJsonObject &step)
    {
        QStringList list;
        for (const QJsonValue &v : step[QStringLiteral("posted")].toArray()) {
            list << v.toObject()[QStringLiteral("name")].toString();
        }
        return list;
    }

    static QString id(qint64 uuid) { return QString::number(uuid); }

    QTemporaryDir m_home;
    QString m_logs;
};

} // namespace

TEST_F(TreeSiteCommand, BuildsTheSiteAboveAndOpensThePreviewOfASuccessfulBuildOnly)
{
    // Every document of the site has its file: the builds succeed.
    VornTest::writeFile(lib() + QStringLiteral("/docs/17000000001005.md"), QByteArray("# Fifth\nText.\n"));
    const QJsonArray steps = tree({QStringLiteral("build ") + id(kNews), QStringLiteral("build-preview ") + id(kBlog),
                                   QStringLiteral("preview ") + id(kBlog), QStringLiteral("reveal ") + id(kBlog),
                                   QStringLiteral("build-preview ") + id(kBare), QStringLiteral("build ") + id(kBlog),
                                   QStringLiteral("build ") + id(kOtherSite)});
    const QStringList posted = names(steps[0].toObject());
    const qsizetype start = posted.indexOf(QStringLiteral("kKPLTreeViewControllerBuildSiteWillStartNotification"));
    ASSERT_GE(start, 0);
    EXPECT_GT(posted.indexOf(QStringLiteral("kKPLTreeViewControllerBuildSiteEndNotification")), start);
    EXPECT_TRUE(steps[0].toObject()[QStringLiteral("opened")].toArray().isEmpty());
    // The end says what was built.
    const QString built = steps[0].toObject()[QStringLiteral("message")].toString();
    EXPECT_TRUE(built.startsWith(QStringLiteral("Site built: ")) && built.endsWith(QStringLiteral(" and the sitemap.")))
        << built.toStdString();
    EXPECT_TRUE(built.contains(QStringLiteral(" pages, "))) << built.toStdString();
    EXPECT_TRUE(steps[0].toObject()[QStringLiteral("alerts")].toArray().isEmpty()) << QJsonDocument(steps[0].toObject()).toJson().toStdString();

    for (int i : {1, 2}) {
        const QJsonArray opened = steps[i].toObject()[QStringLiteral("opened")].toArray();
        ASSERT_EQ(opened.size(), 1) << i;
        EXPECT_EQ(opened[0].toObject()[QStringLiteral("kind")].toString(), QStringLiteral("browser"));
        EXPECT_TRUE(opened[0].toObject()[QStringLiteral("target")].toString().endsWith(QStringLiteral("/index.html")));
        EXPECT_TRUE(QFileInfo(opened[0].toObject()[QStringLiteral("target")].toString()).isFile());
    }
    // An existing page opens without a build.
    EXPECT_FALSE(names(steps[2].toObject()).contains(QStringLiteral("kKPLTreeViewControllerBuildSiteWillStartNotification")));
    EXPECT_EQ(steps[3].toObject()[QStringLiteral("opened")].toArray()[0].toObject()[QStringLiteral("kind")].toString(), QStringLiteral("folder"));

    // A site without theme is an error, and its preview wish dies with it.
    const QJsonArray alerts = steps[4].toObject()[QStringLiteral("alerts")].toArray();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].toObject()[QStringLiteral("message")].toString(), QStringLiteral("Build Site Errors!"));
    EXPECT_TRUE(alerts[0].toObject()[QStringLiteral("info")].toString().contains(QStringLiteral("theme")));
    EXPECT_TRUE(steps[4].toObject()[QStringLiteral("opened")].toArray().isEmpty());
    EXPECT_TRUE(steps[5].toObject()[QStringLiteral("opened")].toArray().isEmpty());

    // A site without posts or pages builds nothing, and the end says so.
    EXPECT_EQ(steps[6].toObject()[QStringLiteral("message")].toString(),
              QStringLiteral("Nothing was built: the site has no posts or pages."));
    EXPECT_TRUE(steps[6].toObject()[QStringLiteral("alerts")].toArray().isEmpty());
}

TEST_F(TreeSiteCommand, ASiteWithoutURLIsBuiltWithoutFeedAndSitemapAndTheEndSaysSo)
{
    VornTest::writeFile(lib() + QStringLiteral("/docs/17000000001005.md"), QByteArray("# Fifth\nText.\n"));
    {
        SqlConnection db(lib() + QStringLiteral("/mainlib.db"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.execBatch("UPDATE cat SET siteURL='' WHERE uuid=17000000000100;"));
    }
    const QJsonArray steps = tree({QStringLiteral("build ") + id(kBlog)});
    const QString built = steps[0].toObject()[QStringLiteral("message")].toString();
    EXPECT_TRUE(built.startsWith(QStringLiteral("Site built: ")) && built.contains(QStringLiteral(" pages.")) &&
                built.endsWith(QStringLiteral(" No feed and no sitemap: the site has no Site URL.")))
        << built.toStdString();
    EXPECT_TRUE(steps[0].toObject()[QStringLiteral("alerts")].toArray().isEmpty());
}

TEST_F(TreeSiteCommand, PublishScriptIsPreparedQuotedAndPrivate)
{
    // Without settings: the error and the Extension pane.
    QJsonArray steps = tree({QStringLiteral("build ") + id(kBlog), QStringLiteral("publish ") + id(kBlog)});
    EXPECT_EQ(steps[1].toObject()[QStringLiteral("alerts")].toArray()[0].toObject()[QStringLiteral("message")].toString(), QStringLiteral("Error:"));
    EXPECT_EQ(steps[1].toObject()[QStringLiteral("opened")].toArray()[0].toObject()[QStringLiteral("kind")].toString(), QStringLiteral("preferences"));

    const QString script = m_home.filePath(QStringLiteral("publish.sh"));
    ASSERT_TRUE(VornTest::writeFile(script, "echo {{year}} {{year}} {{month}}-{{day}} {{time}} {{input}}\n"));
    {
        SqlConnection db(lib() + QStringLiteral("/mainlib.db"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.execBatch(QStringLiteral("UPDATE cat SET siteURL = 'https://e.org/\"$(touch x)' WHERE uuid = %1")
                                     .arg(kBlog).toUtf8().constData()));
    }
    steps = tree({QStringLiteral("script %1 1 1 %2").arg(kBlog).arg(script), QStringLiteral("input beta"),
                  QStringLiteral("publish ") + id(kBlog)});
    const QString clipboard = steps[2].toObject()[QStringLiteral("clipboard")].toString();
    const QString file = m_logs + QStringLiteral("/sh_%1.sh").arg(kBlog);
    EXPECT_TRUE(clipboard.startsWith(QStringLiteral("cd '")));
    EXPECT_TRUE(clipboard.endsWith(QStringLiteral(" && sh '%1' && xdg-open 'https://e.org/\"$(touch x)'\n").arg(file)))
        << clipboard.toStdString();
    const QString text = QString::fromUtf8(VornTest::readFile(file));
    EXPECT_FALSE(text.contains(QStringLiteral("{{")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" beta\n")));
    EXPECT_EQ(text.section(QLatin1Char(' '), 1, 1), text.section(QLatin1Char(' '), 2, 2));
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(steps[2].toObject()[QStringLiteral("alerts")].toArray()[0].toObject()[QStringLiteral("message")].toString(),
              QStringLiteral("Please fill the {{input}} value:"));
    const QJsonArray opened = steps[2].toObject()[QStringLiteral("opened")].toArray();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toObject()[QStringLiteral("kind")].toString(), QStringLiteral("terminal"));
    EXPECT_EQ(steps[2].toObject()[QStringLiteral("message")].toString(), QString()); // cleared after two seconds

    // Cancelled at the input alert: nothing is written, copied or opened.
    steps = tree({QStringLiteral("input gamma"), QStringLiteral("answer 2"), QStringLiteral("publish ") + id(kBlog)});
    EXPECT_EQ(steps[2].toObject()[QStringLiteral("clipboard")].toString(), QString());
    EXPECT_TRUE(steps[2].toObject()[QStringLiteral("opened")].toArray().isEmpty());
    EXPECT_EQ(QString::fromUtf8(VornTest::readFile(file)), text);
}

// The script's command opens the site's address only when the site has one: without a Site URL
// the command ends with the script, whatever the box says.
TEST_F(TreeSiteCommand, ThePublishCommandOpensTheSiteOnlyWhenItHasAnAddress)
{
    const QString script = m_home.filePath(QStringLiteral("publish.sh"));
    ASSERT_TRUE(VornTest::writeFile(script, "echo published\n"));
    const QString file = m_logs + QStringLiteral("/sh_%1.sh").arg(kBlog);
    const struct {
        const char *siteURL;
        const char *show;
        QString ending;
    } cases[] = {
        {"", "1", QStringLiteral(" && sh '%1'\n").arg(file)},
        {"  ", "1", QStringLiteral(" && sh '%1'\n").arg(file)},
        {"https://e.org/", "0", QStringLiteral(" && sh '%1'\n").arg(file)},
        {"https://e.org/", "1", QStringLiteral(" && sh '%1' && xdg-open 'https://e.org/'\n").arg(file)},
    };
    for (const auto &c : cases) {
        {
            SqlConnection db(lib() + QStringLiteral("/mainlib.db"));
            ASSERT_TRUE(db.open());
            ASSERT_TRUE(db.execBatch(QStringLiteral("UPDATE cat SET siteURL = '%1' WHERE uuid = %2")
                                         .arg(QLatin1String(c.siteURL)).arg(kBlog).toUtf8().constData()));
        }
        const QJsonArray steps = tree({QStringLiteral("build ") + id(kBlog),
                                       QStringLiteral("script %1 1 %2 %3").arg(kBlog).arg(QLatin1String(c.show), script),
                                       QStringLiteral("publish ") + id(kBlog)});
        const QString clipboard = steps[2].toObject()[QStringLiteral("clipboard")].toString();
        EXPECT_TRUE(clipboard.startsWith(QStringLiteral("cd '")) && clipboard.endsWith(c.ending))
            << "URL '" << c.siteURL << "', show " << c.show << ": " << clipboard.toStdString();
    }
}

TEST_F(TreeSiteCommand, APublishScriptThatCannotBeWrittenIsNeitherCopiedNorOpened)
{
    const QString script = m_home.filePath(QStringLiteral("publish.sh"));
    ASSERT_TRUE(VornTest::writeFile(script, "echo published\n"));
    // A file where the folder of the prepared scripts should be.
    ASSERT_TRUE(QDir(m_logs).removeRecursively());
    ASSERT_TRUE(VornTest::writeFile(m_logs, "not a folder"));

    const QJsonArray steps = tree({QStringLiteral("build ") + id(kBlog), QStringLiteral("script %1 1 1 %2").arg(kBlog).arg(script),
                                   QStringLiteral("publish ") + id(kBlog)});
    const QJsonObject publish = steps[2].toObject();
    const QJsonArray alerts = publish[QStringLiteral("alerts")].toArray();
    ASSERT_EQ(alerts.size(), 1) << QJsonDocument(publish).toJson().toStdString();
    EXPECT_EQ(alerts[0].toObject()[QStringLiteral("message")].toString(), QStringLiteral("Error:"));
    EXPECT_EQ(publish[QStringLiteral("clipboard")].toString(), QString());
    EXPECT_TRUE(publish[QStringLiteral("opened")].toArray().isEmpty());
}
