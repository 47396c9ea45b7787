#include "tests/external/ExternalWindowFixture.h"

#include "external/KPLExternalTopCatFloderViewController.h"
#include "external/KPLExternalTopCatViewController.h"
#include "editor/KPLEditorViewController.h"
#include "core/MyPreferences.h"
#include "library/KPLExternalListDataItem.h"
#include "library/KPLQuickLookPanel.h"
#include "library/KPLSplitViewController.h"
#include "platform/UrlOpener.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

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
    emit other.enterKeyDown();
    EXPECT_TRUE(posted.list.isEmpty());
    select(window, first);
    emit sidebar->outlineView()->enterKeyDown();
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
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_TRUE(alerts->texts(QStringLiteral(" | ")).last().contains("please select a folder first"));

    alerts->typedTexts = {"2024-05-01", "notes.txt", "../x"};
    for (int i = 0; i < 3; ++i) {
        command(window, root + "/days", "newDocumentMenuAction:");
    }
    const QString made = root + "/days/2024-05-01-2.md";
    EXPECT_EQ(VornTest::readFile(made), "# ");
    EXPECT_EQ(VornTest::readFile(root + "/days/notes.txt"), "# ");
    EXPECT_FALSE(QFileInfo::exists(root + "/x.md"));
    EXPECT_FALSE(QFileInfo::exists(root + "/x"));
    EXPECT_TRUE(alerts->texts(QStringLiteral(" | ")).last().startsWith("Error:"));
    EXPECT_TRUE(row(window, made).isValid());
    EXPECT_TRUE(ExternalTest::waitUntil([&] { return tabPaths(window).contains(root + "/days/notes.txt"); }));
    EXPECT_TRUE(tabPaths(window).contains(made));
}

