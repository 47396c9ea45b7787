// The program as it starts, off-screen, on a library: every text its menus, windows and preference
// panes show reads as it should. A key of the string table without a text of its own never shows,
// and an "&" of a text never turns into the mark of a shortcut letter (menus mark their letters
// with one "&" of their own, before a letter).
#include "app/DynamicMenus.h"
#include "tests/launch/ProgramOnALibrary.h"

#include "launch/VornLaunch.h"
#include "app/AppDelegate.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLMainMenu.h"
#include "app/KPLPreferencesWindowController.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MenuMnemonics.h"
#include "core/MyPreferences.h"
#include "library/KPLBaseWindowController.h"
#include "library/KPLListViewController.h"
#include "library/KPLTreeOutlineView.h"
#include "library/KPLTreeViewController.h"
#include "platform/Bookmark.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QToolButton>

namespace {

// One shown text: where it shows, and whether its widget reads "&" as a shortcut mark.
struct Shown {
    QString where;
    QString text;
    bool readsMnemonics = false;
    bool marksALetter = false;
};

class ShownTexts
{
public:
    void addMenu(QMenu *menu, const QString &where)
    {
        if (!menu || m_menus.contains(menu)) {
            return;
        }
        m_menus.insert(menu);
        // Menus filled when they open fill now.
        Q_EMIT menu->aboutToShow();
        add(where, menu->title(), true, true);
        for (QAction *item : menu->actions()) {
            if (item->isSeparator()) {
                continue;
            }
            add(where, item->text(), true, true);
            add(where, item->toolTip(), false);
            addMenu(item->menu(), where + QStringLiteral(" > ") + item->text());
        }
    }

    void addWidget(QWidget *root, const QString &where)
    {
        if (!root) {
            return;
        }
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        for (QWidget *widget : widgets) {
            const QString at = where + QLatin1Char('/') + widget->objectName();
            add(at, widget->toolTip(), false);
            if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
                add(at, button->text(), true);
                if (auto *tool = qobject_cast<QToolButton *>(widget)) {
                    addMenu(tool->menu(), at);
                }
            } else if (auto *label = qobject_cast<QLabel *>(widget)) {
                if (label->textFormat() != Qt::RichText) {
                    add(at, label->text(), label->buddy() != nullptr);
                }
            } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
                add(at, group->title(), true);
            } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
                for (int i = 0; i < combo->count(); ++i) {
                    add(at, combo->itemText(i), false);
                }
            } else if (auto *field = qobject_cast<QLineEdit *>(widget)) {
                add(at, field->placeholderText(), false);
            } else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
                for (int i = 0; i < tabs->count(); ++i) {
                    add(at, tabs->tabText(i), true);
                }
            } else if (auto *menu = qobject_cast<QMenu *>(widget)) {
                addMenu(menu, at);
            }
            for (QAction *item : widget->actions()) {
                // The menu bar's titles and the main menu's items a window carries have their letters.
                add(at, item->text(), true, qobject_cast<QMenuBar *>(widget) != nullptr || m_mainMenuItems.contains(item));
                addMenu(item->menu(), at);
            }
        }
        for (QMenu *menu : root->findChildren<QMenu *>()) {
            addMenu(menu, where + QLatin1Char('/') + menu->objectName());
        }
    }

    // One line per shown key of the table that has no text, and per "&" taken as a shortcut mark.
    QStringList faults() const
    {
        const QStringList missed = KPLLocalizedStringMisses();
        const QSet<QString> misses(missed.cbegin(), missed.cend());
        static const QRegularExpression loneAmpersand(QStringLiteral("(^|[^&])&([^&]|$)"));
        QStringList found;
        QSet<QString> reported;
        for (const Shown &shown : m_shown) {
            QString text = shown.text;
            if (shown.marksALetter) {
                // A menu's own mark: one "&" before a letter or digit.
                const QString unmarked = MenuMnemonics::withoutMark(text);
                const QChar letter = MenuMnemonics::markedLetter(text);
                if (unmarked.size() != text.size() && (unmarked.size() + 1 != text.size() || !letter.isLetterOrNumber())) {
                    found << QStringLiteral("eaten \"&\": %1: %2").arg(shown.where, text);
                }
                text = unmarked;
            }
            if (shown.readsMnemonics) {
                // "&&" shows as "&"; one "&" alone is eaten.
                QString rest = text;
                rest.replace(QLatin1String("&&"), QString());
                if (rest.contains(QLatin1Char('&'))) {
                    found << QStringLiteral("eaten \"&\": %1: %2").arg(shown.where, text);
                }
                text.replace(QLatin1String("&&"), QLatin1String("&"));
            }
            if (misses.contains(text) && !reported.contains(text)) {
                reported.insert(text);
                found << QStringLiteral("key without a text: %1: %2").arg(shown.where, text);
            }
        }
        return found;
    }

    int count() const { return int(m_shown.size()); }
    // The items of the main menu (titled with letters of their own).
    void setMainMenuItems(const QSet<QAction *> &items) { m_mainMenuItems = items; }

