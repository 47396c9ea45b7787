// The library window of the program as it starts, off-screen, on a library of its own: the table
// builder writes into the window's document, a library change moves the window and its writes to
// the new library, the window opens when the newest document can't, and the quick search of an
// external folder leaves the folder as it was, and the end of a site build is read whole under the tree.
#include "tests/launch/ProgramOnALibrary.h"

#include "app/AppDelegate.h"
#include "app/KPLBackupPreferencesViewController.h"
#include "app/KPLDocument.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/KPLFirstRunWindowController.h"
#include "app/KPLFocusStyle.h"
#include "app/KPLQuickNotePopover.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "app/QueuedFilePanel.h"
#include "app/SharedServices.h"
#include "core/MyPreferences.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLQuickNoteViewController.h"
#include "editor/KPLTableBuilderWebView.h"
#include "librarydb/KPLDBCat.h"
#include "launch/VornLaunch.h"
#include "library/KPLLibraryWindowController.h"
#include "library/KPLListDataItem.h"
#include "library/KPLListViewController.h"
#include "library/KPLTableView.h"
#include "library/KPLTreeViewController.h"
#include "library/KPLTreeOutlineView.h"
#include "platform/Bookmark.h"
#include "render/PreviewAssetSnippets.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/platform/web/WebTestHelpers.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTextCursor>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>
#include <QTextDocument>
#include <QWebEngineView>

namespace {

// Starts the whole program on a library made in the test home and drives its library window and
// quick note through the program's own controllers, checking both the widgets and the files on
// disk. The fixture makes the library first and leaves the start to the test, so a test can add
// databases, sites or links for the program to find. After the start a test waits for the window
// of a given library folder and works on the window it gets. Library changes go through one helper
// that answers the question and the folder panel. Much of the work finishes in the event loop, so
// results are mostly polled with a time limit.
constexpr qint64 kNewest = 17000000000003;

class LibraryWindowInTheProgram : public ::testing::Test
{
protected:
    // Makes the library but doesn't start the program, because several tests first put more on the
    // disk. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        home = VornTest::homePath();
        lib = home + QStringLiteral("/Vorn Library");
        ASSERT_TRUE(makeMainLibrary(lib));
    }

    // Called once the test's own files and database rows are in place, so the program finds them
    // as it starts.
    void start()
    {
        ASSERT_TRUE(startTheProgram(launch));
    }

