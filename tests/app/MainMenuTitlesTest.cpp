#include "app/KPLMainMenu.h"
#include "app/KPLMainMenuTitles.h"
#include "core/LocalizedStrings.h"
#include "core/MenuMnemonics.h"
#include "platform/ResourceFolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QMenu>
#include <QSet>

namespace {

QAction *tagged(QAction *item, int tag)
{
    item->setProperty("tag", tag);
    return item;
}

// A small main menu laid out like the real one where the numbering rules matter.
struct TitleFixture : ::testing::Test {
    QMenu file{QStringLiteral("file")};
    QMenu view{QStringLiteral("view")};
    QAction *kept600 = tagged(file.addAction(QStringLiteral("as laid out")), 600);
    QAction *retitled601 = tagged(file.addAction(QStringLiteral("old")), 601);
    QMenu *recent = file.addMenu(QStringLiteral("recent"));
    QAction *recentFile = tagged(recent->addAction(QStringLiteral("notes.md")), 0);
    QMenu *find = file.addMenu(QStringLiteral("find"));
    QAction *find1 = find->addAction(QStringLiteral("a"));
    QAction *find2 = find->addAction(QStringLiteral("b"));
    QAction *separator = find->addSeparator();
    QAction *find3 = find->addAction(QStringLiteral("c"));
    QMenu *convert = view.addMenu(QStringLiteral("convert"));
    QAction *header = tagged(convert->addAction(QStringLiteral("h")), 3011);
    QAction *deep600 = tagged(convert->addAction(QStringLiteral("keep")), 600);

    QHash<int, QString> table{{600, QStringLiteral("six hundred")}, {601, QStringLiteral("Six-oh-one")},
                              {10000, QStringLiteral("File")},      {10003, QStringLiteral("View")},
                              {1020, QStringLiteral("Open Recent")}, {20000, QStringLiteral("Find")},
                              {20001, QStringLiteral("Find 1")},     {20002, QStringLiteral("Find 2")},
                              {20003, QStringLiteral("Find 3")},     {20004, QStringLiteral("Find 4")},
                              {3050, QStringLiteral("Convert To")},  {3011, QStringLiteral("Header 1")}};

    void SetUp() override
    {
        tagged(file.menuAction(), 10000);
        tagged(view.menuAction(), 10003);
        tagged(recent->menuAction(), 1020);
        tagged(find->menuAction(), 20000);
        tagged(convert->menuAction(), 3050);
        KPLMainMenuTitles::apply({file.menuAction(), view.menuAction()}, table);
    }
};

TEST_F(TitleFixture, ItemsAreTitledByTagAndTheTextSubmenusByPosition)
{
    EXPECT_EQ(file.title(), QStringLiteral("File"));
    EXPECT_EQ(view.title(), QStringLiteral("View"));
    EXPECT_EQ(kept600->text(), QStringLiteral("as laid out")) << "tags up to 600 are never looked up";
    EXPECT_EQ(retitled601->text(), QStringLiteral("Six-oh-one"));
    EXPECT_EQ(recent->title(), QStringLiteral("Open Recent"));
    EXPECT_EQ(recentFile->text(), QStringLiteral("notes.md"));
    EXPECT_EQ(find->title(), QStringLiteral("Find"));
    EXPECT_EQ(find1->text(), QStringLiteral("Find 1"));
    EXPECT_EQ(find2->text(), QStringLiteral("Find 2"));
    EXPECT_EQ(find3->text(), QStringLiteral("Find 3")) << "the separator is not counted";
    EXPECT_TRUE(separator->text().isEmpty());
    EXPECT_EQ(header->text(), QStringLiteral("Header 1"));
    EXPECT_EQ(deep600->text(), QStringLiteral("keep"));
}

TEST(MainMenuLayout, HasTheMenusInOrderAndEveryTagHasATitle)
{
    KPLMainMenu menu;
    QStringList titles;
    for (QMenu *top : menu.menus()) {
        titles << MenuMnemonics::withoutMark(top->title());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Actions"),
                                   QStringLiteral("View"), QStringLiteral("Window"), QStringLiteral("Help")}));
    QSet<int> seen;
    for (const KPLMainMenu::Entry &entry : menu.entries()) {
        const int tag = KPLMainMenuTitles::tagOf(entry.item);
        if (tag == 0) {
            continue;
        }
        EXPECT_TRUE(KPLMainMenuTitles::keys().contains(tag)) << "no title for tag " << tag;
        EXPECT_FALSE(seen.contains(tag)) << "tag laid out twice: " << tag;
        seen.insert(tag);
    }
    // Only the application menu's items without a counterpart here are left out.
    for (int tag : KPLMainMenuTitles::keys().keys()) {
        const bool positional = tag > 20000 && tag % 100 != 0;
        const bool leftOut = tag >= 5002 && tag <= 5005;
        EXPECT_EQ(seen.contains(tag), !positional && !leftOut) << tag;
    }
}

