// The variables a site's templates receive.
#include "tests/site/SiteFixture.h"

#include <QJsonDocument>

using namespace SiteTest;

namespace {

using Variables = SiteFixture;

// The list comes back by value, so a range-for may loop over keysOf(...) even when the map passed
// in is a temporary that is gone before the first step.
QStringList keysOf(const QVariantMap &map)
{
    return map.keys();
}

// A missing key, or a record that is not a map, comes back as an empty string. Comparing with
// QString() therefore cannot tell an absent key from an empty value; where that matters, the tests
// compare the QVariant or look at the keys.
QString field(const QVariant &record, const QString &key)
{
    return record.toMap().value(key).toString();
}

// Gives one string per record, empty where the key is missing, so comparing a column with an
// expected list checks the number and order of the records as well as their values.
QStringList column(const QVariantList &records, const QString &key)
{
    QStringList out;
    for (const QVariant &r : records) {
        out.append(field(r, key));
    }
    return out;
}

} // namespace

TEST_F(Variables, SiteAddressAndDomain)
{
    const struct {
        QString url;
        QString siteURL;
        QString domain;
    } cases[] = {
        {QStringLiteral("https://example.org"), QStringLiteral("https://example.org/"), QStringLiteral("example.org")},
        {QStringLiteral("http://example.org/blog/"), QStringLiteral("http://example.org/blog/"),
         QStringLiteral("example.org/blog")},
        {QStringLiteral("example.org"), QStringLiteral("example.org/"), QStringLiteral("example.org")},
        {QStringLiteral("ftp://x.org"), QStringLiteral("ftp://x.org/"), QStringLiteral("ftp://x.org")},
        {QString(), QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // The address goes straight into the SQL text and the second arg() runs over the result,
        // so a URL added to the table must not contain a single quote or a place marker such as
        // %2.
        exec(QStringLiteral("UPDATE cat SET siteURL='%1' WHERE uuid=%2").arg(c.url).arg(kBlog));
        const QVariantMap site = builder()->baseSiteInfoDictionary();
        EXPECT_EQ(site.value(QStringLiteral("siteURL")).toString(), c.siteURL);
        EXPECT_EQ(site.value(QStringLiteral("siteDomain")).toString(), c.domain);
    }
}

// An empty setting and an empty JSON array mean different things: the first yields the default
// Home and Archives entries, the second a menu without entries.
TEST_F(Variables, SiteMenuFromItsJsonOrTheDefaultOne)
{
    // Text that does not parse, or a JSON object in place of an array, also gives no entries
    // rather than the default ones. In the long case, true and 1 open "_blank", whereas false, 0
    // and the string "_self" stay at "_self". The last item has no name but still keeps its place
    // in the menu.
    const struct {
        QString json;
        QStringList names;
        QStringList urls;
        QStringList classes;
        QStringList targets;
    } cases[] = {
        {QString(), {QStringLiteral("Home"), QStringLiteral("Archives")},
         {QStringLiteral("index.html"), QStringLiteral("archives.html")}, {QString(), QString()},
         {QStringLiteral("_self"), QStringLiteral("_self")}},
        {QStringLiteral("[]"), {}, {}, {}, {}},
        {QStringLiteral("not json"), {}, {}, {}, {}},
        {QStringLiteral("{\"name\":\"x\"}"), {}, {}, {}, {}},
        {QStringLiteral("[{\"name\":\"A\",\"url\":\"a.html\",\"className\":\"c\",\"target\":true},{\"name\":\"B\","
                        "\"target\":1},{\"name\":\"C\",\"target\":\"_self\"},{\"name\":\"D\",\"target\":false},{\"url\":\"e\","
                        "\"target\":0}]"),
         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QString()},
         {QStringLiteral("a.html"), QString(), QString(), QString(), QStringLiteral("e")},
         {QStringLiteral("c"), QString(), QString(), QString(), QString()},
         {QStringLiteral("_blank"), QStringLiteral("_blank"), QStringLiteral("_self"), QStringLiteral("_self"),
          QStringLiteral("_self")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        // A copy is needed because replace() changes the string in place and the table is const.
        // Doubling the single quotes keeps the JSON intact inside the SQL literal.
        QString json = c.json;
        exec(QStringLiteral("UPDATE cat SET siteMainMenuData='%1' WHERE uuid=%2").arg(json.replace(QLatin1Char('\''), QStringLiteral("''"))).arg(kBlog));
        const QVariantList menu = builder()->baseSiteInfoDictionary().value(QStringLiteral("siteMenu")).toList();
        // All four columns are compared, so a case with empty lists passes only if the menu has no
        // entries.
        EXPECT_EQ(column(menu, QStringLiteral("name")), c.names);
        EXPECT_EQ(column(menu, QStringLiteral("url")), c.urls);
        EXPECT_EQ(column(menu, QStringLiteral("className")), c.classes);
        EXPECT_EQ(column(menu, QStringLiteral("target")), c.targets);
    }
}

// Extension values reach the templates under an "ext_" prefix, which keeps a site's own "siteName"
// extension from replacing the real site name.
TEST_F(Variables, SiteRecordCarriesSettingsExtensionValuesAndScripts)
{
    // There is no prepare() call here, so the values that depend on the posts and categories,
    // recentPosts and rootCategory, are expected to be empty below.
    auto b = builder();
    QVariantMap site = b->baseSiteInfoDictionary();
    EXPECT_EQ(site.value(QStringLiteral("siteName")).toString(), QStringLiteral("Example Site"));
    EXPECT_EQ(site.value(QStringLiteral("pageTitle")).toString(), QStringLiteral("Example Site"));
    EXPECT_EQ(site.value(QStringLiteral("siteDes")).toString(), QStringLiteral("Notes on things"));
    EXPECT_EQ(site.value(QStringLiteral("commentAndShareCode")).toString(), QStringLiteral("<!-- share -->"));
    EXPECT_EQ(site.value(QStringLiteral("siteOther")).toString(), QStringLiteral("other"));
    EXPECT_EQ(site.value(QStringLiteral("lastBuildDate")).toString(), QStringLiteral("2024-01-02T03:04:05Z"));
    EXPECT_EQ(site.value(QStringLiteral("ext_subtitle")).toString(), QStringLiteral("Sub"));
    EXPECT_EQ(site.value(QStringLiteral("ext_siteName")).toString(), QStringLiteral("ext"));
    // Compared as a QVariant on purpose: a missing key would give an invalid variant, which is not
    // equal to an empty string, while toString() would hide the difference.
    EXPECT_EQ(site.value(QStringLiteral("ext_empty")), QVariant(QStringLiteral("")));
    EXPECT_EQ(site.value(QStringLiteral("mathJaxSupport")).toString(), QString());
    EXPECT_EQ(site.value(QStringLiteral("seqAndFlowChartSupport")).toString(), QString());
    EXPECT_TRUE(site.value(QStringLiteral("recentPosts")).toList().isEmpty());
    EXPECT_TRUE(site.value(QStringLiteral("rootCategory")).toMap().isEmpty());

    // Switches both script settings on and makes the extension text valid JSON that is an array,
    // so that its type alone has to keep the "ext_" keys out.
    exec(QStringLiteral("UPDATE cat SET siteEnableLaTeX=1, siteEnableChart=1, siteExtValue='[1]' WHERE uuid=%1").arg(kBlog));
    // The record is taken from a new builder() call after the update, so the changed settings are
    // what is read.
    site = builder()->baseSiteInfoDictionary();
    EXPECT_EQ(site.value(QStringLiteral("mathJaxSupport")).toString(), QStringLiteral("<script mathjax></script>"));
    const QString chart = site.value(QStringLiteral("seqAndFlowChartSupport")).toString();
    EXPECT_TRUE(chart.startsWith(QStringLiteral("<script src=\"asset/chart/all-min.js\"></script>")));
    EXPECT_TRUE(chart.contains(QStringLiteral("\"vorn-chart-ele-\"")));
    EXPECT_TRUE(chart.contains(QStringLiteral("Diagram.parse")));
    EXPECT_TRUE(chart.contains(QStringLiteral("flowchart.parse")));
    for (const QString &key : keysOf(site)) {
        EXPECT_FALSE(key.startsWith(QStringLiteral("ext_"))) << key.toStdString(); // not an object
    }
}

// Follows one post with a marker through the whole record, then compares it with posts that lack a
// marker, a Markdown file or a usable extension object.
TEST_F(Variables, PostRecordSplitsAtTheMoreMarkerAndRewritesLinks)
{
    auto b = builder();
    // Comes before the records are made because the category links checked below use HTML names
    // worked out for the whole pass, such as "Local.html" for a category without a usable stored
    // one.
    prepare(*b);
    const QVariantMap post = b->setupPostDictionary(items(*b, {kFirst}).first());
    EXPECT_EQ(post.value(QStringLiteral("title")).toString(), QStringLiteral("First Post")); // not ext_title's
    EXPECT_EQ(post.value(QStringLiteral("ext_title")).toString(), QStringLiteral("ext"));
    EXPECT_EQ(post.value(QStringLiteral("ext_mood")).toString(), QStringLiteral("happy"));
    EXPECT_EQ(post.value(QStringLiteral("readMore")).toString(), QStringLiteral("YES"));
    // The stored name has a space, and the link must carry it percent-encoded.
    EXPECT_EQ(post.value(QStringLiteral("url")).toString(), QStringLiteral("first%20post.html"));
    // date and dateGTM show the same moment, midnight UTC on 1 March 2023, once in the site's
    // pattern and once in ISO form. artDate holds a different moment from 2020.
    EXPECT_EQ(post.value(QStringLiteral("date")).toString(), QStringLiteral("3/1/2023 0:0 AM"));
    EXPECT_EQ(post.value(QStringLiteral("dateGTM")).toString(), QStringLiteral("2023-03-01T00:00:00Z"));
    EXPECT_EQ(post.value(QStringLiteral("artDate")).toString(), QStringLiteral("2020-09-13T12:26:40Z"));

    const QString content = post.value(QStringLiteral("content")).toString();
    const QString des = post.value(QStringLiteral("desContent")).toString();
    EXPECT_FALSE(content.contains(QStringLiteral("First Post"))); // the title line is not in the body
    EXPECT_TRUE(content.contains(QStringLiteral("<span id=\"more\"></span><!-- more -->")));
    // contains() would also accept a repeated anchor; two elements with the id "more" would make
    // the jump target ambiguous, so the number is checked.
    EXPECT_EQ(content.count(QStringLiteral("<span id=\"more\"></span>")), 1);
    // The summary has to be the exact beginning of the body. The next check shows that it ends
    // before the marker, as neither the anchor nor the comment is in it; this relies on the post's
    // opening text not using the word "more".
    EXPECT_TRUE(content.startsWith(des));
    EXPECT_FALSE(des.contains(QStringLiteral("more")));
    // Links to a post and to a page turn into their HTML names, the post's built from its number.
    // Further down, two other vornlib links are expected to stay unchanged in the body.
    EXPECT_TRUE(des.contains(QStringLiteral("href=\"17000000001002.html\"")));
    EXPECT_TRUE(des.contains(QStringLiteral("href=\"about.html\"")));
    EXPECT_TRUE(content.contains(QStringLiteral("vornlib://17000000004001")));
    EXPECT_TRUE(content.contains(QStringLiteral("vornlib://17000000003001")));

    // Only the categories below the site, not "Elsewhere".
    const QVariantList cats = post.value(QStringLiteral("cats")).toList();
    // Stops the test here if the size is wrong, since cats[0] below would read past the end of an
    // empty list.
    ASSERT_EQ(cats.size(), 1);
    EXPECT_EQ(field(cats[0], QStringLiteral("name")), QStringLiteral("News"));
    EXPECT_EQ(field(cats[0], QStringLiteral("url")), QStringLiteral("news.html"));

    // Without marker: the whole body, no "readMore".
    const QVariantMap second = b->setupPostDictionary(items(*b, {kSecond}).first());
    EXPECT_EQ(second.value(QStringLiteral("readMore")).toString(), QString());
    // Two missing values would also be equal, so the next line pins down the actual text.
    EXPECT_EQ(second.value(QStringLiteral("desContent")), second.value(QStringLiteral("content")));
    EXPECT_EQ(second.value(QStringLiteral("content")).toString(), QStringLiteral("<p>Body two.</p>\n"));
    EXPECT_EQ(field(second.value(QStringLiteral("cats")).toList().value(0), QStringLiteral("url")),
              QStringLiteral("Local.html")); // the name derived for the pass

    // No Markdown file: no key at all. Extension text that is no object: no "ext_" keys.
    EXPECT_TRUE(b->setupPostDictionary(items(*b, {kFifth}).first()).isEmpty());
    for (const QString &key : keysOf(b->setupPostDictionary(items(*b, {kThird}).first()))) {
        EXPECT_FALSE(key.startsWith(QStringLiteral("ext_")));
    }
}

// The limit counts UTF-16 units of the text after the tags are gone. The "# T" title line is not
// part of it: "short" gives 6, its five letters and a line break.
TEST_F(Variables, PlainTextSummaryIsCutWithoutSplittingACharacter)
{
    // Zero and negative limits fall back to 300; the sample is 22 characters repeated 20 times,
    // 440 in all, so it really is cut. The emphasised text has 15 letters and stops at 10. With
    // the emoji, units 10 and 11 form one character, so the cut moves back to 9. Text placed after
    // the \x80 escape must not begin with a hex digit, or the compiler would read it as part of
    // the escape.
    const struct {
        int listTextNum;
        QByteArray markdown;
        qsizetype length;
    } cases[] = {
        {0, "# T\n" + QByteArray("Long text with words. ").repeated(20), 300},
        {-4, "# T\n" + QByteArray("Long text with words. ").repeated(20), 300},
        {10, "# T\n*abcdefghijklmno*", 10},
        // "aaaaaaaaa" then an emoji taking two units: the cut at 10 would split it.
        {10, "# T\naaaaaaaaa\xF0\x9F\x98\x80zzz", 9},
        {10, "# T\nshort", 6}, // "short" and the paragraph's line break
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.markdown.toStdString());
        exec(QStringLiteral("UPDATE cat SET siteListTextNum=%1 WHERE uuid=%2").arg(c.listTextNum).arg(kBlog));
        // Replaces the Markdown file of the third post before the builder reads it, so each case
        // brings its own text.
        VornTest::writeFile(docs() + QStringLiteral("/17000000001003.md"), c.markdown);
        auto b = builder();
        const QString text =
            b->setupPostDictionary(items(*b, {kThird}).first()).value(QStringLiteral("desContentTextOnly")).toString();
        EXPECT_EQ(text.size(), c.length) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('<')));
    }
}

