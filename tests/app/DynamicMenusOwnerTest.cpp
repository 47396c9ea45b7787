// The dynamic menus as an object of their own: a main menu and settings copies apart from the
// delegate's, filled from the delegate's folders and accounts.
#include "app/DynamicMenus.h"

#include "app/KPLMainMenu.h"
#include "app/KPLMainMenuTitles.h"
#include "app/SharedServices.h"
#include "tests/kit/AppDelegateHolder.h"
#include "core/MyPreferences.h"
#include "tests/app/PublishingAccountsInMemory.h"
#include "tests/support/TestSupport.h"
#include "tests/app/MenuTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>

namespace {

using VornTest::checked;
using VornTest::titles;

struct DynamicMenusOwner : ::testing::Test {
    MyPreferences *prefs = MyPreferences::sharedInstance();
    std::shared_ptr<PublishingAccountsInMemory> accounts = std::make_shared<PublishingAccountsInMemory>();
    AppDelegateHolder app;

    void SetUp() override
    {
        QDir(themesFolderUnderDataRoot()).removeRecursively();
        prefs->setEditorDarkThemeName(QString());
        prefs->setDocumentListDisplayType(0);
        prefs->setIsDarkThemes(false);
        app.make();
        app.owners().services->setPublishingServiceManager(accounts);
    }
    void TearDown() override
    {
        prefs->setIsDarkThemes(false);
        app.reset();
        QDir(themesFolderUnderDataRoot()).removeRecursively();
    }
    static QMenu *submenu(DynamicMenus &menus, const char *outlet)
    {
        QAction *holder = menus.menuOutlet(QString::fromLatin1(outlet));
        return holder ? holder->menu() : nullptr;
    }
};

TEST_F(DynamicMenusOwner, ItsPublishSubmenuIsRebuiltAfterAnAccountChange)
{
    DynamicMenus menus(*app.get());
    menus.setupUIData();
    QMenu *publish = submenu(menus, "publishMenuItem");
    ASSERT_NE(publish, nullptr);
    EXPECT_NE(menus.mainMenu(), app.owners().menus->mainMenu()) << "a main menu of its own";
    EXPECT_EQ(titles(publish).mid(13), QStringList({"Setting Publish to Wordpress, Evernote...", "-"}));

    accounts->add("Blog");
    accounts->announce();
    EXPECT_EQ(titles(publish).mid(13), QStringList({"Blog", "-"}));
    EXPECT_EQ(KPLMainMenuTitles::tagOf(publish->actions().at(13)), 5410);
    accounts->add("Notes");
    accounts->announce();
    EXPECT_EQ(titles(publish).mid(13), QStringList({"Blog", "Notes", "-"}));
    EXPECT_EQ(KPLMainMenuTitles::tagOf(publish->actions().at(14)), 5411);
}

TEST_F(DynamicMenusOwner, CheckMarksFollowTheSettingsItIsToldOf)
{
    ASSERT_TRUE(VornTest::writeFile(themesFolderUnderDataRoot() + "/EditorThemes/Dawn.style", "x"));
    ASSERT_TRUE(VornTest::writeFile(themesFolderUnderDataRoot() + "/EditorThemes/Dusk.style", "x"));
    prefs->setEditorDarkThemeName("Dawn");
    DynamicMenus menus(*app.get());
    menus.setupUIData();
    QMenu *dark = submenu(menus, "editorDarkThemesMenuItem");
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(checked(dark), QStringList({"Dawn"}));
    QAction *darkMode = menus.menuOutlet(4014);
    ASSERT_NE(darkMode, nullptr);
    EXPECT_FALSE(darkMode->isChecked());

    prefs->setEditorDarkThemeName("Dusk");
    prefs->setIsDarkThemes(true);
    menus.preferencesChangeNotification();
    EXPECT_EQ(checked(dark), QStringList({"Dusk"}));
    EXPECT_TRUE(darkMode->isChecked());

    // The List Style item stores its tag and moves the mark within its own menu.
    QMenu *styles = submenu(menus, "noteListDisplayTypeMenuItem");
    ASSERT_NE(styles, nullptr);
    EXPECT_EQ(checked(styles), QStringList({"Default Style"}));
    menus.changeListStyleAction(styles->actions().at(2));
    EXPECT_EQ(prefs->documentListDisplayType(), 2);
    EXPECT_EQ(checked(styles), QStringList({"Title Only Style"}));
}

} // namespace
