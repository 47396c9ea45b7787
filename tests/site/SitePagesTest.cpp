// Theme files with their includes, composed templates, media and the files of a built site.
#include "tests/site/SiteFixture.h"

#include "librarydb/OtherMedia.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

using namespace SiteTest;

namespace {

using Pages = SiteFixture;

// Names come back sorted by code unit, so uppercase sorts before lowercase and "all.html" before
// "all_1.html"; expected lists below rely on that order. Hidden files are included, so a leftover
// dot file would make a comparison fail, while folders are left out.
QStringList filesIn(const QString &folder)
{
    QDir dir(folder);
    return dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Each case becomes the text of one theme file, case.html, which is read back through the builder.
// A marker that cannot be expanded must stay in the text exactly as written, and only the cases
// that reach outside the theme must also record a file error.
TEST_F(Pages, IncludesAreExpandedOneLevelAndOnlyFromInsideTheTheme)
{
    const QString theme = themes() + QStringLiteral("/basic/");
    // This file and the two made next really exist, so a refusal below can only come from where
    // they lie, not from their being missing.
    VornTest::writeFile(themes() + QStringLiteral("/x"), QByteArray("outside"));
    VornTest::writeFile(root() + QStringLiteral("/secret.html"), QByteArray("secret"));
    ASSERT_TRUE(QFile::link(root() + QStringLiteral("/secret.html"), theme + QStringLiteral("escape.html")));
    // The newline belongs to the expected text: "a", the marker and "b" become "a</html>\nb".
    const QString footer = QStringLiteral("</html>\n");
    const struct {
        const char *name;
        QString text;
        QString expected;
        // Stays false for a name that is merely missing and is set where the include leads out of
        // the theme.
        bool fileError = false;
    } cases[] = {
        {"one include", QStringLiteral("a<!-- include(footer.html) -->b"), QStringLiteral("a") + footer + QStringLiteral("b")},
        {"one per line", QStringLiteral("<!-- include(footer.html) -->\n<!-- include(footer.html) -->"), footer + QStringLiteral("\n") + footer},
        {"missing file stays", QStringLiteral("a<!-- include(missing.html) -->b"), QStringLiteral("a<!-- include(missing.html) -->b")},
        {"parent step stays", QStringLiteral("<!-- include(../x) -->"), QStringLiteral("<!-- include(../x) -->"), true},
        {"absolute name stays", QStringLiteral("<!-- include(/etc/hostname) -->"), QStringLiteral("<!-- include(/etc/hostname) -->"), true},
        {"link out of the theme stays", QStringLiteral("<!-- include(escape.html) -->"), QStringLiteral("<!-- include(escape.html) -->"), true},
        {"two on one line stay", QStringLiteral("<!-- include(footer.html) --><!-- include(footer.html) -->"),
         QStringLiteral("<!-- include(footer.html) --><!-- include(footer.html) -->")},
        {"needs its spaces", QStringLiteral("<!--include(footer.html)-->"), QStringLiteral("<!--include(footer.html)-->")},
        {"included text is not searched again", QStringLiteral("<!-- include(nav.html) -->"),
         QStringLiteral("<nav>{% for m in siteMenu %}<a href=\"{{ m.url }}\" target=\"{{ m.target }}\">{{ m.name }}</a>{% /for %}"
                        "</nav><!-- include(footer.html) -->")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VornTest::writeFile(theme + QStringLiteral("case.html"), c.text.toUtf8());
        // File errors pile up in a builder, so each case takes a new one; otherwise the first
        // refused include would fail the cases after it.
        auto b = builder();
        EXPECT_EQ(b->readSkinContentByFileName(QStringLiteral("case.html")), c.expected);
        EXPECT_EQ(b->fileErrors().isEmpty(), !c.fileError) << b->fileErrors().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(b->readSkinContentByFileName(QStringLiteral("case.html")).contains(QStringLiteral("secret")));
    }

    // The same rules hold for a file asked for directly, except that the result is a null or empty
    // string instead of the marker text.
    auto b = builder();
    EXPECT_EQ(b->readSkinContentByFileName(QStringLiteral("none.html")), QString());
    EXPECT_EQ(b->readSkinContentByFileName(QStringLiteral("escape.html")), QString());
    EXPECT_EQ(b->readSkinContentByFileName(QStringLiteral("../x")), QString());
    // Three reads but two errors: the missing none.html counts as no error, as in the missing
    // include above.
    EXPECT_EQ(b->fileErrors().size(), 2);
    // These bytes are not valid UTF-8, so the text only comes out right if the reader falls back
    // to Latin-1. The literal is split because a hex escape takes every hex digit after it:
    // without the break, \xe9 followed by "e" would be read as the single escape \xe9e.
    VornTest::writeFile(theme + QStringLiteral("latin1.html"), QByteArray("caf\xe9 cr\xe8" "me br\xfbl\xe9" "e et na\xef" "ve"));
    EXPECT_EQ(b->readSkinContentByFileName(QStringLiteral("latin1.html")), QStringLiteral("café crème brûlée et naïve"));
}

TEST_F(Pages, TemplatesAreComposedFromTheThemeFiles)
{
    auto b = builder();
    // The template strings compared below are read after this call, which sets them up from the
    // theme.
    b->setupDefaultTemplateString();
    const QString header = b->templateHeaderString();
    EXPECT_TRUE(header.contains(QStringLiteral("<nav>"))); // its include expanded
    // Parts are joined by one space each, in the order header, post, sidebar, footer, and the
    // comparison below is exact.
    const QString post = header + QStringLiteral(" ") + b->templatePostString() + QStringLiteral(" ")
        + b->templateSidebarString() + QStringLiteral(" ") + b->templateFooterString();
    EXPECT_EQ(b->postTemplateString(), post);
    EXPECT_TRUE(b->archivesTemplateString().contains(QStringLiteral("<archives>")));
    EXPECT_TRUE(b->templateATOMString().startsWith(QStringLiteral("<feed>")));
    EXPECT_TRUE(b->templateSitemapString().startsWith(QStringLiteral("<urlset>")));

    KPLDBCat cat;
    // A category's docName picks the template of its listing. Without a usable template of that
    // name the main one is taken, and an empty file counts as unusable.
    const struct {
        QString docName;
        QString body;
    } listings[] = {{QStringLiteral("news"), QStringLiteral("<news>")},
                    {QStringLiteral("empty"), QStringLiteral("<main>")}, // its own file is empty
                    {QStringLiteral("other"), QStringLiteral("<main>")},
                    {QString(), QStringLiteral("<main>")}};
    for (const auto &l : listings) {
        cat.setDocName(l.docName);
        const QString composed = b->categoryTemplateStringWithCat(cat);
        // Only the two ends are compared: header plus the start of the body here, sidebar plus
        // footer below. The rest of the body is left open.
        EXPECT_TRUE(composed.startsWith(header + QStringLiteral(" ") + l.body)) << l.docName.toStdString();
        EXPECT_TRUE(composed.endsWith(QStringLiteral(" ") + b->templateSidebarString() + QStringLiteral(" ")
                                      + b->templateFooterString()));
    }
    EXPECT_TRUE(b->categoryTemplateStringWithCat(std::nullopt).contains(QStringLiteral("<main>")));

    // Unlike posts and listings, pages are composed without the sidebar. The first one gets a
    // template of its own, the second the general page template.
    const auto pages = items(*b, {kAbout, kContact});
    EXPECT_EQ(b->pageTemplateStringWithArticle(pages[0]),
              header + QStringLiteral(" <about>{{ post.title }}|{% for p in posts %}{{ p.title }};{% /for %}</about> ")
                  + b->templateFooterString());
    EXPECT_EQ(b->pageTemplateStringWithArticle(pages[1]),
              header + QStringLiteral(" <page>{{ post.title }}</page> ") + b->templateFooterString());
}

// With 45 posts the sizes cover a remainder (20, 20, 5), no paging at all (0), an exact fit that
// must not add an empty second page (45), and a last page with a single post (44, 1).
TEST_F(Pages, ListingsArePagedWithLinksBetweenThePages)
{
    const QList<qint64> ids = addPosts(45);
    const struct {
        int pageSize;
        QStringList files;
        QList<int> counts;
    } cases[] = {
        {20, {QStringLiteral("all.html"), QStringLiteral("all_1.html"), QStringLiteral("all_2.html")}, {20, 20, 5}},
        {0, {QStringLiteral("all.html")}, {45}},
        {45, {QStringLiteral("all.html")}, {45}},
        {44, {QStringLiteral("all.html"), QStringLiteral("all_1.html")}, {44, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pageSize);
        // The builder is created after this update, so that it works with the new page size.
        exec(QStringLiteral("UPDATE cat SET sitePageSize=%1 WHERE uuid=%2").arg(c.pageSize).arg(kBlog));
        // Without this, all_1.html and all_2.html of the first case would still be there when the
        // second case expects all.html alone.
        QDir(sites()).removeRecursively();
        auto b = builder();
        prepare(*b, ids, {});
        ASSERT_TRUE(QDir().mkpath(b->outputURL()));
        b->setupDefaultTemplateString();
        // The final true also writes a page for each post; the tests that pass false get the
        // listing files only.
        b->createCategoriesHTMLByArticles(b->allArticlesPosts(), std::nullopt, std::nullopt, true);
        EXPECT_TRUE(b->errorArray().isEmpty());
        EXPECT_TRUE(b->fileErrors().isEmpty()) << b->fileErrors().join(QLatin1Char('\n')).toStdString();

        QStringList listings;
        int posts = 0;
        for (const QString &name : filesIn(b->outputURL())) {
            if (name.startsWith(QStringLiteral("all"))) {
                listings.append(name);
            } else if (name.startsWith(QStringLiteral("post-"))) {
                ++posts;
            }
        }
        EXPECT_EQ(listings, c.files);
        // Page size splits the listing only, so the number of post pages is the same in each case.
        EXPECT_EQ(posts, 45);
        for (qsizetype i = 0; i < c.files.size(); ++i) {
            const QString page = read(b->outputURL() + QLatin1Char('/') + c.files[i]);
            EXPECT_EQ(page.count(QStringLiteral("<a href=\"post-")), c.counts[i]);
            // The first listing page has no number, so page 1 links back to all.html and not to
            // all_0.html. For size 20, page 1 expects prev=all.html and next=all_2.html, page 2
            // expects prev=all_1.html and an empty next.
            const QString prev = i == 0 ? QString() : i == 1 ? QStringLiteral("all.html") : QStringLiteral("all_%1.html").arg(i - 1);
            const QString next = i + 1 < c.files.size() ? QStringLiteral("all_%1.html").arg(i + 1) : QString();
            EXPECT_TRUE(page.contains(QStringLiteral("|prev=%1|next=%2</main>").arg(prev, next))) << page.toStdString();
            EXPECT_TRUE(page.startsWith(QStringLiteral("<html><title>Example Site</title>")));
        }
        // Each post page names its neighbours and carries the post's title.
        const QString second = read(b->outputURL() + QStringLiteral("/post-1.html"));
        EXPECT_TRUE(second.contains(QStringLiteral("<article>Post 1|<p>Text 1.</p>\n|prev=post-0.html|next=post-2.html</article>")));
        EXPECT_TRUE(second.startsWith(QStringLiteral("<html><title>Post 1 - Example Site</title>")));
    }
}

// File names carry the category name as it is, while links to them must be percent-escaped. Each
// link is therefore resolved as a browser would do it and must land on a file of the same
// category.
TEST_F(Pages, PagerLinksOfACategoryReachItsPagesWhateverItsName)
{
    addPosts(2, kNotes); // with Third: three posts in Notes, one a page
    // The page size is set on the blog's row, not on the Notes category, and still applies to the
    // category's listing.
    exec(QStringLiteral("UPDATE cat SET sitePageSize=1 WHERE uuid=%1").arg(kBlog));
    const struct {
        const char *name;
        const char *firstNext; // the first page's link to the second
    } cases[] = {
        // Percent-escaped, as the category's own URL is.
        {"Café Notes", "Caf%C3%A9%20Notes_1.html"},
        {"C# Notes", "C%23%20Notes_1.html"},
        {"Why?", "Why%3F_1.html"},
        {"100%2 sure", "100%252%20sure_1.html"},
        {"Q<A> \"quoted\" & 'single'", "Q%3CA%3E%20%22quoted%22%20%26%20%27single%27_1.html"},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        // The empty docName makes the file names come from the category name. Quotes are doubled
        // for SQL. Both values go into one arg call, because chained calls would replace the "%2"
        // inside the name "100%2 sure" with the id.
        exec(QStringLiteral("UPDATE cat SET name='%1', docName='' WHERE uuid=%2")
                 .arg(QString(name).replace(QLatin1Char('\''), QLatin1String("''")), QString::number(kNotes)));
        QDir(sites()).removeRecursively();
        auto b = builder();
        ASSERT_TRUE(b->buildSiteWithType(1));
        // Three posts at one a page give three files, the first without a number.
        const QStringList pages = {name + QStringLiteral(".html"), name + QStringLiteral("_1.html"), name + QStringLiteral("_2.html")};
        for (const QString &page : pages) {
            const QString text = read(b->outputURL() + QLatin1Char('/') + page);
            // The captures stop at "|" and "<", which are the template's own delimiters; an
            // unescaped "<" in a link would cut the second capture short.
            const QRegularExpressionMatch links = QRegularExpression(QStringLiteral("\\|prev=([^|]*)\\|next=([^<]*)</main>")).match(text);
            ASSERT_TRUE(links.hasMatch()) << page.toStdString();
            if (page == pages[0]) {
                EXPECT_EQ(links.captured(2), QString::fromUtf8(c.firstNext));
            }
            // The first page has no previous link and the last no next one, so empty captures are
            // skipped.
            for (const QString &link : {links.captured(1), links.captured(2)}) {
                if (!link.isEmpty()) {
                    // As a browser reads a relative link: its path ends at a fragment or a query.
                    const QString path = link.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0);
                    // Cutting comes before decoding. "C%23%20Notes_1.html" has no bare "#", stays
                    // whole and decodes to "C# Notes_1.html"; an unescaped "C# Notes_1.html" would
                    // already have been cut to "C". Likewise "100%252%20sure_1.html" decodes once
                    // to "100%2 sure_1.html".
                    const QString file = QUrl::fromPercentEncoding(path.toUtf8());
                    // Both conditions matter: the target must exist, and it must be one of this
                    // category's pages, not some other file of the site.
                    EXPECT_TRUE(pages.contains(file) && QFileInfo::exists(b->outputURL() + QLatin1Char('/') + file))
                        << page.toStdString() << " links " << link.toStdString();
                }
            }
        }
    }
}

TEST_F(Pages, CategoryListingsUseTheirOwnTemplateAndStayInsideTheSite)
{
    auto b = builder();
    prepare(*b);
    ASSERT_TRUE(QDir().mkpath(b->outputURL()));
    b->setupDefaultTemplateString();
    for (const KPLDBCat &cat : b->allCategories()) {
        b->createCategoriesHTMLByArticles(b->postsOfCategory(cat.uuid()), cat, b->categoryTreeNode(cat.uuid()), false);
    }
    EXPECT_TRUE(b->errorArray().isEmpty());
    // The passed false keeps post pages out of this list. Capitals sort first, which puts
    // news.html last.
    EXPECT_EQ(filesIn(b->outputURL()), (QStringList{QStringLiteral("Hostile.html"), QStringLiteral("Local.html"),
                                                     QStringLiteral("Notes.html"), QStringLiteral("news.html")}));
    EXPECT_TRUE(read(b->outputURL() + QStringLiteral("/news.html")).contains(QStringLiteral("<news>First Post;Second Post;count=2</news>")));
    EXPECT_TRUE(read(b->outputURL() + QStringLiteral("/Local.html")).contains(QStringLiteral("<title>Local - Example Site</title>")));

    // A stored HTML name that leads out of the site writes nothing, wherever it points.
    KPLDBCat hostile = b->allCategories()[3];
    // The names try a parent step, an absolute path, and a path that first goes down: "a/../../x"
    // comes to the same place as "../x".
    for (const QString &name : {QStringLiteral("../x"), QStringLiteral("/tmp/x"), QStringLiteral("a/../../x")}) {
        hostile.setDocName(name);
        b->createCategoriesHTMLByArticles(b->postsOfCategory(kHostile), hostile, std::nullopt, false);
    }
    EXPECT_FALSE(QFileInfo::exists(sites() + QStringLiteral("/x.html")));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/x.html")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/x.html")));
    // At least one error for each of the three names; the exact number is left open.
    EXPECT_GE(b->fileErrors().size(), 3) << b->fileErrors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(filesIn(b->outputURL()).size(), 4);
}

