// A site builder's creation, build path, the library it reads, page names and document links.
#include "tests/site/SiteFixture.h"

#include <QFile>

using namespace SiteTest;

namespace {

using Builder = SiteFixture;

} // namespace

TEST_F(Builder, NoThemeNameOrAThemeOutsideTheThemesFolderGivesNoBuilder)
{
    EXPECT_FALSE(builder(kBare));
    EXPECT_FALSE(builder(kEscape));
    EXPECT_EQ(builder(17000000099999), nullptr); // no such category

    // A theme folder that is a symbolic link out of the themes folder counts as outside.
    const QString elsewhere = root() + QStringLiteral("/elsewhere-theme");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, themes() + QStringLiteral("/linked")));
    exec(QStringLiteral("UPDATE cat SET siteSkinName='linked' WHERE uuid=%1").arg(kBare));
    EXPECT_FALSE(builder(kBare));

    // An absolute name is taken below the themes folder, like any other name.
    exec(QStringLiteral("UPDATE cat SET siteSkinName='/abs' WHERE uuid=%1").arg(kBare));
    auto b = builder(kBare);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->skinURL(), QFileInfo(themes()).canonicalFilePath() + QStringLiteral("/abs"));
}

TEST_F(Builder, CreationSetsUpFoldersDatesAndTheSiteRecord)
{
    auto b = builder();
    ASSERT_TRUE(b);
    const QString realRoot = QFileInfo(root()).canonicalFilePath();
    EXPECT_EQ(b->skinURL(), realRoot + QStringLiteral("/themes/basic"));
    EXPECT_EQ(b->outputBaseURL(), sites());
    EXPECT_EQ(b->outputURL(), realRoot + QStringLiteral("/sites/Blog-1"));
    EXPECT_EQ(b->outputMediaURL(), b->outputURL() + QStringLiteral("/media"));
    EXPECT_EQ(b->markdownDocURL(), docs());
    EXPECT_EQ(b->markdownDocMediaURL(), docs() + QStringLiteral("/media"));
    EXPECT_EQ(b->dbCat().siteName(), QStringLiteral("Example Site"));
    EXPECT_EQ(b->lastBuildDate(), now()); // never built
    EXPECT_TRUE(b->rootCat().isEmpty());
    EXPECT_TRUE(b->errorArray().isEmpty());
    EXPECT_TRUE(b->fileErrors().isEmpty());
    EXPECT_TRUE(b->engine());
    EXPECT_EQ(b->engine()->now(), now());

    exec(QStringLiteral("UPDATE cat SET siteLastBuildDate=1690000000 WHERE uuid=%1").arg(kBlog));
    EXPECT_EQ(builder()->lastBuildDate(), QDateTime::fromSecsSinceEpoch(1690000000));
    exec(QStringLiteral("UPDATE cat SET siteLastBuildDate=1000 WHERE uuid=%1").arg(kBlog));
    EXPECT_EQ(builder()->lastBuildDate(), now());
}

TEST_F(Builder, ReadsTheSiteArticlesAndCategoriesOnce)
{
    auto b = builder();
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isLibraryReadOk());
    QList<qint64> ids;
    for (const KPLDBArticle &art : b->siteArticles()) {
        ids.append(art.uuid());
    }
    std::sort(ids.begin(), ids.end());
    // Not the trashed post, nor the post outside the site.
    EXPECT_EQ(ids, (QList<qint64>{kFirst, kSecond, kThird, kFourth, kFifth, kAbout, kContact}));

    QList<qint64> cats;
    for (const KPLDBCat &cat : b->allCategories()) {
        cats.append(cat.uuid());
    }
    EXPECT_EQ(cats, (QList<qint64>{kNews, kLocal, kNotes, kHostile}));

    // Later changes of the library don't reach a builder that exists.
    exec(QStringLiteral("UPDATE cat SET name='Renamed' WHERE uuid=%1").arg(kNotes));
    EXPECT_EQ(b->allCategories()[2].name(), QStringLiteral("Notes"));
}

TEST_F(Builder, DerivedBuildPathAvoidsEverySiblingsPathAndIsStored)
{
    struct Case {
        const char *name;
        QString siblingPaths; // SQL list of the build paths of added siblings, in tree order
        QString siteName;
        QString expected;
    };
    const Case cases[] = {
        {"sibling holds the name", QString(), QStringLiteral("Blog"), QStringLiteral("Blog-1")},
        {"the renamed path is held by an earlier sibling", QStringLiteral("'Blog-1'"), QStringLiteral("Blog"),
         QStringLiteral("Blog-1-2")},
        {"slashes become dashes", QString(), QStringLiteral("a/b\\c"), QStringLiteral("a-b-c")},
        {"no name gives the id", QString(), QString(), QString::number(kBlog)},
        {"a name holding a placeholder", QStringLiteral("'100%2'"), QStringLiteral("100%2"), QStringLiteral("100%2-1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("UPDATE cat SET siteBuildPath='', name='%1' WHERE uuid=%2").arg(c.siteName, QString::number(kBlog)));
        exec(QStringLiteral("DELETE FROM cat WHERE uuid >= 17000000000600 AND uuid < 17000000000700"));
        if (!c.siblingPaths.isNull()) {
            // Sorted before the sibling that builds into "Blog".
            exec(QStringLiteral("INSERT INTO cat (pid, uuid, name, catType, sort, siteSkinName, siteBuildPath) "
                                "VALUES (0, 17000000000600, 'Early', 11, 0, 'basic', %1)")
                     .arg(c.siblingPaths));
        }
        auto b = builder();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->dbCat().siteBuildPath(), c.expected);
        EXPECT_EQ(manager->itemDBCatWithUUID(kBlog)->siteBuildPath(), c.expected);
    }

    // A stored path is used as it is; one leading out of the folder for built sites gives no
    // output folder.
    const struct {
        QString path;
        bool inside;
    } stored[] = {{QStringLiteral("Blog"), true},     {QStringLiteral("deep/site"), true},
                  {QStringLiteral("/abs"), true},      {QStringLiteral(".."), false},
                  {QStringLiteral("../x"), false},     {QStringLiteral("."), false},
                  {QStringLiteral("a/../../x"), false}};
    for (const auto &s : stored) {
        SCOPED_TRACE(s.path.toStdString());
        exec(QStringLiteral("UPDATE cat SET siteBuildPath='%1' WHERE uuid=%2").arg(s.path).arg(kBlog));
        auto b = builder();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->dbCat().siteBuildPath(), s.path);
        EXPECT_EQ(b->outputURL().isEmpty(), !s.inside) << b->outputURL().toStdString();
    }
}

