// Every main-menu item, walked in the program as `vorn` starts it (library and external-folders
// windows, a document open): in each focus state an item is enabled where it works and its action
// reaches a handler. A short list names the items that stay disabled here, each with its reason.
#include "app/DynamicMenus.h"
#include "launch/VornLaunch.h"
#include "tests/launch/ProgramOnALibrary.h"

#include "app/AppDelegate.h"
#include "app/KPLDocument.h"
#include "app/KPLMainMenu.h"
#include "core/MyPreferences.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLToolbarViewController.h"
#include "editor/KPLMDTextView.h"
#include "external/KPLExternalTreeViewController.h"
#include "external/KPLExternalWindowController.h"
#include "library/KPLLibraryListDataItem.h"
#include "library/KPLListModel.h"
#include "library/KPLListViewController.h"
#include "library/KPLTableView.h"
#include "library/KPLTreeOutlineView.h"
#include "library/KPLTreeViewController.h"
#include "library/KPLLibrarySearchWindowController.h"
#include "library/KPLSearchWindow.h"
#include "library/KPLLibraryWindowController.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/ActionDispatcher.h"
#include "platform/Bookmark.h"
#include "tests/kit/AlertBoxKeys.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextDocument>
#include <QImage>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPrinter>
#include <QTextCursor>

#include <map>

