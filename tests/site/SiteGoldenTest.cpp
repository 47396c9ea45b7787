// The journal site built with the program's own site theme and a fixed clock, compared byte for
// byte with the reviewed site in data/golden. With VORN_UPDATE_SITE_GOLDEN=1 the test writes that
// site instead (tools/update-site-golden.sh).
#include "tests/site/GeneratedSiteLibrary.h"
#include "tests/site/SiteFixture.h"

#include "core/StringExt.h"
#include "render/MarkdownWrap.h"
#include "render/PreviewAssetSnippets.h"
#include "site/KPLSiteBuilder.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

using namespace SiteTest;

namespace {

constexpr qint64 kJournal = 18000000000100;
const QString kSiteURL = QStringLiteral("https://journal.example.org/");

// Every file below `folder`, as sorted relative paths.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out.append(QDir(folder).relativeFilePath(it.next()));
    }
    out.sort();
    return out;
}

// The built files the golden copy holds: all but the chart bundle, which is the program's own.
QStringList goldenFilesOf(const QString &folder)
{
    QStringList out;
    for (const QString &f : filesUnder(folder)) {
        if (!f.startsWith(QLatin1String("asset/chart/"))) {
            out.append(f);
        }
    }
    return out;
}

class SiteGolden : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useUtcAndPlainLocale();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(copyFolder(QStringLiteral(VORN_SOURCE_DIR "/resources/v3setup/themes/SiteThemes"), themes()));
    }

    QString themes() const { return m_dir.filePath(QStringLiteral("themes")); }

    // A fresh copy of the journal library under `name`.
    QString makeLibrary(const QString &name)
    {
        const QString lib = m_dir.filePath(name);
        const QString data = QStringLiteral(VORN_TEST_DATA_DIR "/journal");
        EXPECT_TRUE(copyFolder(data + QStringLiteral("/docs"), lib + QStringLiteral("/docs")));
        EXPECT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
        SqlConnection db(lib + QStringLiteral("/mainlib.db"));
        EXPECT_TRUE(db.open());
        EXPECT_TRUE(db.execBatch(VornTest::readFile(data + QStringLiteral("/library.sql")).constData()));
        return lib;
    }

    // Builds the site (the journal unless named) of the library `lib` into `sites` with the clock at
    // `when`; the site's folder. The build must report nothing.
    QString build(const QString &lib, const QString &sites, const QDateTime &when, qint64 siteId = kJournal)
    {
        const std::unique_ptr<KPLSiteBuilder> builder = buildWithReport(lib, sites, when, siteId);
        if (!builder) {
            return QString();
        }
        EXPECT_TRUE(builder->fileErrors().isEmpty()) << builder->fileErrors().join(QLatin1Char('\n')).toStdString();
        return builder->outputURL();
    }

    // The same, with the builder kept for what it reports; its template errors must be none.
    std::unique_ptr<KPLSiteBuilder> buildWithReport(const QString &lib, const QString &sites, const QDateTime &when,
                                                    qint64 siteId = kJournal)
    {
        KPLSiteBuildContext c;
        c.siteThemesPath = themes();
        c.buildSitesPath = sites;
        c.docsPath = lib + QStringLiteral("/docs");
        c.dbManager = std::make_shared<KPLDBManager>(lib + QStringLiteral("/mainlib.db"), 300);
        c.chartScriptsPath = PreviewAssetSnippets::previewAssetFullPath() + QStringLiteral("/chart");
        c.mathJaxScript = QStringLiteral("<script src=\"mathjax.js\"></script>");
        c.clock = [when] { return when; };
        auto group = std::make_shared<KPLCatTreeItem>();
        group->setCatType(KPLCatTypeGroup);
        KPLCatTreeItemPtr node;
        for (const KPLCatTreeItemPtr &top : c.dbManager->getAllItemDBCatTree()) {
            top->setParent(group);
            group->children().append(top);
            if (top->uuid() == siteId) {
                node = top;
            }
        }
        EXPECT_TRUE(node);
        if (!node) {
            return nullptr;
        }
        auto builder = KPLSiteBuilder::initWithCategory(node, QUrl(), c);
        EXPECT_TRUE(builder);
        if (!builder) {
            return nullptr;
        }
        EXPECT_TRUE(builder->buildSiteWithType(1));
        EXPECT_TRUE(builder->errorArray().isEmpty()) << builder->firstErrorText().toStdString();
        return builder;
    }

    static QDateTime at(const char *iso) { return QDateTime::fromString(QLatin1String(iso), Qt::ISODate); }

    QTemporaryDir m_dir;
};

