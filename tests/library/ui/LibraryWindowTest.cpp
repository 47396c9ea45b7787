// A library window on a fixture library (a real SQLite file and docs/ files), off-screen.
#include "tests/library/ui/LibraryWindowFixture.h"
#include "app/DocumentOpener.h"
#include "tests/support/TestSupport.h"
#include "app/WindowStateStore.h"
#include "library/KPLCatEditBaseViewController.h"
#include "library/KPLDocumentExternalInfoViewController.h"
#include "library/KPLDocumentInfoViewController.h"
#include "core/StringExt.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// Walks down from the first row with indexBelow, which steps only through rows whose parents are
// expanded. Children of a collapsed category are therefore missing from the result, and each
// string carries its count, as in "Top (4)".
QStringList visibleRows(KPLTreeViewController *tree)
{
    QStringList rows;
    for (QModelIndex i = tree->treeController()->index(0, 0); i.isValid(); i = tree->outlineView()->indexBelow(i)) {
        rows << tree->getAttributeStringWithCatTreeItem(KPLTreeOutlineView::treeItemAt(i), true).string();
    }
    return rows;
}

} // namespace

TEST_F(LibraryWindow, OpensOnTheInboxUnderTheFixedItemsAndTheCategoriesWithTheirCounts)
{
    KPLLibraryWindowController *window = openWindow();
    KPLTreeViewController *tree = window->libraryTreeVC();
    // Counts add up memberships through the subtree. Top has inTop, inAB under SubA, deep under
    // SubSub and inAB again under SubB, which makes 4 although only three documents are involved.
    // The trashed document is counted under Trash and not in the Inbox.
    EXPECT_EQ(visibleRows(tree), QStringList({"LIBRARY", "Inbox (5)", "Recent (1)", "Uncategorized (1)", "Trash (1)",
                                              "Top (4)", "Site (1)"}));
    EXPECT_EQ(tree->selectedItem()->uuid(), 15);
    EXPECT_EQ(listed(window), QStringList({"5", "4", "3", "2", "1"}));
    EXPECT_EQ(window->libraryListVC()->fetchUUID(), 15);
    EXPECT_EQ(tree->rowHeightForItem(KPLTreeOutlineView::treeItemAt(tree->treeController()->index(0, 0))), 31);
    // The heading row at the top can't be selected, so the selection has to start on a row beneath
    // it.
    EXPECT_FALSE(tree->treeController()->flags(tree->treeController()->index(0, 0)) & Qt::ItemIsSelectable);

    // A second window finds the tree built: the same model, its own expansion.
    KPLLibraryWindowController *second = openWindow(inTop);
    // The pointers themselves are compared: both windows share one model, while expansion belongs
    // to each view. Code that changes the model therefore affects every open window.
    EXPECT_EQ(second->libraryTreeVC()->treeController(), tree->treeController());
    second->libraryTreeVC()->outlineView()->expand(second->libraryTreeVC()->indexOfUUID(top));
    EXPECT_FALSE(tree->outlineView()->isExpanded(tree->indexOfUUID(top)));
    // Nine is the seven rows from before plus SubA and SubB. SubSub stays out because SubA is
    // still collapsed.
    EXPECT_EQ(visibleRows(second->libraryTreeVC()).size(), 9);
}

TEST_F(LibraryWindow, EachChosenItemIsAnnouncedOnceAndFillsTheList)
{
    KPLLibraryWindowController *window = openWindow();
    KPLTreeViewController *tree = window->libraryTreeVC();
    QList<qint64> posted;
    // The connection ends with this object. It is declared after the list the lambda writes to, so
    // it is destroyed first and no late signal can reach a list that is gone.
    QObject observer;
    QObject::connect(tree, &KPLTreeViewController::selectionDidChange, &observer, [&](qint64 uuid) { posted << uuid; });
    struct Step {
        // The steps build on each other, since the selection carries over from one to the next.
        // The second click on 14 expects no post because that row is already selected, yet the
        // list must keep its content.
        qint64 uuid;
        QList<qint64> posts;
        QStringList list;
    };
    // Clicking selects (both paths fire); the Inbox was announced when the window opened.
    for (const Step &step : {Step{15, {}, {"5", "4", "3", "2", "1"}},
                             Step{14, {14}, {"6"}},
                             Step{14, {}, {"6"}},
                             Step{top, {top}, {"1", "[SubA]", "2", "[SubSub]", "3", "[SubB]", "2"}},
                             Step{0, {0}, {"5", "4", "3", "2", "1"}},
                             Step{19, {19}, {"5"}}}) {
        // Cleared before the click, so the expectation covers the posts of this step alone.
        posted.clear();
        click(tree, tree->indexOfUUID(step.uuid));
        EXPECT_EQ(posted, step.posts) << step.uuid;
        EXPECT_EQ(listed(window), step.list) << step.uuid;
    }

    // Site and Top swap places: clicking Top's old row, now Site's, shows Site's documents.
    click(tree, tree->indexOfUUID(site));
    // The row number is read before the order changes, so it can be used afterwards to find
    // whatever has moved into that place.
    const int siteRow = tree->indexOfUUID(site).row();
    // A sort of 4 puts Site ahead of Top, which has 5. The new value takes effect in the tree only
    // with the notification posted next.
    tree->itemAt(tree->indexOfUUID(site))->setSort(4);
    NotificationCenter::defaultCenter().post(kKPLTreeViewControllerTreeControllerRearrangeObjectsNotification);
    // The selection stays with the item and not with the row number it had.
    EXPECT_EQ(tree->selectedItem()->uuid(), site);
    posted.clear();
    // The old row of Site now holds Top, so the click must announce top. A tree that still went by
    // the earlier order would announce site, or nothing.
    click(tree, tree->treeController()->index(siteRow, 0, tree->treeController()->index(0, 0)));
    EXPECT_EQ(posted, QList<qint64>({top}));
    EXPECT_EQ(listed(window).first(), "1");
}