namespace {

// Each uuid names both a database row and a file: SetUp stores 17000000000001 as an article and
// writes its text to docs/17000000000001.md, so the two must keep agreeing.
constexpr qint64 kArticle = 17000000000001;
constexpr qint64 kSecond = 17000000000002;

// The items that no responder here can enable, and why.
const std::map<QString, const char *> kAllowedDisabled = {
    {QStringLiteral("toggleGrammarChecking:"), "no grammar-checking service on Linux"},
    {QStringLiteral("orderFrontSubstitutionsPanel:"), "no substitutions panel on Linux"},
    {QStringLiteral("toggleAutomaticDataDetection:"), "no data-detection service on Linux"},
};

// Items that act on the text of the focused editor: enabled only while the text has the focus.
const QSet<QString> kTextItems = {
    QStringLiteral("undo:"), QStringLiteral("redo:"), QStringLiteral("cut:"), QStringLiteral("copy:"),
    QStringLiteral("paste:"), QStringLiteral("pasteToPNG:"), QStringLiteral("pasteToPainText:"),
    QStringLiteral("pasteFromHTML:"), QStringLiteral("delete:"), QStringLiteral("selectAll:"),
    QStringLiteral("showFindBar:"), QStringLiteral("showFindAndReplaceBar:"), QStringLiteral("findNext:"),
    QStringLiteral("findPrevious:"), QStringLiteral("useSelectionForFind:"),
    QStringLiteral("centerSelectionInVisibleArea:"), QStringLiteral("showGuessPanel:"),
    QStringLiteral("checkSpelling:"), QStringLiteral("toggleContinuousSpellChecking:"),
    QStringLiteral("toggleAutomaticSpellingCorrection:"), QStringLiteral("toggleSmartInsertDelete:"),
    QStringLiteral("toggleAutomaticQuoteSubstitution:"), QStringLiteral("toggleAutomaticDashSubstitution:"),
    QStringLiteral("toggleAutomaticLinkDetection:"), QStringLiteral("toggleAutomaticTextReplacement:"),
    QStringLiteral("uppercaseWord:"), QStringLiteral("lowercaseWord:"), QStringLiteral("capitalizeWord:"),
    QStringLiteral("startSpeaking:"), QStringLiteral("stopSpeaking:"), QStringLiteral("toggleStrong:"),
    QStringLiteral("toggleEmphasis:"), QStringLiteral("toggleUnderline:"), QStringLiteral("toggleStrikethrough:"),
    QStringLiteral("toggleHighlight:"), QStringLiteral("toggleInlineCode:"), QStringLiteral("toggleBlockCode:"),
    QStringLiteral("toggleComment:"), QStringLiteral("insertCommentReadMore:"), QStringLiteral("convertToH1:"),
    QStringLiteral("convertToH2:"), QStringLiteral("convertToH3:"), QStringLiteral("convertToH4:"),
    QStringLiteral("convertToH5:"), QStringLiteral("convertToH6:"), QStringLiteral("convertToParagraph:"),
    QStringLiteral("toggleUnorderedList:"), QStringLiteral("toggleOrderedList:"), QStringLiteral("toggleBlockquote:"),
    QStringLiteral("indent:"), QStringLiteral("unindent:"), QStringLiteral("toggleLink:"),
    QStringLiteral("insertTableSample:"), QStringLiteral("toggleImage:"), QStringLiteral("insertNewParagraph:"),
};
// Text items that need selected text.
const QSet<QString> kSelectionItems = {QStringLiteral("cut:"), QStringLiteral("copy:"), QStringLiteral("delete:"),
                                       QStringLiteral("useSelectionForFind:")};
// Items of library windows and library documents only.
const QSet<QString> kLibraryItems = {
    QStringLiteral("toggleDocumentSetting:"), QStringLiteral("exportToMarkdown:"), QStringLiteral("copyNoteLink:"),
    QStringLiteral("doReloadTheLibraryCatTreeAndDocsListDataAction:"),
};

// Items a library document refuses (its file is the library's): enabled for other documents.
const QSet<QString> kNotLibraryDocumentItems = {QStringLiteral("saveDocumentAs:"), QStringLiteral("renameDocument:")};

// Returns false when the time runs out instead of failing by itself, so each caller wraps it in
// EXPECT_TRUE or ASSERT_TRUE. Focus changes pass a shorter limit of 10 seconds, prints a longer
// one of 90.
bool waitFor(const std::function<bool()> &done, int milliseconds = 60000)
{
    return VornTest::waitUntil(done, milliseconds);
}

// List exists only in library windows: enter() casts the window to KPLLibraryWindowController for
// it, so a walk of the external-folders window must leave it out.
enum class Focus { Text, TextSelected, List, Tree };

// Gives the words that failure messages use for a state. The switch has no default, so a compiler
// can warn when a new state is added without a name; the return after it covers values outside the
// enum.
const char *nameOf(Focus focus)
{
    switch (focus) {
    case Focus::Text:
        return "text";
    case Focus::TextSelected:
        return "text with a selection";
    case Focus::List:
        return "list with rows selected";
    case Focus::Tree:
        return "tree";
    }
    return "";
}

// Each test goes through the same order: SetUp puts a library and an outside note on disk, start()
// launches the program on them, enter() sets a focus state, and only then are items inspected or
// triggered, because handlers are looked up from the focus. The launched program lives in the
// fixture until TearDown.
class MenuWalk : public ::testing::Test
{
protected:
    // Builds everything the program reads at startup, so it has to be complete before start()
    // runs. The database manager is a local and is gone by the time a test launches the program.
    void SetUp() override
    {
        home = VornTest::homePath();
        lib = home + QStringLiteral("/Vorn Library");
        // Creating docs also creates the library folder above it, which the database file on the
        // next line needs.
        ASSERT_TRUE(QDir().mkpath(lib + QStringLiteral("/docs")));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
        KPLDBManager db(lib + QStringLiteral("/mainlib.db"));
        for (qint64 uuid : {kArticle, kSecond}) {
            KPLDBArticle article;
            article.setUuid(uuid);
            article.setState(1);
            article.setDateAdd(1500000000);
            article.setDateArt(1500000000);
            article.setDateModif(1500000000);
            ASSERT_TRUE(db.insertItemDBArticle(article));
            ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/%1.md").arg(uuid), "# Note\n\nSome text.\n"));
        }
        // The library tests pass no file to start(), so the program can learn where the library is
        // only from this preference. It must be set before the launch.
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        MyPreferences::sharedInstance()->setIsAppInstalled(true);
        // This folder lies beside the library, not in it, so outside.md opens as an ordinary
        // document whose file may be renamed.
        folder = home + QStringLiteral("/notes");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(VornTest::writeFile(folder + QStringLiteral("/outside.md"), "# Outside\n\nMore text.\n"));
    }

