// The library window's search field, tags menu, note link and preview panel, on the fixture
// library.
#include "tests/library/ui/LibraryWindowFixture.h"

#include "launch/VornComposition.h"
#include "library/KPLLibraryListFetcher.h"
#include "library/KPLQuickLookPanel.h"
#include "library/KPLSearchController.h"
#include "platform/ActionDispatcher.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// Sends one key press per character, with key code 0 and the character as the event's text.
// sendEvent delivers each press before it returns, so the field has handled the whole text when
// this function ends, while anything the window delays by a timer is still to come.
void typeInto(QWidget *field, const QString &text)
{
    field->setFocus(Qt::OtherFocusReason);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

// Empties the field the way a user would, by selecting everything and pressing Backspace.
// QLineEdit reports such an edit through textEdited, which a call to setText would not emit.
void clearField(QLineEdit *field)
{
    field->selectAll();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
}

// Adds nothing to the base. It gives the command tests a suite name of their own, since GoogleTest
// wants one fixture class for all the tests of a suite.
class LibraryWindowCommands : public LibraryWindow
{
};

// Puts known text into two documents before a test opens its window, so that a search for
// "lantern" has exactly two hits. The helpers read the outcome from the first row of the list.
class LibrarySearch : public LibraryWindow
{
protected:
    void SetUp() override
    {
        // The base goes first because the loop below writes into the docs folder of the library at
        // lib.
        LibraryWindow::SetUp();
        // Two documents mention the lantern.
        for (const qint64 uuid : {qint64(deep), qint64(loose)}) {
            // The file is closed and flushed at the end of each pass, when the QFile goes out of
            // scope. The remainder by 100 gives a short title: 17000000000005 becomes "# Doc 5".
            QFile file(QStringLiteral("%1/docs/%2.md").arg(lib).arg(uuid));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("# Doc %1\na lantern here\n").arg(uuid % 100).toUtf8());
        }
    }

    // Waits until no search is pending and the header reports a finished one. Only the first 14
    // characters of the localized format are compared, in the untranslated text "Search Finish,",
    // so the placeholder for the count is cut off and any number of hits matches. Returns false
    // when the wait runs out, hence the ASSERT_TRUE around its calls.
    bool finished(KPLLibraryWindowController *window)
    {
        return waitFor([window] {
            const auto header = window->currentHeaderItem();
            return !window->isSearchPending() && header
                && header->title().startsWith(KPLLocalizedString(QStringLiteral("Search Finish, Found: %ld ")).left(14));
        });
    }

    // Title of the first row when that row is a group header. An empty list, or one that starts
    // with a document, gives an empty string.
    static QString header(KPLLibraryWindowController *window)
    {
        const auto &rows = window->libraryListVC()->listContent();
        return rows.isEmpty() || !rows.first()->isGroup() ? QString() : rows.first()->title();
    }
};

TEST_F(LibrarySearch, TypingSearchesOnceAfterAPauseAndListsTheMatchesUnderACountingHeader)
{
    KPLLibraryWindowController *window = openWindow();
    QLineEdit *field = window->libraryListVC()->tbSearchTextField();
    QStringList requested;
    QObject::connect(window, &KPLLibraryWindowController::searchRequested, window,
                     [&requested](const QString &text) { requested << text; });
    // After the first part of the word the search is only waiting: it is pending, yet nothing has
    // been requested. The second part must arrive within that pause, so that one request carries
    // "lantern" and none carries "lan".
    typeInto(field, QStringLiteral("lan"));
    EXPECT_TRUE(window->isSearchPending());
    EXPECT_TRUE(requested.isEmpty());
    typeInto(field, QStringLiteral("tern"));
    ASSERT_TRUE(finished(window));
    EXPECT_EQ(requested, QStringList{QStringLiteral("lantern")});
    // One header and the two documents, 5 before 3. The header's title is the format with 2 filled
    // in, and the blank before the bracket belongs to it.
    EXPECT_EQ(listed(window), (QStringList{QStringLiteral("[Search Finish, Found: 2 ]"), QStringLiteral("5"),
                                           QStringLiteral("3")}));
    EXPECT_EQ(window->libraryListVC()->searchHighlightKeys(), QStringList{QStringLiteral("lantern")});
    EXPECT_EQ(window->libraryListVC()->highlightString(), QStringLiteral("lantern"));

    // Focus Search Field from the list picks the words, so that typing starts a new search.
    window->libraryListVC()->tableView()->setFocus(Qt::OtherFocusReason);
    // The list was given the focus just before, so the focus found on the field afterwards can
    // only come from this call.
    window->focusSearchField(nullptr);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->selectedText(), QStringLiteral("lantern"));
}

