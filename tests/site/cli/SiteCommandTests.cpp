// vorn-dev site, run as a user runs it, on the fixture library and themes.
#include "tests/site/SiteFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

using namespace SiteTest;

namespace {

struct CommandResult {
    int code;
    QByteArray out;
    QString err;

    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

class SiteCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(makeFixtureLibrary(lib()));
        const CommandResult paths = run({QStringLiteral("paths")});
        for (const QString &line : QString::fromUtf8(paths.out).split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("applicationThemesDirectorySiteThemes="))) {
                m_themes = line.section(QLatin1Char('='), 1);
            }
        }
        ASSERT_FALSE(m_themes.isEmpty());
        ASSERT_TRUE(copyFolder(QStringLiteral(VORN_TEST_DATA_DIR) + QStringLiteral("/themes"), m_themes));
    }

    QString lib() const { return m_dir.filePath(QStringLiteral("lib")); }

    CommandResult run(const QStringList &args, const QByteArray &input = QByteArray())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VORN_DEV_PATH), args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return {p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
    }

    // vorn-dev site SUB LIB CAT ARGS...
    CommandResult site(const QString &sub, qint64 cat, const QStringList &args = {}, const QByteArray &input = {})
    {
        return run(QStringList{QStringLiteral("site"), sub, lib(), QString::number(cat)} + args, input);
    }

    void sql(const QString &statement)
    {
        SqlConnection db(lib() + QStringLiteral("/mainlib.db"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.execBatch(statement.toUtf8().constData()));
    }

    QString column(const QString &name, qint64 cat)
    {
        KPLDBManager manager(lib() + QStringLiteral("/mainlib.db"));
        const auto row = manager.itemDBCatWithUUID(cat);
        if (!row) {
            return QString();
        }
        return name == QLatin1String("siteBuildPath") ? row->siteBuildPath() : row->siteExtDef();
    }

    static QString ids(std::initializer_list<qint64> list)
    {
        QStringList out;
        for (qint64 id : list) {
            out.append(QString::number(id));
        }
        return out.join(QLatin1Char(','));
    }

    QString m_themes;

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SiteCommand, InfoNamesTheFoldersAndRefusesASiteWithoutTheme)
{
    const CommandResult none = site(QStringLiteral("info"), kBare);
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.out, QByteArray("{\"builder\":null}\n"));

    EXPECT_EQ(column(QStringLiteral("siteBuildPath"), kBlog), QString());
    const CommandResult info = site(QStringLiteral("info"), kBlog, {QStringLiteral("--now"), QStringLiteral("2024-05-06T07:08:09Z")});
    ASSERT_EQ(info.code, 0) << info.err.toStdString();
    const QJsonObject o = info.json();
    EXPECT_EQ(o.value(QStringLiteral("buildPath")).toString(), QStringLiteral("Blog-1"));
    EXPECT_EQ(column(QStringLiteral("siteBuildPath"), kBlog), QStringLiteral("Blog-1")); // stored in the row
    EXPECT_TRUE(o.value(QStringLiteral("output")).toString().endsWith(QStringLiteral("/Blog-1")));
    EXPECT_TRUE(o.value(QStringLiteral("theme")).toString().endsWith(QStringLiteral("/SiteThemes/basic")));
    EXPECT_EQ(o.value(QStringLiteral("lastBuildDate")).toString(), QStringLiteral("2024-05-06T07:08:09Z"));
    const QJsonArray cats = o.value(QStringLiteral("categories")).toArray();
    ASSERT_EQ(cats.size(), 4);
    EXPECT_EQ(cats[3].toObject().value(QStringLiteral("uuid")).toString(), QString::number(kHostile));
    EXPECT_EQ(cats[3].toObject().value(QStringLiteral("docName")).toString(), QStringLiteral("Hostile"));

    sql(QStringLiteral("UPDATE cat SET siteBuildPath='../out' WHERE uuid=%1").arg(kBlog));
    EXPECT_TRUE(site(QStringLiteral("info"), kBlog).json().value(QStringLiteral("output")).isNull());
    EXPECT_EQ(site(QStringLiteral("info"), 17000000099999).code, 2);
    EXPECT_EQ(site(QStringLiteral("bogus"), kBlog).code, 2);
}

TEST_F(SiteCommand, RewriteTurnsSiteDocumentLinksIntoPageLinks)
{
    const QByteArray text = "[a](vornlib://17000000001001) VORNLIB://17000000002001 vornlib://170000000 "
                            "vornlib://17000000004001 vornlib://17000000001003";
    const CommandResult r = site(QStringLiteral("rewrite"), kBlog,
                                 {QStringLiteral("--posts"), ids({kFirst, kSecond}), QStringLiteral("--pages"), ids({kAbout})}, text);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray("[a](first%20post.html) about.html vornlib://170000000 vornlib://17000000004001 "
                                "vornlib://17000000001003"));
}

