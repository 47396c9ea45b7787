// Extension field definitions, their managers, the merge with a theme's files and the managers'
// cache.
#include "tests/site/SiteFixture.h"

#include "app/StorageLocations.h"
#include "platform/NotificationCenter.h"
#include "site/AppDelegateSiteExtension.h"
#include "site/KPLLibraryCatExtensionItemManager.h"
#include "site/KPLLibraryDocumentExtensionItemManager.h"
#include "tests/kit/AppDelegateHolder.h"

#include <QJsonDocument>

using namespace SiteTest;

namespace {

QList<KPLLibraryExtensionItemPtr> parse(const QByteArray &json)
{
    return KPLLibraryExtensionItem::itemsFromDefinitionJson(json).value_or(QList<KPLLibraryExtensionItemPtr>());
}

QStringList names(const QList<KPLLibraryExtensionItemPtr> &items)
{
    QStringList out;
    for (const auto &item : items) {
        out.append(item->variableName() + (item->isThemeExtension() ? QStringLiteral("*") : QString()));
    }
    return out;
}

} // namespace

TEST(ExtensionItem, HeightIsNeverReportedBelowTheLeastHeight)
{
    const struct {
        QByteArray json;
        qint64 height;
    } cases[] = {
        {R"([{"inputFieldHeight":0}])", 22}, {R"([{"inputFieldHeight":10}])", 22},  {R"([{"inputFieldHeight":21}])", 22},
        {R"([{"inputFieldHeight":22}])", 22}, {R"([{"inputFieldHeight":40}])", 40}, {R"([{"inputFieldHeight":-5}])", 22},
        {R"([{"inputFieldHeight":"40"}])", 22}, {R"([{}])", 22},
    };
    for (const auto &c : cases) {
        const auto items = parse(c.json);
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0]->inputFieldHeight(), c.height) << c.json.toStdString();
        // What is written again never holds less.
        EXPECT_TRUE(KPLLibraryExtensionItem::definitionJson(items).contains("\"inputFieldHeight\":" + QByteArray::number(c.height)));
    }
}

TEST(ExtensionItem, DefinitionJsonWritesWhatIsSetAndReadsLeniently)
{
    auto made = KPLLibraryExtensionItem::initWithTitle(QStringLiteral("Sub title"), QStringLiteral("subtitle"));
    auto plain = std::make_shared<KPLLibraryExtensionItem>();
    plain->setVariableName(QStringLiteral("bare"));
    EXPECT_EQ(KPLLibraryExtensionItem::definitionJson({made, plain}),
              QByteArray(R"([{"exampleText":"","inputFieldHeight":22,"isThemeExtension":false,"title":"Sub title","variableName":"subtitle"},)"
                         R"({"inputFieldHeight":22,"isThemeExtension":false,"variableName":"bare"}])"));
    EXPECT_EQ(KPLLibraryExtensionItem::definitionJson({}), QByteArray("[]"));

    const auto read = parse(R"([{"title":"T","variableName":"v","exampleText":"e","extData":{"k":[1,2]},"other":1,)"
                            R"("isThemeExtension":1},{"isThemeExtension":true},{"isThemeExtension":0},"not an object",{"title":5}])");
    ASSERT_EQ(read.size(), 4);
    EXPECT_EQ(read[0]->title(), QStringLiteral("T"));
    EXPECT_EQ(read[0]->exampleText(), QStringLiteral("e"));
    EXPECT_TRUE(read[0]->isThemeExtension());
    EXPECT_TRUE(read[1]->isThemeExtension());
    EXPECT_FALSE(read[2]->isThemeExtension());
    EXPECT_TRUE(read[3]->title().isNull());
    EXPECT_TRUE(KPLLibraryExtensionItem::definitionJson({read[0]}).contains(R"("extData":{"k":[1,2]})"));
    EXPECT_TRUE(read[3]->exampleText().isNull());
    EXPECT_FALSE(KPLLibraryExtensionItem::itemsFromDefinitionJson("{}"));
    EXPECT_FALSE(KPLLibraryExtensionItem::itemsFromDefinitionJson("[1,"));

    // Copies and archives carry the five keys, not the theme mark.
    read[0]->setInputFieldHeight(30);
    const auto copy = read[0]->copy();
    const auto decoded = KPLLibraryExtensionItem::initWithCoder(read[0]->encodeWithCoder());
    for (const auto &other : {copy, decoded}) {
        EXPECT_EQ(other->title(), QStringLiteral("T"));
        EXPECT_EQ(other->variableName(), QStringLiteral("v"));
        EXPECT_EQ(other->inputFieldHeight(), 30);
        EXPECT_EQ(other->exampleText(), QStringLiteral("e"));
        EXPECT_EQ(other->extData(), read[0]->extData());
        EXPECT_FALSE(other->isThemeExtension());
    }
    EXPECT_EQ(KPLLibraryExtensionItem::mutableKeys(),
              (QStringList{QStringLiteral("title"), QStringLiteral("variableName"), QStringLiteral("inputFieldHeight"),
                           QStringLiteral("exampleText"), QStringLiteral("extData")}));
}