TEST_F(LibrarySearch, ClearingTheFieldShowsTheSelectedItemsListAgainAndReloadsTheArticlesNextTime)
{
    KPLLibraryWindowController *window = openWindow();
    click(window->libraryTreeVC(), window->libraryTreeVC()->indexOfUUID(top));
    // The list of the category as it stands before the search, to compare with what clearing the
    // field brings back.
    const QStringList before = listed(window);
    QLineEdit *field = window->libraryListVC()->tbSearchTextField();
    typeInto(field, QStringLiteral("lantern"));
    ASSERT_TRUE(finished(window));
    KPLSearchController &engine = KPLSearchController::sharedInstance();
    // Taken before the field is cleared, because clearing is what must raise it. The check below
    // asks only for a higher number, not for exactly one step.
    const quint64 generation = engine.cacheGeneration();
    clearField(field);
    // finished() would not do here: with the category's list back there is no search header to
    // wait for.
    ASSERT_TRUE(waitFor([window] { return !window->isSearchPending(); }));
    EXPECT_EQ(listed(window), before);
    EXPECT_TRUE(window->libraryListVC()->searchHighlightKeys().isEmpty());
    EXPECT_GT(engine.cacheGeneration(), generation);
    // The same word searches again.
    const int requests = window->searchRequestCount();
    typeInto(field, QStringLiteral("lantern"));
    ASSERT_TRUE(finished(window));
    EXPECT_EQ(window->searchRequestCount(), requests + 1);
    // The header and the two documents again.
    EXPECT_EQ(listed(window).size(), 3);
}

// Choosing another category ends the search: the field empties and no row keeps a search mark.
TEST_F(LibrarySearch, ChoosingAnotherCategoryEmptiesTheFieldAndTakesTheMarksAway)
{
    KPLLibraryWindowController *window = openWindow();
    KPLListViewController *list = window->libraryListVC();
    QLineEdit *field = list->tbSearchTextField();
    typeInto(field, QStringLiteral("lantern"));
    ASSERT_TRUE(finished(window));
    // Without marks at this point the checks below would pass even if the click removed nothing.
    ASSERT_FALSE(list->searchHighlightKeys().isEmpty());

    click(window->libraryTreeVC(), window->libraryTreeVC()->indexOfUUID(top));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(list->searchHighlightKeys().isEmpty());
    EXPECT_TRUE(list->highlightString().isEmpty());
    // Emptying the field from code must not leave a new search waiting, which would later replace
    // the category's list.
    EXPECT_FALSE(window->isSearchPending());
    ASSERT_FALSE(list->listContent().isEmpty());
    // The category's list may begin with a group header of its own. Only a header that still
    // reports found documents fails.
    EXPECT_FALSE(list->listContent().first()->isGroup() && header(window).contains(QStringLiteral("Found")));
    for (int row = 0; row < list->listContent().size(); ++row) {
        // Looks at the drawn text as well as the keys, since a row could keep red runs after the
        // keys are gone.
        for (const auto &run : list->rowText(row).bodyRuns()) {
            EXPECT_FALSE(run.red) << row;
        }
    }
}

