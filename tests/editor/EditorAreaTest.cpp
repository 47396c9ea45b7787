/*
 * Drives an editor area with clicks, typing, changes on disk and posted notifications, then
 * compares its tabs, its documents and the files with what should have come of it. A step acts on
 * `area`, `settle` or `settleUntil` lets the event loop finish the work, and `tabs` gives the row
 * as text, where -1 marks a tab that is not confirmed yet and a star the shown one. Questions to
 * the user go to `alerts`, whose `answer` has to be set before the step that asks and whose
 * `shown` list counts them. A double click shows the last file it opens, so typing right after it
 * goes into that one.
 */
#include "tests/editor/EditorAreaTestSupport.h"
#include "app/KPLUnsavedTextQuestion.h"

#include "app/KPLBorderContainerView.h"

#include <QFileInfo>
#include <QScrollBar>

namespace {

using EditorArea = AreaFixture;

// Writes `text` as `name`, opens it and b.md in tabs of their own and shows the first one once it
// is ready; its text view.
KPLMDTextView *showFirstOfTwoTabs(AreaFixture &f, const char *name, const QByteArray &text)
{
    // A null result stands for a failed setup, so callers assert on it before they use the view.
    if (!VornTest::writeFile(f.path(QString::fromUtf8(name)), text)) {
        return nullptr;
    }
    f.doubleClick({QString::fromUtf8(name), QStringLiteral("b.md")});
    // The double click leaves b.md shown, so the first tab has to be picked before its pane is
    // fetched.
    f.pick(0);
    KPLEditorViewController *pane = f.area->editorVC();
    if (!pane) {
        return nullptr;
    }
    // The text loads through the event loop; before the pane is ready, a caret or scroll position
    // set by the test could be lost.
    AreaFixture::settleUntil([&] { return pane->isDocumentReadyToEditing(); });
    return pane->textView();
}

} // namespace

