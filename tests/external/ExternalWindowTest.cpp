#include "ExternalWindowFixture.h"

#include "external/KPLExternalTopCatFloderViewController.h"
#include "external/KPLExternalTopCatViewController.h"
#include "KPLEditorViewController.h"
#include "core/MyPreferences.h"
#include "library/KPLQuickLookPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTextDocument>

using namespace ExternalWindowTest;

namespace {

QStringList menuTitles(QMenu *menu)
{
    QStringList out;
    for (QAction *item : menu->actions()) {
        out << (item->isSeparator() ? QStringLiteral("-") : (item->isChecked() ? QStringLiteral("*") : QString()) + item->text());
    }
    return out;
}

} // namespace

TEST_F(ExternalWindow, ClicksOpenDocumentsPreviewOtherFilesAndDoubleClicksOpenTabs)
{
    const QString first = file("notes-folder/first.md");
    const QString upper = file("notes-folder/x.MD");
    const QString plain = file("notes-folder/notes", "plain");
    file("notes-folder/image.png", "png");
    addFolders({root + "/notes-folder"});
    KPLExternalWindowController *window = openWindow(first);
    KPLExternalTreeViewController *sidebar = window->sidebar();
    expand(window, root + "/notes-folder");
    Posted posted({kKPLExternalTreeViewControllerSelectionFileDidChangeNotification,
                   kKPLExternalTreeViewControllerDoubleClickedFileNotification});

    sidebar->outlineViewDoClickActionWithRow(row(window, upper));
    EXPECT_EQ(posted.list, QStringList{kKPLExternalTreeViewControllerSelectionFileDidChangeNotification + " " + upper});
    EXPECT_TRUE(ExternalTest::waitUntil([&] { return window->theDoc() && window->theDoc()->fileURL().toLocalFile() == upper; }));

    posted.list.clear();
    sidebar->outlineViewDoClickActionWithRow(row(window, plain));
    EXPECT_TRUE(posted.list.isEmpty());
    QStringList previewed = sidebar->qlPreviewSelectedFiles();
    previewed.sort();
    EXPECT_EQ(previewed, (QStringList{root + "/notes-folder/image.png", plain}));
    EXPECT_EQ(KPLQuickLookPanel::sharedPreviewPanel()->currentPreviewItemURL(), QUrl::fromLocalFile(plain));

    select(window, plain);
    sidebar->outlineViewDidDoubleClickAction();
    EXPECT_EQ(posted.list, QStringList{kKPLExternalTreeViewControllerDoubleClickedFileNotification + " " + plain + ";"});

    // Return on a file of this sidebar opens a new tab; another outline's Return does nothing here.
    posted.list.clear();
    KPLTreeOutlineView other;
    NotificationCenter::defaultCenter().post(kKPLOutlineViewEnterKeyDownNotification, &other);
    EXPECT_TRUE(posted.list.isEmpty());
    select(window, first);
    NotificationCenter::defaultCenter().post(kKPLOutlineViewEnterKeyDownNotification, sidebar->outlineView());
    EXPECT_EQ(posted.list, QStringList{kKPLExternalTreeViewControllerDoubleClickedFileNotification + " " + first + ";"});
    KPLQuickLookPanel::sharedPreviewPanel()->close();
}

TEST_F(ExternalWindow, SortMenuChecksTheSettingsOrderAndReordersFiles)
{
    const QString doc = file("sorted/b.md");
    file("sorted/a.md");
    file("sorted/c.md");
    folder("sorted/sub");
    addFolders({root + "/sorted"});
    MyPreferences::sharedInstance()->setExternalModeSortType(0);
    KPLExternalWindowController *window = openWindow(doc);
    expand(window, root + "/sorted");
    KPLExternalTreeViewController *sidebar = window->sidebar();

    sidebar->menuNeedsUpdate(row(window, doc));
    const QStringList titles = menuTitles(sidebar->contextMenu());
    EXPECT_EQ(titles.mid(3, 7), (QStringList{"-", "*Create Date DESC", "Create Date ASC", "File Name DESC", "File Name ASC",
                                             "Modify Date DESC", "Modify Date ASC"}));
    sidebar->changeSortType(3);
    EXPECT_EQ(children(window, root + "/sorted"), (QStringList{"sub", "a.md", "b.md", "c.md"}));
    sidebar->changeSortType(4);
    EXPECT_EQ(children(window, root + "/sorted"), (QStringList{"sub", "c.md", "b.md", "a.md"}));
    EXPECT_EQ(MyPreferences::sharedInstance()->externalModeSortType(), 4);
    MyPreferences::sharedInstance()->setExternalModeSortType(0);
}