TEST_F(SiteCommand, VarsGiveTheSitePostAndNavigationRecords)
{
    const QStringList posts{QStringLiteral("--posts"), ids({kFirst, kSecond, kThird})};
    const QJsonObject siteVars = site(QStringLiteral("vars"), kBlog, QStringList{QStringLiteral("site")} + posts).json();
    EXPECT_EQ(siteVars.value(QStringLiteral("siteURL")).toString(), QStringLiteral("https://example.org/"));
    EXPECT_EQ(siteVars.value(QStringLiteral("siteDomain")).toString(), QStringLiteral("example.org"));
    EXPECT_EQ(siteVars.value(QStringLiteral("siteMenu")).toArray().size(), 2);
    EXPECT_EQ(siteVars.value(QStringLiteral("recentPosts")).toArray().size(), 3);

    const QJsonObject post = site(QStringLiteral("vars"), kBlog, QStringList{QStringLiteral("post"), QString::number(kFirst)} + posts).json();
    EXPECT_EQ(post.value(QStringLiteral("readMore")).toString(), QStringLiteral("YES"));
    EXPECT_TRUE(post.value(QStringLiteral("content")).toString().contains(QStringLiteral("<span id=\"more\"></span><!-- more -->")));
    EXPECT_EQ(post.value(QStringLiteral("cats")).toArray().size(), 1);
    const QJsonObject third = site(QStringLiteral("vars"), kBlog, QStringList{QStringLiteral("post"), QString::number(kThird)} + posts).json();
    EXPECT_EQ(third.value(QStringLiteral("desContentTextOnly")).toString().size(), 300);
    EXPECT_EQ(site(QStringLiteral("vars"), kBlog, {QStringLiteral("post"), QString::number(kFifth)}).out, QByteArray("{}\n"));

    const QJsonObject nav = site(QStringLiteral("vars"), kBlog, QStringList{QStringLiteral("nav"), QString::number(kSecond)} + posts).json();
    EXPECT_EQ(nav.value(QStringLiteral("prev")).toObject().value(QStringLiteral("url")).toString(), QStringLiteral("first%20post.html"));
    EXPECT_EQ(nav.value(QStringLiteral("next")).toObject().value(QStringLiteral("url")).toString(), QStringLiteral("third.html"));

    EXPECT_EQ(site(QStringLiteral("vars"), kBlog, {QStringLiteral("post"), QStringLiteral("17000000099999")}).code, 2);
    EXPECT_EQ(site(QStringLiteral("vars"), kBlog, {QStringLiteral("--posts"), QStringLiteral("1,x")}).code, 2);
}

TEST_F(SiteCommand, ThemeExpandsIncludesAndComposesTemplates)
{
    VornTest::writeFile(m_themes + QStringLiteral("/basic/case.html"),
                        "<!-- include(sidebar.html) -->\n<!-- include(missing.html) -->\n<!-- include(../x) -->\n"
                        "<!-- include(footer.html) --><!-- include(footer.html) -->");
    const CommandResult r = site(QStringLiteral("theme"), kBlog, {QStringLiteral("case.html")});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QByteArray("<aside>{% for p in recentPosts %}{{ p.title }};{% /for %}</aside>\n"
                                "<!-- include(missing.html) -->\n<!-- include(../x) -->\n"
                                "<!-- include(footer.html) --><!-- include(footer.html) -->"));
    const QByteArray page = site(QStringLiteral("theme"), kBlog, {QStringLiteral("--compose"), QStringLiteral("page"),
                                                                  QString::number(kAbout)}).out;
    EXPECT_TRUE(page.contains(" <about>"));
    EXPECT_FALSE(page.contains("<aside>"));
    EXPECT_TRUE(site(QStringLiteral("theme"), kBlog, {QStringLiteral("--compose"), QStringLiteral("listing"),
                                                      QString::number(kNews)}).out.contains(" <news>"));
    EXPECT_TRUE(site(QStringLiteral("theme"), kBlog, {QStringLiteral("--compose"), QStringLiteral("post")}).out.contains("<aside>"));
}