// The index page has two sources: a copy of the main listing, made while pages are written and
// only once that listing exists, or a page whose docName is index.
TEST_F(Pages, PageDocumentsAndTheIndexPage)
{
    auto b = builder();
    prepare(*b);
    ASSERT_TRUE(QDir().mkpath(b->outputURL()));
    b->setupDefaultTemplateString();
    // No listing yet: no index copy.
    b->createPagesHTMLByArticles(items(*b, {kAbout, kContact}));
    EXPECT_EQ(filesIn(b->outputURL()), (QStringList{QStringLiteral("about.html"), QStringLiteral("contact.html")}));
    EXPECT_TRUE(read(b->outputURL() + QStringLiteral("/about.html"))
                    .contains(QStringLiteral("<about>About|First Post;Second Post;Third;Fourth;</about>")));
    EXPECT_TRUE(read(b->outputURL() + QStringLiteral("/contact.html")).contains(QStringLiteral("<title>Contact - Example Site</title>")));
    // The recent posts' records were made once, through the cache.
    EXPECT_TRUE(b->postDicCaches().value(kFirst).has_value());

    // Writes all.html, which the next call needs for its index copy. The order of these two calls
    // is what the comparison below depends on.
    b->createCategoriesHTMLByArticles(b->allArticlesPosts(), std::nullopt, std::nullopt, false);
    b->createPagesHTMLByArticles(items(*b, {kAbout}));
    EXPECT_EQ(read(b->outputURL() + QStringLiteral("/index.html")), read(b->outputURL() + QStringLiteral("/all.html")));

    // A page named index is the index page.
    exec(QStringLiteral("UPDATE article SET docName='index' WHERE uuid=%1").arg(kContact));
    // A new builder is needed to see the changed docName, and it has to be prepared and given its
    // templates again before it can write.
    b = builder();
    prepare(*b);
    b->setupDefaultTemplateString();
    b->createPagesHTMLByArticles(items(*b, {kContact}));
    EXPECT_TRUE(read(b->outputURL() + QStringLiteral("/index.html")).contains(QStringLiteral("<page>Contact</page>")));
    EXPECT_TRUE(b->fileErrors().isEmpty());
}