    // The shown library window of `library`; null while there is none.
    static KPLLibraryWindowController *windowOn(const QString &library)
    {
        for (KPLBaseWindowControllerInterface *window : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
            auto *libraryWindow = dynamic_cast<KPLLibraryWindowController *>(window);
            // The ordered controllers can hold other kinds of window too, which the cast turns
            // into null and skips. Both paths are cleaned, so a trailing slash on one side doesn't
            // hide a match.
            if (libraryWindow && QDir::cleanPath(libraryWindow->libraryURL().toLocalFile()) == QDir::cleanPath(library)) {
                return libraryWindow;
            }
        }
        return nullptr;
    }
    // Waits up to 30 seconds for a window that shows the library and also has an editor pane. A
    // test that expects no document to open polls windowOn itself, since this wait would run to
    // its end.
    static KPLLibraryWindowController *awaitWindowOn(const QString &library)
    {
        KPLLibraryWindowController *window = nullptr;
        VornTest::waitUntil([&] { return (window = windowOn(library)) != nullptr && window->editorVC(); }, 30000);
        // The window is looked up afresh, so the answer is what is on the screen now. After a wait
        // that ran out this is null, or a window that still has no editor pane.
        return windowOn(library);
    }
    // The ids of the rows that stand for articles; a row whose id is 0 is left out. They are
    // sorted so that a comparison doesn't depend on the order the list shows.
    static QList<qint64> listedIds(KPLLibraryWindowController *window)
    {
        QList<qint64> ids;
        for (const KPLListDataItemPtr &row : window->libraryListVC()->listContent()) {
            if (const qint64 id = KPLListDataItem::articleIdOf(row.get())) {
                ids << id;
            }
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // File names without their folder, sorted by name. A library without a docs folder gives an
    // empty list, so a caller can compare before and after without a special case.
    static QStringList documentFiles(const QString &library)
    {
        return QDir(library + QStringLiteral("/docs")).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    }
    // Types at the start of the window's shown document and saves it; the file it was saved to.
    static QString typeAndSave(KPLLibraryWindowController *window, const QByteArray &typed)
    {
        KPLDocument *doc = window->editorVC()->doc();
        // A new cursor stands at position 0, so the text goes in front of what the document holds.
        // That is why the wait below looks at the start of the file.
        QTextCursor cursor(doc->textStorage());
        cursor.insertText(QString::fromUtf8(typed));
        doc->saveDocument(nullptr);
        const QString file = doc->fileURL().toLocalFile();
        // The result of the wait is dropped: after ten seconds the path is returned whatever the
        // file holds, and the caller checks the contents itself.
        VornTest::waitUntil([&] { return VornTest::readFile(file).startsWith(typed); }, 10000);
        return file;
    }

    // The program's alerts and folder panels answered by the test from now on.
    void answerAlertsAndPanels()
    {
        launch.delegate()->sharedServices()->setAlertPresenter(alerts);
        launch.delegate()->sharedServices()->setFilePanel(panel);
    }
    using LibraryAction = void (KPLBackupPreferencesViewController::*)(QObject *);
    // A library change in the Library & Backup pane: the question to close the library windows
    // answered OK, `folder` chosen in the folder panel that follows at once; the library window
    // then shown on `shownOn` (null when none shows, or no panel followed the question).
    KPLLibraryWindowController *changeLibrary(KPLBackupPreferencesViewController &pane, LibraryAction action,
                                              const QString &folder, const QString &shownOn)
    {
        // The alerts are emptied so that the count below covers this change alone. The panels
        // shown are not emptied, so they are counted by difference: with 1 shown before, exactly 2
        // must be shown after.
        alerts->clear();
        const qsizetype panels = panel->openPanelsShown().size();
        // Queued before the action runs, because the panel is asked for inside that call and needs
        // its answer waiting.
        panel->queueOpenAnswer({folder});
        (pane.*action)(nullptr);
        EXPECT_EQ(alerts->count(), 1);
        EXPECT_EQ(panel->openPanelsShown().size(), panels + 1) << "no folder panel after the question";
        // Without a panel no library was chosen, so null is returned at once instead of waiting 30
        // seconds for a window that isn't coming.
        return panel->openPanelsShown().size() == panels + 1 ? awaitWindowOn(shownOn) : nullptr;
    }

    // The quick note opened as its shortcut opens it; its editor.
    KPLQuickNoteViewController *openQuickNote()
    {
        KPLQuickNoteStatusItem *quickNote = launch.delegate()->sharedServices()->quickNote();
        if (!quickNote) {
            return nullptr;
        }
        // The action is a toggle: called on a shown note it would close it. With this check the
        // helper can be called whether or not the note is still open.
        if (!quickNote->isPopoverShown()) {
            quickNote->toggleQuickNotePopverAction(nullptr);
        }
        return qobject_cast<KPLQuickNoteViewController *>(quickNote->quickNotePopover()->content());
    }
    // Sends real key events, so the text takes the path a user's typing takes through the view.
    // The caret is first put behind the last character with an empty selection, so nothing is
    // overwritten.
    static void typeAtTheEnd(KPLMDTextView *view, const QString &text)
    {
        const int length = int(view->string().size());
        view->setSelectedRange({length, 0});
        QTest::keyClicks(view, text);
    }

    QString home, lib;
    // A member of the fixture, so the program outlives the locals of a test body, such as the
    // preferences pane.
    VornLaunch launch;
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>();
    std::shared_ptr<QueuedFilePanel> panel = std::make_shared<QueuedFilePanel>();
};

} // namespace

TEST_F(LibraryWindowInTheProgram, TheTableBuilderWritesItsTableIntoTheWindowsDocument)
{
    start();
    const QString assets = PreviewAssetSnippets::previewAssetFullPath();
    // The builder's page is driven through jQuery below, so without these files the test is
    // skipped and not counted as failed.
    if (!QFileInfo::exists(assets + QStringLiteral("/vornjs/jquery.min.js"))) {
        GTEST_SKIP() << "the preview libraries are not installed (tools/setup.sh): " << assets.toStdString();
    }
    KPLLibraryWindowController *window = awaitWindowOn(lib);
    ASSERT_TRUE(window);
    // The pane has put its caret where a shown document starts before the test moves it.
    ASSERT_TRUE(WebTest::waitUntil([&] { return window->editorVC()->isDocumentReadyToEditing(); }, 30000));
    KPLMDTextView *view = window->editorVC()->textView();
    QTextDocument *text = window->editorVC()->doc()->textStorage();
    // Replaces the whole text, so the caret position used next can be counted from this string.
    text->setPlainText(QStringLiteral("intro\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n\nafter\n"));

    // "intro" and its two line breaks take positions 0 to 6, the table's first bar is at 7 and the
    // space at 8, so 9 is right before the "a" of the header row. The caret has to be inside the
    // table for the builder to take up this one.
    view->setSelectedRange({9, 0});
    view->showTableBuilderHelperAction(nullptr);
    ASSERT_TRUE(WebTest::waitUntil([&] { return view->isTableBuilderShowing(); }, 60000));
    QWebEnginePage &page = *view->tableBuilderWebView()->page();
    // A showing builder isn't yet a filled one: the script below reads the table's cells, so the
    // page must hold its table first.
    ASSERT_TRUE(WebTest::waitUntil(
        [&] { return WebTest::evaluate(page, QStringLiteral("$('#edit_table table').length")).toInt() == 1; }, 60000));
    // The first header cell is made the focused one, so the new row lands directly under the
    // header, before the row with 1 and 2. The closing "true" gives the evaluation a plain value
    // to return.
    WebTest::evaluate(page, QStringLiteral("lastFocusCell = tableCells()[0]; addNewTableRow(); insertMarkdown(); true"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return !view->isTableBuilderShowing(); }, 10000));
    // The new table stands where the old one stood, and the lines before and after it are
    // untouched.
    EXPECT_EQ(text->toPlainText(), QStringLiteral("intro\n\n| a | b |\n| --- | --- |\n|  |  |\n| 1 | 2 |\n\nafter\n"));
}