// "prev" is the newer neighbour and "next" the older one, as the site lists its posts newest
// first.
TEST_F(Variables, NavigationNamesTheNeighboursInSiteOrder)
{
    auto b = builder();
    prepare(*b);
    // The third post is left out of this list, yet it is expected as the second one's "next": the
    // neighbours come from the order set up by prepare(), not from the items fetched here.
    const auto list = items(*b, {kFirst, kSecond, kFourth});
    const QVariantMap middle = b->setupPrevAndNextPosts(list[1]);
    EXPECT_EQ(field(middle.value(QStringLiteral("prev")), QStringLiteral("url")), QStringLiteral("first%20post.html"));
    EXPECT_EQ(field(middle.value(QStringLiteral("prev")), QStringLiteral("title")), QStringLiteral("First Post"));
    EXPECT_EQ(field(middle.value(QStringLiteral("next")), QStringLiteral("url")), QStringLiteral("third.html"));
    // The whole key list is compared, so a post at either end must lack the other key altogether
    // instead of carrying an empty record, and a template can test for its presence.
    EXPECT_EQ(b->setupPrevAndNextPosts(list[0]).keys(), QStringList{QStringLiteral("next")});
    EXPECT_EQ(b->setupPrevAndNextPosts(list[2]).keys(), QStringList{QStringLiteral("prev")});
    EXPECT_TRUE(b->setupPrevAndNextPosts(items(*b, {kAbout}).first()).isEmpty()); // not a post

    EXPECT_EQ(b->setupPageTitle(QStringLiteral("Hello")), QStringLiteral("Hello - Example Site"));
    // Without a title of its own a page gets the bare site name, with no " - " in front.
    EXPECT_EQ(b->setupPageTitle(std::nullopt), QStringLiteral("Example Site"));
}