// Runs each case in the same area, starting from an empty tab bar, and compares the whole row at
// the end: order, confirmation and the shown tab.
TEST_F(EditorArea, SingleAndDoubleClicksFindOrOpenTabs)
{
    // Each step is "select:NAME", "dclick:NAME,NAME", or "type:TEXT" into the shown pane.
    struct Case {
        const char *name;
        QStringList steps;
        QStringList expected;
    };
    const QList<Case> cases{
        {"single clicks reuse the one unconfirmed tab", {"select:a.md", "select:b.md", "select:c.md", "select:d.md", "select:e.md"},
         {"e.md:-1*"}},
        {"a double click confirms the unconfirmed tab", {"select:a.md", "dclick:a.md"}, {"a.md:1*"}},
        {"a double click on three opens three in order", {"dclick:a.md,b.md,c.md"}, {"a.md:0", "b.md:0", "c.md:1*"}},
        {"a single click finds a confirmed tab", {"dclick:a.md,b.md", "select:c.md", "select:a.md"},
         {"a.md:1*", "b.md:0", "c.md:-1"}},
        {"a double click elsewhere keeps the unconfirmed mark", {"select:a.md", "dclick:b.md"}, {"a.md:-1", "b.md:1*"}},
        {"the first edit confirms", {"select:a.md", "type:x"}, {"a.md:1*"}},
        {"a single click after a confirmation opens a new tab", {"select:a.md", "type:x", "select:b.md"},
         {"a.md:0", "b.md:-1*"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Uses closeTabByTabItem because closeTheCurrentTab refuses to close the last tab, and the
        // loop would never end. The item has to leave the list during the call, as nothing settles
        // in between.
        while (!area->editorViewsArr().isEmpty()) {
            area->closeTabByTabItem(area->editorViewsArr().first());
        }
        settle();
        for (const QString &step : c.steps) {
            // Takes everything after the first colon, so "dclick:a.md,b.md" gives "a.md,b.md",
            // which is split at the comma below.
            const QString argument = step.section(QLatin1Char(':'), 1);
            if (step.startsWith(QLatin1String("select:"))) {
                select(argument);
            } else if (step.startsWith(QLatin1String("dclick:"))) {
                doubleClick(argument.split(QLatin1Char(',')));
            } else {
                type(argument);
            }
        }
        EXPECT_EQ(tabs(), c.expected);
    }
}

TEST_F(EditorArea, ClosingShowsTheMostRecentlyShownTab)
{
    // Leaves d.md shown. Picking b and then d makes b the tab shown just before d, while c stays
    // the nearest neighbour, so the two possible rules give different answers.
    doubleClick({"a.md", "b.md", "c.md", "d.md"});
    pick(1);
    pick(3);
    area->closeTheCurrentTab();
    settle();
    EXPECT_EQ(tabs(), (QStringList{"a.md:0", "b.md:1*", "c.md:0"})) << "b was shown last, not the neighbour c";

    // A tab never shown is not in the recent list: closing beside it shows its left neighbour.
    area->addNewOrReplaceExternalTabByPath(path("e.md"), false, false);
    pick(0);
    // The row is a, b, c, e with a shown. Closing index 1 twice takes b and then c, since the rest
    // move up, and leaves only e, which was never shown, to follow a.
    area->closeTabByTabItem(area->editorViewsArr().at(1));
    settle();
    area->closeTabByTabItem(area->editorViewsArr().at(1));
    settle();
    area->closeTheCurrentTab();
    settle();
    EXPECT_EQ(tabs(), QStringList{"e.md:0*"});
    EXPECT_FALSE(area->closeTheCurrentTab()) << "the last tab stays";

    // Closing it through its close button empties the bar; a later open shows the editor again.
    area->closeTabByTabItem(area->editorViewsArr().first());
    settle();
    EXPECT_TRUE(tabs().isEmpty());
    // With no tabs left the pane may be gone or merely hidden; both count as not visible.
    EXPECT_EQ(area->editorVC() ? area->editorVC()->isVisibleTo(area) : false, false);
    select(QStringLiteral("b.md"));
    EXPECT_EQ(tabs(), QStringList{"b.md:-1*"});
}

TEST_F(EditorArea, NextAndPreviousWrapAround)
{
    // The double click leaves c.md, the last tab, shown, so a single step forward already has to
    // wrap to the first, and a step back returns to the last.
    doubleClick({"a.md", "b.md", "c.md"});
    area->gotoToNextTabAction();
    settle();
    EXPECT_EQ(tabs(), (QStringList{"a.md:1*", "b.md:0", "c.md:0"}));
    area->gotoToPrevTabAction();
    settle();
    EXPECT_EQ(tabs(), (QStringList{"a.md:0", "b.md:0", "c.md:1*"}));
}

TEST_F(EditorArea, LeavingADocumentSavesItAndClosingItsTabLetsItGo)
{
    doubleClick({"a.md", "b.md"});
    type(QStringLiteral("edit "));
    pick(0);
    // Exactly one file is written: a.md was opened too but has no edits, so it must not appear
    // here.
    EXPECT_EQ(documents.written, QStringList{"b.md"});
    EXPECT_TRUE(VornTest::readFile(path("b.md")).contains("edit "));
    EXPECT_TRUE(documents.named(QStringLiteral("b.md"))) << "a tab keeps its document while it is open";

    // Leaving an unchanged document keeps it open too.
    pick(1);
    EXPECT_TRUE(documents.named(QStringLiteral("a.md")));
    ASSERT_TRUE(shownDocument());
    // The edit is looked for in the document's own text, because the tab has to come back with it
    // and not only the file.
    EXPECT_TRUE(shownDocument()->textStorage()->toPlainText().contains(QStringLiteral("edit ")));

    // A closed tab's document leaves the document controller.
    area->closeTabByTabItem(area->editorViewsArr().at(0));
    settle();
    // Only the closed tab's document goes; b.md is still open in its tab and has to stay.
    EXPECT_FALSE(documents.named(QStringLiteral("a.md")));
    EXPECT_TRUE(documents.named(QStringLiteral("b.md")));
}

TEST_F(EditorArea, AFailedSaveOnLeavingKeepsTheDocumentAndItsEdits)
{
    doubleClick({"a.md", "b.md"});
    type(QStringLiteral("kept "));
    // The file's place is taken by a folder: the save can't write it.
    ASSERT_TRUE(QFile::remove(path("b.md")));
    // A folder can't be made where a file stands, so the file is removed first. Writing to a path
    // that is a folder then fails.
    ASSERT_TRUE(QDir().mkpath(path("b.md")));
    pick(0);
    KPLDocument *b = documents.named(QStringLiteral("b.md"));
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isDocumentEdited());
    EXPECT_TRUE(b->textStorage()->toPlainText().contains(QStringLiteral("kept ")));
    pick(1);
    // The same object as before, not one read again from disk, which could not have the edits.
    EXPECT_EQ(shownDocument(), b);
}

TEST_F(EditorArea, DeletedFilesAreNeverWrittenBackBehindTheUser)
{
    // A deleted folder leaves its files' tabs open; leaving one with edits writes nothing and says so once.
    doubleClick({"sub/x.md", "a.md"});
    // The double click shows a.md, so x.md has to be picked before the typing.
    pick(0);
    type(QStringLiteral("y"));
    ASSERT_TRUE(QDir(path("sub")).removeRecursively());
    // Names the folder and not the file in it, which is why the tab of x.md is expected to stay.
    NotificationCenter::defaultCenter().post(kKPLDocumentFileDidDeleteNotification, &tree,
                                             {{QStringLiteral("path"), path("sub")}});
    settle();
    EXPECT_EQ(tabs(), (QStringList{"x.md:1*", "a.md:0"}));
    // Leaves x.md, comes back and leaves it again: two chances to write, but only one message is
    // allowed.
    pick(1);
    pick(0);
    pick(1);
    // Writing x.md would need the folder, so its return would give away a save.
    EXPECT_FALSE(QFileInfo::exists(path("sub"))) << "the folder came back";
    EXPECT_EQ(alerts->shown.size(), 1);
    KPLDocument *x = documents.named(QStringLiteral("x.md"));
    ASSERT_TRUE(x);
    EXPECT_TRUE(x->isDocumentEdited());

    // Deleting the file of a tab with edits asks before they are dropped: Cancel keeps the tab.
    pick(0);
    // Starts the count again, so the message about the failed save is not mistaken for the
    // question that follows.
    alerts->clear();
    alerts->answer = KPLUnsavedTextQuestion::Cancel;
    // This time the path is that of the file itself, which is what makes the tab a candidate for
    // closing.
    NotificationCenter::defaultCenter().post(kKPLDocumentFileDidDeleteNotification, &tree,
                                             {{QStringLiteral("path"), path("sub/x.md")}});
    settle();
    EXPECT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(tabs(), (QStringList{"x.md:1*", "a.md:0"}));
    alerts->answer = KPLUnsavedTextQuestion::DontSave;
    NotificationCenter::defaultCenter().post(kKPLDocumentFileDidDeleteNotification, &tree,
                                             {{QStringLiteral("path"), path("sub/x.md")}});
    settle();
    // With Don't Save the tab goes, its document with it, and a.md is shown in its place.
    EXPECT_EQ(tabs(), QStringList{"a.md:0*"});
    EXPECT_FALSE(QFileInfo::exists(path("sub/x.md")));
    EXPECT_FALSE(documents.named(QStringLiteral("x.md")));
}

TEST_F(EditorArea, ATabIsTheLastCopyOfAFileDeletedOutsideButNotOfOneTheUserTrashed)
{
    // No edits in either tab: b.md is deleted by another program, c.md moved to the Trash here.
    doubleClick({"a.md", "b.md", "c.md"});
    // Both files go from the disk in the same way; only c.md gets a notification, and that alone
    // makes the difference between the two.
    ASSERT_TRUE(QFile::remove(path("b.md")));
    ASSERT_TRUE(QFile::remove(path("c.md")));
    NotificationCenter::defaultCenter().post(kKPLDocumentFileDidDeleteNotification, &tree,
                                             {{QStringLiteral("path"), path("c.md")}});
    settle();
    EXPECT_TRUE(alerts->shown.isEmpty()) << "a file trashed on purpose is not asked about";
    // The tab of c.md has closed without a question, which leaves a.md and b.md.
    EXPECT_EQ(tabs().size(), 2);

    alerts->answer = KPLUnsavedTextQuestion::Cancel;
    // Index 1 is b.md. It has no edits, but its file is gone, so closing the tab would lose the
    // text and has to ask.
    area->closeTabByTabItem(area->editorViewsArr().at(1));
    settle();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->messageTexts()[0].contains(QStringLiteral("b.md")));
    EXPECT_EQ(tabs().size(), 2) << "Cancel keeps the only copy of b.md's text";
    alerts->answer = KPLUnsavedTextQuestion::DontSave;
    area->closeTabByTabItem(area->editorViewsArr().at(1));
    settle();
    EXPECT_EQ(tabs().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(path("b.md"))) << "Don't Save writes nothing back";
}