// The error comes from the theme's template, so it would strike each page made with it. One
// recorded error shows that the run ends at the first one instead of repeating it for each post.
TEST_F(Pages, ATemplateErrorStopsWritingPostsListingsAndPages)
{
    exec(QStringLiteral("UPDATE cat SET siteSkinName='broken' WHERE uuid=%1").arg(kBlog));
    auto b = builder();
    prepare(*b);
    ASSERT_TRUE(QDir().mkpath(b->outputURL()));
    b->setupDefaultTemplateString();
    b->createCategoriesHTMLByArticles(b->allArticlesPosts(), std::nullopt, std::nullopt, true);
    ASSERT_EQ(b->errorArray().size(), 1);
    EXPECT_EQ(b->errorArray()[0].code, TQTemplateEngineErrorUnknownMarker);
    // The builder keeps its error, so both later runs must write nothing, even though they concern
    // other pages.
    b->createPagesHTMLByArticles(items(*b, {kAbout}));
    b->createCategoriesHTMLByArticles(b->postsOfCategory(kNews), b->allCategories()[0], std::nullopt, false);
    EXPECT_TRUE(filesIn(b->outputURL()).isEmpty());
    EXPECT_EQ(b->errorArray().size(), 1); // the later runs had no errors of their own
}

// A folder that already bears the name of one post's page makes that single write fail, because a
// file cannot take the place of a folder. The other two posts and the listing must still appear.
TEST_F(Pages, AFailedWriteIsRecordedAndTheOtherPagesAreWritten)
{
    auto b = builder();
    prepare(*b, {kFirst, kSecond, kThird});
    ASSERT_TRUE(QDir().mkpath(b->outputURL() + QStringLiteral("/17000000001002.html")));
    b->setupDefaultTemplateString();
    b->createCategoriesHTMLByArticles(b->allArticlesPosts(), std::nullopt, std::nullopt, true);
    // The blocking folder itself is not in this list, since only files are listed.
    EXPECT_EQ(filesIn(b->outputURL()), (QStringList{QStringLiteral("all.html"), QStringLiteral("first post.html"),
                                                     QStringLiteral("third.html")}));
    ASSERT_EQ(b->fileErrors().size(), 1);
    // The entry starts with the full path of the target, followed by a colon and the reason.
    EXPECT_TRUE(b->fileErrors()[0].startsWith(b->outputURL() + QStringLiteral("/17000000001002.html: ")));
    // A page written again replaces the former one, readable by others.
    EXPECT_TRUE(b->writeSiteFile(QStringLiteral("all.html"), QStringLiteral("new ✓")));
    EXPECT_EQ(read(b->outputURL() + QStringLiteral("/all.html")), QStringLiteral("new ✓"));
    // QTemporaryFile creates files that only their owner can read, so a write that goes through
    // one has to widen the rights, or a web server under another user could not read the page.
    EXPECT_TRUE(QFileInfo(b->outputURL() + QStringLiteral("/all.html")).permissions() & QFileDevice::ReadOther);
}