// The alerts of New Document and New Folder, put up by the program's own presenter: their field
// has the keys at once with its proposed text selected and stands above the buttons, so the name
// typed, ended with Return, names what is made.
TEST_F(ExternalWindow, NamesTypedIntoTheNewDocumentAndNewFolderAlertsNameWhatIsMade)
{
    const QString doc = file("typed/first.md");
    addFolders({root + "/typed"});
    KPLExternalWindowController *window = openWindow(doc);
    expand(window, root + "/typed");
    delegate.owners().services->setAlertPresenter(std::make_shared<KPLAlertPresenter>());
    const struct {
        const char *action;
        QString typed;
        QString made;
    } cases[] = {
        {"newDocumentMenuAction:", QStringLiteral("Trip plans"), root + "/typed/Trip plans.md"},
        {"newExternalFloder:", QStringLiteral("Photos"), root + "/typed/Photos"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        bool shown = false;
        bool focused = false;
        bool selected = false;
        bool above = false;
        QTimer poll;
        poll.setInterval(20);
        QDeadlineTimer settled;
        QObject::connect(&poll, &QTimer::timeout, window, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isActiveWindow() || !QApplication::focusWidget()) {
                return;
            }
            auto *field = box->findChild<QLineEdit *>();
            // The box is up: the keys go where the focus is now, or soon after.
            if (!shown) {
                shown = true;
                settled.setRemainingTime(2000);
            }
            focused = field && QApplication::focusWidget() == field;
            if (!focused && !settled.hasExpired()) {
                return;
            }
            poll.stop();
            auto *buttons = box->findChild<QDialogButtonBox *>();
            selected = field && !field->text().isEmpty() && field->selectedText() == field->text();
            above = field && buttons
                && field->mapTo(box, QPoint(0, field->height())).y() <= buttons->mapTo(box, QPoint(0, 0)).y();
            // Typed where the keys go, then Return.
            QKeyEvent typing(QEvent::KeyPress, 0, Qt::NoModifier, c.typed);
            QApplication::sendEvent(QApplication::focusWidget(), &typing);
            pressReturn(QApplication::focusWidget());
        });
        poll.start();
        command(window, root + "/typed", QString::fromLatin1(c.action));
        poll.stop();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(focused) << "the field does not have the keys";
        EXPECT_TRUE(selected) << "the proposed text is not selected";
        EXPECT_TRUE(above) << "the field is not above the buttons";
        EXPECT_TRUE(QFileInfo::exists(c.made)) << QDir(root + "/typed").entryList().join(u',').toStdString();
    }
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
    for (KPLDocument *open : documents.documents()) {
        if (open->fileURL() == QUrl::fromLocalFile(moved)) {
            doc = open;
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

TEST_F(ExternalWindow, TrashMovesItemsAndTellsTheTabsWhileRemovingAFolderLeavesTheDisk)
{
    const QString doc = file("bin/keep.md");
    const QString gone = file("bin/gone.md");
    const QString sub = folder("bin/sub");
    file("bin/sub/inside.md");
    const QString other = file("other/o.md");
    addFolders({root + "/bin", root + "/other"});
    KPLExternalWindowController *window = openWindow(doc);
    ASSERT_TRUE(ExternalTest::waitUntil([&] { return tabPaths(window) == QStringList{doc}; }));
    window->addNewOrReplaceExternalTabByPath(gone, false, true);
    ASSERT_TRUE(ExternalTest::waitUntil([&] { return tabPaths(window).size() == 2; }));
    expand(window, root + "/bin");
    Posted posted({kKPLDocumentFileDidDeleteNotification});

    command(window, gone, "deleteCategoryMenuAction:");
    command(window, sub, "deleteCategoryMenuAction:");
    command(window, root + "/other", "deleteCategoryMenuAction:");

    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    EXPECT_TRUE(QFileInfo::exists(trash + "/files/gone.md"));
    EXPECT_TRUE(QFileInfo::exists(trash + "/info/gone.md.trashinfo"));
    EXPECT_TRUE(QFileInfo::exists(trash + "/files/sub/inside.md"));
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_EQ(posted.list, (QStringList{kKPLDocumentFileDidDeleteNotification + " " + gone,
                                        kKPLDocumentFileDidDeleteNotification + " " + sub}));
    EXPECT_EQ(tabPaths(window), QStringList{doc});
    EXPECT_EQ(children(window, "Folders").size(), 1);
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_EQ(children(window, root + "/bin"), QStringList{"keep.md"});
    EXPECT_TRUE(alerts->texts(QStringLiteral(" | ")).first().startsWith("Delete selected item."));
}

TEST_F(ExternalWindow, TrashingAFolderTogetherWithFilesInsideItReportsNoFailureAndClosesTheirTabs)
{
    const QString keep = file("box/keep.md");
    const QString sub = folder("box/boxed");
    const QString inside = file("box/boxed/inside.md");
    const QString deeper = file("box/boxed/deep/deeper.md");
    addFolders({root + "/box"});
    KPLExternalWindowController *window = openWindow(keep);
    ASSERT_TRUE(ExternalTest::waitUntil([&] { return tabPaths(window) == QStringList{keep}; }));
    window->addNewOrReplaceExternalTabByPath(inside, false, true);
    ASSERT_TRUE(ExternalTest::waitUntil([&] { return tabPaths(window).size() == 2; }));
    expand(window, root + "/box");
    expand(window, sub);
    expand(window, sub + "/deep");
    QItemSelectionModel *selection = window->sidebar()->outlineView()->selectionModel();
    for (const QString &path : {sub, inside, deeper}) {
        selection->select(row(window, path), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    Posted posted({kKPLDocumentFileDidDeleteNotification});

    command(window, sub, "deleteCategoryMenuAction:");

    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    EXPECT_TRUE(QFileInfo::exists(trash + "/files/boxed/inside.md"));
    EXPECT_TRUE(QFileInfo::exists(trash + "/files/boxed/deep/deeper.md"));
    EXPECT_FALSE(QFileInfo::exists(sub));
    EXPECT_EQ(alerts->count(), 1) << alerts->texts(QStringLiteral(" | ")).join("\n").toStdString();
    EXPECT_TRUE(posted.list.contains(kKPLDocumentFileDidDeleteNotification + " " + inside));
    EXPECT_EQ(tabPaths(window), QStringList{keep});
    EXPECT_EQ(children(window, root + "/box"), QStringList{"keep.md"});
}

TEST_F(ExternalWindow, SettingsPopoverSavesOnCloseKeepingAnEmptiedName)
{
    const QString doc = file("set/a.md");
    addFolders({root + "/set"});
    KPLExternalWindowController *window = openWindow(doc);
    Posted posted({kKPLHighlighterMediaPathDidChangedNotification});
    KPLExternalTreeViewController *sidebar = window->sidebar();
    auto open = [&] {
        command(window, root + "/set", "settingCatButtonAction:");
        KPLExternalTopCatViewController *popover = sidebar->showCatEditSiteVC();
        EXPECT_TRUE(popover && popover->isPopoverShown());
        return popover;
    };

    KPLExternalTopCatViewController *popover = open();
    const QString name = popover->tbName()->text();
    EXPECT_EQ(name, "set");
    popover->tbName()->clear();
    popover->tbMediaFloder()->setText("pictures");
    pressReturn(popover->tbName());
    EXPECT_FALSE(popover->isPopoverShown());
    EXPECT_EQ(posted.list.size(), 1);
    const auto item = KPLExternalTreeModel::itemAt(row(window, root + "/set"));
    EXPECT_EQ(item->rootSourceItem()->settingData()->name(), "set");
    EXPECT_EQ(item->rootSourceItem()->settingData()->mediaFloder(), "pictures");

    popover = open();
    EXPECT_EQ(popover->tbMediaFloder()->text(), "pictures");
    popover->puFloderType()->setCurrentIndex(1 - popover->puFloderType()->currentIndex());
    popover->tbName()->setText("Renamed");
    popover->closePopover();
    EXPECT_EQ(posted.list.size(), 1);
    EXPECT_EQ(row(window, root + "/set").data().toString(), "Renamed");
    EXPECT_TRUE(VornTest::readFile(root + "/set/.VornMetaData/setting.json").contains("Renamed"));
}

TEST_F(ExternalWindow, FilesWrittenByOtherProgramsAppearKeepingExpansionAndSelection)
{
    const QString doc = file("live/a.md");
    folder("live/sub");
    addFolders({root + "/live"});
    KPLExternalWindowController *window = openWindow(doc);
    expand(window, root + "/live");
    expand(window, root + "/live/sub");
    select(window, doc);
    ExternalTest::settle(300); // the watcher is listening

    ASSERT_TRUE(VornTest::writeFile(root + "/live/sub/new.md", "outside"));
    EXPECT_TRUE(ExternalTest::waitUntil([&] { return children(window, root + "/live/sub") == QStringList{"new.md"}; }));
    KPLTreeOutlineView *outline = window->sidebar()->outlineView();
    EXPECT_TRUE(outline->isExpanded(row(window, root + "/live/sub")));
    const QModelIndexList selected = outline->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first(), row(window, doc));
}

TEST_F(ExternalWindow, ARecordComesBackWithItsTabsAndExpandedFolders)
{
    const QString one = file("s/one/1.md");
    const QString two = file("s/two/2.md");
    folder("s/three");
    addFolders({root + "/s"});
    const QVariantMap record{
        {"type", "ext"},
        {"categoriesState", QVariantMap{{root + "/s/one", 1}, {root + "/s/two", 1}}},
        {"openedTabs", QVariantList{QVariantMap{{"fullPath", one}, {"editorAreaState", 0}},
                                    QVariantMap{{"fullPath", two}, {"editorAreaState", 0}}}},
        {"currentDocPath", two},
        {"paneState", 3},
        {"pw1", 230.0},
    };
    KPLExternalWindowController *window = openWindow(two, record);
    KPLTreeOutlineView *outline = window->sidebar()->outlineView();
    EXPECT_FALSE(outline->isExpanded(row(window, "Folders")));
    EXPECT_TRUE(outline->isExpanded(row(window, root + "/s/one")));
    EXPECT_TRUE(outline->isExpanded(row(window, root + "/s/two")));
    EXPECT_FALSE(outline->isExpanded(row(window, root + "/s/three")));
    EXPECT_TRUE(ExternalTest::waitUntil([&] { return tabPaths(window) == (QStringList{one, two}); }))
        << tabPaths(window).join(",").toStdString();

    // Applied once only.
    window->setupTheWindowTabsAndTreeState();
    EXPECT_EQ(tabPaths(window), (QStringList{one, two}));

    const QVariantMap written = window->theWindowStates();
    EXPECT_EQ(written.size(), 8);
    EXPECT_NEAR(written.value("pw1").toDouble(), 230.0, 1.0);
    EXPECT_EQ(written.value("categoriesState").toMap().keys(), (QStringList{root + "/s/one", root + "/s/two"}));
    EXPECT_EQ(written.value("currentDocPath").toString(), two);
    const QList<std::shared_ptr<KPLExternalListDataItem>> rows = window->tabsOpenedDocumentData();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->realPath(), two);
    EXPECT_EQ(rows[1]->realPath(), one);
}

TEST_F(ExternalWindow, ExpandAllEndsAtALinkToAnAncestor)
{
    const QString doc = file("loop/a/deep.md");
    ASSERT_TRUE(QFile::link(root + "/loop", root + "/loop/a/back"));
    addFolders({root + "/loop"});
    KPLExternalWindowController *window = openWindow(doc);
    command(window, root + "/loop", "expandAllAction:");
    KPLTreeOutlineView *outline = window->sidebar()->outlineView();
    EXPECT_TRUE(outline->isExpanded(row(window, root + "/loop/a")));
    // The link shows as a row; its folder was seen already and stays closed.
    EXPECT_TRUE(row(window, root + "/loop/a/back").isValid());
    EXPECT_FALSE(outline->isExpanded(row(window, root + "/loop/a/back")));

    // Revealing walks down only the way to the file.
    outline->collapse(row(window, root + "/loop"));
    window->sidebar()->revealFileNavigatorWithURL(QUrl::fromLocalFile(doc));
    EXPECT_EQ(outline->selectionModel()->selectedRows(), QModelIndexList{row(window, doc)});
    EXPECT_TRUE(outline->isExpanded(row(window, root + "/loop")));
}

// The sidebar's selection follows the shown tab where the file's row shows; a closed folder
// stays closed.
TEST_F(ExternalWindow, TheSelectionFollowsTheShownTab)
{
    const QString one = file("follow/one.md");
    const QString two = file("follow/two.md");
    const QString hidden = file("follow/closed/three.md");
    addFolders({root + "/follow"});
    KPLExternalWindowController *window = openWindow(one);
    expand(window, root + "/follow");
    QItemSelectionModel *selection = window->sidebar()->outlineView()->selectionModel();
    auto selected = [&] {
        const QModelIndexList rows = selection->selectedRows();
        return rows.size() == 1 ? rows.first() : QModelIndex();
    };
    for (const QString &path : {one, two}) {
        window->addNewOrReplaceExternalTabByPath(path, false, true);
        ASSERT_TRUE(ExternalTest::waitUntil([&] { return tabPaths(window).contains(path); }));
    }
    ASSERT_TRUE(ExternalTest::waitUntil([&] { return selected() == row(window, two); }));
    window->addNewOrReplaceExternalTabByPath(one, false, true);
    ASSERT_TRUE(ExternalTest::waitUntil([&] { return window->theDoc() && window->theDoc()->fileURL().toLocalFile() == one; }));
    EXPECT_TRUE(ExternalTest::waitUntil([&] { return selected() == row(window, one); }))
        << qPrintable(tabPaths(window).join(", "));

    window->addNewOrReplaceExternalTabByPath(hidden, false, true);
    ASSERT_TRUE(ExternalTest::waitUntil([&] { return tabPaths(window).contains(hidden); }));
    QApplication::processEvents();
    EXPECT_FALSE(window->sidebar()->outlineView()->isExpanded(row(window, root + "/follow/closed")));
    EXPECT_EQ(selected(), row(window, one));
}

TEST_F(ExternalWindow, AddingFoldersTakesFoldersOnlyAndOnce)
{
    const QString doc = file("base/a.md");
    const QString extra = folder("extra");
    addFolders({root + "/base"});
    KPLExternalWindowController *window = openWindow(doc);
    KPLExternalTreeViewController *sidebar = window->sidebar();

    EXPECT_FALSE(sidebar->addDroppedPaths({}));
    EXPECT_TRUE(sidebar->addDroppedPaths({doc, root + "/base"}));
    EXPECT_EQ(children(window, "Folders"), QStringList{"base"});
    EXPECT_TRUE(sidebar->addDroppedPaths({extra}));
    EXPECT_EQ(children(window, "Folders"), (QStringList{"base", "extra"}));
    EXPECT_TRUE(window->sidebar()->outlineView()->isExpanded(row(window, "Folders")));
}

TEST(ExternalWindowFrame, ANewWindowCascadesFromTheSavedFrameAndStaysOnScreen)
{
    const QRectF screen(0, 0, 1440, 900);
    const struct {
        QRectF saved;
        QRectF expected;
    } cases[] = {
        {QRectF(100, 100, 800, 600), QRectF(120, 120, 800, 600)},
        {QRectF(100, 100, 400, 600), QRectF()},
        {QRectF(1500, 50, 800, 600), QRectF(0, 70, 800, 600)},
        {QRectF(100, 400, 800, 600), QRectF(120, 0, 800, 600)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLExternalWindowController::cascadedFrame(c.saved, screen), c.expected) << c.saved.x();
    }
}

TEST_F(ExternalWindow, TheGroupsButtonAndAClickOnTheGroupShowAndHideTheFolders)
{
    const QString doc = file("grp/a.md");
    addFolders({root + "/grp"});
    KPLExternalWindowController *window = openWindow(doc);
    KPLExternalTreeViewController *sidebar = window->sidebar();
    KPLTreeOutlineView *outline = sidebar->outlineView();
    const QModelIndex group = row(window, "Folders");
    ASSERT_TRUE(sidebar->groupButton());
    EXPECT_EQ(sidebar->groupButton()->text(), "Hide");
    sidebar->groupButton()->click();
    EXPECT_FALSE(outline->isExpanded(group));
    EXPECT_EQ(sidebar->groupButton()->text(), "Show");
    sidebar->outlineViewDoClickActionWithRow(group);
    EXPECT_TRUE(outline->isExpanded(group));
    EXPECT_EQ(sidebar->groupButton()->text(), "Hide");
    EXPECT_FALSE(outline->model()->flags(group) & Qt::ItemIsSelectable);
}

// The sidebar's "+" (add folder) is drawn in the colours of the look in force, also after the
// look changed while the window was open.
TEST_F(ExternalWindow, TheAddButtonStaysReadableWhenTheLookChanges)
{
    const QString doc = file("look/a.md");
    addFolders({root + "/look"});
    MyPreferences *prefs = MyPreferences::sharedInstance();
    const bool wasDark = prefs->isDarkThemes();
    KPLExternalWindowController *window = openWindow(doc);
    QToolButton *add = window->sidebar()->addButton();
    ASSERT_TRUE(add);
    for (bool dark : {!wasDark, wasDark, !wasDark}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        prefs->setIsDarkThemes(dark);
        QApplication::processEvents();
        const QImage image = window->sidebar()->grab(QRect(add->mapTo(window->sidebar(), QPoint(0, 0)), add->size())).toImage();
        // The "+" against the button's background: the strongest lightness difference.
        const int background = QColor(image.pixel(1, 1)).lightness();
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                ink = std::max(ink, std::abs(QColor(image.pixel(x, y)).lightness() - background));
            }
        }
        EXPECT_GT(ink, 100);
    }
    prefs->setIsDarkThemes(wasDark);
}