TEST_F(EditorArea, RenamingAFileRetitlesItsTabAndItsWindow)
{
    doubleClick({"a.md", "b.md"});
    KPLDocument *b = documents.named(QStringLiteral("b.md"));
    ASSERT_TRUE(b);
    // Moves the document alone; the tab learns of it from the notification below, which carries
    // the new path.
    b->moveToURL(QUrl::fromLocalFile(path("renamed.md")), {});
    NotificationCenter::defaultCenter().post(kKPLExternalTabsControlRearrageDataNotification, &tree,
                                             {{QStringLiteral("path"), path("renamed.md")}});
    settle();
    EXPECT_EQ(tabs(), (QStringList{"a.md:0", "renamed.md:1*"}));
    EXPECT_EQ(area->editorViewsArr().at(1)->path(), path("renamed.md"));
    // The tab's uuid is its path here, so it has to change along with it.
    EXPECT_EQ(area->editorViewsArr().at(1)->uuid(), path("renamed.md"));
    EXPECT_EQ(controller.title, QStringLiteral("renamed")) << "the window is titled after the shown file's new name";
}

TEST_F(EditorArea, BarsAndInsetsFollowTheWindowAndTheSettings)
{
    struct Case {
        // The first four are the situation, the last three the expected heights of the two bars
        // and the space left of the tabs, in pixels.
        bool editorOnly, fullScreen, hideBarsWhenEditorOnly, hideToolbar;
        int tabBar, toolbar, inset;
    };
    // Both bars go only when the window is editor-only and the setting asks for it; the fourth row
    // has the setting without such a window and keeps them. hideToolbar takes the toolbar alone.
    // The inset of 80 belongs to an editor-only window, with or without bars, but not in full
    // screen, as the second and third rows show.
    const QList<Case> cases{
        {false, false, false, false, 30, 32, 0},
        {true, false, true, false, 0, 0, 80},
        {true, true, true, false, 0, 0, 0},
        {false, false, true, false, 30, 32, 0},
        {false, false, false, true, 30, 0, 0},
        {true, false, false, false, 30, 32, 80},
    };
    MyPreferences *prefs = MyPreferences::sharedInstance();
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4").arg(c.editorOnly).arg(c.fullScreen).arg(c.hideBarsWhenEditorOnly).arg(c.hideToolbar).toStdString());
        controller.editorOnly = c.editorOnly;
        controller.fullScreen = c.fullScreen;
        prefs->setIsHideTabbarToolbarOnEditorOnly(c.hideBarsWhenEditorOnly);
        prefs->setIsHideEditorToolbar(c.hideToolbar);
        // The controller's fields are set directly and announce nothing, so the area is told to
        // look again.
        area->checkTabControlHideORVisible();
        area->updateTabBarLeftInnerSpace();
        settle();
        // The stored heights and inset are checked together with the widgets, so a value that is
        // right but never reaches the layout fails too.
        EXPECT_EQ(area->tabsBarHeightContranit(), c.tabBar);
        EXPECT_EQ(area->tabsBarContainerView()->isHidden(), c.tabBar == 0);
        EXPECT_EQ(area->toolbarHeightContranit(), c.toolbar);
        EXPECT_EQ(area->toolbarView()->height(), c.toolbar);
        EXPECT_EQ(area->tabsBarInnerSpaceWidthContranit(), c.inset);
        EXPECT_EQ(area->tabControl()->x(), c.inset);
    }
}