TEST_F(LibraryWindowInTheProgram, ALibraryChangeMovesTheWindowAndItsWritesToTheNewLibrary)
{
    // Library B with one document of its own.
    const QString other = home + QStringLiteral("/Other Library");
    // Unlike the ids in the first library, so the ids in the list tell which library the window
    // shows.
    const qint64 otherId = 17100000000001;
    ASSERT_TRUE(makeLibraryFolder(other, 0));
    {
        // The manager lives only in this block, so the database is closed before the program opens
        // the library.
        KPLDBManager db(other + QStringLiteral("/mainlib.db"));
        KPLDBArticle article;
        article.setUuid(otherId);
        article.setSort(otherId);
        article.setState(KPLArticleStateNormal);
        // The integer division drops the last four digits: 17100000000001 becomes 1710000000.
        article.setDateAdd(otherId / 10000);
        ASSERT_TRUE(db.insertItemDBArticle(article));
        ASSERT_TRUE(VornTest::writeFile(other + QStringLiteral("/docs/%1.md").arg(otherId), "# In the other library\n"));
    }
    start();
    answerAlertsAndPanels();
    ASSERT_TRUE(awaitWindowOn(lib));
    // Taken after the start and before the change, so a difference found later comes from the
    // change or from the writes after it.
    const QStringList libFiles = documentFiles(lib);
    KPLBackupPreferencesViewController pane;
    pane.view();

    // The library window asks to be closed first; OK closes it and the folder panel follows at once.
    const auto change = [&](LibraryAction action, const QString &folder) { return changeLibrary(pane, action, folder, folder); };
    // Makes a document in the window, types into it and saves, then checks that exactly one file
    // was added and that the saved file lies in this library's docs folder. It is run after each
    // change, since a window can list the new library while its writes still go to the old one.
    const auto writesLandIn = [&](KPLLibraryWindowController *window, const QString &library) {
        const QStringList before = documentFiles(library);
        window->newDocument(nullptr);
        EXPECT_EQ(documentFiles(library).size(), before.size() + 1) << qPrintable(library);
        ASSERT_TRUE(VornTest::waitUntil([&] { return window->editorVC() && window->editorVC()->doc(); }, 10000));
        const QString saved = typeAndSave(window, "typed ");
        EXPECT_EQ(QFileInfo(saved).absolutePath(), QDir::cleanPath(library + QStringLiteral("/docs")));
        EXPECT_TRUE(VornTest::readFile(saved).startsWith("typed ")) << qPrintable(saved);
    };

    // Open Another Library: the window shows B and what it makes and saves goes there.
    KPLLibraryWindowController *window = change(&KPLBackupPreferencesViewController::chooseMainLibraryLocation, other);
    ASSERT_TRUE(window);
    EXPECT_FALSE(windowOn(lib));
    EXPECT_EQ(listedIds(window), QList<qint64>{otherId});
    writesLandIn(window, other);
    EXPECT_EQ(documentFiles(lib), libFiles) << "nothing more in the library left";

    // Move to Other Location: the window shows the moved library; the folder left gets nothing back.
    const QString moved = home + QStringLiteral("/Moved Library");
    ASSERT_TRUE(QDir().mkpath(moved));
    window = change(&KPLBackupPreferencesViewController::saveMainLibraryAs, moved);
    ASSERT_TRUE(window);
    EXPECT_FALSE(windowOn(other));
    // Two documents: the one library B began with and the one writesLandIn made there before the
    // move.
    EXPECT_EQ(listedIds(window).size(), 2);
    EXPECT_TRUE(listedIds(window).contains(otherId));
    writesLandIn(window, moved);
    // Lets events still waiting run first, so a late write that would bring back the old folders
    // shows up in the two checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("/docs")));
    EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("/metadata")));
}

