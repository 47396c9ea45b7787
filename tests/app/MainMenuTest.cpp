#include "app/KPLMainMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <memory>

namespace {

// Quitting with a menu open: the menu that holds the focus is deleted with the main menu, and the
// focus moving away from it must not re-check items of menus already gone.
TEST(MainMenu, EndsCleanlyWhileOneOfItsMenusHoldsTheFocus)
{
    auto mainMenu = std::make_unique<KPLMainMenu>();
    const QList<QAction *> tops = mainMenu->topLevelActions();
    ASSERT_GE(tops.size(), 2);
    QMenu *open = tops.at(1)->menu();
    ASSERT_NE(open, nullptr);
    open->popup(QPoint(10, 10));
    open->activateWindow();
    open->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), open);

    mainMenu.reset();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

} // namespace