// The target of a link of `file` in the site `root`, or an empty string for links that leave the site.
QString linkTarget(const QString &root, const QString &file, const QString &link)
{
    QString path = link;
    if (path.startsWith(kSiteURL)) {
        path = path.mid(kSiteURL.size());
        if (path.isEmpty()) {
            path = QStringLiteral("index.html");
        }
        return root + QLatin1Char('/') + QUrl::fromPercentEncoding(path.section(QLatin1Char('#'), 0, 0).toUtf8());
    }
    if (path.isEmpty() || path.startsWith(QLatin1Char('#')) || path.contains(QLatin1String("://"))
        || path.startsWith(QLatin1String("//")) || path.startsWith(QLatin1String("mailto:"))) {
        return QString();
    }
    path = path.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0);
    return QFileInfo(QFileInfo(root + QLatin1Char('/') + file).absolutePath() + QLatin1Char('/')
                     + QUrl::fromPercentEncoding(path.toUtf8()))
        .absoluteFilePath();
}

// Checks that every link inside the site `site` (its `files`) names one of its files, and a place
// of it that a fragment names; answers how many links were checked.
int expectLinksInsideTheSiteResolve(const QString &site, const QStringList &files)
{
    static const QRegularExpression linkPattern(QStringLiteral("(?:href|src)=\"([^\"]*)\"|<loc>([^<]*)</loc>"));
    int checked = 0;
    for (const QString &f : files) {
        if (!f.endsWith(QLatin1String(".html")) && !f.endsWith(QLatin1String(".xml"))) {
            continue;
        }
        const QString text = QString::fromUtf8(VornTest::readFile(site + QLatin1Char('/') + f));
        for (auto it = linkPattern.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            // As a browser reads an attribute: its character references decoded.
            const QString link = StringExt::stringByDecodingCharacterReferences(m.captured(1).isNull() ? m.captured(2)
                                                                                                      : m.captured(1));
            const QString target = linkTarget(site, f, link);
            if (target.isEmpty()) {
                continue;
            }
            ++checked;
            EXPECT_TRUE(QFileInfo(target).isFile()) << f.toStdString() << " links to a missing " << link.toStdString();
            // A link to a place in a page finds it there.
            const QString fragment = link.section(QLatin1Char('#'), 1);
            if (!fragment.isEmpty() && QFileInfo(target).isFile()) {
                EXPECT_TRUE(VornTest::readFile(target).contains("id=\"" + fragment.toUtf8() + '"'))
                    << f.toStdString() << " links to " << link.toStdString() << ", a place its page lacks";
            }
        }
    }
    return checked;
}

// What xmllint, a reader we did not write, says is wrong with an XML file; empty when nothing is.
QString xmllintProblem(const QString &path)
{
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"), path});
    if (!lint.waitForFinished(30000)) {
        return QStringLiteral("xmllint (libxml2-utils) must be installed");
    }
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError()) + QStringLiteral(" ");
}

// The page addresses a listing page lists, in order.
QStringList listedPosts(const QString &file)
{
    static const QRegularExpression item(QStringLiteral("<article class=\"listing-item\">\\s*<h2><a href=\"([^\"]*)\""));
    QStringList out;
    for (auto it = item.globalMatch(QString::fromUtf8(VornTest::readFile(file))); it.hasNext();) {
        out.append(it.next().captured(1));
    }
    return out;
}

} // namespace