TEST_F(Pages, MediaIsBroughtUpToDateAndNeverFromOutsideTheLibrary)
{
    auto b = builder();
    prepare(*b, {kFirst, kSecond});
    // The path is the same below the library's documents and below the site's output folder, so
    // one string serves for both sides.
    const QString pic = QStringLiteral("/media/17000000001001/pic.png");
    b->setupDefaultTemplateString();
    ASSERT_TRUE(QDir().mkpath(b->outputURL()));

    // A post page brings its post's media, also into a media folder the site already has.
    ASSERT_TRUE(QDir().mkpath(b->outputURL() + QStringLiteral("/media/17000000001001")));
    b->createCategoriesHTMLByArticles(b->allArticlesPosts(), std::nullopt, std::nullopt, true);
    EXPECT_EQ(VornTest::readFile(b->outputURL() + pic), VornTest::readFile(docs() + pic));

    // A copy the library changed since is replaced, and that is no error.
    VornTest::writeFile(docs() + pic, QByteArray("changed"));
    b->setupPostMedia(items(*b, {kFirst}).first());
    // QFile::copy does not overwrite an existing file, so a refresh takes more than copying again.
    EXPECT_EQ(VornTest::readFile(b->outputURL() + pic), QByteArray("changed"));
    EXPECT_TRUE(b->fileErrors().isEmpty()) << b->fileErrors().join(QLatin1Char('\n')).toStdString();

    // Borrowed media: inside the library's documents it is copied, else recorded.
    VornTest::writeFile(docs() + QStringLiteral("/media/shared/a.png"), QByteArray("a"));
    // The file exists one step above the documents folder, so the error expected below is about
    // its place and not about a missing source.
    VornTest::writeFile(lib() + QStringLiteral("/mainlib-copy.png"), QByteArray("x"));
    exec(QStringLiteral("UPDATE article SET otherMedia='%1' WHERE uuid=%2")
             .arg(OtherMedia::encode({QStringLiteral("media/shared/a.png"), QStringLiteral("../mainlib-copy.png")}))
             .arg(kSecond));
    b = builder();
    prepare(*b);
    b->setupPostMedia(items(*b, {kSecond}).first());
    EXPECT_EQ(VornTest::readFile(b->outputURL() + QStringLiteral("/media/shared/a.png")), QByteArray("a"));
    // This is where the copy would land if the stored name were simply appended to the output
    // folder.
    EXPECT_FALSE(QFileInfo::exists(b->outputURL() + QStringLiteral("/../mainlib-copy.png")));
    ASSERT_EQ(b->fileErrors().size(), 1);
    // For borrowed media the entry starts with the name as stored in the article, not with a full
    // path as for a failed page.
    EXPECT_TRUE(b->fileErrors()[0].startsWith(QStringLiteral("../mainlib-copy.png: ")));
}

// The build path leads out of the sites folder, so the builder has no usable output folder.
// Writing must then fail page by page with a recorded error, and must not create the folder
// outside.
TEST_F(Pages, NothingIsWrittenWithoutAnOutputFolder)
{
    exec(QStringLiteral("UPDATE cat SET siteBuildPath='../escape' WHERE uuid=%1").arg(kBlog));
    auto b = builder();
    prepare(*b, {kFirst, kSecond});
    b->setupDefaultTemplateString();
    b->createCategoriesHTMLByArticles(b->allArticlesPosts(), std::nullopt, std::nullopt, true);
    // Adds nothing to the error count: without an output folder the media step is passed over
    // silently.
    b->setupPostMedia(items(*b, {kFirst}).first());
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/escape")));
    EXPECT_EQ(b->fileErrors().size(), 3); // two post pages and the listing
}