TEST_F(EditorArea, TheFixedOutlineTakes270PixelsOnItsSide)
{
    QWidget outline;
    const int width = area->editorContainerWrapView()->width();
    // 2 puts the outline on the right and 1, used further down, on the left.
    MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(2);
    area->showFixedOutlineViewWithView(&outline);
    settle();
    KPLBorderContainerView *pane = area->containerViewOutline();
    // In a container 1000 wide the pane would start at 730 and the editor would keep the 730 to
    // its left.
    EXPECT_EQ(pane->geometry(), QRect(width - 270, 0, 270, area->editorContainerWrapView()->height()));
    // The border is drawn on the side that faces the editor, so it changes sides with the pane.
    EXPECT_EQ(pane->borderMask(), KPLBorderEdgeLeft);
    EXPECT_EQ(area->editorContainerView()->geometry().x(), 0);
    EXPECT_EQ(area->editorContainerView()->width(), width - 270);
    EXPECT_EQ(outline.parentWidget(), pane);

    MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(1);
    area->showFixedOutlineViewWithView(&outline);
    settle();
    EXPECT_EQ(pane->geometry().x(), 0) << "a switch of sides moves the pane";
    EXPECT_EQ(pane->borderMask(), KPLBorderEdgeRight);
    EXPECT_EQ(area->editorContainerView()->geometry().x(), 270);
    EXPECT_EQ(area->editorContainerView()->width(), width - 270);

    area->hideFixedOutlineView();
    settle();
    EXPECT_TRUE(pane->isHidden());
    // Hiding the pane gives its 270 pixels back to the editor.
    EXPECT_EQ(area->editorContainerView()->geometry(), QRect(0, 0, width, area->editorContainerWrapView()->height()));
    // The outline lives on the stack but has the pane as its parent, so it is taken out of the
    // pane before the test ends.
    outline.setParent(nullptr);
}