TEST_F(SiteCommand, WriteProducesListingsPostPagesAndPageDocuments)
{
    QStringList postIds;
    QString insert;
    for (int i = 0; i < 45; ++i) {
        const qint64 id = 17000000005000 + i;
        insert += QStringLiteral("INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName) "
                                 "VALUES (%1, 0, 1, 0, 1700000000, 1700000000, %2, 'p%3');"
                                 "INSERT INTO cat_article (aid, rid) VALUES (%1, %4);")
                      .arg(id)
                      .arg(1700000000 - i * 86400)
                      .arg(i)
                      .arg(kNotes);
        VornTest::writeFile(lib() + QStringLiteral("/docs/%1.md").arg(id), QStringLiteral("# P%1\nx\n").arg(i).toUtf8());
        postIds.append(QString::number(id));
    }
    sql(insert);
    const QStringList args{QStringLiteral("--posts"), postIds.join(QLatin1Char(',')), QStringLiteral("--pages"), ids({kAbout})};
    const CommandResult r = site(QStringLiteral("write"), kBlog, args);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject o = r.json();
    EXPECT_TRUE(o.value(QStringLiteral("errors")).toArray().isEmpty());
    EXPECT_TRUE(o.value(QStringLiteral("fileErrors")).toArray().isEmpty());
    const QString out = o.value(QStringLiteral("output")).toString();
    const QStringList html = QDir(out).entryList({QStringLiteral("*.html")}, QDir::Files);
    EXPECT_EQ(html.size(), 45 + 3 + 2); // posts, listings, about and index
    const int counts[] = {20, 20, 5};
    const QString listings[] = {QStringLiteral("all.html"), QStringLiteral("all_1.html"), QStringLiteral("all_2.html")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(QString::fromUtf8(VornTest::readFile(out + QLatin1Char('/') + listings[i])).count(QStringLiteral("<a href=\"p")), counts[i]);
    }
    EXPECT_TRUE(VornTest::readFile(out + QStringLiteral("/all_1.html")).contains("|prev=all.html|next=all_2.html</main>"));
    EXPECT_TRUE(VornTest::readFile(out + QStringLiteral("/about.html")).contains("<about>About|P0;"));
    EXPECT_EQ(VornTest::readFile(out + QStringLiteral("/index.html")), VornTest::readFile(out + QStringLiteral("/all.html")));

    // A category whose HTML name leads out writes its listing under its derived name.
    const CommandResult hostile = site(QStringLiteral("write"), kBlog,
                                       {QStringLiteral("--cat"), QString::number(kHostile), QStringLiteral("--no-post-pages"),
                                        QStringLiteral("--posts"), ids({kThird})});
    ASSERT_EQ(hostile.code, 0) << hostile.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/Hostile.html")));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(out).absolutePath() + QStringLiteral("/x.html")));

    // A failing post template writes no page and reports the error.
    sql(QStringLiteral("UPDATE cat SET siteSkinName='broken', siteBuildPath='broken-site' WHERE uuid=%1").arg(kBlog));
    const CommandResult broken = site(QStringLiteral("write"), kBlog, args);
    const QJsonObject b = broken.json();
    // Each of the three listing groups tries its first post page.
    const QJsonArray errors = b.value(QStringLiteral("errors")).toArray();
    ASSERT_EQ(errors.size(), 3);
    for (const QJsonValue &error : errors) {
        EXPECT_EQ(error.toObject().value(QStringLiteral("code")).toInt(), 2);
    }
    EXPECT_TRUE(QDir(b.value(QStringLiteral("output")).toString()).entryList(QDir::Files).isEmpty());
}

TEST_F(SiteCommand, ExtEditsTheSitesDefinitionsAndMergesTheThemes)
{
    const CommandResult added = site(QStringLiteral("ext"), kBlog,
                                     {QStringLiteral("site"), QStringLiteral("--add"), QStringLiteral("Author"), QStringLiteral("author"),
                                      QStringLiteral("10"), QStringLiteral("e.g. Ann"), QStringLiteral("--add"),
                                      QStringLiteral("Mine"), QStringLiteral("subtitle"), QStringLiteral("30"), QString()});
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
    EXPECT_EQ(added.out,
              QByteArray(R"([{"exampleText":"e.g. Ann","inputFieldHeight":22,"isThemeExtension":false,"title":"Author","variableName":"author"},)"
                         R"({"exampleText":"","inputFieldHeight":30,"isThemeExtension":false,"title":"Mine","variableName":"subtitle"}])"
                         "\n"));
    EXPECT_EQ(column(QStringLiteral("siteExtDef"), kBlog).toUtf8() + '\n', added.out);

    const QJsonArray merged =
        QJsonDocument::fromJson(site(QStringLiteral("ext"), kBlog, {QStringLiteral("site"), QStringLiteral("--merged")}).out).array();
    QStringList names;
    for (const QJsonValue &v : merged) {
        names.append(v.toObject().value(QStringLiteral("variableName")).toString()
                     + (v.toObject().value(QStringLiteral("isThemeExtension")).toBool() ? QStringLiteral("*") : QString()));
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("author"), QStringLiteral("subtitle*"), QStringLiteral("logo*")}));
    EXPECT_EQ(merged[1].toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Subtitle"));

    const CommandResult emptied = site(QStringLiteral("ext"), kBlog, {QStringLiteral("site"), QStringLiteral("--remove"),
                                                                      QStringLiteral("author"), QStringLiteral("--remove"),
                                                                      QStringLiteral("subtitle")});
    EXPECT_EQ(emptied.out, QByteArray("[]\n"));
    EXPECT_EQ(column(QStringLiteral("siteExtDef"), kBlog), QStringLiteral("[]"));
    EXPECT_EQ(site(QStringLiteral("ext"), kBlog, {QStringLiteral("document"), QStringLiteral("--merged")}).out,
              QByteArray(R"([{"inputFieldHeight":22,"isThemeExtension":true,"title":"Mood","variableName":"mood"}])" "\n"));
    EXPECT_EQ(site(QStringLiteral("ext"), kBlog, {QStringLiteral("site"), QStringLiteral("--add"), QStringLiteral("x")}).code, 2);
}