// The library tree's categories/tags switch has nothing to switch among folders: the sidebar
// does not show it, whatever the look.
TEST_F(ExternalWindow, TheSidebarShowsNoCategoriesAndTagsSwitch)
{
    const QString doc = file("plain/a.md");
    addFolders({root + "/plain"});
    KPLExternalWindowController *window = openWindow(doc);
    QToolButton *switchButton = window->sidebar()->switchCatsAndTagsButton();
    ASSERT_TRUE(switchButton);
    MyPreferences *prefs = MyPreferences::sharedInstance();
    const bool wasDark = prefs->isDarkThemes();
    for (bool dark : {wasDark, !wasDark}) {
        prefs->setIsDarkThemes(dark);
        QApplication::processEvents();
        EXPECT_FALSE(switchButton->isVisibleTo(window->window()));
    }
    prefs->setIsDarkThemes(wasDark);
    EXPECT_TRUE(window->sidebar()->addButton()->isVisibleTo(window->window()));
}

TEST_F(ExternalWindow, TheSidebarButtonHidesAndShowsTheFolderTreeAndStaysReachable)
{
    const QString doc = file("side/a.md");
    addFolders({root + "/side"});
    KPLExternalWindowController *window = openWindow(doc);
    // The program gives every main window its menu bar once the window is up.
    auto *main = qobject_cast<QMainWindow *>(window->window());
    ASSERT_TRUE(main);
    main->menuBar()->addMenu(QStringLiteral("File"));
    QApplication::processEvents();
    QToolButton *button = window->sidebarButton();
    ASSERT_TRUE(button);
    KPLSplitViewItem *tree = window->splitViewController()->catItem();
    ASSERT_TRUE(tree);
    ASSERT_FALSE(tree->isCollapsed());
    for (const bool collapsed : {true, false, true}) {
        button->click();
        EXPECT_TRUE(ExternalTest::waitUntil([&] { return tree->isCollapsed() == collapsed; }));
        EXPECT_EQ(window->isEditorOnlyMode(), collapsed);
        QApplication::processEvents();
        // Nothing covers it, with the tree shown or hidden, and it leaves the menu bar alone.
        EXPECT_TRUE(button->isVisible());
        EXPECT_FALSE(button->geometry().intersects(main->menuBar()->geometry())) << collapsed;
        EXPECT_EQ(window->window()->childAt(button->geometry().center()), button) << collapsed;
    }
}