// The line under the tree that ends a site build is read whole at the window's size, and a build
// that failed says so, never what a good build would have made.
TEST_F(LibraryWindowInTheProgram, TheEndOfASiteBuildIsReadWholeAndAFailedBuildSaysItFailed)
{
    constexpr qint64 kJournal = 2005;
    constexpr qint64 kBroken = 2006;
    {
        KPLDBManager db(lib + QStringLiteral("/mainlib.db"));
        // The two sites differ only in id, name and theme, and both get the same two documents
        // below. A different outcome therefore comes from the theme.
        for (const auto &[uuid, name, theme] : {std::tuple{kJournal, "Journal", "Plain"}, std::tuple{kBroken, "Broken", "Gone"}}) {
            KPLDBCat cat;
            cat.setUuid(uuid);
            cat.setName(QString::fromLatin1(name));
            cat.setCatType(KPLCatTypeSite);
            cat.setSort(uuid);
            cat.setSiteSkinName(QString::fromLatin1(theme));
            ASSERT_TRUE(db.insertItemDBCat(cat));
        }
        ASSERT_TRUE(db.updateDBArticleWithCatIIDS(17000000000001, {kJournal, kBroken}));
        ASSERT_TRUE(db.updateDBArticleWithCatIIDS(17000000000002, {kJournal, kBroken}));
    }
    start();
    AppDelegate *app = launch.delegate();
    // Hides the fixture's member of the same name for this test, which changes no library and so
    // needs no folder panel.
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    app->sharedServices()->setAlertPresenter(alerts);
    // Done after the start, because the running program is asked for its themes folder, and before
    // the first build, which needs the theme "Plain" there.
    KPLFirstRunWindowController::cpBundlePath(QStringLiteral("v3setup/themes/SiteThemes"),
                                              app->applicationThemesDirectorySiteThemes().toLocalFile());
    KPLLibraryWindowController *window = awaitWindowOn(lib);
    ASSERT_TRUE(window);
    KPLTreeViewController *tree = window->libraryTreeVC();
    QLabel *line = tree->lbMsg();
    // What the line shows fits in it: every word of it on the screen, none cut off.
    const auto readWhole = [line] {
        const QRect room = line->contentsRect();
        // The text is wrapped to the label's width in a rectangle far taller than needed, so the
        // height that comes back is what the text really takes. Wrapping happens between words
        // only: in a label 200 pixels wide a single word of 240 makes the needed width 240, and
        // the check fails on the width.
        const QRect needed = QFontMetrics(line->font()).boundingRect(QRect(0, 0, room.width(), 100000),
                                                                     Qt::TextWordWrap, line->text());
        return line->isVisible() && needed.width() <= room.width() && needed.height() <= room.height();
    };
    const auto build = [&](qint64 site) {
        alerts->clear();
        const QModelIndex row = tree->indexOfUUID(site);
        EXPECT_TRUE(row.isValid());
        tree->outlineView()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The second build starts with the first one's result still in the line, so the old text
        // is kept to tell a new result from it.
        const QString before = line->text();
        EXPECT_TRUE(tree->performAction(QStringLiteral("buildSiteAction:")));
        EXPECT_TRUE(VornTest::waitUntil([&] {
            // All three are needed: no build running, a text other than the old one, and not a
            // progress text, which ends in three dots. The count alone could be 0 before the build
            // has begun.
            return tree->runningBuilds() == 0 && line->text() != before && !line->text().endsWith(QLatin1String("..."));
        }, 60000));
        return line->text();
    };

    // A site without a Site URL: what was built, and why it has no feed or sitemap.
    const QString built = build(kJournal);
    EXPECT_TRUE(built.startsWith(QStringLiteral("Site built: ")) && built.endsWith(QStringLiteral(" the site has no Site URL.")))
        << qPrintable(built);
    EXPECT_TRUE(alerts->alerts.isEmpty()) << qPrintable(alerts->texts(QStringLiteral(" | ")).join(QLatin1Char('\n')));
    // Polled, because the label may get its new size only after its text has changed.
    EXPECT_TRUE(VornTest::waitUntil(readWhole, 10000)) << qPrintable(built) << " in " << line->width() << " pixels";
    EXPECT_EQ(line->toolTip(), built);

    // A site whose theme is gone: the alert gives the reason, and the line says the build failed.
    const QString failed = build(kBroken);
    ASSERT_EQ(alerts->count(), 1) << qPrintable(failed);
    EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Build Site Errors!"));
    EXPECT_FALSE(failed.contains(QLatin1String("Site built"))) << qPrintable(failed);
    EXPECT_TRUE(failed.startsWith(QStringLiteral("Site build failed: "))) << qPrintable(failed);
    // The reason in the line has to be the one the alert gave, word for word.
    EXPECT_TRUE(failed.contains(alerts->alerts[0].informativeText)) << qPrintable(failed);
    EXPECT_TRUE(VornTest::waitUntil(readWhole, 10000)) << qPrintable(failed) << " in " << line->width() << " pixels";
}

