/*
 * Checks the window that stands in for the first-run window: its message quotes the library path,
 * or says there is no library when the path is empty, and its button runs the quit action.
 */
#include "FirstRunStandInWindow.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

TEST(FirstRunStandInWindow, NamesTheMissingLibraryAndQuitsFromItsButton)
{
    EXPECT_TRUE(FirstRunStandInWindow::messageForLibrary(QStringLiteral("/home/u/Vorn Library"))
                    .contains(QLatin1String("\"/home/u/Vorn Library\"")));
    EXPECT_TRUE(FirstRunStandInWindow::messageForLibrary(QString()).contains(QLatin1String("no library")));

    std::unique_ptr<KPLFirstRunWindowControllerInterface> made = KPLFirstRunWindowControllerInterface::make();
    // The factory returns the interface, so the cast proves which class it made and gives access
    // to setQuitAction(), which here counts instead of quitting.
    auto *standIn = dynamic_cast<FirstRunStandInWindow *>(made.get());
    ASSERT_NE(standIn, nullptr);
    int quits = 0;
    standIn->setQuitAction([&] { ++quits; });
    standIn->showWindow(nullptr);
    ASSERT_NE(standIn->window(), nullptr);
    EXPECT_TRUE(standIn->window()->isVisible());
    EXPECT_FALSE(standIn->window()->findChild<QLabel *>()->text().isEmpty());
    standIn->window()->findChild<QPushButton *>(QStringLiteral("quitButton"))->click();
    EXPECT_EQ(quits, 1);
}