TEST_F(EditorArea, AnUntitledDocumentKeepsItsTextUntilItsTabClosesOnPurpose)
{
    auto *untitled = new KPLDocument;
    documents.adopt(untitled);
    // The document is known to the controllers before its tab opens, because no file stands behind
    // the tab's address that it could be read from.
    untitled->addWindowController(&controller);
    area->addNewOrReplaceExternalTabByPath(QStringLiteral("newtab://1/Untitled"), false, true);
    settle();
    type(QStringLiteral("draft"));
    // Opening a.md leaves the untitled tab with text that has no file to be saved to; coming back
    // must find the same document and the draft.
    doubleClick({"a.md"});
    pick(0);
    EXPECT_EQ(shownDocument(), untitled);
    EXPECT_TRUE(untitled->textStorage()->toPlainText().contains(QStringLiteral("draft")));

    alerts->answer = KPLUnsavedTextQuestion::Cancel;
    area->closeTabByTabItem(area->editorViewsArr().at(0));
    settle();
    EXPECT_EQ(tabs(), (QStringList{"Untitled:1*", "a.md:0"})) << "Cancel keeps the tab";
    alerts->answer = KPLUnsavedTextQuestion::DontSave;
    area->closeTabByTabItem(area->editorViewsArr().at(0));
    settle();
    EXPECT_EQ(tabs(), QStringList{"a.md:0*"});
    EXPECT_EQ(documents.documents().size(), 1);
    // One question for each attempt to close; switching tabs with the unsaved draft asked nothing.
    EXPECT_EQ(alerts->shown.size(), 2);
}