TEST_F(LibraryWindow, SettingsAndSortChangesRefillTheListOfTheChosenCategory)
{
    KPLLibraryWindowController *window = openWindow();
    KPLTreeViewController *tree = window->libraryTreeVC();
    click(tree, tree->indexOfUUID(top));
    MyPreferences::sharedInstance()->setIsGroupLibDocumentsList(false);
    // Without groups inAB is listed once, although it belongs to both SubA and SubB. No click is
    // needed: the change of the setting refills the list by itself.
    EXPECT_EQ(listed(window), QStringList({"3", "2", "1"}));

    // The top category turns Custom: its list groups whatever the setting.
    KPLDBCat cat = *window->dbManager()->itemDBCatWithUUID(top);
    cat.setSortType(2);
    ASSERT_TRUE(window->dbManager()->saveItemDBCat(cat));
    NotificationCenter::defaultCenter().post(kKPLCatSortDidChangedNotification, nullptr, {{"uuid", subA}});
    EXPECT_EQ(listed(window), QStringList({"3", "2", "1"})) << "another category's order changed";
    NotificationCenter::defaultCenter().post(kKPLCatSortDidChangedNotification, nullptr, {{"uuid", top}});
    // Seven rows are four document rows, with inAB appearing twice, and the three headings SubA,
    // SubSub and SubB.
    EXPECT_EQ(listed(window).size(), 7);
    EXPECT_EQ(listed(window).at(1), "[SubA]");
}

TEST_F(LibraryWindow, RefreshesKeepExpansionSelectionAndCounts)
{
    KPLLibraryWindowController *window = openWindow();
    KPLTreeViewController *tree = window->libraryTreeVC();
    // subSub lies two levels below top, so both parents are opened before its row is clicked.
    tree->outlineView()->expand(tree->indexOfUUID(top));
    tree->outlineView()->expand(tree->indexOfUUID(subA));
    click(tree, tree->indexOfUUID(subSub));
    // A model reset would make the view drop its expansion and selection. The refreshes below must
    // therefore change the tree in place, and the count has to stay at zero.
    SignalCount resets(tree->treeController(), &QAbstractItemModel::modelReset);

    // loose had no category until now. Moving it into SubSub lowers Uncategorized to 0 and raises
    // SubSub to 2, SubA to 3 and Top to 5.
    ASSERT_TRUE(window->dbManager()->updateDBArticleWithCatIIDS(loose, {subSub}));
    owners().libraries->updateLibraryCategoryWithAllCats(true);
    // Called directly, so the test need not wait for a timer to run out.
    owners().libraries->timerLibraryCategoriesDidChangedFire();
    KPLDBCat cat = *window->dbManager()->itemDBCatWithUUID(subB);
    cat.setName("Renamed");
    ASSERT_TRUE(window->dbManager()->saveItemDBCat(cat));
    // The name is set on the tree's item as well as in the database, and the notification then has
    // the tree take up the change.
    tree->itemAt(tree->indexOfUUID(subB))->setName("Renamed");
    NotificationCenter::defaultCenter().post(kKPLTreeViewControllerTreeControllerRearrangeObjectsNotification);

    EXPECT_EQ(resets.count, 0);
    EXPECT_EQ(visibleRows(tree), QStringList({"LIBRARY", "Inbox (5)", "Recent (1)", "Uncategorized (0)", "Trash (1)",
                                              "Top (5)", "SubA (3)", "SubSub (2)", "Renamed (1)", "Site (1)"}));
    EXPECT_EQ(tree->selectedItem()->uuid(), subSub);
}

TEST_F(LibraryWindow, RevealSelectsTheDocumentsCategoryAndTheDocument)
{
    KPLLibraryWindowController *window = openWindow();
    KPLTreeViewController *tree = window->libraryTreeVC();
    struct Case {
        qint64 doc, category;
    };
    // deep comes first so that its parents have to be opened, and page comes last because the
    // checks after the loop rely on it being the document shown.
    for (const Case &c : {Case{deep, subSub}, Case{loose, 19}, Case{trashed, 14}, Case{page, pages}}) {
        tree->revealFileNavigatorWithURL(QUrl::fromLocalFile(QStringLiteral("%1/docs/%2.md").arg(lib).arg(c.doc)));
        ASSERT_TRUE(tree->selectedItem()) << c.doc;
        EXPECT_EQ(tree->selectedItem()->uuid(), c.category) << c.doc;
        // The list's current row has to be the document itself; it is not enough that the right
        // category is chosen.
        const QModelIndex current = window->libraryListVC()->tableView()->currentIndex();
        auto *row = static_cast<KPLLibraryListDataItem *>(window->libraryListVC()->model()->rowAt(current.row()).get());
        ASSERT_TRUE(row && row->art()) << c.doc;
        EXPECT_EQ(row->art()->uuid(), c.doc);
    }
    // These were opened to reveal deep and must still be open after the three later reveals.
    EXPECT_TRUE(tree->outlineView()->isExpanded(tree->indexOfUUID(top)));
    EXPECT_TRUE(tree->outlineView()->isExpanded(tree->indexOfUUID(subA)));
    // The editor may change documents after the reveal has returned, so this waits where the tree
    // and the list could be checked at once.
    EXPECT_TRUE(waitFor([window] { return window->editorVC()->doc()->libraryDocumentUUID() == page; }));

    // A file that is no document of the library changes nothing.
    tree->revealFileNavigatorWithURL(QUrl::fromLocalFile(lib + "/docs/99.md"));
    EXPECT_EQ(tree->selectedItem()->uuid(), pages);
}