TEST_F(Builder, ABuildFolderLinkedOutOfTheSitesFolderIsRefused)
{
    const QString elsewhere = root() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(sites()));
    ASSERT_TRUE(QFile::link(elsewhere, sites() + QStringLiteral("/Blog-1")));
    auto b = builder();
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->outputURL().isEmpty());
    EXPECT_FALSE(b->writeSiteFile(QStringLiteral("all.html"), QStringLiteral("x")));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_EQ(b->fileErrors().size(), 1);
}

TEST_F(Builder, PageNamesAndURLs)
{
    auto b = builder();
    ASSERT_TRUE(b);
    exec(QStringLiteral("UPDATE article SET docName='Ünïcode name' WHERE uuid=%1").arg(kThird));
    b = builder();
    const auto list = items(*b, {kFirst, kSecond, kThird, kFourth});
    // HTML name with a space; none; non-ASCII; with a slash (not used).
    const QString files[] = {QStringLiteral("first post.html"), QStringLiteral("17000000001002.html"),
                             QStringLiteral("Ünïcode name.html"), QStringLiteral("17000000001004.html")};
    const QString urls[] = {QStringLiteral("first%20post.html"), QStringLiteral("17000000001002.html"),
                            QStringLiteral("%C3%9Cn%C3%AFcode%20name.html"), QStringLiteral("17000000001004.html")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b->createPostURLByArticles(list[i], false), files[i]);
        EXPECT_EQ(b->createPostURLByArticles(list[i], true), urls[i]);
    }
    KPLDBCat cat;
    cat.setDocName(QStringLiteral("a b&c"));
    EXPECT_EQ(KPLSiteBuilder::categoryURL(cat), QStringLiteral("a%20b%26c.html"));
    EXPECT_EQ(KPLSiteBuilder::percentEscaped(QStringLiteral("A-z0_9.~ /?#%\"<>")),
              QStringLiteral("A-z0_9.~%20%2F%3F%23%25%22%3C%3E"));
}

TEST_F(Builder, DocumentLinksOfTheSiteBecomePageLinks)
{
    auto b = builder();
    ASSERT_TRUE(b);
    prepare(*b);
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("[a](vornlib://17000000001001)"), QStringLiteral("[a](first%20post.html)")},
        {QStringLiteral("VornLib://17000000001002 and vornlib://17000000002001."),
         QStringLiteral("17000000001002.html and about.html.")},
        {QStringLiteral("outside vornlib://17000000004001"), QStringLiteral("outside vornlib://17000000004001")},
        {QStringLiteral("trashed vornlib://17000000003001"), QStringLiteral("trashed vornlib://17000000003001")},
        {QStringLiteral("nine digits vornlib://170000000"), QStringLiteral("nine digits vornlib://170000000")},
        {QStringLiteral("too big vornlib://99999999999999999999"), QStringLiteral("too big vornlib://99999999999999999999")},
        {QStringLiteral("zero vornlib://0000000000"), QStringLiteral("zero vornlib://0000000000")},
        {QStringLiteral("padded vornlib://0017000000001003!"), QStringLiteral("padded third.html!")},
        {QStringLiteral("é vornlib://17000000001001 ü vornlib://17000000001004 end"),
         QStringLiteral("é first%20post.html ü 17000000001004.html end")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(b->replaceLibraryLinkToStaticWebsiteLink(c.in), c.out);
    }
}

TEST_F(Builder, ListItemsTakeTheirTitleFromTheFirstLineAndTheirCategoriesFromTheLibrary)
{
    VornTest::writeFile(docs() + QStringLiteral("/17000000001003.md"), QByteArray("  ###   Spaced title  \t\nbody\n"));
    auto b = builder();
    ASSERT_TRUE(b);
    const auto list = items(*b, {kFirst, kSecond, kThird, kFifth});
    EXPECT_EQ(list[0]->title(), QStringLiteral("First Post"));
    EXPECT_EQ(list[1]->title(), QStringLiteral("Second Post"));
    EXPECT_EQ(list[2]->title(), QStringLiteral("###   Spaced title"));
    EXPECT_TRUE(list[3]->title().isNull()); // no file
    EXPECT_EQ(list[0]->catsIIDS(), (QList<qint64>{kNews, kElsewhere}));
    EXPECT_EQ(list[0]->addDate(), QDateTime::fromSecsSinceEpoch(1677628800));
}