TEST_F(EditorArea, ATabKeepsItsUndoCaretScrollAndFontAcrossSwitches)
{
    QByteArray lines;
    for (int i = 0; i < 300; ++i) {
        lines += "line " + QByteArray::number(i) + " of a long text that wraps nowhere\n";
    }
    KPLMDTextView *view = showFirstOfTwoTabs(*this, "a.md", lines);
    ASSERT_TRUE(view);
    KPLEditorViewController *pane = area->editorVC();
    const int caret = int(lines.indexOf("line 150"));
    view->setSelectedRange({caret, 0});
    type(QStringLiteral("edit "));
    // Scrolls after the typing, since typing can move the view to the caret, and away from it, so
    // the two positions are kept independently.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    settle();
    const TextRange selection = view->selectedRange();
    const int scroll = view->verticalScrollBar()->value();
    const int fontSize = view->document()->defaultFont().pixelSize();
    // At zero the checks below would also hold for a tab that forgot its scroll position.
    ASSERT_GT(scroll, 0);
    ASSERT_GT(fontSize, 0);

    // The second round catches values that are restored once but drift or get lost on the next
    // switch.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        pick(1); // leaving saves a.md
        pick(0);
        // The same pane must come back, or `view` would no longer be the shown text view.
        ASSERT_EQ(area->editorVC(), pane);
        settleUntil([&] { return pane->isDocumentReadyToEditing(); });
        EXPECT_EQ(view->selectedRange(), selection);
        EXPECT_EQ(view->verticalScrollBar()->value(), scroll);
        EXPECT_EQ(view->document()->defaultFont().pixelSize(), fontSize);
        EXPECT_EQ(view->font().pixelSize(), fontSize);
    }
    EXPECT_TRUE(VornTest::readFile(path("a.md")).contains("edit line 150"));
    // Undo, as the menu does it, takes the typing back after the switches and the save.
    for (int i = 0; i < 5 && view->string().contains(QStringLiteral("edit ")); ++i) {
        view->undo(nullptr);
    }
    EXPECT_FALSE(view->string().contains(QStringLiteral("edit ")));
    // The whole text is compared, so undo must not have taken back too much or left anything
    // behind.
    EXPECT_EQ(view->string(), QString::fromUtf8(lines));
}