TEST_F(SiteGolden, BuildMatchesTheReviewedSiteAndItsFeedsAndLinksAreSound)
{
    const QString site = build(makeLibrary(QStringLiteral("lib")), m_dir.filePath(QStringLiteral("sites")),
                               at("2024-05-06T07:08:09Z"));
    ASSERT_FALSE(site.isEmpty());
    const QString golden = QStringLiteral(VORN_TEST_DATA_DIR "/golden");
    const QStringList files = goldenFilesOf(site);

    if (qEnvironmentVariable("VORN_UPDATE_SITE_GOLDEN") == QLatin1String("1")) {
        QDir(golden).removeRecursively();
        ASSERT_TRUE(copyFolder(site, golden));
        QDir(golden + QStringLiteral("/asset/chart")).removeRecursively();
        GTEST_SKIP() << "golden site written to " << golden.toStdString();
    }

    EXPECT_EQ(files, filesUnder(golden));
    for (const QString &f : files) {
        EXPECT_EQ(VornTest::readFile(site + QLatin1Char('/') + f), VornTest::readFile(golden + QLatin1Char('/') + f))
            << f.toStdString() << " differs (tools/update-site-golden.sh writes it after a review)";
    }
    // The program's chart bundle, the theme's assets and the posts' media are all there.
    EXPECT_EQ(VornTest::readFile(site + QStringLiteral("/asset/chart/all-min.js")),
              VornTest::readFile(PreviewAssetSnippets::previewAssetFullPath() + QStringLiteral("/chart/all-min.js")));
    EXPECT_EQ(VornTest::readFile(site + QStringLiteral("/index.html")), VornTest::readFile(site + QStringLiteral("/all.html")));

    // Feeds and sitemap are well-formed XML.
    for (const QString &f : files) {
        if (f.endsWith(QLatin1String(".xml"))) {
            EXPECT_EQ(xmllintProblem(site + QLatin1Char('/') + f), QString()) << f.toStdString();
        }
    }

    // Every link inside the site names one of its files.
    EXPECT_GT(expectLinksInsideTheSiteResolve(site, files), 50);
}