TEST_F(ExternalWindow, NewDocumentsGetAFreeNameAndOpenWithTheCaretAfterTheHeadingMark)
{
    const QString doc = file("days/2024-05-01.md");
    file("days/2024-05-01-1.md");
    addFolders({root + "/days"});
    KPLExternalWindowController *window = openWindow(doc);
    KPLExternalTreeViewController *sidebar = window->sidebar();
    expand(window, root + "/days");

    // No folder chosen: the error sheet.
    sidebar->outlineView()->selectionModel()->clearSelection();
    window->newDocument(nullptr);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown.last().contains("please select a folder first"));

    alerts->typed = {"2024-05-01", "notes.txt", "../x"};
    for (int i = 0; i < 3; ++i) {
        command(window, root + "/days", "newDocumentMenuAction:");
    }
    const QString made = root + "/days/2024-05-01-2.md";
    EXPECT_EQ(VornTest::readFile(made), "# ");
    EXPECT_EQ(VornTest::readFile(root + "/days/notes.txt"), "# ");
    EXPECT_FALSE(QFileInfo::exists(root + "/x.md"));
    EXPECT_FALSE(QFileInfo::exists(root + "/x"));
    EXPECT_TRUE(alerts->shown.last().startsWith("Error:"));
    EXPECT_TRUE(row(window, made).isValid());
    EXPECT_TRUE(ExternalTest::waitUntil([&] { return tabPaths(window).contains(root + "/days/notes.txt"); }));
    EXPECT_TRUE(tabPaths(window).contains(made));
}

TEST_F(ExternalWindow, RenamingMovesFilesWithoutReplacingAndOpenDocumentsFollow)
{
    const QString a = file("ren/a.md", "A");
    const QString taken = file("ren/taken.md", "T");
    const QString inner = file("ren/d/n.md", "N");
    addFolders({root + "/ren"});
    KPLExternalWindowController *window = openWindow(a);
    ASSERT_TRUE(ExternalTest::waitUntil([&] { return tabPaths(window) == QStringList{a}; }));
    window->addNewOrReplaceExternalTabByPath(inner, false, true);
    expand(window, root + "/ren");
    ASSERT_TRUE(ExternalTest::waitUntil([&] { return tabPaths(window).size() == 2; })) << tabPaths(window).join(",").toStdString();
    Posted posted({kKPLExternalTabsControlRearrageDataNotification});
    KPLExternalTreeViewController *sidebar = window->sidebar();

    auto rename = [&](const QString &path, const QString &name) {
        sidebar->setClickedIndex(row(window, path));
        sidebar->settingCatButtonAction();
        KPLExternalTopCatFloderViewController *popover = sidebar->showCatEditFloderVC();
        ASSERT_TRUE(popover && popover->isPopoverShown());
        popover->tbName()->setText(name);
        pressReturn(popover->tbName());
        EXPECT_FALSE(popover->isPopoverShown());
    };

    rename(a, "taken.md");
    EXPECT_EQ(VornTest::readFile(a), "A");
    EXPECT_EQ(VornTest::readFile(taken), "T");

    rename(a, "b.md");
    const QString b = root + "/ren/b.md";
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(VornTest::readFile(b), "A");
    EXPECT_TRUE(tabPaths(window).contains(b));
    EXPECT_TRUE(posted.list.contains(kKPLExternalTabsControlRearrageDataNotification + " " + b));
    EXPECT_TRUE(row(window, b).isValid());

    rename(root + "/ren/d", "e");
    const QString moved = root + "/ren/e/n.md";
    EXPECT_EQ(VornTest::readFile(moved), "N");
    KPLDocument *doc = nullptr;
    for (KPLDocumentInterface *open : documents.documents()) {
        if (static_cast<KPLDocument *>(open)->fileURL() == QUrl::fromLocalFile(moved)) {
            doc = static_cast<KPLDocument *>(open);
        }
    }
    ASSERT_TRUE(doc);
    doc->textStorage()->setPlainText("changed");
    bool saved = false;
    doc->saveDocument([&saved](bool ok, const QString &) { saved = ok; });
    EXPECT_TRUE(ExternalTest::waitUntil([&] { return saved; }));
    EXPECT_TRUE(VornTest::readFile(moved).startsWith("changed"));
    EXPECT_FALSE(QFileInfo::exists(inner));
    EXPECT_TRUE(tabPaths(window).contains(moved));
}