TEST_F(EditorArea, AChangeMadeOutsideShowsInTheTabAndIsKeptByTheNextSave)
{
    // `echo "- butter" >> shopping.md` while the tab is open, then typing: the file keeps "butter".
    QByteArray lines;
    for (int i = 0; i < 200; ++i) {
        lines += "- item " + QByteArray::number(i) + "\n";
    }
    KPLMDTextView *view = showFirstOfTwoTabs(*this, "shopping.md", lines);
    ASSERT_TRUE(view);
    view->setSelectedRange({int(lines.indexOf("- item 120")), 0});
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    settle();
    const TextRange selection = view->selectedRange();
    const int scroll = view->verticalScrollBar()->value();

    {
        // The block closes the file, so the added line is on disk before the wait begins.
        QFile file(path("shopping.md"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("- butter\n");
    }
    settleUntil([&] { return view->string().contains(QStringLiteral("butter")); }, 10000);
    ASSERT_TRUE(view->string().endsWith(QStringLiteral("- butter\n")));
    // The new line comes after the caret, so taking it in must not move the selection or the view.
    EXPECT_EQ(view->selectedRange(), selection);
    EXPECT_EQ(view->verticalScrollBar()->value(), scroll);
    // The tab had no edits when the file changed, so there was nothing to ask about.
    EXPECT_TRUE(alerts->shown.isEmpty());

    type(QStringLiteral("new "));
    // Leaving the tab saves it. The saved file must hold both the line from outside and the
    // typing.
    pick(1);
    const QByteArray saved = VornTest::readFile(path("shopping.md"));
    EXPECT_TRUE(saved.contains("- butter\n"));
    // The caret stood right before "- item 120", so "new " lands in front of the dash.
    EXPECT_TRUE(saved.contains("new - item 120"));

    // A change made while the tab is not shown is there when it shows again.
    {
        QFile file(path("shopping.md"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("- jam\n");
    }
    pick(0);
    settleUntil([&] { return view->string().contains(QStringLiteral("jam")); }, 10000);
    // Both added lines are there once and in order, so the save in between did not disturb how
    // later changes are taken in.
    EXPECT_TRUE(view->string().endsWith(QStringLiteral("- butter\n- jam\n")));
}

// `mv b.md b-renamed.md` while b.md is open with an edit: the tab takes the new name and path,
// leaving it saves the new file, and nothing is written under the old name; no alert.
TEST_F(EditorArea, AFileRenamedOutsideIsFollowedByItsTabAndSavedUnderItsNewName)
{
    doubleClick({"a.md", "b.md"});
    type(QStringLiteral("edit "));
    // No notification is posted here: the tab has to find the new name by itself.
    ASSERT_TRUE(QFile::rename(path("b.md"), path("b-renamed.md")));
    // value(1) gives an empty string if the tab is missing for a moment, where at(1) would not
    // allow it.
    settleUntil([&] { return tabs().value(1).startsWith(QStringLiteral("b-renamed.md")); }, 10000);
    EXPECT_EQ(tabs(), (QStringList{"a.md:0", "b-renamed.md:1*"}));
    EXPECT_EQ(area->editorViewsArr().at(1)->path(), path("b-renamed.md"));
    EXPECT_EQ(controller.title, QStringLiteral("b-renamed"));

    pick(0);
    EXPECT_TRUE(VornTest::readFile(path("b-renamed.md")).contains("edit "));
    // A save to the old path would have made the file again.
    EXPECT_FALSE(QFileInfo::exists(path("b.md")));
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// The question about a file changed outside, closed without an answer (Escape): the tab shows
// that its edits are not saved, leaving it writes nothing, and closing it asks again.
TEST_F(EditorArea, AnUnansweredOutsideChangeMarksTheTabAndWritesNothingUntilAnswered)
{
    doubleClick({"a.md", "b.md"});
    type(QStringLiteral("mine "));
    // Stands for a question closed without choosing any button.
    alerts->answer = -1;
    {
        QFile file(path("b.md"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("theirs\n");
    }
    settleUntil([&] { return !alerts->shown.isEmpty(); }, 10000);
    ASSERT_EQ(alerts->shown.size(), 1);
    const LITabItem b = area->editorViewsArr().at(1)->tabItem();
    EXPECT_EQ(area->tabControlTitleForItem(area->tabControl(), b), QStringLiteral("b.md (not saved)"));

    // Leaves b.md twice; neither time may the file be written or the question come up again.
    pick(0);
    pick(1);
    pick(0);
    // The fixture's text of b.md with the line added from outside, and without "mine ".
    const QByteArray theirs = "# b\n\ntext of b\ntheirs\n";
    EXPECT_EQ(VornTest::readFile(path("b.md")), theirs);
    EXPECT_EQ(alerts->shown.size(), 1) << "leaving the tab asks nothing";

    // Closing the tab: the question comes back; Cancel (or Escape) keeps the tab.
    alerts->clear();
    area->closeTabByTabItem(area->editorViewsArr().at(1));
    settle();
    // Asserted, not just expected, because the first message is read on the next line.
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->messageTexts()[0].contains(QStringLiteral("was changed by another program")));
    EXPECT_EQ(tabs().size(), 2);
    // Asking again has still written nothing: the file changes only once there is an answer.
    EXPECT_EQ(VornTest::readFile(path("b.md")), theirs);

    // Keep Mine (the second button, as wherever the question is asked): the tab closes, the file
    // has the edits and the other version is in the Trash.
    alerts->answer = 1;
    area->closeTabByTabItem(area->editorViewsArr().at(1));
    settle();
    EXPECT_EQ(tabs().size(), 1);
    EXPECT_TRUE(VornTest::readFile(path("b.md")).contains("mine "));
    // The Trash lies under the test's own home folder. The plain name b.md is expected, so no
    // other b.md may have been put there before.
    EXPECT_EQ(VornTest::readFile(VornTest::homePath() + QStringLiteral("/.local/share/Trash/files/b.md")), theirs);
}