// The bundled theme writes the names and the subtitle a site's author typed as text, in text and
// attributes: the pages are sound HTML for tidy, whatever the names hold, and every pager link leads
// to its page.
TEST_F(SiteGolden, BundledThemeWritesNamesAsTextAndEveryPagerLinkResolves)
{
    const QString lib = makeLibrary(QStringLiteral("names"));
    {
        SqlConnection db(lib + QStringLiteral("/mainlib.db"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.execBatch("UPDATE cat SET siteName='Field & Book <Notes>', "
                                 "siteDes='\"Quoted\" & ''single'' <b>bold</b>', sitePageSize=1, "
                                 "siteExtValue='{\"subtitle\":\"Tides & <i>tales</i>\"}' WHERE uuid=18000000000100;"
                                 "UPDATE cat SET name='Q<A> \"quoted\" & ''it''', docName='Q<A> \"quoted\" & ''it''' "
                                 "WHERE uuid=18000000000110;"
                                 "UPDATE cat SET name='Tom & Jerry''s <Trips>' WHERE uuid=18000000000120;"
                                 "UPDATE cat SET siteMainMenuData='[{\"name\":\"Q&A <new>\",\"url\":\"index.html?a=1&b=2\","
                                 "\"className\":\"x\\\" y\",\"target\":\"_self\"}]' WHERE uuid=18000000000100;"));
    }
    // A post's title is the first line of its file.
    const QString hello = lib + QStringLiteral("/docs/18000000001001.md");
    QByteArray text = VornTest::readFile(hello);
    ASSERT_TRUE(text.startsWith("# Hello, world\n"));
    ASSERT_TRUE(VornTest::writeFile(hello, "# Using <div> & <span> tags\n" + text.mid(text.indexOf('\n') + 1)));
    const QString site = build(lib, m_dir.filePath(QStringLiteral("sites")), at("2024-05-06T07:08:09Z"));
    ASSERT_FALSE(site.isEmpty());
    const QStringList files = goldenFilesOf(site);
    int pagers = 0;
    int pages = 0;
    int titled = 0;
    for (const QString &f : files) {
        if (!f.endsWith(QLatin1String(".html")) || f.startsWith(QLatin1String("asset/"))) {
            continue;
        }
        ++pages;
        const QString path = site + QLatin1Char('/') + f;
        const QString text = QString::fromUtf8(VornTest::readFile(path));
        pagers += int(text.count(QLatin1String("class=\"newer\" href=")) + text.count(QLatin1String("class=\"older\" href=")));
        EXPECT_TRUE(text.contains(QLatin1String("<a href=\"index.html\">Field &amp; Book &lt;Notes&gt;</a>"))) << f.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("<p>&quot;Quoted&quot; &amp; &apos;single&apos; &lt;b&gt;bold&lt;/b&gt;</p>")))
            << f.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("<p class=\"site-subtitle\">Tides &amp; &lt;i&gt;tales&lt;/i&gt;</p>")))
            << f.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("<a class=\"x&quot; y\" href=\"index.html?a=1&amp;b=2\" "
                                                "target=\"_self\">Q&amp;A &lt;new&gt;</a>")))
            << f.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("<div> & <span>"))) << f.toStdString();
        titled += int(text.count(QLatin1String(">Using &lt;div&gt; &amp; &lt;span&gt; tags</")));
        QProcess tidy;
        tidy.start(QStringLiteral("tidy"), {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-utf8"), path});
        ASSERT_TRUE(tidy.waitForFinished(30000)) << "tidy (Debian's tidy) is installed by tools/setup.sh --tests";
        QStringList problems = QString::fromUtf8(tidy.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The sidebar's list of sub-categories is empty for a category without any.
        problems.removeIf([](const QString &line) { return line.contains(QLatin1String("trimming empty <ul>")); });
        EXPECT_LT(tidy.exitCode(), 2) << f.toStdString() << ":\n" << problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(problems.isEmpty()) << f.toStdString() << ":\n" << problems.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_GT(pages, 10);
    EXPECT_GT(pagers, 4);
    EXPECT_GT(titled, pages);
    EXPECT_GT(expectLinksInsideTheSiteResolve(site, files), 50);
}

// Posts shown together keep their own anchors: no id is given twice on a page, every link to a
// place on its page finds it there, and an excerpt's link to a heading after its cut leads to the
// post's page (whose heading the link checker finds).
TEST_F(SiteGolden, PostsOnOnePageKeepTheirOwnHeadingAnchors)
{
    const QString lib = makeLibrary(QStringLiteral("anchors"));
    const auto append = [&lib](qint64 uuid, const QByteArray &text) {
        const QString path = lib + QStringLiteral("/docs/%1.md").arg(uuid);
        ASSERT_TRUE(VornTest::writeFile(path, VornTest::readFile(path) + text));
    };
    // The hello post: a link before its cut to a heading after it.
    const QString hello = lib + QStringLiteral("/docs/18000000001001.md");
    QByteArray text = VornTest::readFile(hello);
    // Headings are numbered as the preview numbers them: the title is toc_0.
    text.replace("<!-- more -->", "See [the list](#toc_2) and [nothing](#sowing-calendar).\n\n<!-- more -->\n\n## Harbour");
    ASSERT_TRUE(VornTest::writeFile(hello, text + "\n## List\n\nBack to [the harbour](#toc_1).\n"));
    append(18000000001002, "\n## Motions\n\nSee [motions](#toc_1) and <a name=\"end\"></a>[the end](#end).\n");
    const QString site = build(lib, m_dir.filePath(QStringLiteral("sites")), at("2024-05-06T07:08:09Z"));
    ASSERT_FALSE(site.isEmpty());

    // Ids and anchor names (a page's script that writes ids is no id).
    static const QRegularExpression idPattern(QStringLiteral("\\s(?:id|name)=\"([^\"']*)\""));
    static const QRegularExpression samePage(QStringLiteral("\\shref=\"#([^\"]*)\""));
    int pagesWithTwoPosts = 0;
    int sameLinks = 0;
    for (const QString &f : goldenFilesOf(site)) {
        if (!f.endsWith(QLatin1String(".html")) || f.startsWith(QLatin1String("asset/"))) {
            continue;
        }
        const QString page = QString::fromUtf8(VornTest::readFile(site + QLatin1Char('/') + f));
        QSet<QString> ids;
        for (auto it = idPattern.globalMatch(page); it.hasNext();) {
            const QString id = it.next().captured(1);
            EXPECT_FALSE(ids.contains(id)) << f.toStdString() << " gives the id " << id.toStdString() << " twice";
            ids.insert(id);
        }
        pagesWithTwoPosts += int(page.contains(QLatin1String("Motions")) && page.contains(QLatin1String("the list")));
        for (auto it = samePage.globalMatch(page); it.hasNext();) {
            const QString fragment = it.next().captured(1);
            if (fragment == QLatin1String("sowing-calendar")) {
                continue;
            }
            ++sameLinks;
            EXPECT_TRUE(ids.contains(fragment)) << f.toStdString() << " links to #" << fragment.toStdString()
                                                << ", a place it lacks";
        }
    }
    EXPECT_GT(pagesWithTwoPosts, 0);
    EXPECT_GE(sameLinks, 4);
    const QString post = QString::fromUtf8(VornTest::readFile(site + QStringLiteral("/hello world.html")));
    EXPECT_TRUE(post.contains(QLatin1String("<a href=\"#post-18000000001001-toc_2\">the list</a>")));
    const QString index = QString::fromUtf8(VornTest::readFile(site + QStringLiteral("/index.html")));
    EXPECT_TRUE(index.contains(QLatin1String("<a href=\"hello%20world.html#post-18000000001001-toc_2\">the list</a>")))
        << index.toStdString();
    EXPECT_GT(expectLinksInsideTheSiteResolve(site, goldenFilesOf(site)), 50);
}

// A link to a heading by its number ("#toc_2", as the preview names headings) reaches on the site
// the heading it reaches in the preview, whatever form the post's title takes; so does a link to a
// heading of another note ("vornlib://ID#toc_2"), on that note's page.
TEST_F(SiteGolden, HeadingLinksByNumberReachTheHeadingThePreviewNames)
{
    const struct {
        QByteArray title;
        const char *monday; // the preview's name of the first heading after the title
    } cases[] = {
        {"# A week by the sea\n", "toc_1"},
        {"A week by the sea\n=================\n", "toc_1"},
        {"A week by the sea, told plainly\n", "toc_0"},
    };
    const QByteArray body = "\n## Monday\n\nRain.\n\n## Tuesday\n\nSun.\n";
    // The id the preview gives the heading `name` of the document `text`.
    const auto previewId = [](const QByteArray &text, const QString &name) {
        static const QRegularExpression heading(QStringLiteral("<h\\d id=\"(toc_\\d+)\">([^<]*)</h\\d>"));
        const QString html = MarkdownWrap::markdownToHtml(QString::fromUtf8(text), false, MarkdownRenderTypeDefault, nullptr);
        for (auto it = heading.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(2) == name) {
                return m.captured(1);
            }
        }
        return QString();
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.constData());
        const QString monday = previewId(c.title + body, QStringLiteral("Monday"));
        const QString tuesday = previewId(c.title + body, QStringLiteral("Tuesday"));
        ASSERT_EQ(monday, QLatin1String(c.monday));
        const QString lib = makeLibrary(QStringLiteral("headings-%1").arg(++n));
        const QString week = lib + QStringLiteral("/docs/18000000001003.md");
        ASSERT_TRUE(VornTest::writeFile(week, c.title + body + "Back to [Monday](#" + monday.toUtf8() + ").\n"));
        const QString meeting = lib + QStringLiteral("/docs/18000000001002.md");
        ASSERT_TRUE(VornTest::writeFile(meeting, VornTest::readFile(meeting) + "\nSee [Tuesday](vornlib://18000000001003#"
                                                     + tuesday.toUtf8() + ").\n"));
        const QString site = build(lib, m_dir.filePath(QStringLiteral("sites-%1").arg(n)), at("2024-05-06T07:08:09Z"));
        ASSERT_FALSE(site.isEmpty());

        const QString page = QString::fromUtf8(VornTest::readFile(site + QStringLiteral("/18000000001003.html")));
        const QString prefix = QStringLiteral("post-18000000001003-");
        EXPECT_TRUE(page.contains(QStringLiteral("id=\"%1%2\">Monday<").arg(prefix, monday))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("id=\"%1%2\">Tuesday<").arg(prefix, tuesday))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"#%1%2\">Monday</a>").arg(prefix, monday)));
        const QString other = QString::fromUtf8(VornTest::readFile(site + QStringLiteral("/town-meeting.html")));
        EXPECT_TRUE(other.contains(QStringLiteral("<a href=\"18000000001003.html#%1%2\">Tuesday</a>").arg(prefix, tuesday)))
            << other.toStdString();
        EXPECT_GT(expectLinksInsideTheSiteResolve(site, goldenFilesOf(site)), 50);
    }
}

