#include "tests/librarydb/LibraryFixture.h"

#include "librarydb/SqlStatement.h"

TEST(Records, UnsetStringsReadAsEmptyNeverNull)
{
    KPLDBCat cat;
    EXPECT_FALSE(cat.name().isNull());
    EXPECT_TRUE(cat.name().isEmpty());
    EXPECT_FALSE(cat.sitePostExtDef().isNull());
    KPLDBArticle article;
    EXPECT_FALSE(article.otherMedia().isNull());
    KPLDBTag tag;
    EXPECT_FALSE(tag.name().isNull());
}

TEST_F(LibraryFixture, UnsetStringsAreWrittenAsEmptyStrings)
{
    addCat(QString());
    addArticle();
    SqlConnection c(dbPath());
    ASSERT_TRUE(c.open());
    SqlStatement st(c, "SELECT (SELECT count(*) FROM cat WHERE name IS NULL OR docName IS NULL OR siteURL IS NULL "
                       "OR sitePostExtDef IS NULL) + (SELECT count(*) FROM article WHERE docName IS NULL OR "
                       "otherMedia IS NULL OR buildResource IS NULL OR postExtValue IS NULL)");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.int64(0), 0);
}

TEST_F(LibraryFixture, NullColumnsWrittenElsewhereReadAsEmpty)
{
    SqlConnection c(dbPath());
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.execBatch("INSERT INTO article (uuid, state) VALUES (17000000000001, 1);"
                            "INSERT INTO cat (uuid, pid, catType) VALUES (17000000000002, 0, 12);"));
    auto article = manager->itemDBArticleWithUUID(17000000000001);
    ASSERT_TRUE(article);
    EXPECT_FALSE(article->docName().isNull());
    auto cat = manager->itemDBCatWithUUID(17000000000002);
    ASSERT_TRUE(cat);
    EXPECT_FALSE(cat->siteName().isNull());
}

TEST_F(LibraryFixture, RecordsRoundTripEveryColumn)
{
    KPLDBCat cat;
    cat.setUuid(17000000000100);
    cat.setPid(0);
    cat.setName(QStringLiteral("Site"));
    cat.setDocName(QStringLiteral("site"));
    cat.setCatType(KPLCatTypeSite);
    cat.setSort(10);
    cat.setSortType(KPLListOrderTypeTitleDesc);
    cat.setSiteURL(QStringLiteral("https://example.invalid/"));
    cat.setSiteLastBuildDate(1700000000);
    cat.setSitePageSize(20);
    cat.setSiteListTextNum(140);
    cat.setSiteMainMenuData(QStringLiteral("[]"));
    cat.setIsEnableLaTeX(true);
    ASSERT_TRUE(manager->insertItemDBCat(cat));
    cat.setSiteName(QStringLiteral("Renamed"));
    cat.setIsEnableChart(true);
    ASSERT_TRUE(manager->saveItemDBCat(cat));

    auto back = manager->itemDBCatWithUUID(cat.uuid());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), QStringLiteral("Site"));
    EXPECT_EQ(back->docName(), QStringLiteral("site"));
    EXPECT_EQ(back->catType(), KPLCatTypeSite);
    EXPECT_EQ(back->sort(), 10);
    EXPECT_EQ(back->sortType(), quint64(KPLListOrderTypeTitleDesc));
    EXPECT_EQ(back->siteURL(), QStringLiteral("https://example.invalid/"));
    EXPECT_EQ(back->siteLastBuildDate(), 1700000000);
    EXPECT_EQ(back->sitePageSize(), 20);
    EXPECT_EQ(back->siteListTextNum(), 140);
    EXPECT_EQ(back->siteName(), QStringLiteral("Renamed"));
    EXPECT_TRUE(back->isEnableLaTeX());
    EXPECT_TRUE(back->isEnableChart());

    KPLDBArticle a;
    a.setUuid(17000000000200);
    a.setType(KPLArticleTypePage);
    a.setState(KPLArticleStateNormal);
    a.setSort(5);
    a.setDateAdd(1700000000);
    a.setDateModif(1700000100);
    a.setDateArt(1700000200);
    a.setDocName(QStringLiteral("about.html"));
    a.setPostExtValue(QStringLiteral("{\"k\":1}"));
    ASSERT_TRUE(manager->insertItemDBArticle(a));
    a.setDateModif(1700000300);
    a.setOtherMedia(QStringLiteral("x"));
    ASSERT_TRUE(manager->saveItemDBArticle(a));
    auto art = manager->itemDBArticleWithUUID(a.uuid());
    ASSERT_TRUE(art);
    EXPECT_EQ(art->type(), KPLArticleTypePage);
    EXPECT_EQ(art->sort(), 5);
    EXPECT_EQ(art->dateAdd(), 1700000000);
    EXPECT_EQ(art->dateModif(), 1700000300);
    EXPECT_EQ(art->dateArt(), 1700000200);
    EXPECT_EQ(art->docName(), QStringLiteral("about.html"));
    EXPECT_EQ(art->otherMedia(), QStringLiteral("x"));
    EXPECT_EQ(art->postExtValue(), QStringLiteral("{\"k\":1}"));
}

TEST(Records, DatesOfAThousandSecondsOrLessReadAsNow)
{
    KPLDBArticle a;
    const QDateTime before = QDateTime::currentDateTime();
    a.setDateArt(1000);
    EXPECT_GE(a.dateArtNSDate(), before);
    EXPECT_GE(a.dateAddNSDate(), before); // unset
    a.setDateArt(1001);
    EXPECT_EQ(a.dateArtNSDate().toSecsSinceEpoch(), 1001);
}

TEST(Records, MenuOrderPutsTitleDescendingBeforeAscending)
{
    EXPECT_EQ(KPLDBCat::listOrderTypesSorted(), QList<quint64>({0, 1, 2, 4, 3, 5, 6}));
    const auto titles = KPLDBCat::dicListOrderTypeTagNameMaps();
    EXPECT_EQ(titles.size(), 7);
    EXPECT_EQ(titles.value(KPLListOrderTypeTitleDesc), QStringLiteral("Title Z to A"));
}