    // The print and page-setup hooks are static and outlive a test, while the lambdas put there
    // capture locals of the test body, which are already gone here. They are cleared before the
    // program is torn down, so nothing during its shutdown can call them.
    void TearDown() override
    {
        KPLBaseWindowController::setPrintPanel({});
        KPLBaseWindowController::setPageSetupPanel({});
        launch.reset();
    }

    // Starts the program as `vorn` does, with `files` handed to it, and waits until a window of the
    // kind shows a document in its editor, ready for editing: the editor places the caret once
    // the document's first highlighting is in, which would replace a selection made before.
    template <class Window>
    Window *start(const QStringList &files)
    {
        // Failures here use EXPECT because gtest's ASSERT macros need a function returning void.
        // When no window gets ready in time the result is null, so every test checks it before
        // going on.
        launch = std::make_unique<VornLaunch>();
        EXPECT_EQ(launch->start(files, asATestStartsIt()), -1);
        Window *found = nullptr;
        EXPECT_TRUE(waitFor([&] {
            // Windows are looked at only after the launch has finished; until then each poll just
            // reports "not yet".
            if (!launch->isLaunchFinished()) {
                return false;
            }
            for (KPLBaseWindowControllerInterface *each : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
                // The cast yields null for windows of another kind, and the condition tests each
                // pointer before the next call uses it. The loop does not stop at a match, so with
                // several ready windows the last one in the order is returned.
                auto *window = dynamic_cast<Window *>(each);
                if (window && window->editorVC() && window->editorVC()->textView() && window->theDoc()
                    && window->editorVC()->isDocumentReadyToEditing()) {
                    found = window;
                }
            }
            return found != nullptr;
        }));
        // A widget gets the keyboard focus only in the active window, so the window is shown and
        // made active here, and the events this causes are handled before the test touches it.
        if (found) {
            found->window()->show();
            QApplication::setActiveWindow(found->window());
            QApplication::processEvents();
        }
        return found;
    }

    // Puts the focus (and a selection) where the state says.
    void enter(KPLBaseWindowController *window, Focus focus)
    {
        KPLMDTextView *text = window->editorVC()->textView();
        QWidget *target = text;
        if (focus == Focus::Text || focus == Focus::TextSelected) {
            QTextCursor cursor = text->textCursor();
            // Moving without KeepAnchor drops any selection, so the Text state starts clean even
            // after a state that selected something. For TextSelected the anchor then stays at the
            // end while the caret goes to the start, which selects the whole text.
            cursor.movePosition(QTextCursor::End);
            if (focus == Focus::TextSelected) {
                cursor.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
            }
            text->setTextCursor(cursor);
        } else if (focus == Focus::List) {
            // The static cast is not checked at run time: the caller must pass a library window
            // with this state.
            KPLListViewController *list = static_cast<KPLLibraryWindowController *>(window)->libraryListVC();
            target = list->tableView();
            // The Inbox lists every document.
            KPLTreeViewController *tree = static_cast<KPLLibraryWindowController *>(window)->libraryTreeVC();
            const QModelIndex inbox = tree->indexOfUUID(15);
            ASSERT_TRUE(inbox.isValid());
            KPLTreeOutlineView *outline = tree->outlineView();
            // The row is scrolled into view first, so that its rectangle lies inside the viewport.
            // That rectangle is in viewport coordinates, which is why the events below go to the
            // viewport and not to the outline view itself.
            outline->scrollTo(inbox);
            const QPoint at = outline->visualRect(inbox).center();
            // A press followed by a release makes a real click, so the tree reacts as it does for
            // a user. The release carries NoButton as its held buttons, because the left button is
            // already up by then.
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, at, outline->viewport()->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(outline->viewport(), &event);
            }
            // The list is filled in response to the click and may be empty at first; searching for
            // a row before that would find none.
            ASSERT_TRUE(waitFor([list] { return !list->listContent().isEmpty(); }));
            int row = 0;
            // Group rows are headings, not notes, so the search passes over them. With a list of
            // one group and two notes, row 0 is skipped and the loop stops at row 1.
            while (row < list->listContent().size()) {
                auto *doc = dynamic_cast<KPLLibraryListDataItem *>(list->listContent().at(row).get());
                if (doc && !doc->isGroup()) {
                    break;
                }
                ++row;
            }
            // Replaces whatever was selected before, and Rows extends the selection over all
            // columns of that row.
            list->tableView()->selectionModel()->select(list->model()->index(row, 0),
                                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else {
            target = window->treeViewVC()->outlineView();
        }
        // The editor takes the focus back once after a document shows: set it until it stays.
        ASSERT_TRUE(waitFor(
            [&] {
                // Every round sets both the active window and the focus, then lets events run for
                // up to 50 ms before it compares. If the editor takes the focus back during those
                // events, the round counts as failed and the next one tries again.
                QApplication::setActiveWindow(window->window());
                target->setFocus(Qt::OtherFocusReason);
                QApplication::processEvents(QEventLoop::AllEvents, 50);
                return QApplication::focusWidget() == target;
            },
            10000))
            << nameOf(focus) << " has no focus; "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
            << " has it";
    }

    // Some text to undo and redo, and text and a picture to paste.
    static void prepareEditing(KPLMDTextView *text)
    {
        // Two separate insertions, "a" at the start and a new line with "b" at the end, followed
        // by one undo leave one step to undo and one to redo. That way undo: and redo: both have
        // something to act on during the walk.
        QTextCursor cursor = text->textCursor();
        cursor.movePosition(QTextCursor::Start);
        cursor.insertText(QStringLiteral("a"));
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("\nb"));
        text->undo(nullptr);
        // One clipboard entry carries plain text, HTML and a picture at once, so every paste item
        // finds a format it can use. The clipboard takes ownership of the data, so it must not be
        // deleted here.
        auto *data = new QMimeData;
        data->setText(QStringLiteral("pasted"));
        data->setHtml(QStringLiteral("<b>pasted</b>"));
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        data->setImageData(image);
        QApplication::clipboard()->setMimeData(data);
    }