namespace {

using Extensions = SiteFixture;

} // namespace

TEST_F(Extensions, ManagerKeepsTheListInItsColumnAndAnnouncesSavesFirst)
{
    QObject observer;
    QStringList seen;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLLibraryCatExtensionItemManagerItemsDidChanged,
                                                    [&](const Notification &n) {
                                                        // Posted before the row is written.
                                                        seen.append(manager->itemDBCatWithUUID(kBlog)->siteExtDef());
                                                        EXPECT_TRUE(n.object);
                                                    });
    KPLLibraryCatExtensionItemManager sites(manager, kBlog);
    EXPECT_TRUE(sites.items().isEmpty()); // an empty column
    auto subtitle = KPLLibraryExtensionItem::initWithTitle(QStringLiteral("Subtitle"), QStringLiteral("subtitle"));
    sites.addItem(subtitle);
    auto logo = KPLLibraryExtensionItem::initWithTitle(QStringLiteral("Logo"), QStringLiteral("logo"));
    logo->setInputFieldHeight(10);
    sites.addItem(logo);
    sites.addItem(subtitle); // moves to the end
    EXPECT_EQ(names(sites.items()), (QStringList{QStringLiteral("logo"), QStringLiteral("subtitle")}));
    const QString stored = manager->itemDBCatWithUUID(kBlog)->siteExtDef();
    EXPECT_EQ(names(parse(stored.toUtf8())), names(sites.items()));
    EXPECT_TRUE(stored.contains(QStringLiteral("\"inputFieldHeight\":22")));
    EXPECT_FALSE(stored.contains(QStringLiteral("\"inputFieldHeight\":10")));
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.first(), QString());
    EXPECT_NE(seen.last(), stored);

    // A second manager reads the row; an edited object saved stores the edit.
    KPLLibraryCatExtensionItemManager again(manager, kBlog);
    EXPECT_EQ(names(again.items()), names(sites.items()));
    again.items()[0]->setTitle(QStringLiteral("Logo image"));
    EXPECT_TRUE(again.saveItems());
    EXPECT_EQ(parse(manager->itemDBCatWithUUID(kBlog)->siteExtDef().toUtf8())[0]->title(), QStringLiteral("Logo image"));

    again.removeItem(again.items()[0]);
    again.removeItem(again.items()[0]);
    again.removeItem(logo); // not in the list
    EXPECT_EQ(manager->itemDBCatWithUUID(kBlog)->siteExtDef(), QStringLiteral("[]"));

    // The document-field twin keeps its own column.
    KPLLibraryDocumentExtensionItemManager documents(manager, kBlog);
    documents.addItem(KPLLibraryExtensionItem::initWithTitle(QStringLiteral("Mood"), QStringLiteral("mood")));
    EXPECT_EQ(names(parse(manager->itemDBCatWithUUID(kBlog)->sitePostExtDef().toUtf8())), QStringList{QStringLiteral("mood")});
    EXPECT_EQ(manager->itemDBCatWithUUID(kBlog)->siteExtDef(), QStringLiteral("[]"));
    EXPECT_EQ(seen.size(), 7);
}

TEST_F(Extensions, UnreadableColumnMissingRowOrNoManagerGiveAnEmptyList)
{
    exec(QStringLiteral("UPDATE cat SET siteExtDef='not json' WHERE uuid=%1").arg(kBlog));
    KPLLibraryCatExtensionItemManager invalid(manager, kBlog);
    EXPECT_TRUE(invalid.items().isEmpty());
    EXPECT_TRUE(invalid.saveItems());
    EXPECT_EQ(manager->itemDBCatWithUUID(kBlog)->siteExtDef(), QStringLiteral("[]"));

    KPLLibraryCatExtensionItemManager missing(manager, 17000000099999);
    EXPECT_TRUE(missing.items().isEmpty());
    EXPECT_FALSE(missing.saveItems());
    KPLLibraryCatExtensionItemManager none(nullptr, kBlog);
    EXPECT_TRUE(none.items().isEmpty());
    EXPECT_FALSE(none.saveItems());
    KPLLibraryCatExtensionItemManager zero(manager, 0);
    EXPECT_TRUE(zero.items().isEmpty());
}