// A click on a link to a heading of another note ("vornlib://ID#toc_2", the heading the preview
// names toc_2) opens the note with that heading shown and selected; so does the link handed to the
// program from outside.
TEST_F(LibraryWindow, ALinkToANotesHeadingOpensTheNoteAtThatHeading)
{
    const QString target = QStringLiteral("%1/docs/%2.md").arg(lib).arg(page);
    QString filler;
    // Each heading is followed by 80 paragraphs, so "Two" and "Three" start well below the top of
    // the note. Finding them in view then shows that the editor scrolled.
    for (int i = 0; i < 80; ++i) {
        filler += QStringLiteral("Line %1 of the first part.\n\n").arg(i);
    }
    // The headings are numbered from zero: "Page" is toc_0, "One" is toc_1, "Two" is toc_2 and
    // "Three" is toc_3. Both files are written before the window opens, so the editor loads these
    // texts.
    ASSERT_TRUE(VornTest::writeFile(target, (QStringLiteral("# Page\n## One\n") + filler + QStringLiteral("## Two\n") + filler
                                             + QStringLiteral("## Three\nend\n")).toUtf8()));
    ASSERT_TRUE(VornTest::writeFile(QStringLiteral("%1/docs/%2.md").arg(lib).arg(loose),
                                    QStringLiteral("# Loose\nSee [two](vornlib://%1#toc_2).\n").arg(page).toUtf8()));
    // Links in the text follow a click (General preferences).
    MyPreferences::sharedInstance()->setIsMakeLinksClickableInEditor(true);
    KPLLibraryWindowController *window = openWindow(loose);
    ASSERT_TRUE(waitFor([window] {
        return window->editorVC() && window->editorVC()->doc() && window->editorVC()->isDocumentReadyToEditing();
    }));
    // The note shown with its heading "## Two" selected, in view.
    const auto showsHeading = [window](const QString &heading) {
        // The editor is fetched anew on each call, since opening a note may change which one is
        // shown. While another note is shown or the text is still loading, the answer is false and
        // the wait goes on.
        KPLEditorViewController *editor = window->editorVC();
        if (!editor || !editor->doc() || editor->doc()->libraryDocumentUUID() != page || !editor->isDocumentReadyToEditing()) {
            return false;
        }
        KPLMDTextView *text = editor->textView();
        const QRect caret = text->cursorRect();
        // Both conditions count: the selection must start with the heading, and the middle of the
        // caret must lie inside the visible part of the text.
        return text->textCursor().selectedText().startsWith(heading) && text->viewport()->rect().contains(caret.center());
    };

    // A person points at the link's text in the editor (the pointer becomes a hand) and clicks.
    KPLMDTextView *text = window->editorVC()->textView();
    // The index finds the bracket, and adding 2 puts the position between "t" and "w", inside the
    // link's text and away from its edges.
    const int at = int(text->string().indexOf(QStringLiteral("[two]"))) + 2;
    QPoint point;
    // The point is worked out again on each pass, as the layout may still move. The mouse move is
    // sent again until the pointer turns into a hand, and the last point is kept for the click.
    ASSERT_TRUE(waitFor([&] {
        QTextCursor cursor(text->document());
        cursor.setPosition(at);
        point = text->cursorRect(cursor).center() + QPoint(2, 0);
        QMouseEvent move(QEvent::MouseMove, point, text->viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(text->viewport(), &move);
        return text->viewport()->cursor().shape() == Qt::PointingHandCursor;
    }));
    // The click uses the very point at which the hand appeared, so it lands on what the editor
    // already treats as a link.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, point, text->viewport()->mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(text->viewport(), &event);
    }
    EXPECT_TRUE(waitFor([&] { return showsHeading(QStringLiteral("## Two")); }, 10000))
        << "shown: " << (window->editorVC()->doc() ? window->editorVC()->doc()->libraryDocumentUUID() : 0) << " selected \""
        << window->editorVC()->textView()->textCursor().selectedText().toStdString() << "\"";

    // The link handed over from outside, with the note already open.
    owners().opener->handleURLEvent(QStringLiteral("vornlib://%1#toc_3").arg(page));
    EXPECT_TRUE(waitFor([&] { return showsHeading(QStringLiteral("## Three")); }, 10000));
}

TEST_F(LibraryWindow, TheEditedDocumentsRowFollowsItsText)
{
    KPLLibraryWindowController *window = openWindow();
    ASSERT_TRUE(waitFor([window] {
        return window->editorVC() && window->editorVC()->doc() && window->editorVC()->isDocumentReadyToEditing();
    }));
    KPLMDTextView *text = window->editorVC()->textView();
    // The line is longer than the summary may be: of 160 characters the row keeps 145.
    const QString longLine = QString(160, 'x');
    struct Case {
        QString typed, title, summary;
    };
    // The title comes from the first line without its heading marks, and the summary from the
    // lines after it, with line breaks turned into spaces. A document with only a heading gets an
    // empty summary.
    for (const Case &c : {Case{"## Intro", "Intro", ""}, Case{"# Plan\nfirst\nsecond", "Plan", "first second"},
                          Case{"Head\n" + longLine, "Head", QString(145, 'x')}}) {
        text->selectAll(nullptr);
        text->insertText(c.typed);
        // Called directly, so the row can be checked without waiting for a delayed update after
        // typing.
        window->updateTheListContentData();
        const auto rows = window->libraryListVC()->listContent();
        // The row is found by its document and not by position. art() can be read on every row
        // because the window opens on the Inbox, whose list has no group headings.
        auto it = std::find_if(rows.begin(), rows.end(), [](const KPLListDataItemPtr &r) {
            return static_cast<KPLLibraryListDataItem *>(r.get())->art()->uuid() == loose;
        });
        ASSERT_NE(it, rows.end());
        auto *row = static_cast<KPLLibraryListDataItem *>(it->get());
        EXPECT_EQ(row->title(), c.title) << c.typed.toStdString();
        EXPECT_EQ(row->content(), c.summary) << c.typed.toStdString();
    }
}