    // What has the keyboard focus, and its selection when it is a text view.
    static std::string focusDescription()
    {
        QWidget *focused = QApplication::focusWidget();
        if (!focused) {
            return "nothing";
        }
        std::string said = focused->metaObject()->className();
        if (auto *view = qobject_cast<KPLMDTextView *>(focused)) {
            said += view->textCursor().hasSelection() ? " with a selection" : " without a selection";
        }
        return said;
    }

    // Walks every item of the main menu (dynamic submenus included) in the focus state.
    void walk(AppDelegate *app, bool library, Focus focus)
    {
        KPLMainMenu *menu = app->dynamicMenus()->mainMenu();
        const bool text = focus == Focus::Text || focus == Focus::TextSelected;
        int walked = 0;
        for (QMenu *top : menu->menus()) {
            // The list is a queue: submenus are added at the back and taken from the front. A menu
            // with submenus A and B is walked itself first, then A, then B, then whatever A and B
            // contain.
            QList<QMenu *> open{top};
            while (!open.isEmpty()) {
                QMenu *each = open.takeFirst();
                // Menus fill in and refresh their items when they are about to show. The signal
                // has to come before actions() is read, or the walk would see old entries and old
                // enabled states.
                emit each->aboutToShow();
                for (QAction *item : each->actions()) {
                    if (item->isSeparator()) {
                        continue;
                    }
                    if (item->menu()) {
                        open << item->menu();
                        continue;
                    }
                    const QString selector = ActionDispatcher::selectorOf(item);
                    const QString where = QStringLiteral("%1 > %2 (%3), %4 window, %5")
                                              .arg(each->title(), item->text(), selector,
                                                   library ? QStringLiteral("library") : QStringLiteral("external"),
                                                   QString::fromLatin1(nameOf(focus)));
                    // Counts real items only, since separators and submenu titles have been
                    // skipped above. Items on the allowed-disabled list are still counted, as the
                    // count comes before that check.
                    ++walked;
                    // Without a selector neither the rules nor the dispatcher can say anything
                    // about the item, so the walk ends here.
                    ASSERT_FALSE(selector.isEmpty()) << qPrintable(where);
                    if (kAllowedDisabled.count(selector)) {
                        continue;
                    }
                    // Asked separately from isEnabled(), so that a failure shows whether no
                    // handler was found or a handler exists and the item stayed disabled.
                    const bool answered = ActionDispatcher::targetForAction(selector) != nullptr;
                    bool expected = true;
                    // The rules run from general to special and a later one overrides an earlier
                    // one, so their order matters. For cut: this gives false in Text, true in
                    // TextSelected and false in List and Tree; for toggleStrong: it gives true in
                    // both text states.
                    if (kTextItems.contains(selector)) {
                        expected = text && (!kSelectionItems.contains(selector) || focus == Focus::TextSelected);
                    }
                    // The text rule above has just set this to false for the list, but selected
                    // list rows can be deleted too, so the item is expected again.
                    if (selector == QLatin1String("delete:") && focus == Focus::List) {
                        expected = true;
                    }
                    if (selector == QLatin1String("clearRecentDocuments:")) {
                        // Only while some document is listed before it (and its separator).
                        expected = each->actions().size() > 2;
                    }
                    if (kLibraryItems.contains(selector) && !library) {
                        expected = false;
                    }
                    if (kNotLibraryDocumentItems.contains(selector) && library) {
                        expected = false;
                    }
                    if (selector == QLatin1String("revertDocumentToSaved:")) {
                        // Only while the shown document has edits its file does not hold.
                        KPLBaseWindowControllerInterface *key = KPLBaseWindowControllerInterface::forWidget(
                            QApplication::activeWindow());
                        expected = key && key->document() && key->document()->isDocumentEdited();
                    }
                    if (expected) {
                        EXPECT_TRUE(answered) << "no handler: " << qPrintable(where);
                        EXPECT_TRUE(item->isEnabled()) << "disabled: " << qPrintable(where) << "; the focus is on "
                                                       << focusDescription();
                    }
                }
            }
        }
        // Keeps the test from passing on an empty or half-built menu, where the loops above would
        // find nothing to complain about.
        EXPECT_GT(walked, 100);
    }

