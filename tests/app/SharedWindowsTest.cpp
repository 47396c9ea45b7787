// The run's one preferences window and one About window, each made on first use: the panes of
// higher libraries come from the makers, the others are the application's own.
#include "app/SharedWindows.h"

#include "app/HigherLibraryMakers.h"
#include "app/KPLAbout.h"
#include "app/KPLPreferencesWindowController.h"
#include "app/KPLStandInPreferencesViewController.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QWidget>

namespace {

TEST(SharedWindows, ThePreferencesWindowIsMadeOnceWithTheMakersPanes)
{
    HigherLibraryMakers makers;
    int made = 0;
    makers.setPreferencePaneMaker(2, [&made] {
        ++made;
        return new KPLStandInPreferencesViewController(QStringLiteral("Made"), QStringLiteral("Made"), QIcon());
    });
    QObject parent;
    SharedWindows windows(makers, &parent);
    KPLPreferencesWindowController *preferences = windows.preferencesWindowController();
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(windows.preferencesWindowController(), preferences);
    EXPECT_EQ(made, 1);

    QStringList identifiers;
    for (KPLBasePreferencesViewController *pane : preferences->panes()) {
        identifiers << pane->viewIdentifier();
    }
    EXPECT_EQ(identifiers, (QStringList{"GeneralPreferences", "ThemesPreferences", "Made", "BackupPreferences",
                                        "AdvancedPreferences"}));

    EXPECT_TRUE(windows.openPreferencesPane(3));
    EXPECT_EQ(preferences->selectedIndex(), 3);
    EXPECT_TRUE(preferences->window()->isVisible());
    preferences->window()->close();
}

TEST(SharedWindows, TheAboutWindowIsMadeAtItsFirstShowingAndKept)
{
    HigherLibraryMakers makers;
    QObject parent;
    SharedWindows windows(makers, &parent);
    EXPECT_EQ(windows.aboutWC(), nullptr);
    windows.showAboutVorn();
    KPLAbout *about = windows.aboutWC();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->parent(), &parent);
    EXPECT_TRUE(about->window()->isVisible());
    about->window()->close();
    windows.showAboutVorn();
    EXPECT_EQ(windows.aboutWC(), about);
    EXPECT_TRUE(about->window()->isVisible());
    about->window()->close();
}

} // namespace