TEST_F(LibraryWindowInTheProgram, TheWindowOpensWithTheNewestDocumentThatOpens)
{
    // The newest document is a link out of the library.
    const QString outside = home + QStringLiteral("/outside.md");
    ASSERT_TRUE(VornTest::writeFile(outside, "# Outside\n"));
    // The name is one above the library's newest, 17000000000004, so this is the document the
    // window would choose first.
    const QString newest = lib + QStringLiteral("/docs/%1.md").arg(kNewest + 1);
    ASSERT_TRUE(QFile::link(outside, newest));

    start();
    KPLLibraryWindowController *window = awaitWindowOn(lib);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->editorVC()->doc()->fileURL().toLocalFile(), lib + QStringLiteral("/docs/%1.md").arg(kNewest));
    // One tab only: the attempt at the link leaves no empty tab behind, and the loop below checks
    // that it leaves no open document either.
    EXPECT_EQ(window->libraryEditorArea()->openTabCount(), 1);
    for (KPLDocument *doc : launch.delegate()->sharedServices()->documentController()->documents()) {
        EXPECT_NE(doc->fileURL().toLocalFile(), newest);
    }
}

TEST_F(LibraryWindowInTheProgram, TheWindowOpensWhenNoDocumentOpens)
{
    const QString outside = home + QStringLiteral("/outside.md");
    ASSERT_TRUE(VornTest::writeFile(outside, "# Outside\n"));
    // The names are read once, before the loop, so removing files and putting links in their place
    // doesn't disturb the walk. Each link keeps the name of the document it replaces.
    for (const QString &file : documentFiles(lib)) {
        ASSERT_TRUE(QFile::remove(lib + QStringLiteral("/docs/") + file));
        ASSERT_TRUE(QFile::link(outside, lib + QStringLiteral("/docs/") + file));
    }

    start();
    KPLLibraryWindowController *window = nullptr;
    // Polls windowOn directly: awaitWindowOn also waits for an editor pane, and here no document
    // opens to fill one.
    ASSERT_TRUE(VornTest::waitUntil([&] { return (window = windowOn(lib)) != nullptr; }, 30000));
    EXPECT_TRUE(window->windowWidget()->isVisible());
    EXPECT_EQ(window->libraryEditorArea()->openTabCount(), 0);
    EXPECT_TRUE(launch.delegate()->sharedServices()->documentController()->documents().isEmpty());
}

TEST_F(LibraryWindowInTheProgram, QuickSearchOfAnExternalFolderMakesNothingInIt)
{
    start();
    const QString folder = home + QStringLiteral("/notes");
    ASSERT_TRUE(VornTest::writeFile(folder + QStringLiteral("/a.md"), "# a\n"));
    emit launch.delegate()->quickSearchRequested(false, QUrl::fromLocalFile(folder));
    QCoreApplication::processEvents();
    // Hidden entries are asked for as well, so an index or settings file with a leading dot would
    // be found too.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("a.md")});
}