// The "year" key is filled where the year differs from the entry before it, so a template can
// print a heading there; "dateYear" is filled on all five entries.
TEST_F(Variables, ArchiveEntriesNewestFirstWithTheYearOnTheFirstOfEachYear)
{
    auto b = builder();
    // Handed over oldest first: the archives still go newest first.
    prepare(*b, {kFifth, kFourth, kThird, kSecond, kFirst});
    // The fifth post has no Markdown file but still gets its line in the archives, with an empty
    // title.
    const QVariantList archives = b->archivesArr();
    EXPECT_EQ(column(archives, QStringLiteral("title")),
              (QStringList{QStringLiteral("First Post"), QStringLiteral("Second Post"), QStringLiteral("Third"),
                           QStringLiteral("Fourth"), QString()}));
    EXPECT_EQ(column(archives, QStringLiteral("year")),
              (QStringList{QStringLiteral("2023"), QString(), QStringLiteral("2022"), QString(), QStringLiteral("2021")}));
    EXPECT_EQ(column(archives, QStringLiteral("dateYear")),
              (QStringList{QStringLiteral("2023"), QStringLiteral("2023"), QStringLiteral("2022"), QStringLiteral("2022"),
                           QStringLiteral("2021")}));
    EXPECT_EQ(field(archives[0], QStringLiteral("dateMonth")), QStringLiteral("Mar"));
    EXPECT_EQ(field(archives[0], QStringLiteral("dateDay")), QStringLiteral("01"));
    EXPECT_EQ(field(archives[0], QStringLiteral("ext_mood")), QStringLiteral("happy"));
    EXPECT_EQ(field(archives[0], QStringLiteral("title")), QStringLiteral("First Post")); // fixed key wins
}