private:
    void add(const QString &where, const QString &text, bool readsMnemonics, bool marksALetter = false)
    {
        if (!text.trimmed().isEmpty()) {
            m_shown.append({where, text, readsMnemonics, marksALetter});
        }
    }

    QList<Shown> m_shown;
    QSet<QMenu *> m_menus;
    QSet<QAction *> m_mainMenuItems;
};

void runFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Every row of the outline, parents before their children.
QList<QModelIndex> allRows(QAbstractItemModel *model, const QModelIndex &parent = QModelIndex())
{
    QList<QModelIndex> rows;
    for (int row = 0; model && row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        rows << index << allRows(model, index);
    }
    return rows;
}

} // namespace

TEST(ShownTexts, MenusWindowsAndPanesShowNoRawKeyAndKeepEveryAmpersand)
{
    const QString home = VornTest::homePath();
    const QString lib = home + QStringLiteral("/Vorn Library");
    ASSERT_TRUE(makeMainLibrary(lib));

    VornLaunch launch;
    ASSERT_TRUE(startTheProgram(launch));
    AppDelegate *app = launch.delegate();
    const QList<KPLBaseWindowControllerInterface *> windows = KPLBaseWindowControllerInterface::orderedWindowControllers();
    ASSERT_FALSE(windows.isEmpty());
    auto *window = dynamic_cast<KPLBaseWindowController *>(windows.first());
    ASSERT_TRUE(window);
    runFor(500);

    ShownTexts shown;
    QSet<QAction *> mainMenuItems;
    for (const KPLMainMenu::Entry &entry : app->dynamicMenus()->mainMenu()->entries()) {
        mainMenuItems.insert(entry.item);
    }
    shown.setMainMenuItems(mainMenuItems);
    for (QAction *top : app->dynamicMenus()->mainMenu()->topLevelActions()) {
        shown.addMenu(top->menu(), QStringLiteral("main menu"));
    }
    shown.addWidget(window->windowWidget(), QStringLiteral("library window"));

    // The context menus of every tree row, and the document list's menu for each of them.
    auto *tree = dynamic_cast<KPLTreeViewController *>(window->treeViewVC());
    KPLListViewController *list = window->listViewVC();
    ASSERT_TRUE(tree && list);
    for (const QModelIndex &row : allRows(tree->outlineView()->model())) {
        tree->menuNeedsUpdate(row);
        shown.addMenu(tree->contextMenu(), QStringLiteral("tree menu ") + row.data().toString());
        tree->outlineView()->setCurrentIndex(row);
        tree->outlineViewDoClickActionWithRow(row);
        runFor(50);
        list->menuNeedsUpdate(-1);
        shown.addMenu(list->contextMenu(), QStringLiteral("list menu ") + row.data().toString());
    }

    // Every preference pane.
    KPLPreferencesWindowController *preferences = app->preferencesWindowController();
    ASSERT_TRUE(preferences);
    preferences->showWindow();
    for (int pane = 0; pane < preferences->panes().size(); ++pane) {
        preferences->selectPaneAtIndex(pane);
        runFor(50);
    }
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() || top == preferences->window()) {
            shown.addWidget(top, top->windowTitle().isEmpty() ? top->metaObject()->className() : top->windowTitle());
        }
    }

    EXPECT_GT(shown.count(), 300);
    const QStringList faults = shown.faults();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    app->terminate();
}