    QString home, lib, folder;
    // Empty until start() fills it; the tests reach the app delegate and its menus through it.
    std::unique_ptr<VornLaunch> launch;
};

TEST_F(MenuWalk, EveryItemWorksInTheLibraryWindow)
{
    auto *window = start<KPLLibraryWindowController>({});
    ASSERT_NE(window, nullptr);
    prepareEditing(window->editorVC()->textView());
    // All four states run in a single launch and act on the same document, so the undo steps and
    // the clipboard prepared above serve every walk. enter() sets the selection anew each time.
    for (Focus focus : {Focus::Text, Focus::TextSelected, Focus::List, Focus::Tree}) {
        enter(window, focus);
        walk(launch->delegate(), true, focus);
    }
}

TEST_F(MenuWalk, EveryItemWorksInTheExternalFoldersWindow)
{
    // The file passed to the launch is what makes the program open a window of this kind with a
    // document in it.
    auto *window = start<KPLExternalWindowController>({folder + QStringLiteral("/outside.md")});
    ASSERT_NE(window, nullptr);
    prepareEditing(window->editorVC()->textView());
    for (Focus focus : {Focus::Text, Focus::TextSelected, Focus::Tree}) {
        enter(window, focus);
        walk(launch->delegate(), false, focus);
    }
}

// File > Revert to Saved brings back the file's text once confirmed (and has nothing to do without
// edits), and File > Rename... moves the file to the name typed into its sheet; a library
// document's file is the library's: it reverts but keeps its name.
TEST_F(MenuWalk, RenameAndRevertToSavedWorkFromTheFileMenu)
{
    auto *window = start<KPLExternalWindowController>({folder + QStringLiteral("/outside.md")});
    ASSERT_NE(window, nullptr);
    KPLMainMenu *menu = launch->delegate()->dynamicMenus()->mainMenu();
    QAction *rename = menu->itemAtPath(QStringLiteral("File/Rename..."));
    QAction *revert = menu->itemAtPath(QStringLiteral("File/Revert to Saved"));
    ASSERT_TRUE(rename && revert);
    enter(window, Focus::Text);
    // Refreshes the enabled states of the first menu's items, as opening it would. Without the
    // signal the checks would read the states of an earlier refresh; the same is done again after
    // the edit below.
    emit menu->menus().first()->aboutToShow();
    EXPECT_TRUE(rename->isEnabled());
    EXPECT_FALSE(revert->isEnabled()) << "nothing to revert yet";

    KPLMDTextView *text = window->editorVC()->textView();
    // A new cursor on the document starts at position 0, so the words land before "# Outside" and
    // the view's own caret is not used.
    QTextCursor cursor(text->document());
    cursor.insertText(QStringLiteral("Typed, not kept. "));
    emit menu->menus().first()->aboutToShow();
    EXPECT_TRUE(revert->isEnabled());
    {
        // The key helper must exist before the trigger, because the question appears while the
        // action runs. The block ends its life before the rename sheet opens, so it takes no part
        // in that dialog.
        AlertBoxKeys keys({Qt::Key_Return}); // Revert, confirmed
        revert->trigger();
        // The text is compared with exactly what SetUp wrote to outside.md, so a leftover of the
        // typed words would fail too.
        EXPECT_TRUE(waitFor([&] { return text->document()->toPlainText() == QStringLiteral("# Outside\n\nMore text.\n"); }))
            << qPrintable(text->document()->toPlainText());
        EXPECT_EQ(keys.answered, QStringList{QStringLiteral("Revert to the saved version?")});
    }
    EXPECT_FALSE(window->theDoc()->isDocumentEdited());
    // The keys are back in the text once the question closed.
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == text; }, 10000))
        << "the focus is on " << focusDescription();

    // The rename command has to resolve to the document itself, and handlers are found from the
    // focus, which is why the test first waits for the focus to return to the text.
    QObject *renamer = ActionDispatcher::targetForAction(QStringLiteral("renameDocument:"));
    ASSERT_EQ(renamer, window->theDoc()) << (renamer ? renamer->metaObject()->className() : "nothing");
    rename->trigger();
    QDialog *sheet = nullptr;
    QLineEdit *field = nullptr;
    // The sheet is looked for among all widgets of the application: it is the visible dialog that
    // contains a line edit. Polling allows for a sheet that appears some time after the trigger.
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *each : QApplication::allWidgets()) {
            auto *shown = qobject_cast<QDialog *>(each);
            if (!shown) {
                continue;
            }
            if (shown->isVisible() && (field = shown->findChild<QLineEdit *>())) {
                sheet = shown;
            }
        }
        return sheet != nullptr;
    }, 10000)) << "File > Rename... showed no sheet";
    EXPECT_EQ(field->text(), QStringLiteral("outside.md"));
    // The name is typed without an extension, and the file is still expected as renamed.md: the
    // old extension is kept. The old path must be gone and the open document must point to the new
    // one.
    field->setText(QStringLiteral("renamed"));
    sheet->accept();
    const QString renamed = folder + QStringLiteral("/renamed.md");
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(renamed); }));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/outside.md")));
    EXPECT_EQ(window->theDoc()->fileURL(), QUrl::fromLocalFile(renamed));
}