TEST_F(LibraryWindowInTheProgram, BrowsingTheListKeepsTheKeysInTheListAndANewDocumentTakesThem)
{
    start();
    KPLLibraryWindowController *window = awaitWindowOn(lib);
    ASSERT_TRUE(window);
    // The application's focus widget follows the active window, so the window is made active
    // before the focus is checked.
    QApplication::setActiveWindow(window->windowWidget());
    KPLTableView *list = window->libraryListVC()->tableView();
    list->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(VornTest::waitUntil([&] { return QApplication::focusWidget() == list; }, 10000));

    // Each row opens a document that had no pane yet: the keys stay in the list all the way down.
    const int rows = list->model()->rowCount();
    ASSERT_GE(rows, 3);
    list->setCurrentIndex(list->model()->index(0, 0));
    for (int row = 1; row < rows; ++row) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        // The key is sent straight to the list, so it moves the row even if the focus has gone
        // elsewhere. Only the focus check at the end of the loop shows that it hasn't.
        QApplication::sendEvent(list, &down);
        ASSERT_TRUE(VornTest::waitUntil([&] { return list->currentIndex().row() == row; }, 10000)) << row;
        // Used only in the failure message: the document shown just after the row changed, or 0
        // when there is none.
        const qint64 shown = window->editorVC() && window->editorVC()->doc()
                                 ? QFileInfo(window->editorVC()->doc()->fileURL().toLocalFile()).baseName().toLongLong()
                                 : 0;
        // A document's file is named after its article id, so docs/17000000000002.md gives
        // 17000000000002, which must equal the id of the row now current.
        ASSERT_TRUE(VornTest::waitUntil([&] {
            return window->editorVC() && window->editorVC()->doc()
                   && QFileInfo(window->editorVC()->doc()->fileURL().toLocalFile()).baseName().toLongLong()
                          == KPLListDataItem::articleIdOf(window->libraryListVC()->listContent().at(row).get());
        }, 10000)) << row << " shown " << shown;
        // A focus change that opening the document left waiting gets its chance here, before the
        // check.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), list) << row;
    }

    // A new document is written by the keys that follow it at once.
    window->newDocument(nullptr);
    // Checked without a wait, because the very next key must already go into the new document.
    EXPECT_EQ(QApplication::focusWidget(), window->editorVC()->textView());
}

TEST_F(LibraryWindowInTheProgram, TheFocusedListsAndTreesCurrentRowWearsTheFocusRing)
{
    start();
    KPLLibraryWindowController *window = awaitWindowOn(lib);
    ASSERT_TRUE(window);
    QApplication::setActiveWindow(window->windowWidget());
    KPLTableView *list = window->libraryListVC()->tableView();
    QTreeView *tree = window->libraryTreeVC()->outlineView();
    // Counts the pixels of the current row that are close to the ring's colour, from a picture of
    // the view itself.
    auto ringPixels = [](QAbstractItemView *view) {
        const QRect row = view->visualRect(view->currentIndex());
        const QImage image = view->viewport()->grab(row).toImage();
        const QColor ring = KPLFocusStyle::ringColor(view->palette());
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                // The differences in red, green and blue are added up and compared with 24, and
                // the comparison adds 1 or 0. Against a ring of (0, 120, 215), a pixel of (5, 125,
                // 210) differs by 15 and counts, while (10, 130, 205) differs by 30 and doesn't.
                count += std::abs(p.red() - ring.red()) + std::abs(p.green() - ring.green()) + std::abs(p.blue() - ring.blue()) < 24;
            }
        }
        return count;
    };
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(list), static_cast<QAbstractItemView *>(tree)}) {
        SCOPED_TRACE(view->metaObject()->className());
        // The ring is drawn on the current row, so a view without one gets its first row.
        if (!view->currentIndex().isValid()) {
            view->setCurrentIndex(view->model()->index(0, 0));
        }
        ASSERT_TRUE(view->currentIndex().isValid());
        // The focus goes to the editor first, so the view is measured without its ring before it
        // is measured with it.
        window->editorVC()->textView()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(VornTest::waitUntil([&] { return !view->hasFocus(); }, 5000));
        EXPECT_LT(ringPixels(view), 4);
        view->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(VornTest::waitUntil([&] { return view->hasFocus(); }, 5000));
        // More pixels than the row is wide: a single line along one edge isn't enough, while a
        // ring with a top and a bottom edge passes.
        EXPECT_GT(ringPixels(view), view->visualRect(view->currentIndex()).width());
    }
}