TEST_F(Extensions, ThemeDefinitionsWinAndFollowTheSitesOwn)
{
    const QString theme = themes() + QStringLiteral("/basic/extensions/site.json");
    const auto own = parse(R"([{"variableName":"author"},{"variableName":"subtitle","title":"Mine"},{"variableName":"author"},{}])");
    const auto merged = AppDelegateSiteExtension::siteExtensionWithPath(theme, own);
    // The file holds subtitle twice and logo: the first subtitle wins, the site's subtitle and its
    // second author are left out.
    EXPECT_EQ(names(merged), (QStringList{QStringLiteral("author"), QString(), QStringLiteral("subtitle*"), QStringLiteral("logo*")}));
    EXPECT_EQ(merged[0], own[0]); // the site's own objects
    EXPECT_EQ(merged[2]->title(), QStringLiteral("Subtitle"));
    EXPECT_EQ(merged[2]->inputFieldHeight(), 40);
    EXPECT_FALSE(own[1]->isThemeExtension());

    for (const QByteArray &bad : {QByteArray("not json"), QByteArray("{}"), QByteArray()}) {
        VornTest::writeFile(root() + QStringLiteral("/bad.json"), bad);
        EXPECT_EQ(AppDelegateSiteExtension::siteExtensionWithPath(root() + QStringLiteral("/bad.json"), own), own);
    }
    EXPECT_EQ(AppDelegateSiteExtension::siteExtensionWithPath(root() + QStringLiteral("/none.json"), own), own);
}

TEST_F(Extensions, DelegateMergesWithTheNamedThemeAndKeepsOneManagerPerCategory)
{
    const AppDelegateHolder app = AppDelegateHolder::made();
    AppDelegate &delegate = *app.get();
    const QString siteThemes = app.owners().storage->applicationThemesDirectorySiteThemes().toLocalFile();
    ASSERT_TRUE(copyFolder(themes(), siteThemes));
    const auto own = parse(R"([{"variableName":"mood"},{"variableName":"weather"}])");
    EXPECT_EQ(names(AppDelegateSiteExtension::documentExtensionWithThemeName(delegate, QStringLiteral("basic"), own)),
              (QStringList{QStringLiteral("weather"), QStringLiteral("mood*")}));
    EXPECT_EQ(names(AppDelegateSiteExtension::siteExtensionWithThemeName(delegate, QStringLiteral("broken"), own)),
              names(own)); // no extensions folder
    for (const QString &hostile : {QStringLiteral("../basic"), QStringLiteral("..")}) {
        EXPECT_EQ(AppDelegateSiteExtension::siteExtensionWithThemeName(delegate, hostile, own), own);
    }

    using namespace AppDelegateSiteExtension;
    const auto blog = catExtensionItemManagerWithDBManager(delegate, manager, kBlog);
    ASSERT_TRUE(blog);
    EXPECT_EQ(catExtensionItemManagerWithDBManager(delegate, manager, kBlog), blog);
    // Another manager object on the same file, through another spelling of its path.
    auto sameFile = std::make_shared<KPLDBManager>(lib() + QStringLiteral("/../lib/mainlib.db"));
    EXPECT_EQ(catExtensionItemManagerWithDBManager(delegate, sameFile, kBlog), blog);
    const auto other = catExtensionItemManagerWithDBManager(delegate, manager, kOtherSite);
    EXPECT_NE(other, blog);
    EXPECT_EQ(other->uuid(), kOtherSite);
    EXPECT_NE(std::static_pointer_cast<KPLLibraryExtensionItemManager>(
                  documentExtensionItemManagerWithDBManager(delegate, manager, kBlog)),
              std::static_pointer_cast<KPLLibraryExtensionItemManager>(blog));
    EXPECT_FALSE(catExtensionItemManagerWithDBManager(delegate, nullptr, kBlog));
    EXPECT_FALSE(documentExtensionItemManagerWithDBManager(delegate, nullptr, kBlog));

    blog->addItem(KPLLibraryExtensionItem::initWithTitle(QStringLiteral("A"), QStringLiteral("a")));
    EXPECT_TRUE(other->items().isEmpty()); // each category its own row
    EXPECT_TRUE(manager->itemDBCatWithUUID(kOtherSite)->siteExtDef().isEmpty());

    // Another delegate has managers of its own.
    const AppDelegateHolder secondApp = AppDelegateHolder::made();
    AppDelegate &second = *secondApp.get();
    EXPECT_NE(catExtensionItemManagerWithDBManager(second, manager, kBlog), blog);
}