TEST_F(MenuWalk, ALibraryDocumentRevertsToSavedButKeepsItsName)
{
    auto *window = start<KPLLibraryWindowController>({});
    ASSERT_NE(window, nullptr);
    KPLMainMenu *menu = launch->delegate()->dynamicMenus()->mainMenu();
    QAction *rename = menu->itemAtPath(QStringLiteral("File/Rename..."));
    QAction *revert = menu->itemAtPath(QStringLiteral("File/Revert to Saved"));
    ASSERT_TRUE(rename && revert);
    enter(window, Focus::Text);
    KPLMDTextView *text = window->editorVC()->textView();
    // Text and file address are taken before the edit, as the values that must hold again after
    // the revert.
    const QString saved = text->document()->toPlainText();
    const QUrl file = window->theDoc()->fileURL();
    QTextCursor(text->document()).insertText(QStringLiteral("Typed, not kept. "));
    // In a library window the two items part ways: the edit makes Revert available, while Rename
    // stays disabled because the library finds the note's file by its uuid.
    emit menu->menus().first()->aboutToShow();
    EXPECT_FALSE(rename->isEnabled());
    EXPECT_TRUE(revert->isEnabled());
    AlertBoxKeys keys({Qt::Key_Return}); // Revert, confirmed
    revert->trigger();
    EXPECT_TRUE(waitFor([&] { return text->document()->toPlainText() == saved; }));
    EXPECT_EQ(window->theDoc()->fileURL(), file);
}