TEST_F(LibraryWindowInTheProgram, SwitchingBackShowsTheLibrarysTabsAsAStartDoes)
{
    const QString other = home + QStringLiteral("/Other Library");
    ASSERT_TRUE(makeLibraryFolder(other, 1));
    start();
    answerAlertsAndPanels();
    KPLLibraryWindowController *window = awaitWindowOn(lib);
    ASSERT_TRUE(window);
    // A second tab, the one shown when the library is left.
    const QString second = lib + QStringLiteral("/docs/17000000000001.md");
    window->addNewOrReplaceLibraryTabByUUID(17000000000001, false, true);
    // Both tabs must be there and the second one shown before the library is left, since that
    // state is what the return is compared with.
    ASSERT_TRUE(VornTest::waitUntil([&] {
        return window->libraryEditorArea()->openTabCount() == 2 && window->editorVC()->doc()
               && window->editorVC()->doc()->fileURL().toLocalFile() == second;
    }, 10000));
    KPLBackupPreferencesViewController pane;
    pane.view();

    ASSERT_TRUE(changeLibrary(pane, &KPLBackupPreferencesViewController::chooseMainLibraryLocation, other, other));
    // The window is taken anew from each change: the question's OK closed the earlier one, so its
    // old pointer must not be used.
    window = changeLibrary(pane, &KPLBackupPreferencesViewController::chooseMainLibraryLocation, lib, lib);
    ASSERT_TRUE(window);
    EXPECT_TRUE(VornTest::waitUntil([&] { return window->libraryEditorArea()->openTabCount() == 2; }, 10000))
        << window->libraryEditorArea()->openTabCount() << " tabs";
    ASSERT_TRUE(window->editorVC() && window->editorVC()->doc());
    EXPECT_EQ(window->editorVC()->doc()->fileURL().toLocalFile(), second);
}

TEST_F(LibraryWindowInTheProgram, TheQuickNoteKeepsItsDocumentAndEveryWordThroughLibraryChanges)
{
    const QString other = home + QStringLiteral("/Other Library");
    ASSERT_TRUE(makeLibraryFolder(other, 1));
    const QString moved = home + QStringLiteral("/Moved Library");
    ASSERT_TRUE(QDir().mkpath(moved));
    start();
    answerAlertsAndPanels();
    ASSERT_TRUE(awaitWindowOn(lib));
    KPLQuickNoteViewController *note = openQuickNote();
    ASSERT_TRUE(note && note->doc());
    // Kept to check after each change that the note still holds this very object, not another one
    // opened on the same file.
    KPLDocument *noteDoc = note->doc();
    const QString noteFile = noteDoc->fileURL().toLocalFile();
    KPLMDTextView *view = note->textView();
    typeAtTheEnd(view, QStringLiteral("Before."));
    KPLBackupPreferencesViewController pane;
    pane.view();

    const struct {
        LibraryAction action;
        QString folder;
        QString typed;
    } changes[] = {
        {&KPLBackupPreferencesViewController::chooseMainLibraryLocation, other, QStringLiteral(" After opening another.")},
        {&KPLBackupPreferencesViewController::saveMainLibraryAs, moved, QStringLiteral(" After the move.")},
    };
    QString expected = QStringLiteral("Before.");
    for (const auto &change : changes) {
        SCOPED_TRACE(change.folder.toStdString());
        ASSERT_TRUE(changeLibrary(pane, change.action, change.folder, change.folder));
        // Deletions put off with deleteLater are carried out now. A document the change let go
        // would otherwise still be alive, and the checks below would pass on it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The note's own document, still the text its view edits.
        ASSERT_EQ(note->doc(), noteDoc);
        EXPECT_EQ(view->document(), noteDoc->textStorage());
        // Opens the note only if the change closed it. The view fetched before the changes is used
        // on, so it has to be the one still showing.
        note = openQuickNote();
        QTest::mouseMove(view->viewport(), QPoint(40, 12));
        QTest::mouseMove(view->viewport(), QPoint(80, 30));
        typeAtTheEnd(view, change.typed);
        expected += change.typed;
        // The text grows with each round: after the first it is "Before. After opening another.",
        // so a word lost in an earlier change shows up here too.
        EXPECT_EQ(view->string(), expected);
    }
    // Closing the note writes it.
    launch.delegate()->sharedServices()->quickNote()->toggleQuickNotePopverAction(nullptr);
    // The path was read before either library change, so this also shows that the note's file
    // stayed where it was.
    EXPECT_EQ(QString::fromUtf8(VornTest::readFile(noteFile)), expected);

    // Whatever else lets the note's document go, the note writes what was typed and reads its
    // file again into a document of its own.
    note = openQuickNote();
    typeAtTheEnd(view, QStringLiteral(" Not saved yet."));
    expected += QStringLiteral(" Not saved yet.");
    // From here on noteDoc may be deleted, so the checks below ask the note for its document and
    // leave the old pointer alone.
    launch.delegate()->sharedServices()->documentController()->removeDocument(noteDoc);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(note->doc());
    EXPECT_EQ(view->document(), note->doc()->textStorage());
    EXPECT_EQ(note->doc()->fileURL().toLocalFile(), noteFile);
    EXPECT_EQ(QString::fromUtf8(VornTest::readFile(noteFile)), expected);
    QTest::mouseMove(view->viewport(), QPoint(40, 12));
    typeAtTheEnd(view, QStringLiteral(" And more."));
    EXPECT_EQ(view->string(), expected + QStringLiteral(" And more."));
}