// Checks the flat list, the nested tree and the root entry against the same posts, then the cache
// of post records that they share a builder with.
TEST_F(Variables, CategoryEntriesTreeAndRoot)
{
    auto b = builder();
    prepare(*b);
    const QVariantList all = b->allCategoriesVarsArr();
    EXPECT_EQ(column(all, QStringLiteral("name")),
              (QStringList{QStringLiteral("News"), QStringLiteral("Local"), QStringLiteral("Notes"), QStringLiteral("Hostile")}));
    // A count takes in the posts of subcategories: News has one post of its own and one in Local,
    // which makes 2. The "posts" list in the tree below holds just a category's own posts.
    EXPECT_EQ(column(all, QStringLiteral("count")),
              (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")}));
    // The hostile stored HTML name gives way to one derived from the name.
    EXPECT_EQ(column(all, QStringLiteral("url")),
              (QStringList{QStringLiteral("news.html"), QStringLiteral("Local.html"), QStringLiteral("Notes.html"),
                           QStringLiteral("Hostile.html")}));

    const QVariantList tree = b->categoriesTreeArr();
    // Three and not four, because Local sits inside News. The check also guards the indexing that
    // follows.
    ASSERT_EQ(tree.size(), 3);
    const QVariantMap news = tree[0].toMap();
    EXPECT_EQ(news.value(QStringLiteral("name")).toString(), QStringLiteral("News"));
    EXPECT_EQ(column(news.value(QStringLiteral("posts")).toList(), QStringLiteral("title")), QStringList{QStringLiteral("First Post")});
    const QVariantList children = news.value(QStringLiteral("children")).toList();
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(field(children[0], QStringLiteral("name")), QStringLiteral("Local"));
    EXPECT_EQ(column(children[0].toMap().value(QStringLiteral("posts")).toList(), QStringLiteral("title")),
              QStringList{QStringLiteral("Second Post")});
    // A category on the second level has no "children" key at all, so the tree given to templates
    // ends there.
    EXPECT_FALSE(children[0].toMap().contains(QStringLiteral("children")));
    EXPECT_TRUE(tree[1].toMap().value(QStringLiteral("children")).toList().isEmpty());
    EXPECT_EQ(b->categoryTreeNode(kNews), news);
    EXPECT_FALSE(b->categoryTreeNode(kLocal)); // two levels down

    const QVariantMap rootCat = b->rootCat();
    EXPECT_EQ(rootCat.value(QStringLiteral("name")).toString(), QStringLiteral("Blog"));
    EXPECT_EQ(rootCat.value(QStringLiteral("url")).toString(), QStringLiteral("all.html"));
    // All four posts are counted for the root, while its "posts" list names just Fourth, the one
    // not listed under a category in the tree.
    EXPECT_EQ(rootCat.value(QStringLiteral("count")).toInt(), 4);
    EXPECT_EQ(column(rootCat.value(QStringLiteral("posts")).toList(), QStringLiteral("title")), QStringList{QStringLiteral("Fourth")});

    EXPECT_EQ(column(b->recentPostsArr(), QStringLiteral("url")),
              (QStringList{QStringLiteral("first%20post.html"), QStringLiteral("17000000001002.html"),
                           QStringLiteral("third.html"), QStringLiteral("17000000001004.html")}));
    // There is an entry per post after the pass is prepared, but the record inside stays unset
    // until it is asked for. The order matters: this has to be checked before
    // cachedPostDictionary() fills the entry for the first post.
    EXPECT_EQ(b->postDicCaches().size(), 4);
    EXPECT_FALSE(b->postDicCaches().value(kFirst).has_value());
    const QVariantMap first = b->cachedPostDictionary(items(*b, {kFirst}).first());
    EXPECT_EQ(b->postDicCaches().value(kFirst), first);

    EXPECT_EQ(b->categoriesWithFeed(), QSet<qint64>{kNews});
    // The same builder is used as for the tree above; the site record picks up the category tree
    // once prepare() has run.
    EXPECT_EQ(b->baseSiteInfoDictionary().value(QStringLiteral("categoriesTree")).toList(), tree);
}

// HTML names are settled in category order, and a name already taken gets a number at its end, so
// no two categories write to the same page.
TEST_F(Variables, CategoryWithoutPostsGetsNoEntryAndDerivedNamesStayUnique)
{
    // Sort values from 4 up place these rows after the existing ones. The second "Dup" finds both
    // "Dup" and the stored "Dup-1" taken and ends as "Dup-1-2", the next number being added to the
    // last attempt. The backslash rules out that stored name, so "sl/ash" is used with its slash
    // turned into a dash. The "%2" must come through the numbering unchanged, and a row with
    // neither name stays empty.
    exec(QStringLiteral("INSERT INTO cat (pid, uuid, name, docName, catType, sort) VALUES "
                        "(17000000000100, 17000000000601, 'Dup', '', 13, 4),"
                        "(17000000000100, 17000000000602, 'Second', 'Dup-1', 13, 5),"
                        "(17000000000100, 17000000000603, 'Dup', NULL, 13, 6),"
                        "(17000000000100, 17000000000604, '', '', 13, 7),"
                        "(17000000000100, 17000000000605, 'sl/ash', 'back\\slash', 13, 8),"
                        "(17000000000100, 17000000000606, '100%2 sure', '', 13, 9),"
                        "(17000000000100, 17000000000607, '100%2 sure', '', 13, 10);"));
    auto b = builder();
    prepare(*b);
    QStringList names;
    for (const KPLDBCat &cat : b->allCategories()) {
        names.append(cat.docName());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("news"), QStringLiteral("Local"), QStringLiteral("Notes"),
                                  QStringLiteral("Hostile"), QStringLiteral("Dup"), QStringLiteral("Dup-1"),
                                  QStringLiteral("Dup-1-2"), QString(), QStringLiteral("sl-ash"),
                                  QStringLiteral("100%2 sure"), QStringLiteral("100%2 sure-1")}));
    // The stored rows are left as they were.
    EXPECT_EQ(manager->itemDBCatWithUUID(kHostile)->docName(), QStringLiteral("../x"));
    EXPECT_EQ(manager->itemDBCatWithUUID(17000000000601)->docName(), QString());
    // The seven added categories hold no posts, so the list for templates still has the original
    // four, although allCategories() returns all eleven.
    EXPECT_EQ(b->allCategoriesVarsArr().size(), 4);
}