// The commands that once had no way in, chosen from the menu in the running program.
TEST_F(MenuWalk, PublishMenuDocumentSettingAndQuickSearchOpenFromTheMenu)
{
    auto *window = start<KPLLibraryWindowController>({});
    ASSERT_NE(window, nullptr);
    KPLMainMenu *menu = launch->delegate()->dynamicMenus()->mainMenu();

    // The categories-and-tags editor of the shown document.
    enter(window, Focus::Tree);
    // The same item opens the editor and closes it again. A triggered QAction does nothing while
    // disabled, so this also shows that the command works with the focus in the tree. Closing may
    // take a moment and is therefore waited for.
    menu->itemWithTag(4008)->trigger();
    EXPECT_TRUE(window->editorVC()->isCatAndTagEditPopoverShown());
    menu->itemWithTag(4008)->trigger();
    EXPECT_TRUE(waitFor([window] { return !window->editorVC()->isCatAndTagEditPopoverShown(); }));

    // The focus is set again before each command, since the windows and pop-ups opened by the
    // previous one can take it away.
    enter(window, Focus::Tree);
    menu->itemWithTag(1003)->trigger();
    auto *search = launch->delegate()->findChild<KPLLibrarySearchWindowController *>();
    ASSERT_NE(search, nullptr);
    // The controller can exist before its window does, so the window is tested for null on each
    // poll.
    EXPECT_TRUE(waitFor([search] { return search->window() && search->window()->isVisible(); }));

    // The Publish pop-up with the toolbar hidden.
    enter(window, Focus::Tree);
    MyPreferences::sharedInstance()->setIsHideEditorToolbar(true);
    QString shown;
    // Connected before the trigger, and read right after it without waiting: the signal has to be
    // sent while the action runs.
    QObject::connect(window, &KPLBaseWindowController::shareMenuShown, window,
                     [&shown](const QString &which, const QPoint &) { shown = which; });
    menu->itemWithTag(4009)->trigger();
    EXPECT_EQ(shown, QStringLiteral("publish"));
}

// The editor toolbar's share menu acts on the window's document wherever the focus is.
TEST_F(MenuWalk, TheShareMenuWorksWhateverHasTheFocus)
{
    auto *window = start<KPLLibraryWindowController>({});
    ASSERT_NE(window, nullptr);
    QMenu *share = window->libraryEditorArea()->toolbarViewVC()->shareMenu();
    ASSERT_NE(share, nullptr);
    for (Focus focus : {Focus::List, Focus::Tree, Focus::Text}) {
        enter(window, focus);
        // Refreshes the share menu for the current focus before its items are checked, as opening
        // it from the toolbar would.
        emit share->aboutToShow();
        for (QAction *item : share->actions()) {
            if (!item->isSeparator()) {
                EXPECT_TRUE(item->isEnabled()) << qPrintable(item->text()) << " with the focus in the " << nameOf(focus);
            }
        }
    }
    enter(window, Focus::List);
    // Emptied first, so that text found afterwards can only come from the copy command. Both
    // library notes contain "Some text.", so the check holds whichever of them is shown.
    QApplication::clipboard()->clear();
    for (QAction *item : share->actions()) {
        if (ActionDispatcher::selectorOf(item) == QLatin1String("copyHtml:")) {
            item->trigger();
        }
    }
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Some text.")))
        << qPrintable(QApplication::clipboard()->text());
}

