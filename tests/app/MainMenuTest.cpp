#include "app/KPLMainMenu.h"
#include "app/KPLMainMenuTitles.h"
#include "core/MenuMnemonics.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>
#include <QTextEdit>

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

// Linux users open menus with Alt and a letter and choose items by letter: every menu title and
// item has a letter of its own in its menu, the common ones the letters a desktop user expects,
// also after the titles were retitled from the string table.
TEST(MainMenu, MenusAndTheirItemsHaveLettersOfTheirOwn)
{
    KPLMainMenu menu;
    KPLMainMenuTitles::apply(menu.topLevelActions(), KPLMainMenuTitles::table({}));
    menu.markMnemonics();
    QStringList bar;
    for (QMenu *top : menu.menus()) {
        bar << QKeySequence::mnemonic(top->title()).toString();
    }
    EXPECT_EQ(bar, (QStringList{"Alt+F", "Alt+E", "Alt+A", "Alt+V", "Alt+W", "Alt+H"}));

    const struct {
        int tag;
        const char *selector;
        char letter;
    } common[] = {
        {1000, nullptr, 'n'}, {1002, nullptr, 'o'}, {1006, nullptr, 's'}, {1007, nullptr, 'a'},
        {1009, nullptr, 'p'}, {5006, nullptr, 'q'}, {0, "undo:", 'u'},    {0, "redo:", 'r'},
        {2002, nullptr, 't'}, {2003, nullptr, 'c'}, {2006, nullptr, 'p'}, {2011, nullptr, 'a'},
    };
    for (const auto &c : common) {
        QAction *item = c.selector ? menu.itemWithSelector(QString::fromLatin1(c.selector)) : menu.itemWithTag(c.tag);
        ASSERT_NE(item, nullptr) << c.tag;
        EXPECT_EQ(MenuMnemonics::markedLetter(item->text()), QChar(c.letter)) << qPrintable(item->text());
    }
    // Letters differ within a menu; the short menus give each item one, the long ones (more items
    // than their titles have letters to share) most.
    for (QMenu *top : menu.menus()) {
        QSet<QChar> letters;
        int items = 0;
        for (QAction *item : top->actions()) {
            if (item->isSeparator()) {
                continue;
            }
            ++items;
            const QChar letter = MenuMnemonics::markedLetter(item->menu() ? item->menu()->title() : item->text());
            if (!letter.isNull()) {
                EXPECT_FALSE(letters.contains(letter)) << qPrintable(top->title() + " / " + item->text());
                letters.insert(letter);
            }
        }
        EXPECT_GE(letters.size(), items <= 16 ? items : items * 3 / 4) << qPrintable(top->title());
    }
    // The literal "&" of a title shows; the letter sits elsewhere.
    QAction *both = menu.itemWithTag(4003);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(MenuMnemonics::withoutMark(both->text()), QStringLiteral("Editor && Preview Panes"));
    EXPECT_FALSE(MenuMnemonics::markedLetter(both->text()).isNull());
    EXPECT_EQ(menu.itemAtPath(QStringLiteral("View/Editor && Preview Panes")), both);
}

// Alt+F in the text opens the File menu instead of typing "f"; an item's letter there chooses it.
TEST(MainMenu, AltAndALetterOpensItsMenuFromTheTextAndALetterChoosesTheItem)
{
    KPLMainMenu menu;
    QMainWindow window;
    auto *text = new QTextEdit(&window);
    window.setCentralWidget(text);
    menu.installOnWindow(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    text->setFocus();
    // An item without a key ("Reload the Library"): nothing here answers it, so it is made usable
    // once its menu has checked it.
    QAction *reload = menu.itemWithTag(1023);
    ASSERT_NE(reload, nullptr);
    const QChar letter = MenuMnemonics::markedLetter(reload->text());
    ASSERT_FALSE(letter.isNull());
    bool chosen = false;
    QObject::connect(reload, &QAction::triggered, &window, [&chosen] { chosen = true; });

    QTest::keyClick(text, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(text->toPlainText().isEmpty()) << qPrintable(text->toPlainText());
    QWidget *open = QApplication::activePopupWidget();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open, menu.menus().first());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(open));
    reload->setEnabled(true);
    QTest::keyClick(open, letter.toLatin1());
    EXPECT_TRUE(chosen);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

} // namespace