// The index page is recognised by its HTML name whatever the case, here "INDEX", and gets no
// entry.
TEST_F(Variables, SitemapPagesLeaveOutTheIndexPage)
{
    exec(QStringLiteral("UPDATE article SET docName='INDEX' WHERE uuid=%1").arg(kContact));
    auto b = builder();
    const QVariantList pages = b->sitemapPageEntries(items(*b, {kAbout, kContact}));
    ASSERT_EQ(pages.size(), 1);
    const QVariantMap about = pages[0].toMap();
    EXPECT_EQ(about.value(QStringLiteral("url")).toString(), QStringLiteral("about.html"));
    EXPECT_EQ(about.value(QStringLiteral("title")).toString(), QStringLiteral("About"));
    // Here dateGTM is the time of the last change, while artDate and dateMonth come from the
    // earlier date: September 2020, not March 2023.
    EXPECT_EQ(about.value(QStringLiteral("dateGTM")).toString(), QStringLiteral("2023-03-28T10:40:00Z")); // modified
    EXPECT_EQ(about.value(QStringLiteral("artDate")).toString(), QStringLiteral("2020-09-13T12:26:40Z"));
    EXPECT_EQ(about.value(QStringLiteral("dateMonth")).toString(), QStringLiteral("Sep"));
}

// With this pattern the first post's date loses its time part and reads "2023/3/1"; under the
// fixture's own setting the same moment reads "3/1/2023 0:0 AM". A single M or d means no leading
// zero.
TEST_F(Variables, SiteDatePatternIsTheSitesOwn)
{
    exec(QStringLiteral("UPDATE cat SET siteDateFormat='yyyy/M/d' WHERE uuid=%1").arg(kBlog));
    auto b = builder();
    EXPECT_EQ(b->setupPostDictionary(items(*b, {kFirst}).first()).value(QStringLiteral("date")).toString(),
              QStringLiteral("2023/3/1"));
}