// Page Setup chooses the pages that File > Print... then prints the preview on.
TEST_F(MenuWalk, PrintUsesThePagesChosenInPageSetup)
{
    auto *window = start<KPLLibraryWindowController>({});
    ASSERT_NE(window, nullptr);
    KPLMainMenu *menu = launch->delegate()->dynamicMenus()->mainMenu();
    const QString pdf = home + QStringLiteral("/printed.pdf");
    // Stands in for the dialog: it changes the printer's layout and returns true, as if the user
    // had accepted it.
    KPLBaseWindowController::setPageSetupPanel([](QPrinter *printer, QWidget *) {
        printer->setPageOrientation(QPageLayout::Landscape);
        return true;
    });
    // Starts as Portrait, the opposite of what Page Setup chooses, so the comparison at the end
    // fails if the print panel never ran or got the default pages.
    QPageLayout::Orientation printedOn = QPageLayout::Portrait;
    KPLBaseWindowController::setPrintPanel([&](QPrinter *printer, QWidget *) {
        printedOn = printer->pageLayout().orientation();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return true;
    });
    bool printed = false;
    // Connected before printing starts. A print that ends with ok false leaves the flag false, so
    // the wait below runs out and the test fails.
    QObject::connect(window, &KPLBaseWindowController::printFinished, window, [&printed](bool ok) { printed = ok; });
    enter(window, Focus::Tree);
    menu->itemWithTag(1008)->trigger();
    EXPECT_EQ(KPLBaseWindowController::pageLayout().orientation(), QPageLayout::Landscape);
    menu->itemWithTag(1009)->trigger();
    ASSERT_TRUE(waitFor([&printed] { return printed; }, 90000));
    EXPECT_EQ(printedOn, QPageLayout::Landscape);
    // Every PDF file begins with these characters, so this shows that a real document was written
    // and not just an empty file.
    EXPECT_TRUE(VornTest::readFile(pdf).startsWith("%PDF"));
}

// File > Print... shows the preview for the print; the layout the window had comes back when the
// print panel is cancelled and when the print has ended.
TEST_F(MenuWalk, PrintLeavesTheLayoutAsItWas)
{
    auto *window = start<KPLLibraryWindowController>({});
    ASSERT_NE(window, nullptr);
    KPLMainMenu *menu = launch->delegate()->dynamicMenus()->mainMenu();
    KPLEditorViewController *editor = window->editorVC();
    ASSERT_NE(editor, nullptr);
    const QString pdf = home + QStringLiteral("/layout.pdf");
    // Each case starts from a different layout, neither of them preview only, so the switch to the
    // preview and the way back are both visible.
    const struct {
        qint64 layout;
        bool print;
    } cases[] = {{KPLEditorAreaViewStateEditorOnly, false}, {KPLEditorAreaViewStateEditorAndPreview, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.print ? "printed" : "cancelled");
        editor->setupEditorPreviewViewMode(c.layout);
        ASSERT_EQ(editor->editorAreaViewState(), c.layout);
        bool asked = false;
        // Only the panel hook changes this value, so the check for preview only also proves that
        // the panel was asked while the preview was showing.
        qint64 shownWhileAsked = -1;
        KPLBaseWindowController::setPrintPanel([&](QPrinter *printer, QWidget *) {
            asked = true;
            shownWhileAsked = editor->editorAreaViewState();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            // False stands for a cancelled panel, true for an accepted one.
            return c.print;
        });
        bool printed = false;
        // The lambda refers to this round's flag, which is gone when the round ends, while the
        // window lives on. The connection is kept so that it can be cut before the next round.
        QMetaObject::Connection done = QObject::connect(window, &KPLBaseWindowController::printFinished, window,
                                                        [&printed](bool ok) { printed = ok; });
        enter(window, Focus::Text);
        menu->itemWithTag(1009)->trigger();
        // A cancelled print is over once the panel has been asked, so that round waits for the
        // question; the other one waits for the print to finish.
        ASSERT_TRUE(waitFor([&] { return c.print ? printed : asked; }, 90000));
        QObject::disconnect(done);
        EXPECT_EQ(shownWhileAsked, KPLEditorAreaViewStatePreviewOnly);
        EXPECT_EQ(editor->editorAreaViewState(), c.layout);
        EXPECT_TRUE(editor->textView()->isVisible());
        // The preference is checked as well as the window: the preview used for printing must not
        // remain as the saved layout.
        EXPECT_EQ(MyPreferences::sharedInstance()->editorAreaViewState(), c.layout);
    }
}

} // namespace