TEST_F(SiteCommand, BuildRunsOffTheMainThreadAndRecordsItsDateAlsoAfterAFailure)
{
    VornTest::writeFile(lib() + QStringLiteral("/docs/17000000001005.md"), QByteArray("# Fifth\nText.\n"));
    const QStringList now{QStringLiteral("--now"), QStringLiteral("2024-05-06T07:08:09Z")};
    const CommandResult r = site(QStringLiteral("build"), kBlog, QStringList{QStringLiteral("--rebuild")} + now);
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    QJsonObject o = r.json();
    EXPECT_TRUE(o.value(QStringLiteral("builder")).toBool());
    EXPECT_TRUE(o.value(QStringLiteral("result")).toBool());
    EXPECT_TRUE(o.value(QStringLiteral("errors")).toArray().isEmpty());
    EXPECT_TRUE(o.value(QStringLiteral("fileErrors")).toArray().isEmpty());
    EXPECT_TRUE(o.value(QStringLiteral("error")).isNull());
    EXPECT_EQ(o.value(QStringLiteral("notifications")).toArray(),
              (QJsonArray{QStringLiteral("kKPLTreeViewControllerBuildSiteWillStartNotification"),
                          QStringLiteral("kKPLTreeViewControllerBuildSiteEndNotification")}));
    EXPECT_TRUE(o.value(QStringLiteral("buildingDuring")).toBool());
    EXPECT_FALSE(o.value(QStringLiteral("buildingAfter")).toBool());
    EXPECT_TRUE(o.value(QStringLiteral("offMain")).toBool());
    EXPECT_EQ(o.value(QStringLiteral("siteLastBuildDate")).toInteger(), 1714979289);
    EXPECT_TRUE(o.value(QStringLiteral("mainGapMs")).isDouble());
    EXPECT_TRUE(o.value(QStringLiteral("ms")).isDouble());
    const QString out = o.value(QStringLiteral("output")).toString();
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/archives.html")));

    // A broken post template: the first error is shown, and the date is still recorded.
    VornTest::writeFile(m_themes + QStringLiteral("/basic/post.html"), QByteArray("{% bogus %}"));
    const CommandResult broken = site(QStringLiteral("build"), kBlog, {QStringLiteral("--now"), QStringLiteral("2024-06-01T00:00:00Z")});
    EXPECT_EQ(broken.code, 1);
    o = broken.json();
    EXPECT_FALSE(o.value(QStringLiteral("result")).toBool());
    EXPECT_EQ(o.value(QStringLiteral("error")).toString(), QStringLiteral("\"bogus\" is not a valid marker"));
    EXPECT_EQ(o.value(QStringLiteral("siteLastBuildDate")).toInteger(), 1717200000);
    EXPECT_FALSE(o.value(QStringLiteral("buildingAfter")).toBool());

    // A site without theme gets no builder, reports nothing, and still ends its build.
    const CommandResult bare = site(QStringLiteral("build"), kBare, now);
    EXPECT_EQ(bare.code, 1);
    o = bare.json();
    EXPECT_FALSE(o.value(QStringLiteral("builder")).toBool());
    EXPECT_TRUE(o.value(QStringLiteral("result")).isNull());
    EXPECT_TRUE(o.value(QStringLiteral("error")).isNull());
    EXPECT_EQ(o.value(QStringLiteral("notifications")).toArray().size(), 2);
    EXPECT_EQ(site(QStringLiteral("build"), kBlog, {QStringLiteral("--bogus")}).code, 2);
}