// A new category's popover takes the typing at once: the name typed replaces the one it was made
// with, and Return stores it.
TEST_F(LibraryWindow, ANewCategoryIsNamedByTyping)
{
    KPLLibraryWindowController *window = openWindow();
    KPLTreeViewController *tree = window->libraryTreeVC();
    ASSERT_TRUE(tree->performAction(QStringLiteral("newGeneralCategoryAction:")));
    KPLCatEditBaseViewController *popover = tree->showCatEditCurrentPopover();
    ASSERT_TRUE(popover && popover->isPopoverShown());
    // The field is taken from the keyboard focus and not searched for, which checks that the
    // popover is ready for typing without a click.
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->objectName(), QStringLiteral("tbName"));
    // Nothing is cleared or selected first. The stored name equals the typed one only if the
    // preset name was selected when the popover opened.
    QTest::keyClicks(field, QStringLiteral("Recipes"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(popover->isPopoverShown());
    QStringList names;
    // The names are read from the library's database, so the check covers what was stored and not
    // merely what the tree shows.
    for (const KPLDBCat &cat : owners().libraries->libraryModeDBManagerByURL(QUrl::fromLocalFile(lib))->getAllItemsDBCat()) {
        names << cat.name();
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Recipes"))) << qPrintable(names.join(", "));
}

TEST_F(LibraryWindow, SiteItemsAreUsableOnlyOnASiteThatIsNotBeingBuilt)
{
    KPLLibraryWindowController *window = openWindow();
    KPLTreeViewController *tree = window->libraryTreeVC();
    tree->outlineView()->expandAll();
    // The tree tells commands apart by the action's object name, so bare actions are enough here
    // and no menu has to be built.
    QAction build;
    build.setObjectName("buildSiteAction:");
    QAction edit;
    edit.setObjectName("settingCatButtonAction:");
    struct Case {
        qint64 clicked;
        bool building, enabled;
    };
    // Building is allowed on the site and on a category inside it, and refused while the site is
    // being built. It is also refused on a general category, on a fixed item and, for -1, when no
    // row was clicked. Editing stays enabled in all six cases.
    for (const Case &c : {Case{pages, false, true}, Case{site, false, true}, Case{site, true, false},
                          Case{subSub, false, false}, Case{15, false, false}, Case{-1, false, false}}) {
        // Set in each case, so the one that marks the site as being built does not carry over into
        // the next.
        owners().libraries->setSiteIsBuilding(c.building, site);
        tree->setClickedIndex(c.clicked < 0 ? QModelIndex() : tree->indexOfUUID(c.clicked));
        EXPECT_EQ(tree->validateUserInterfaceItem(&build), c.enabled) << c.clicked << c.building;
        EXPECT_TRUE(tree->validateUserInterfaceItem(&edit));
    }

    // Menus by kind; a click below the rows keeps the menu built last.
    tree->menuNeedsUpdate(tree->indexOfUUID(14));
    ASSERT_EQ(tree->contextMenu()->actions().size(), 1);
    EXPECT_EQ(tree->contextMenu()->actions().first()->objectName(), "emptyTrashAction:");
    tree->menuNeedsUpdate(QModelIndex());
    EXPECT_EQ(tree->contextMenu()->actions().size(), 1);
    tree->menuNeedsUpdate(tree->indexOfUUID(top));
    // QMenu::actions() also returns separators and the entries of submenus, so 17 is more than the
    // number of plain commands if the menu has any. Adding or removing an entry changes this
    // number.
    EXPECT_EQ(tree->contextMenu()->actions().size(), 17);
}

TEST_F(LibraryWindow, TheRightClickedRowCountsOnlyWhileItsMenuIsOpen)
{
    KPLLibraryWindowController *window = openWindow();
    KPLTreeViewController *tree = window->libraryTreeVC();
    tree->outlineView()->expandAll();
    const QModelIndex row = tree->indexOfUUID(top);
    ASSERT_TRUE(row.isValid());
    qint64 clickedWhileOpen = 0;
    // Queued before the menu opens, because the signal below does not return until the menu is
    // closed. The timer fires while the menu is up, reads the clicked row and closes the popup so
    // that the test can go on.
    QTimer::singleShot(0, [&] {
        const KPLCatTreeItemPtr clicked = KPLTreeViewController::itemAt(tree->outlineClickedTreeNode());
        // -1 means the timer ran but found no clicked row, whereas the initial 0 means it did not
        // run at all.
        clickedWhileOpen = clicked ? clicked->uuid() : -1;
        if (QWidget *menu = QApplication::activePopupWidget()) {
            menu->close();
        }
    });
    const QPoint at = tree->outlineView()->visualRect(row).center();
    // The signal is emitted by hand with a point in the viewport, in place of a real right click.
    emit tree->outlineView()->customContextMenuRequested(at);
    EXPECT_EQ(clickedWhileOpen, top);
    // A later command (a new document from the list's button) goes by the selection again.
    EXPECT_FALSE(tree->outlineClickedTreeNode().isValid());
}

namespace {

// Builds a tab entry in the form used by the "openedTabs" part of a state record, so that expected
// and supplied records share one shape.
QVariantMap tabEntry(qint64 uuid, qint64 layout)
{
    return {{"artUUID", uuid}, {"editorAreaState", layout}};
}

// Gives the ids in tab order, so comparisons also check the order of the tabs and not just which
// ones are open.
QList<qint64> tabUUIDs(KPLLibraryWindowController *window)
{
    QList<qint64> ids;
    for (const KPLEditorTabItem *item : window->libraryEditorArea()->editorViewsArr()) {
        ids << item->artUUID();
    }
    return ids;
}

} // namespace

TEST_F(LibraryWindow, StateRecordRoundTripsThroughAnArchiveAndRestoresTreeListAndTabs)
{
    KPLLibraryWindowController *window = openWindow(inTop);
    KPLTreeViewController *tree = window->libraryTreeVC();
    tree->outlineView()->expand(tree->indexOfUUID(top));
    tree->outlineView()->expand(tree->indexOfUUID(subA));
    click(tree, tree->indexOfUUID(subSub));
    KPLEditorWrapViewController *area = window->libraryEditorArea();
    // inTop is shown, while deep is added behind it with layout 2. The record must therefore name
    // inTop as the current document and still remember the layout of a tab that has not been
    // displayed.
    area->addNewOrReplaceLibraryTabByUUID(inTop, false, true);
    area->addNewOrReplaceLibraryTabByUUID(deep, false, false, 2);
    ASSERT_TRUE(waitFor([&] { return tabUUIDs(window) == QList<qint64>({inTop, deep}); }));

    const QVariantMap record = window->theWindowStates();
    EXPECT_EQ(record.value("type"), "lib");
    EXPECT_EQ(record.value("libURL").toUrl(), QUrl::fromLocalFile(lib));
    // Only expanded items are recorded. SubB and Site are closed and have no entry, so a missing
    // key means collapsed.
    EXPECT_EQ(record.value("categoriesState").toMap(),
              QVariantMap({{"0", qint64(1)}, {QString::number(top), qint64(1)}, {QString::number(subA), qint64(1)}}));
    EXPECT_EQ(record.value("selectedCategoryUUID").toLongLong(), subSub);
    EXPECT_EQ(record.value("currentDocUUID").toLongLong(), inTop);
    // The tab that was never shown keeps the layout its pane will start in.
    EXPECT_EQ(record.value("openedTabs").toList(), QVariantList({tabEntry(inTop, 0), tabEntry(deep, 2)}));
    EXPECT_EQ(record.value("paneState").toLongLong(), 3);
    EXPECT_GT(record.value("pw1").toDouble(), 0);
    EXPECT_GT(record.value("pw2").toDouble(), 0);
    EXPECT_FALSE(record.value("isShowInfoSide").toBool());
    const QRect frame = window->window()->geometry();
    // The rectangle is stored as text in the form "{{x, y}, {width, height}}", taken from
    // geometry(), which leaves out the window's frame.
    EXPECT_EQ(record.value("winRect").toString(),
              QStringLiteral("{{%1, %2}, {%3, %4}}").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
    // Only the beginning is compared, because the list's size depends on how the panes are laid
    // out.
    EXPECT_TRUE(record.value("listRect").toString().startsWith("{{0, 0}, {"));

    const QString file = home.filePath("libraryLastWindowState.data");
    // The record goes through a real file and back, and the whole map is compared, so a value
    // whose type does not survive the archive would show up here.
    ASSERT_TRUE(Archive::writeFile(file, Archive::plainDataWithRootObject(record)));
    const std::optional<QByteArray> bytes = Archive::readFile(file);
    ASSERT_TRUE(bytes);
    const std::optional<QVariant> stored = Archive::plainRootObject(*bytes);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->toMap(), record);

    // A new window applies the stored record: nested expansion, selection, list, tabs and layouts.
    KPLLibraryWindowController *restored = openWindow(inTop);
    KPLTreeViewController *restoredTree = restored->libraryTreeVC();
    // The record is only handed over here; the next call applies it. The new window starts with
    // its own tree view, so the expansion checked below comes from the record.
    restored->setWindowStatesData(stored->toMap());
    restored->setupTheWindowTabsAndTreeState();
    EXPECT_TRUE(restoredTree->outlineView()->isExpanded(restoredTree->indexOfUUID(top)));
    EXPECT_TRUE(restoredTree->outlineView()->isExpanded(restoredTree->indexOfUUID(subA)));
    EXPECT_FALSE(restoredTree->outlineView()->isExpanded(restoredTree->indexOfUUID(site)));
    EXPECT_EQ(restoredTree->selectedItem()->uuid(), subSub);
    EXPECT_EQ(restored->libraryListVC()->fetchUUID(), subSub);
    // deep is the only document in SubSub, so "3" shows that the list was filled for the restored
    // category.
    EXPECT_TRUE(listed(restored).contains("3"));
    ASSERT_TRUE(waitFor([&] { return tabUUIDs(restored) == QList<qint64>({inTop, deep}); }));
    EXPECT_EQ(restored->theDoc()->libraryDocumentUUID(), inTop);
    // Reading the state back also covers deep, whose layout 2 must survive although its tab has
    // not been shown in this window either.
    EXPECT_EQ(restored->theWindowStates().value("openedTabs").toList(),
              QVariantList({tabEntry(inTop, 0), tabEntry(deep, 2)}));
}

TEST_F(LibraryWindow, RestoringLeavesOutTheTabsOfArticlesThatAreGone)
{
    // An article emptied from the Trash while its tab was open is still named in the saved state.
    const qint64 gone = 17000000000099;
    // Confirms that the id has no file. The fixture did not add a database row for it either.
    ASSERT_FALSE(QFileInfo::exists(lib + QStringLiteral("/docs/%1.md").arg(gone)));
    // The missing article comes first, so leaving it out must not stop the tabs after it from
    // being restored, nor change their order.
    const QVariantMap record{{"currentDocUUID", inTop},
                             {"openedTabs", QVariantList({tabEntry(gone, 0), tabEntry(inTop, 0), tabEntry(deep, 1)})}};
    KPLLibraryWindowController *restored = openWindow(inTop);
    restored->setWindowStatesData(record);
    restored->setupTheWindowTabsAndTreeState();
    ASSERT_TRUE(waitFor([&] { return tabUUIDs(restored) == QList<qint64>({inTop, deep}); }));
    EXPECT_EQ(restored->theDoc()->libraryDocumentUUID(), inTop);
}

TEST_F(LibraryWindow, SavedStateIsAppliedOnceWhicheverOfTreeAndRecordComesFirst)
{
    // The presence of "listRect" is what lets the tree part of a record be applied, even with zero
    // sizes; RecordWithoutListRectRestoresTabsButNoTree covers a record that lacks it.
    const QVariantMap record{{"listRect", "{{0, 0}, {0, 0}}"},
                             {"categoriesState", QVariantMap{{QString::number(top), 1}}},
                             {"selectedCategoryUUID", qint64(subB)}};
    for (const bool recordFirst : {true, false}) {
        SCOPED_TRACE(recordFirst ? "record first" : "tree first");
        // The window is put together by hand, because openWindow() returns only when the tree is
        // ready and so could not hand over the record first.
        auto *window = KPLLibraryWindowController::windowControllerByStoryboard();
        // Given to the fixture at once, so the window is freed even if a check ends the test
        // early.
        windows.emplace_back(window);
        window->setLibraryURL(QUrl::fromLocalFile(lib));
        if (recordFirst) {
            window->setWindowStatesData(record);
            window->setupTheWindowTabsAndTreeState(); // no tree yet: waits for it
            EXPECT_FALSE(window->isWindowStateIsInited());
        }
        window->loadWindow();
        window->window()->resize(1000, 700);
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(waitFor([window] { return window->libraryTreeVC()->isTreeViewReady(); }));
        if (!recordFirst) {
            // Without a record the tree starts on the Inbox, so the later selection of subB must
            // come from the record.
            EXPECT_EQ(window->libraryTreeVC()->selectedItem()->uuid(), 15);
            window->setWindowStatesData(record);
            window->setupTheWindowTabsAndTreeState();
        }
        KPLTreeViewController *tree = window->libraryTreeVC();
        // From here both orders must have led to the same result.
        EXPECT_TRUE(window->isWindowStateIsInited());
        EXPECT_EQ(tree->selectedItem()->uuid(), subB);
        EXPECT_EQ(window->libraryListVC()->fetchUUID(), subB);

        // Applied once: a later call leaves what the user did since.
        click(tree, tree->indexOfUUID(site));
        window->setupTheWindowTabsAndTreeState();
        EXPECT_EQ(tree->selectedItem()->uuid(), site);
    }
}

TEST_F(LibraryWindow, RecordWithoutListRectRestoresTabsButNoTree)
{
    KPLLibraryWindowController *window = openWindow(loose);
    KPLTreeViewController *tree = window->libraryTreeVC();
    // The record names an expanded and a selected category but has no "listRect". The tree then
    // stays as it opened, with Top closed and the Inbox chosen, while the tabs are still restored.
    window->setWindowStatesData({{"categoriesState", QVariantMap{{QString::number(top), 1}}},
                                 {"selectedCategoryUUID", qint64(subA)},
                                 {"currentDocUUID", qint64(page)},
                                 {"openedTabs", QVariantList{tabEntry(page, 1)}}});
    window->setupTheWindowTabsAndTreeState();
    EXPECT_FALSE(tree->outlineView()->isExpanded(tree->indexOfUUID(top)));
    EXPECT_EQ(tree->selectedItem()->uuid(), 15);
    EXPECT_EQ(window->libraryListVC()->fetchUUID(), 15);
    ASSERT_TRUE(waitFor([&] { return tabUUIDs(window).contains(page); }));
    EXPECT_EQ(window->theDoc()->libraryDocumentUUID(), page);
}

// Needs no library or window, since the title is worked out by a static function from the text
// alone.
TEST(LibraryTabTitle, IsTheHeadOfTheFirstLineWithoutHeadingMarks)
{
    const QString untitled = KPLLocalizedString("Untitled");
    const struct {
        QString text, title;
    } cases[] = {
        {"## Intro\nbody", "Intro"},
        {"# Word", "Word"},
        {QString(50, 'a'), QString(40, 'a')},
        {"line\r\nnext", "line"},
        {QStringLiteral("one\u2028two"), "one"},
        {"", untitled},
        {"\nbody", untitled},
    };
    // A title is at most 40 characters, so 50 letters are cut to 40. A carriage return and U+2028
    // end the first line just as a newline does. When that line is empty the result is the
    // untitled name, even if text follows.
    for (const auto &c : cases) {
        EXPECT_EQ(KPLLibraryWindowController::tabTitleForText(c.text), c.title) << c.text.toStdString();
    }
}

TEST_F(LibraryWindow, OpenTabRowsListTheCurrentDocumentFirstAndSkipDeletedArticles)
{
    KPLLibraryWindowController *window = openWindow(deep);
    KPLEditorWrapViewController *area = window->libraryEditorArea();
    // The three tabs are added without being shown, so deep stays the current document and the
    // window ends up with four tabs.
    for (const qint64 uuid : {inTop, page, loose}) {
        area->addNewOrReplaceLibraryTabByUUID(uuid, false, false);
    }
    ASSERT_TRUE(waitFor([&] { return tabUUIDs(window).size() == 4; }));
    // Deleted only after all four tabs are open, so the tab for page exists and it is the building
    // of the rows that has to leave it out.
    ASSERT_TRUE(window->dbManager()->deleteDBArticle(page));
    QList<qint64> rows;
    for (const KPLLibraryListDataItemPtr &row : window->tabsOpenedDocumentData()) {
        rows << row->art()->uuid();
    }
    EXPECT_EQ(rows, QList<qint64>({deep, inTop, loose}));
}

TEST_F(LibraryWindow, TypingRetitlesTheSelectedTab)
{
    KPLLibraryWindowController *window = openWindow(inTop);
    KPLEditorWrapViewController *area = window->libraryEditorArea();
    // Typing can be tried only when the editor has its text view and the selected tab can be
    // traced back to its tab item.
    ASSERT_TRUE(waitFor([&] {
        return window->editorVC() && window->editorVC()->textView() &&
               area->editorItemForTabItem(area->tabControl()->selectedItem());
    }));
    // The second text is empty, so the title must go back to the untitled name and not keep
    // "Intro".
    for (const auto &[text, title] : {std::pair{"## Intro\nbody", "Intro"}, std::pair{"", "Untitled"}}) {
        window->editorVC()->textView()->setPlainText(QString::fromUtf8(text));
        // Called directly, so the title can be checked without waiting for a delayed update.
        window->updateTabsTitlesAndRearrangeData();
        KPLEditorTabItem *item = area->editorItemForTabItem(area->tabControl()->selectedItem());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->title(), title);
    }
}

TEST_F(LibraryWindow, NewWindowOpensBesideWithTheSamePanesTreeAndList)
{
    KPLLibraryWindowController *window = openWindow(inTop);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Placed near the corner and kept small, so that the shift of 20 pixels fits on the screen and
    // no correction comes into play.
    window->window()->setGeometry(screen.x() + 10, screen.y() + 10, 600, 400);
    KPLTreeViewController *tree = window->libraryTreeVC();
    tree->outlineView()->expand(tree->indexOfUUID(top));
    click(tree, tree->indexOfUUID(top));
    KPLLibraryWindowController *opened = nullptr;
    QObject::connect(window, &KPLLibraryWindowController::didOpenNewWindow,
                     [&opened](KPLLibraryWindowController *w) { opened = w; });

    // A file that does not exist must open no window, so the signal is not sent and the pointer
    // stays null.
    window->openInNewWindowWithURL(QUrl::fromLocalFile(home.filePath("missing.md")));
    EXPECT_FALSE(opened);
    window->openInNewWindowWithURL(QUrl::fromLocalFile(QStringLiteral("%1/docs/%2.md").arg(lib).arg(inTop)));
    ASSERT_TRUE(opened);
    // The signal hands over a plain pointer; the fixture takes ownership so that this window is
    // also destroyed before the delegate.
    windows.emplace_back(opened);
    // The old position was 10 from each edge, and 20 more gives 30, with the size unchanged.
    EXPECT_EQ(opened->window()->geometry(), QRect(screen.x() + 30, screen.y() + 30, 600, 400));
    EXPECT_EQ(opened->libraryURL(), window->libraryURL());
    EXPECT_TRUE(opened->libraryTreeVC()->outlineView()->isExpanded(opened->libraryTreeVC()->indexOfUUID(top)));
    EXPECT_EQ(opened->libraryTreeVC()->selectedItem()->uuid(), top);
    EXPECT_EQ(opened->theDoc()->libraryDocumentUUID(), inTop);
}

TEST_F(LibraryWindow, NewWindowFrameIsOffsetAndKeptOnTheScreen)
{
    KPLLibraryWindowController *window = openWindow(inTop);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // These are the edges of the usable screen area. Inside this test the local top hides the
    // category id of the same name.
    const int left = screen.x(), top = screen.y();
    const int right = screen.x() + screen.width(), bottom = screen.y() + screen.height();
    // The window's frame stays on the screen too.
    const QMargins frame = window->window()->windowHandle()->frameMargins();
    // Each direction is handled by itself. A window at right - 600 would end 20 pixels past the
    // edge after the shift, so x goes back to the left edge plus the frame's margin, while y still
    // moves from 10 to 30. The bottom case does the same for y.
    const struct {
        const char *name;
        QRect saved, expected;
    } cases[] = {
        {"inside", {left + 10, top + 10, 600, 400}, {left + 30, top + 30, 600, 400}},
        {"past the right edge", {right - 600, top + 10, 600, 400}, {left + frame.left(), top + 30, 600, 400}},
        {"past the bottom", {left + 10, bottom - 400, 600, 400}, {left + 30, top + frame.top(), 600, 400}},
    };
    for (const auto &c : cases) {
        window->setupWindowStates({{"winRect", QStringLiteral("{{%1, %2}, {%3, %4}}")
                                                   .arg(c.saved.x()).arg(c.saved.y())
                                                   .arg(c.saved.width()).arg(c.saved.height())}},
                                  false, true);
        EXPECT_EQ(window->window()->geometry(), c.expected) << c.name;
    }
    // Small frames are not applied.
    const QRect before = window->window()->geometry();
    // Either side is enough to refuse a frame: 400 is too narrow although 500 is high enough, and
    // 300 is too low although 600 is wide enough. 600 by 400 was accepted above.
    for (const char *small : {"{{10, 10}, {400, 500}}", "{{10, 10}, {600, 300}}"}) {
        window->setupWindowStates({{"winRect", small}}, false, true);
        EXPECT_EQ(window->window()->geometry(), before) << small;
    }
}

TEST_F(LibraryWindow, ClosingTheWindowKeepsItsStateRecordAsTheLastLibraryWindowState)
{
    KPLLibraryWindowController *window = openWindow(inTop);
    KPLTreeViewController *tree = window->libraryTreeVC();
    tree->outlineView()->expand(tree->indexOfUUID(top));
    click(tree, tree->indexOfUUID(subB));
    // Closing is what stores the record. The controller itself stays alive in the fixture's list
    // until TearDown.
    window->window()->close();
    const QVariantMap saved = owners().windowStates->lastWindowState(WindowStateStore::Kind::Library);
    EXPECT_EQ(saved.value("type"), "lib");
    EXPECT_EQ(saved.value("selectedCategoryUUID").toLongLong(), subB);
    EXPECT_TRUE(saved.value("categoriesState").toMap().contains(QString::number(top)));
    EXPECT_EQ(saved.value("currentDocUUID").toLongLong(), inTop);
}

TEST_F(LibraryWindow, RecordRestoresThePaneStateAndTheInfoPane)
{
    // Set before the window opens and put back to 0 at the end, because the preferences are shared
    // and SetUp does not reset this one.
    MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(1);
    KPLLibraryWindowController *window = openWindow(inTop);
    ASSERT_FALSE(window->isShowInfoPopoverInOpen());
    window->setupWindowStates({{"paneState", qint64(1)}, {"isShowInfoSide", true}}, false, false);
    EXPECT_EQ(window->paneState(), 1);
    EXPECT_TRUE(window->isShowInfoPopoverInOpen());
    // Applying it again leaves the shown info pane shown.
    window->setupWindowStates({{"paneState", qint64(3)}, {"isShowInfoSide", true}}, false, false);
    // The pane state changes from 1 to 3, which shows that the second record was applied, while
    // the info pane must not be toggled shut by it.
    EXPECT_EQ(window->paneState(), 3);
    EXPECT_TRUE(window->isShowInfoPopoverInOpen());
    MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(0);
}

// The window is titled after the document of the tab it shows, as tabs open and change.
TEST_F(LibraryWindow, TheWindowTitleFollowsTheShownTab)
{
    KPLLibraryWindowController *window = openWindow(inTop);
    KPLEditorWrapViewController *area = window->libraryEditorArea();
    // The document is checked for null first, as the wait may ask while no document is shown.
    auto shownIs = [window](qint64 uuid) { return window->theDoc() && window->theDoc()->libraryDocumentUUID() == uuid; };
    area->addNewOrReplaceLibraryTabByUUID(inTop, false, true);
    ASSERT_TRUE(waitFor([&] { return shownIs(inTop); }));
    const QString first = window->theDoc()->documentTitleRemoveMark();
    // An empty title would make the comparison below pass without showing anything.
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(window->window()->windowTitle(), first);

    area->addNewOrReplaceLibraryTabByUUID(deep, false, true);
    ASSERT_TRUE(waitFor([&] { return shownIs(deep); }));
    const QString second = window->theDoc()->documentTitleRemoveMark();
    // The two titles have to differ, or a window title that was not updated would go unnoticed.
    ASSERT_NE(second, first);
    EXPECT_EQ(window->window()->windowTitle(), second);

    // Back to the first tab.
    area->addNewOrReplaceLibraryTabByUUID(inTop, false, true);
    ASSERT_TRUE(waitFor([&] { return shownIs(inTop); }));
    EXPECT_EQ(window->window()->windowTitle(), first);
}

// The list selects the row of the tab it shows, also when a tab is chosen instead of a row; a
// document the list does not show leaves no row selected.
TEST_F(LibraryWindow, TheListSelectionFollowsTheShownTab)
{
    KPLLibraryWindowController *window = openWindow(inTop);
    KPLEditorWrapViewController *area = window->libraryEditorArea();
    KPLListViewController *list = window->libraryListVC();
    auto shownIs = [window](qint64 uuid) { return window->theDoc() && window->theDoc()->libraryDocumentUUID() == uuid; };
    // Reads the selection from the view and turns it into document ids, so an empty result means
    // that no row is selected.
    auto selectedIds = [list] {
        QList<qint64> ids;
        for (const QModelIndex &index : list->tableView()->selectionModel()->selectedRows()) {
            const KPLListDataItemPtr row = list->model()->rowAt(index.row());
            ids << KPLListDataItem::articleIdOf(row.get());
        }
        return ids;
    };
    area->addNewOrReplaceLibraryTabByUUID(inTop, false, true);
    ASSERT_TRUE(waitFor([&] { return shownIs(inTop); }));
    area->addNewOrReplaceLibraryTabByUUID(deep, false, true);
    ASSERT_TRUE(waitFor([&] { return shownIs(deep); }));
    // Both documents are in the Inbox list, so choosing a tab has to move the selection to that
    // document's row without a click in the list.
    EXPECT_EQ(selectedIds(), QList<qint64>{deep});
    area->addNewOrReplaceLibraryTabByUUID(inTop, false, true);
    ASSERT_TRUE(waitFor([&] { return shownIs(inTop); }));
    EXPECT_EQ(selectedIds(), QList<qint64>{inTop});

    // The Trash lists none of the open documents.
    click(window->libraryTreeVC(), window->libraryTreeVC()->indexOfUUID(14));
    ASSERT_EQ(listed(window), QStringList{"6"});
    {
        // With the selection model's signals blocked, the row becomes selected without the list
        // hearing of it and opening the trashed document. The block ends with this scope, before
        // the next tab is chosen.
        const QSignalBlocker quiet(list->tableView()->selectionModel()); // selected, not opened
        list->tableView()->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    ASSERT_EQ(selectedIds(), QList<qint64>{trashed});
    area->addNewOrReplaceLibraryTabByUUID(deep, false, true);
    ASSERT_TRUE(waitFor([&] { return shownIs(deep); }));
    // deep is not in the Trash list, so the row selected by hand above must be cleared and not
    // left standing for a document that isn't shown.
    EXPECT_TRUE(selectedIds().isEmpty());
}

// A renamed category is named anew in the rows the list shows, without choosing the list again.
TEST_F(LibraryWindow, TheListedRowsTakeARenamedCategorysName)
{
    KPLLibraryWindowController *window = openWindow();
    KPLTreeViewController *tree = window->libraryTreeVC();
    KPLListViewController *list = window->libraryListVC();
    // Returns the date line of the document's row, which also names its categories. A document
    // that is not listed gives an empty string, so the checks for a name fail in that case too.
    auto dateLineOf = [&](qint64 uuid) {
        const QList<KPLListDataItemPtr> &rows = list->listContent();
        for (int i = 0; i < rows.size(); ++i) {
            if (KPLListDataItem::articleIdOf(rows[i].get()) == uuid) {
                return list->rowText(i).dateLine();
            }
        }
        return QString();
    };
    ASSERT_TRUE(dateLineOf(inTop).contains(QStringLiteral("Top")));
    // The settings command goes by the clicked row, which is set here in place of a right click.
    tree->setClickedIndex(tree->indexOfUUID(top));
    ASSERT_TRUE(tree->performAction(QStringLiteral("settingCatButtonAction:")));
    KPLCatEditBaseViewController *popover = tree->showCatEditCurrentPopover();
    ASSERT_TRUE(popover && popover->isPopoverShown());
    QLineEdit *field = nullptr;
    // The field is looked up by name among all widgets of the program. Asking for a visible one
    // passes over fields of that name that are not on screen.
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *edit = qobject_cast<QLineEdit *>(widget); edit && edit->objectName() == QLatin1String("tbName") && edit->isVisible()) {
            field = edit;
        }
    }
    ASSERT_TRUE(field);
    field->setFocus();
    // Selected by hand so that typing replaces the old name instead of adding to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Journal"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_FALSE(popover->isPopoverShown());
    EXPECT_TRUE(dateLineOf(inTop).contains(QStringLiteral("Journal"))) << qPrintable(dateLineOf(inTop));
    // The old name must be gone as well, since a line that merely gained the new name would pass
    // the check above.
    EXPECT_FALSE(dateLineOf(inTop).contains(QStringLiteral("Top"))) << qPrintable(dateLineOf(inTop));
    EXPECT_TRUE(dateLineOf(inAB).contains(QStringLiteral("SubA"))) << "other categories keep their names";
}