TEST_F(LibrarySearch, ResultsArrivingAfterMovingIntoTheListAreShownAndTheListKeepsTheFocus)
{
    KPLLibraryWindowController *window = openWindow();
    // A widget has the keyboard focus only while its window is the active one, so hasFocus() below
    // depends on this.
    QApplication::setActiveWindow(window->window());
    ASSERT_TRUE(waitFor([window] { return window->editorVC() && window->editorVC()->isDocumentReadyToEditing(); }));
    // The condition is never true, so this is a plain pause that keeps running until the time is
    // up. Its result is false by design and is ignored.
    waitFor([] { return false; }, 300);
    QLineEdit *field = window->libraryListVC()->tbSearchTextField();
    typeInto(field, QStringLiteral("lantern"));
    // Sent straight after the typing, before the results are waited for, so the focus moves into
    // the table first and the results arrive afterwards.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(field, &down);
    KPLTableView *table = window->libraryListVC()->tableView();
    // On failure the message names the class of the widget that has the focus instead, or "none".
    ASSERT_TRUE(table->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    ASSERT_TRUE(finished(window));
    EXPECT_EQ(listed(window).size(), 3);
    EXPECT_TRUE(table->hasFocus());
}

TEST_F(LibrarySearch, AnswersForAnotherCallerTextOrKindLeaveTheListAlone)
{
    KPLLibraryWindowController *window = openWindow();
    QLineEdit *field = window->libraryListVC()->tbSearchTextField();
    typeInto(field, QStringLiteral("lantern"));
    ASSERT_TRUE(finished(window));
    const QStringList shown = listed(window);

    // A row with an id that none of the expected lists contains. If the window accepted one of the
    // answers below, this row would replace the two hits and the comparison with shown would fail.
    auto stray = std::make_shared<KPLLibraryListDataItem>();
    stray->setArt(std::make_shared<KPLDBArticle>([] {
        KPLDBArticle a;
        a.setUuid(17000000000099);
        return a;
    }()));
    // Lives until the end of the test, so its address cannot be the window's and serves as a
    // different caller.
    const QObject other;
    const auto data = QVariant::fromValue(QList<KPLListDataItemPtr>{stray});
    // A caller is identified by its address as a number. The cast to QObject comes first because,
    // with several base classes, the address of the QObject part can differ from that of the whole
    // object.
    const qulonglong self = qulonglong(quintptr(static_cast<QObject *>(window)));
    // Each answer is wrong in one respect only: another caller, the type "ext" instead of "lib",
    // or no data at all. A failure therefore points to the one check that let it through.
    const QList<QVariantMap> answers = {
        {{"data", data}, {"type", "lib"}, {"isOK", true}, {"caller", qulonglong(quintptr(&other))}},
        {{"data", data}, {"type", "ext"}, {"isOK", true}, {"caller", self}},
        {{"type", "lib"}, {"isOK", true}, {"caller", self}},
    };
    for (const QVariantMap &info : answers) {
        NotificationCenter::defaultCenter().post(kKPLSearchControllerDidUpdateResultNotification,
                                                 &KPLSearchController::sharedInstance(), info);
        EXPECT_EQ(listed(window), shown) << info.value("type").toString().toStdString();
    }
    // A late answer to an older text is dropped too.
    typeInto(field, QStringLiteral("x"));
    // Caller, type and data are all right this time, so only the changed text of the field can
    // turn the answer away.
    NotificationCenter::defaultCenter().post(kKPLSearchControllerDidUpdateResultNotification,
                                             &KPLSearchController::sharedInstance(),
                                             {{"data", data}, {"type", "lib"}, {"isOK", true}, {"caller", self}});
    EXPECT_EQ(listed(window), shown);
}

// Tags five documents in the database before a window opens. In the whole library blue is on three
// documents (inAB, deep, loose) and red on two (inTop, inAB); green is only on the trashed one.
// The counts in the menu titles below follow from this.
class LibraryTags : public LibraryWindow
{
protected:
    void SetUp() override
    {
        LibraryWindow::SetUp();
        KPLDBManager db(lib + "/mainlib.db");
        ASSERT_TRUE(db.updateDBArticleWithTagNames(inTop, {QStringLiteral("red")}));
        ASSERT_TRUE(db.updateDBArticleWithTagNames(inAB, {QStringLiteral("red"), QStringLiteral("blue")}));
        ASSERT_TRUE(db.updateDBArticleWithTagNames(deep, {QStringLiteral("blue")}));
        ASSERT_TRUE(db.updateDBArticleWithTagNames(loose, {QStringLiteral("blue")}));
        ASSERT_TRUE(db.updateDBArticleWithTagNames(trashed, {QStringLiteral("green")}));
    }

    // Writes the menu as text: "-" for a separator, selector and title for an item that carries
    // data, and the bare title for any other, such as a heading. A tag reads
    // "showTheDocumentByTagsAction: red (2)".
    static QStringList menuLines(QMenu *menu)
    {
        QStringList lines;
        for (QAction *item : menu->actions()) {
            lines << (item->isSeparator() ? QStringLiteral("-")
                      : item->data().isValid() ? QStringLiteral("%1 %2").arg(ActionDispatcher::selectorOf(item), item->text())
                                               : item->text());
        }
        return lines;
    }

    // Finds an item by title in one part of the menu. Everything after the first separator counts
    // as the second part, where the tags of the current list stand. The part matters because a tag
    // with equal counts has the same title in both. Returns null when there is no match.
    static QAction *itemTitled(QMenu *menu, const QString &title, bool second)
    {
        bool inSecond = false;
        for (QAction *item : menu->actions()) {
            inSecond = inSecond || item->isSeparator();
            if (item->text() == title && inSecond == second) {
                return item;
            }
        }
        return nullptr;
    }
};

TEST_F(LibraryTags, MenuListsTheLibrarysTagsAndWithACategoryTheListsTagsMostFrequentFirst)
{
    KPLLibraryWindowController *window = openWindow();
    KPLTreeViewController *tree = window->libraryTreeVC();
    const QString all = KPLLocalizedString(QStringLiteral("All Tags:"));
    // The Inbox is selected: the library part only, tags of the Trash not counted.
    std::unique_ptr<QMenu> menu(window->getLibraryTagsMenu());
    QStringList lines = menuLines(menu.get());
    // The heading, red and blue. Green would make a fourth line if the Trash were counted.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], all);
    EXPECT_TRUE(lines.contains(QStringLiteral("showTheDocumentByTagsAction: red (2)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("showTheDocumentByTagsAction: blue (3)")));

    MyPreferences::sharedInstance()->setIsGroupLibDocumentsList(false);
    click(tree, tree->indexOfUUID(top));
    // The caller owns the menu, and reset deletes the previous one, so nothing taken from the old
    // menu may be used afterwards.
    menu.reset(window->getLibraryTagsMenu());
    lines = menuLines(menu.get());
    // Starts at the separator, so the four lines are the separator, the heading and two tags. With
    // no separator indexOf gives -1 and mid returns the whole menu.
    const QStringList second = lines.mid(lines.indexOf(QStringLiteral("-")));
    ASSERT_EQ(second.size(), 4);
    EXPECT_EQ(second[1], KPLFormatString(KPLLocalizedString(QStringLiteral("%@ Tags:")), {QStringLiteral("Top")}));
    // Equal counts: either order.
    EXPECT_TRUE(second.contains(QStringLiteral("showTheDocumentByTagsInCurrentCatAction: blue (2)")));
    EXPECT_TRUE(second.contains(QStringLiteral("showTheDocumentByTagsInCurrentCatAction: red (2)")));
}

// Feeds the list made-up rows instead of documents from the library, so that the expected counts
// can be read off the rows themselves.
TEST_F(LibraryTags, ListTagsAreCountedPerRowAndSortedByCount)
{
    KPLLibraryWindowController *window = openWindow();
    KPLTreeViewController *tree = window->libraryTreeVC();
    click(tree, tree->indexOfUUID(KPLLibraryListFetcher::kRecent));
    // Builds a row whose tag names and tag ids are parallel lists: the name at one position
    // belongs to the id at the same position.
    auto row = [](qint64 id, QStringList names, QList<qint64> ids) {
        auto r = std::make_shared<KPLLibraryListDataItem>();
        r->setArt(std::make_shared<KPLDBArticle>([id] {
            KPLDBArticle a;
            a.setUuid(id);
            return a;
        }()));
        r->setTags(names);
        r->setTagsIIDS(ids);
        return r;
    };
    // A reference to the window's own list, so the assignment replaces the rows the count is taken
    // from. It has to follow the click, which fills the list. Tag 7 is on rows one, two and three
    // and counts 3, although the first and third are the same document; tag 8 counts 1, and the
    // row without tags adds nothing.
    auto &content = window->libraryListVC()->listContent();
    content = {row(1, {"a"}, {7}), row(2, {"b", "a"}, {8, 7}), row(1, {"a"}, {7}), row(3, {}, {})};
    const auto tags = window->currentListDocumentTags();
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags[0]->uuid(), 7);
    EXPECT_EQ(tags[0]->name(), "a");
    EXPECT_EQ(tags[0]->itemCount(), 3);
    EXPECT_EQ(tags[0]->catType(), 99);
    EXPECT_EQ(tags[1]->itemCount(), 1);
}

TEST_F(LibraryTags, ChoosingATagListsItsDocumentsInTheLibraryOrInTheSelectedItem)
{
    KPLLibraryWindowController *window = openWindow();
    KPLTreeViewController *tree = window->libraryTreeVC();
    MyPreferences::sharedInstance()->setIsGroupLibDocumentsList(false);
    click(tree, tree->indexOfUUID(KPLLibraryListFetcher::kUncategorized));
    std::unique_ptr<QMenu> menu(window->getLibraryTagsMenu());
    // In the uncategorized list only loose, shown as 5, has the blue tag, hence a count of 1 here
    // against 3 for the library.
    QAction *inCat = itemTitled(menu.get(), QStringLiteral("blue (1)"), true);
    ASSERT_TRUE(inCat);
    ActionDispatcher::sendAction(ActionDispatcher::selectorOf(inCat), inCat, tree);
    EXPECT_EQ(listed(window), QStringList{QStringLiteral("5")});
    EXPECT_EQ(tree->lbMsg()->text(), QStringLiteral("TC: blue (1)"));
    EXPECT_TRUE(window->libraryListVC()->tableView()->hasFocus());
    // The menu still offers the tags of the list filled from the tree.
    menu.reset(window->getLibraryTagsMenu());
    EXPECT_TRUE(itemTitled(menu.get(), QStringLiteral("blue (1)"), true));

    // The same tag from the first part of the menu, which covers the whole library.
    QAction *all = itemTitled(menu.get(), QStringLiteral("blue (3)"), false);
    ASSERT_TRUE(all);
    ActionDispatcher::sendAction(ActionDispatcher::selectorOf(all), all, tree);
    QStringList rows = listed(window);
    // The order of the rows is not part of this test, so they are sorted before the comparison.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5")}));
    EXPECT_EQ(tree->lbMsg()->text(), QStringLiteral("T: blue (3)"));
}

// After a tag's list, choosing a category lists it and takes the tag's line away, the category
// that was chosen before too. A tag of the whole library leaves no category highlighted.
TEST_F(LibraryTags, ACategoryChosenAfterATagListsItAgain)
{
    KPLLibraryWindowController *window = openWindow();
    KPLTreeViewController *tree = window->libraryTreeVC();
    MyPreferences::sharedInstance()->setIsGroupLibDocumentsList(false);
    // A plain QModelIndex used in both passes, so it relies on the tree's model not being rebuilt
    // in between.
    const QModelIndex uncategorized = tree->indexOfUUID(KPLLibraryListFetcher::kUncategorized);
    for (const bool inCategory : {true, false}) {
        SCOPED_TRACE(inCategory ? "a tag of the category" : "a tag of the library");
        click(tree, uncategorized);
        const QStringList before = listed(window);
        std::unique_ptr<QMenu> menu(window->getLibraryTagsMenu());
        QAction *tag = itemTitled(menu.get(), inCategory ? QStringLiteral("blue (1)") : QStringLiteral("blue (3)"),
                                  inCategory);
        ASSERT_TRUE(tag);
        ActionDispatcher::sendAction(ActionDispatcher::selectorOf(tag), tag, tree);
        // Makes sure the tag's line is there, so that finding it empty after the next click means
        // something.
        ASSERT_FALSE(tree->lbMsg()->text().isEmpty());
        EXPECT_EQ(tree->outlineView()->selectionModel()->isSelected(uncategorized), inCategory);

        // In the first pass this category is still selected, so the click changes no selection and
        // the list must be filled again all the same. In the second pass nothing marks the
        // category any more and the click has to select it.
        click(tree, uncategorized);
        EXPECT_EQ(listed(window), before);
        EXPECT_TRUE(tree->lbMsg()->text().isEmpty()) << qPrintable(tree->lbMsg()->text());
        EXPECT_TRUE(tree->outlineView()->selectionModel()->isSelected(uncategorized));
    }
}

TEST_F(LibraryWindowCommands, NoteLinkOfTheCurrentDocumentEscapesBracketsAndIsDisabledWithoutOne)
{
    // The link text is the heading without its # marks, whatever its level. Brackets and
    // backslashes get a backslash in front, since they would otherwise end or alter the Markdown
    // link text: a [b] \c becomes a \[b\] \\c.
    const struct {
        qint64 uuid;
        const char *text;
        const char *link;
    } cases[] = {
        {inTop, "# Plan\nbody\n", "[Plan](vornlib://17000000000001)"},
        {loose, "## a [b] \\c\n", "[a \\[b\\] \\\\c](vornlib://17000000000005)"},
    };
    QAction item;
    item.setProperty("selector", QStringLiteral("copyNoteLink:"));
    for (const auto &c : cases) {
        QFile file(QStringLiteral("%1/docs/%2.md").arg(lib).arg(c.uuid));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        // Closing writes the buffered text to disk, which must happen before openWindow reads the
        // document.
        file.close();
        KPLLibraryWindowController *window = openWindow(c.uuid);
        EXPECT_TRUE(window->validateUserInterfaceItem(&item));
        window->copyNoteLink(nullptr);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.link));
    }
    // Built by hand rather than through openWindow, to get a loaded window on the library that has
    // no document.
    auto *empty = KPLLibraryWindowController::windowControllerByStoryboard();
    windows.emplace_back(empty);
    empty->setLibraryURL(QUrl::fromLocalFile(lib));
    empty->loadWindow();
    ASSERT_FALSE(empty->theDoc());
    // A known text on the clipboard, so that a command without a document can be seen to leave it
    // alone instead of emptying it.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    EXPECT_FALSE(empty->validateUserInterfaceItem(&item));
    empty->copyNoteLink(nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(LibraryWindowCommands, DocumentSettingTogglesTheCurrentDocumentsCategoriesAndTagsEditor)
{
    // Comes before openWindow, so the panes are composed by the time the window is built.
    VornComposition::composePanes(delegate.get());
    KPLLibraryWindowController *window = openWindow(inTop);
    ASSERT_TRUE(waitFor([window] { return window->editorVC() && window->editorVC()->isDocumentReadyToEditing(); }));
    QAction item;
    item.setProperty("selector", QStringLiteral("toggleDocumentSetting:"));
    EXPECT_TRUE(window->validateUserInterfaceItem(&item));
    window->toggleDocumentSetting(nullptr);
    EXPECT_TRUE(window->editorVC()->isCatAndTagEditPopoverShown());
    window->toggleDocumentSetting(nullptr);
    // Opening is checked at once, but closing is waited for, as the popover may still count as
    // shown right after the second call.
    EXPECT_TRUE(waitFor([window] { return !window->editorVC()->isCatAndTagEditPopoverShown(); }));
}

TEST_F(LibraryWindowCommands, PreviewPanelShowsTheItemsWithTheCurrentOneFirst)
{
    KPLLibraryWindowController *window = openWindow();
    const QString a = lib + "/docs/17000000000001.md";
    const QString b = lib + "/docs/17000000000002.md";
    // The second path is the current one, so a panel that simply began with the first item would
    // fail here.
    window->showFilesInPreviewPanel({a, b}, b);
    KPLQuickLookPanel *panel = KPLQuickLookPanel::sharedPreviewPanel();
    EXPECT_EQ(panel->numberOfItems(), 2);
    EXPECT_EQ(panel->currentPreviewItemURL(), QUrl::fromLocalFile(b));
    // A current path that is not among the items gives the first.
    window->showFilesInPreviewPanel({a}, b);
    EXPECT_EQ(panel->numberOfItems(), 1);
    EXPECT_EQ(panel->currentPreviewItemURL(), QUrl::fromLocalFile(a));
    // The panel is a shared instance, so it is closed here rather than left open for the tests
    // that follow.
    panel->close();
}

} // namespace