// A link to a Markdown file beside a post leads to that post's page when it is a post of the
// site; any other such link gives way to its text.
TEST_F(SiteGolden, LinksToSiblingMarkdownFilesLeadToTheirPagesOrBecomeText)
{
    const QString lib = makeLibrary(QStringLiteral("siblings"));
    const QString path = lib + QStringLiteral("/docs/18000000001002.md");
    ASSERT_TRUE(VornTest::writeFile(path, VornTest::readFile(path) +
                                              "\nSee [hello](18000000001001.md), [the plan](./18000000001003.md#toc_1), "
                                              "[install](INSTALL.md), [docs](docs/index.md#start), [gone](19999999999999.md) "
                                              "and [the web](https://example.org/README.md).\n"));
    const QString site = build(lib, m_dir.filePath(QStringLiteral("sites")), at("2024-05-06T07:08:09Z"));
    ASSERT_FALSE(site.isEmpty());
    const QString page = QString::fromUtf8(VornTest::readFile(site + QStringLiteral("/town-meeting.html")));
    EXPECT_TRUE(page.contains(QLatin1String(
        "See <a href=\"hello%20world.html\">hello</a>, "
        "<a href=\"18000000001003.html#post-18000000001003-toc_1\">the plan</a>, install, docs, gone and "
        "<a href=\"https://example.org/README.md\">the web</a>.")))
        << page.toStdString();
    EXPECT_GT(expectLinksInsideTheSiteResolve(site, goldenFilesOf(site)), 50);
}