// The info pane counts the document's text: a picture the editor shows after its link adds no
// character to it.
TEST_F(LibraryWindow, TheInfoPaneCountsTheTextWithoutThePicturesShownInTheEditor)
{
    // Both preferences are set before the window opens, so the editor loads the document with
    // pictures turned on.
    MyPreferences::sharedInstance()->setIsShowLocalPictrueInEditor(true);
    MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(2);
    const QString media = QStringLiteral("%1/docs/media/%2").arg(lib).arg(loose);
    ASSERT_TRUE(QDir().mkpath(media));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(media + QStringLiteral("/p.png"), "PNG"));
    // The same picture is linked twice, once in a paragraph of its own and once in the middle of a
    // line, so both placements are covered.
    const QString text = QStringLiteral("# Doc 5\n\n![a](media/%1/p.png)\n\nand ![b](media/%1/p.png) two\n").arg(loose);
    QFile file(QStringLiteral("%1/docs/%2.md").arg(lib).arg(loose));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    // Closing writes out the buffered text, so the document opened next reads the whole file.
    file.close();

    KPLLibraryWindowController *window = openWindow(loose);
    ASSERT_TRUE(waitFor([window] { return window->editorVC() && window->editorVC()->isDocumentReadyToEditing(); }));
    KPLDocument *doc = window->editorVC()->doc();
    // Each picture shown puts one object replacement character into the editor's text. Waiting for
    // exactly two makes sure the pictures are there before the count is taken; otherwise the test
    // would prove nothing.
    ASSERT_TRUE(waitFor([doc] { return doc->textStorageRawString().count(QChar(QChar::ObjectReplacementCharacter)) == 2; }))
        << "the editor shows no pictures";
    window->toggleShowOrHideOutlineView(nullptr);
    window->editorVC()->postInfoPanelWordCountDidChangedNotification();
    // The expected numbers come from the text as written to the file. Counting the editor's own
    // string would give two characters more, one for each picture.
    const QString expected = QStringLiteral("Words: %1      Characters: %2")
                                 .arg(StringExt::countWordByStringTokenizer(text))
                                 .arg(text.size());
    EXPECT_TRUE(waitFor([&] { return window->docInfoVC()->docExtInfoVC()->wordsCharactersText() == expected; }))
        << window->docInfoVC()->docExtInfoVC()->wordsCharactersText().toStdString() << " not " << expected.toStdString();
    // Put back for the tests that follow, since SetUp does not reset this preference.
    MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(0);
}