// The reveal item names the Linux program; when no file manager answers, the user is told which
// file could not be shown.
TEST_F(ExternalWindow, ShowInFileManagerSaysSoWhenNoFileManagerAnswers)
{
    const QString doc = file("show/a.md");
    addFolders({root + "/show"});
    KPLExternalWindowController *window = openWindow(doc);
    expand(window, root + "/show");
    for (const QString &path : {root + "/show", doc}) {
        window->sidebar()->menuNeedsUpdate(row(window, path));
        QStringList titles;
        for (const QAction *item : window->sidebar()->contextMenu()->actions()) {
            if (item->objectName() == QLatin1String("showInFinderAction:")) {
                titles << item->text();
            }
        }
        EXPECT_EQ(titles, QStringList{QStringLiteral("Show in File Manager")}) << path.toStdString();
    }

    const UrlOpener::Backend saved = UrlOpener::backend();
    UrlOpener::Backend none = saved;
    QStringList revealed;
    none.reveal = [&revealed](const QString &path) {
        revealed << path;
        return false;
    };
    UrlOpener::setBackend(none);
    alerts->clear();
    command(window, doc, QStringLiteral("showInFinderAction:"));
    UrlOpener::setBackend(saved);
    EXPECT_EQ(revealed, QStringList{doc});
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_EQ(alerts->texts(QStringLiteral(" | ")).first(),
              QStringLiteral("Error: | No file manager could show %1.").arg(doc));
}