TEST_F(SiteGolden, SameLibraryAndClockGiveTheSameSiteAndAnotherTimeChangesOnlyDatedFiles)
{
    const QDateTime first = at("2024-05-06T07:08:09Z");
    const QString a = build(makeLibrary(QStringLiteral("a")), m_dir.filePath(QStringLiteral("sites-a")), first);
    const QString b = build(makeLibrary(QStringLiteral("b")), m_dir.filePath(QStringLiteral("sites-b")), first);
    const QString c = build(makeLibrary(QStringLiteral("c")), m_dir.filePath(QStringLiteral("sites-c")),
                            at("2025-02-03T04:05:06Z"));
    ASSERT_FALSE(a.isEmpty() || b.isEmpty() || c.isEmpty());
    const QStringList files = filesUnder(a);
    ASSERT_EQ(filesUnder(b), files);
    ASSERT_EQ(filesUnder(c), files);
    QStringList changed;
    QStringList dated;
    for (const QString &f : files) {
        const QByteArray bytes = VornTest::readFile(a + QLatin1Char('/') + f);
        EXPECT_EQ(bytes, VornTest::readFile(b + QLatin1Char('/') + f)) << f.toStdString();
        if (bytes != VornTest::readFile(c + QLatin1Char('/') + f)) {
            changed.append(f);
        }
        if (bytes.contains("2024-05-06")) {
            dated.append(f);
        }
    }
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed, dated);
}