TEST(MainMenuLayout, WithoutTranslationsTheKeysShowAndTheFindItemsSendTheFindActions)
{
    KPLMainMenu menu;
    KPLMainMenuTitles::apply(menu.topLevelActions(), KPLMainMenuTitles::table([](const QString &key) { return key; }));
    EXPECT_EQ(menu.itemWithTag(1000)->text(), QStringLiteral("New"));
    EXPECT_EQ(menu.itemWithTag(1002)->text(), QStringLiteral("Open..."));
    QMenu *find = menu.itemWithTag(20000)->menu();
    ASSERT_NE(find, nullptr);
    QStringList texts;
    QStringList selectors;
    for (QAction *item : find->actions()) {
        if (!item->isSeparator()) {
            texts << item->text();
            selectors << item->property("selector").toString();
        }
    }
    EXPECT_EQ(texts.first(), QStringLiteral("Menu - Find\u2026"));
    EXPECT_EQ(texts.last(), QStringLiteral("Menu - Jump to Selection"));
    EXPECT_EQ(selectors, (QStringList{QStringLiteral("showFindBar:"), QStringLiteral("showFindAndReplaceBar:"),
                                      QStringLiteral("findNext:"), QStringLiteral("findPrevious:"),
                                      QStringLiteral("useSelectionForFind:"),
                                      QStringLiteral("centerSelectionInVisibleArea:")}));
}

TEST(MainMenuLayout, TheEnglishTableHasEveryTitleKey)
{
    QFile file(ResourceFolder::filePath(QStringLiteral("strings/en.strings.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
    for (const QString &key : KPLMainMenuTitles::keys()) {
        EXPECT_TRUE(table.contains(key)) << qPrintable(key);
    }
    EXPECT_EQ(LocalizedStrings::shared().text(QStringLiteral("Menu - Find\u2026")), QStringLiteral("Find\u2026"));
}

// The View menu as the program titles it from the English table reads as plain English.
TEST(MainMenuLayout, TheViewTogglesReadAsTheyAreTitledInEnglish)
{
    KPLMainMenu menu;
    KPLMainMenuTitles::apply(menu.topLevelActions(), KPLMainMenuTitles::table(&KPLLocalizedString));
    const struct {
        int tag;
        const char *title;
    } cases[] = {
        {4015, "Show Local Pictures in Editor"},
        {4016, "LaTeX Live Preview in Editor"},
        {4012, "Change Current Line Background Color"},
    };
    for (const auto &c : cases) {
        QAction *item = menu.itemWithTag(c.tag);
        ASSERT_NE(item, nullptr) << c.tag;
        EXPECT_EQ(MenuMnemonics::withoutMark(item->text()), QString::fromUtf8(c.title)) << c.tag;
    }
}

TEST(MainMenuLayout, CheckForUpdatesStandsBeforeAboutInTheHelpMenuOnce)
{
    KPLMainMenu menu;
    QAction *item = menu.insertCheckForUpdatesItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(menu.insertCheckForUpdatesItem(), item);
    const QList<QAction *> items = menu.helpMenu()->actions();
    EXPECT_EQ(items.value(items.size() - 2), item);
    EXPECT_EQ(items.last(), menu.itemWithTag(5000));
    EXPECT_EQ(items.count(item), 1);
    EXPECT_EQ(item->property("selector").toString(), QStringLiteral("checkDevMateVersionForUpdate:"));
}

// Without an application menu its items end the menus where Linux users look for them, keeping
// their tags, actions and keys.
TEST(MainMenuLayout, TheApplicationMenuItemsEndFileEditAndHelp)
{
    KPLMainMenu menu;
    const struct {
        int tag;
        const char *menu;
        const char *selector;
        const char *key;
    } cases[] = {
        {5006, "File", "terminate:", "Ctrl+Q"},
        {5001, "Edit", "openPreferences:", "Ctrl+,"},
        {5000, "Help", "showAboutVorn:", ""},
    };
    for (const auto &c : cases) {
        QAction *item = menu.itemWithTag(c.tag);
        ASSERT_NE(item, nullptr) << c.tag;
        QMenu *owner = nullptr;
        for (QMenu *top : menu.menus()) {
            if (top->actions().contains(item)) {
                owner = top;
            }
        }
        ASSERT_NE(owner, nullptr) << c.tag;
        EXPECT_EQ(MenuMnemonics::withoutMark(owner->title()), QString::fromLatin1(c.menu)) << c.tag;
        EXPECT_EQ(owner->actions().last(), item) << c.tag;
        EXPECT_EQ(item->property("selector").toString(), QString::fromLatin1(c.selector)) << c.tag;
        EXPECT_EQ(item->shortcut(), QKeySequence(QString::fromLatin1(c.key))) << c.tag;
    }
    QAction *maximize = menu.itemWithTag(6001);
    ASSERT_NE(maximize, nullptr);
    EXPECT_EQ(MenuMnemonics::withoutMark(maximize->text()), QStringLiteral("Maximize"));
    EXPECT_EQ(maximize->property("selector").toString(), QStringLiteral("performZoom:"));
}

} // namespace