TEST_F(LibraryWindowInTheProgram, AFiledQuickNoteShowsInTheOpenLibraryList)
{
    start();
    KPLLibraryWindowController *window = awaitWindowOn(lib);
    ASSERT_TRUE(window);
    const QList<qint64> before = listedIds(window);
    const qint64 shown = window->editorVC()->doc()->libraryDocumentUUID();
    KPLQuickNoteViewController *note = openQuickNote();
    ASSERT_TRUE(note && note->doc());
    const qint64 noteId = note->doc()->libraryDocumentUUID();
    ASSERT_FALSE(before.contains(noteId));
    typeAtTheEnd(note->textView(), QStringLiteral("A thought worth keeping."));
    ASSERT_TRUE(note->saveTheNoteToLib().created);
    // Lets the list take in the filed note before its rows are read.
    QCoreApplication::processEvents();

    QList<qint64> expected = before;
    expected << noteId;
    // Sorted because listedIds returns its ids sorted; the two lists are compared element by
    // element.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listedIds(window), expected);
    // The shown document's row is still the one marked.
    const QModelIndexList marked = window->libraryListVC()->tableView()->selectionModel()->selectedRows();
    ASSERT_EQ(marked.size(), 1);
    // Filing adds a row, which can shift the others, so the marked row is checked by its article
    // id and not by its number.
    EXPECT_EQ(KPLListDataItem::articleIdOf(window->libraryListVC()->listContent().at(marked.first().row()).get()), shown);
}

TEST_F(LibraryWindowInTheProgram, TheQuickNoteClosesOnEscapeAndWhenAnotherWindowTakesTheKeysUnlessDetached)
{
    start();
    KPLLibraryWindowController *window = awaitWindowOn(lib);
    ASSERT_TRUE(window);
    QWidget *libraryWindow = window->windowWidget();
    QApplication::setActiveWindow(libraryWindow);
    KPLQuickNoteStatusItem *quickNote = launch.delegate()->sharedServices()->quickNote();
    // Opens the note and waits until its window has the keyboard focus. Without that wait, a later
    // change of focus would take nothing from the note, and the test of its closing would prove
    // nothing.
    const auto openAndAwaitKeys = [&] {
        KPLQuickNoteViewController *note = openQuickNote();
        KPLQuickNotePopover *popover = quickNote->quickNotePopover();
        EXPECT_TRUE(VornTest::waitUntil([&] { return QGuiApplication::focusWindow() == popover->windowHandle(); }, 10000));
        return note;
    };
    // Fetched once and used through every opening below, so the same popover object is shown,
    // closed and shown again.
    KPLQuickNotePopover *popover = quickNote->quickNotePopover();

    // Escape in the note.
    KPLQuickNoteViewController *note = openAndAwaitKeys();
    ASSERT_TRUE(note && popover->isVisible());
    EXPECT_TRUE(popover->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    QTest::keyClick(note->textView(), Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible()) << "Escape left the quick note open";

    // Another window of the program takes the keys.
    openAndAwaitKeys();
    libraryWindow->activateWindow();
    EXPECT_TRUE(VornTest::waitUntil([&] { return !popover->isVisible(); }, 10000))
        << "the quick note stayed over the library window";

    // Dragged off by its strip: a window among the others, open until it is closed.
    note = openAndAwaitKeys();
    auto *strip = popover->findChild<QWidget *>(QStringLiteral("quickNoteStrip"));
    ASSERT_TRUE(strip);
    // Press and release are at the same point: taking hold of the strip is enough to detach the
    // note, with no movement needed. The flag that keeps it on top must then be gone.
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(20, 4));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(20, 4));
    EXPECT_FALSE(popover->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    libraryWindow->activateWindow();
    ASSERT_TRUE(VornTest::waitUntil([&] { return QGuiApplication::focusWindow() == libraryWindow->windowHandle(); }, 10000));
    // The focus has moved by now; waiting events run as well, so a note that was going to close
    // would have done so before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(popover->isVisible());
    popover->activateWindow();
    ASSERT_TRUE(VornTest::waitUntil([&] { return QGuiApplication::focusWindow() == popover->windowHandle(); }, 10000));
    // Detaching only stops the closing on a lost focus; Escape still closes the note.
    QTest::keyClick(note->textView(), Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());

    // Shown again by its shortcut, it is a popover above the others again.
    openAndAwaitKeys();
    EXPECT_TRUE(popover->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
}