TEST_F(SiteGolden, GeneratedLibraryBuildsEveryPageListingAndImage)
{
    const QString lib = m_dir.filePath(QStringLiteral("generated"));
    ASSERT_TRUE(GeneratedSiteLibrary::make(lib, 38, 2));
    const QString site = build(lib, m_dir.filePath(QStringLiteral("sites")), at("2024-05-06T07:08:09Z"), GeneratedSiteLibrary::kSite);
    ASSERT_FALSE(site.isEmpty());
    const QStringList files = filesUnder(site);
    const auto count = [&files](const QRegularExpression &pattern) { return files.filter(pattern).size(); };
    EXPECT_EQ(count(QRegularExpression(QStringLiteral("^(post-\\d+|\\d+)\\.html$"))), 38);
    EXPECT_EQ(count(QRegularExpression(QStringLiteral("^all(_\\d+)?\\.html$"))), 4); // ten posts a page
    EXPECT_EQ(count(QRegularExpression(QStringLiteral("^(Category \\d+|category-\\d+)\\.html$"))), 20);
    EXPECT_EQ(count(QRegularExpression(QStringLiteral("^page-\\d+\\.html$"))), 2);
    EXPECT_EQ(count(QRegularExpression(QStringLiteral("^media/\\d+/figure\\.png$"))), 40);
    EXPECT_TRUE(files.contains(QStringLiteral("asset/chart/all-min.js")));
}

TEST_F(SiteGolden, ListingPagesShowEveryPostOnceInSiteOrder)
{
    const QString site = build(makeLibrary(QStringLiteral("lib")), m_dir.filePath(QStringLiteral("sites")),
                               at("2024-05-06T07:08:09Z"));
    ASSERT_FALSE(site.isEmpty());
    // Two posts a page, newest article date first.
    const struct {
        const char *file;
        QStringList posts;
    } pages[] = {
        {"all.html", {QStringLiteral("hello%20world.html"), QStringLiteral("town-meeting.html")}},
        {"all_1.html", {QStringLiteral("18000000001003.html"), QStringLiteral("housekeeping.html")}},
        {"all_2.html", {QStringLiteral("rail-strike.html")}},
        {"index.html", {QStringLiteral("hello%20world.html"), QStringLiteral("town-meeting.html")}},
        // News holds its own posts and those of Local below it.
        {"news.html", {QStringLiteral("hello%20world.html"), QStringLiteral("town-meeting.html")}},
        {"news_1.html", {QStringLiteral("rail-strike.html")}},
        {"Travel.html", {QStringLiteral("18000000001003.html"), QStringLiteral("rail-strike.html")}},
    };
    for (const auto &page : pages) {
        EXPECT_EQ(listedPosts(site + QLatin1Char('/') + QLatin1String(page.file)), page.posts) << page.file;
    }
    // Only the post with a "more" marker offers to read more.
    const QString all = QString::fromUtf8(VornTest::readFile(site + QStringLiteral("/all.html")));
    EXPECT_EQ(all.count(QStringLiteral("Read more")), 1);
    EXPECT_TRUE(all.contains(QStringLiteral("href=\"hello%20world.html#more\">Read more")));
}