// A folder that another program renames stays open under its new name with its open folders, and
// the selected file in it stays selected.
TEST_F(ExternalWindow, AFolderRenamedByAnotherProgramStaysOpenAndKeepsTheSelection)
{
    const QString doc = file("ren/old/deeper/a.md");
    file("ren/old/b.md");
    file("ren/z.md");
    addFolders({root + "/ren"});
    KPLExternalWindowController *window = openWindow(doc);
    for (const char *folder : {"/ren", "/ren/old", "/ren/old/deeper"}) {
        expand(window, root + QLatin1String(folder));
    }
    select(window, doc);
    // The watcher listens once a file written now shows. Its watches are placed in the background
    // and report only what happens after, so the probe is written again until one write is seen.
    QElapsedTimer sincePrevious;
    ASSERT_TRUE(ExternalTest::waitUntil([&] {
        if (children(window, root + "/ren").contains("probe.md")) {
            return true;
        }
        if (!sincePrevious.isValid() || sincePrevious.elapsed() > 500) {
            VornTest::writeFile(root + "/ren/probe.md", QByteArray::number(sincePrevious.restart()));
        }
        return false;
    }));

    ASSERT_TRUE(QDir().rename(root + "/ren/old", root + "/ren/new"));
    ASSERT_TRUE(ExternalTest::waitUntil([&] { return children(window, root + "/ren").contains("new"); }));
    QApplication::processEvents();
    KPLTreeOutlineView *outline = window->sidebar()->outlineView();
    for (const char *folder : {"/ren", "/ren/new", "/ren/new/deeper"}) {
        const QModelIndex index = row(window, root + QLatin1String(folder));
        EXPECT_TRUE(index.isValid() && outline->isExpanded(index)) << folder;
    }
    const QModelIndex moved = row(window, root + "/ren/new/deeper/a.md");
    ASSERT_TRUE(moved.isValid());
    EXPECT_EQ(outline->selectionModel()->selectedRows(), QModelIndexList{moved});
}
