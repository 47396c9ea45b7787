// The journal site built with the program's own site theme and a fixed clock, compared byte for
// byte with the reviewed site in data/golden. With VORN_UPDATE_SITE_GOLDEN=1 the test writes that
// site instead (tools/update-site-golden.sh).
#include "GeneratedSiteLibrary.h"
#include "SiteFixture.h"

#include "render/PreviewAssetSnippets.h"
#include "site/KPLSiteBuilder.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

using namespace SiteTest;

namespace {

constexpr qint64 kJournal = 18000000000100;
const QString kSiteURL = QStringLiteral("https://journal.example.org/");

// Every file below `folder`, as sorted relative paths.
QStringList treeOf(const QString &folder)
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
    for (const QString &f : treeOf(folder)) {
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
    // `when`; the site's folder.
    QString build(const QString &lib, const QString &sites, const QDateTime &when, qint64 siteId = kJournal)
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
            return QString();
        }
        auto builder = KPLSiteBuilder::initWithCategory(node, QUrl(), c);
        EXPECT_TRUE(builder);
        if (!builder) {
            return QString();
        }
        EXPECT_TRUE(builder->buildSiteWithType(1));
        EXPECT_TRUE(builder->errorArray().isEmpty()) << builder->firstErrorText().toStdString();
        EXPECT_TRUE(builder->fileErrors().isEmpty()) << builder->fileErrors().join(QLatin1Char('\n')).toStdString();
        return builder->outputURL();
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

    EXPECT_EQ(files, treeOf(golden));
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
        if (!f.endsWith(QLatin1String(".xml"))) {
            continue;
        }
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), site + QLatin1Char('/') + f});
        ASSERT_TRUE(lint.waitForFinished(30000)) << "xmllint (libxml2-utils) must be installed";
        EXPECT_EQ(lint.exitCode(), 0) << f.toStdString() << ": " << lint.readAllStandardError().toStdString();
    }

    // Every link inside the site names one of its files.
    static const QRegularExpression linkPattern(QStringLiteral("(?:href|src)=\"([^\"]*)\"|<loc>([^<]*)</loc>"));
    int checked = 0;
    for (const QString &f : files) {
        if (!f.endsWith(QLatin1String(".html")) && !f.endsWith(QLatin1String(".xml"))) {
            continue;
        }
        const QString text = QString::fromUtf8(VornTest::readFile(site + QLatin1Char('/') + f));
        for (auto it = linkPattern.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            const QString link = m.captured(1).isNull() ? m.captured(2) : m.captured(1);
            const QString target = linkTarget(site, f, link);
            if (target.isEmpty()) {
                continue;
            }
            ++checked;
            EXPECT_TRUE(QFileInfo(target).isFile()) << f.toStdString() << " links to a missing " << link.toStdString();
        }
    }
    EXPECT_GT(checked, 50);
}

TEST_F(SiteGolden, SameLibraryAndClockGiveTheSameSiteAndAnotherTimeChangesOnlyDatedFiles)
{
    const QDateTime first = at("2024-05-06T07:08:09Z");
    const QString a = build(makeLibrary(QStringLiteral("a")), m_dir.filePath(QStringLiteral("sites-a")), first);
    const QString b = build(makeLibrary(QStringLiteral("b")), m_dir.filePath(QStringLiteral("sites-b")), first);
    const QString c = build(makeLibrary(QStringLiteral("c")), m_dir.filePath(QStringLiteral("sites-c")),
                            at("2025-02-03T04:05:06Z"));
    ASSERT_FALSE(a.isEmpty() || b.isEmpty() || c.isEmpty());
    const QStringList files = treeOf(a);
    ASSERT_EQ(treeOf(b), files);
    ASSERT_EQ(treeOf(c), files);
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
    const QStringList files = treeOf(site);
    const auto count = [&files](const QRegularExpression &pattern) { return files.filter(pattern).size(); };
    EXPECT_EQ(count(QRegularExpression(QStringLiteral("^(post-\\d+|\\d+)\\.html$"))), 38);
    EXPECT_EQ(count(QRegularExpression(QStringLiteral("^all(_\\d+)?\\.html$"))), 4); // ten posts a page
    EXPECT_EQ(count(QRegularExpression(QStringLiteral("^(Category \\d+|category-\\d+)\\.html$"))), 20);
    EXPECT_EQ(count(QRegularExpression(QStringLiteral("^page-\\d+\\.html$"))), 2);
    EXPECT_EQ(count(QRegularExpression(QStringLiteral("^media/\\d+/figure\\.png$"))), 40);
    EXPECT_TRUE(files.contains(QStringLiteral("asset/chart/all-min.js")));
}