TEST_F(SiteGolden, NamesAndBodiesOfAnyTextAndAMissingPostGiveWellFormedFeeds)
{
    const QString lib = makeLibrary(QStringLiteral("lib"));
    {
        SqlConnection db(lib + QStringLiteral("/mainlib.db"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.execBatch(
            "UPDATE cat SET siteName = 'Tom & Jerry''s <Journal>', siteDes = 'Say \"hi\" ]]> & go',"
            " siteURL = 'https://journal.example.org/?a=1&b=2' WHERE uuid = 18000000000100;"
            "INSERT INTO cat (pid, uuid, name, docName, catType, sort) VALUES (18000000000100, 18000000000140,"
            " 'Notes & Ideas', '', 13, 4);"
            // The newest post, in News (which has a feed of its own) and in Notes & Ideas.
            "INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)"
            " VALUES (18000000001006, 0, 1, 6, 1700000000, 1700000000, 1710000000, 'ideas', '', '');"
            "INSERT INTO cat_article (aid, rid) VALUES (18000000001006, 18000000000140);"
            "INSERT INTO cat_article (aid, rid) VALUES (18000000001006, 18000000000110);"
            // Newer still, but its Markdown file is missing.
            "INSERT INTO article (uuid, type, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, postExtValue)"
            " VALUES (18000000001007, 0, 1, 7, 1700000000, 1700000000, 1720000000, 'gone', '', '');"
            "INSERT INTO cat_article (aid, rid) VALUES (18000000001007, 18000000000110);"));
    }
    const QString body = QStringLiteral("<script>//<![CDATA[\nvar ends = \"]]>\";\n//]]></script>");
    ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/18000000001006.md"),
                                    (QStringLiteral("# Ideas & \"Plans\" <soon>\n") + body + QStringLiteral("\n\nA \u0001 bell.\n"))
                                        .toUtf8()));

    const auto builder = buildWithReport(lib, m_dir.filePath(QStringLiteral("sites")), at("2024-05-06T07:08:09Z"));
    ASSERT_TRUE(builder);
    const QString site = builder->outputURL();
    // The missing post is reported and left out; nothing else is reported.
    ASSERT_EQ(builder->fileErrors().size(), 1) << builder->fileErrors().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(builder->fileErrors().first().contains(QLatin1String("18000000001007.md")));
    EXPECT_FALSE(QFileInfo::exists(site + QStringLiteral("/gone.html")));

    for (const char *file : {"atom.xml", "news-atom.xml", "sitemap.xml"}) {
        const QString path = site + QLatin1Char('/') + QLatin1String(file);
        EXPECT_EQ(xmllintProblem(path), QString()) << file;
        EXPECT_FALSE(VornTest::readFile(path).contains("gone.html")) << file;
    }
    // Read back, the feed holds the names and the body as they were written.
    QFile feed(site + QStringLiteral("/atom.xml"));
    ASSERT_TRUE(feed.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&feed);
    QStringList titles;
    QStringList terms;
    QStringList contents;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QLatin1String("title")) {
            titles.append(xml.readElementText());
        } else if (xml.name() == QLatin1String("category")) {
            terms.append(xml.attributes().value(QLatin1String("term")).toString());
        } else if (xml.name() == QLatin1String("content")) {
            contents.append(xml.readElementText());
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_GE(titles.size(), 2);
    EXPECT_EQ(titles[0], QStringLiteral("Tom & Jerry's <Journal>"));
    EXPECT_EQ(titles[1], QStringLiteral("Ideas & \"Plans\" <soon>"));
    EXPECT_TRUE(terms.contains(QStringLiteral("Notes & Ideas")));
    ASSERT_FALSE(contents.isEmpty());
    EXPECT_TRUE(contents.first().contains(body)) << contents.first().toStdString();

    // The home page lists the newest posts that exist, newest first.
    EXPECT_EQ(listedPosts(site + QStringLiteral("/index.html")),
              (QStringList{QStringLiteral("ideas.html"), QStringLiteral("hello%20world.html")}));
}
