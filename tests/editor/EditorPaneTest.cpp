/*
 * Drives a real editor pane in a window over documents read from files of the test's home and
 * checks what the user would see: caret and scrolling on opening, settings and themes applied
 * live, typing, find and replace, the context menu and reloading. A test usually makes a document
 * with makeDoc, binds and shows it with openPane, which waits until the pane has revealed it, then
 * sends keys or calls the pane's actions and reads the result from the text view. The preferences
 * are one shared object that outlives a test, so the fixture copies them first and puts them back
 * last. Highlighting and the reveal finish on the event loop, so a check that depends on them
 * waits for them first.
 */
#include "app/SharedServices.h"
#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLEditorTextGeometry.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLFindBar.h"
#include "editor/KPLMDTextView.h"
#include "app/AppOwners.h"
#include "app/AppDelegate.h"
#include "app/DynamicMenus.h"
#include "app/KPLMainMenu.h"
#include "app/EditorViewStateStore.h"
#include "app/StorageLocations.h"
#include "tests/kit/AppDelegateHolder.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "core/ColorDifference.h"
#include "core/MyPreferences.h"
#include "platform/ActionDispatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/ResourceFolder.h"
#include "platform/TextAttributeStore.h"
#include "platform/TextDocumentLayout.h"

#include "tests/support/TestSupport.h"
#include "tests/kit/RecordingAlertPresenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Stands in for the window's controller: it hands out the document through document() and counts
// the title refreshes, list refreshes and Copy HTML calls, so a test can tell that the pane asked
// for them. The remaining overrides do nothing or give a fixed answer.
struct PaneWindowController : QObject, KPLBaseWindowControllerInterface {
    bool isExternalWindow() const override { return false; }
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    // A QPointer turns null when its document is destroyed, so document() answers null instead of
    // a dangling pointer. The controller is a fixture member and outlives the documents that
    // TearDown clears.
    QPointer<KPLDocument> doc;
    int titleRefreshes = 0;
    int listRefreshes = 0;
    int copyHtmlCalls = 0;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    KPLDocument *document() const override { return doc; }
    void updateTabsTitlesAndRearrangeData() override { ++titleRefreshes; }
    void updateTheListContentData() override { ++listRefreshes; }
    void copyHtml(QObject *) override { ++copyHtmlCalls; }
};

// Runs the event loop until `done` holds and returns false once `seconds` have passed. The
// condition is looked at before the deadline, so one that holds already gives true without
// handling a single event.
bool waitUntilWithin(const std::function<bool()> &done, int seconds = 30)
{
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Each turn is bounded to about 20 ms, so a busy event queue can't keep the loop from
        // looking at the condition and the deadline again.
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Asks the running application's storage for the folder, so it can be called only after SetUp has
// run app.make().
QString editorThemesFolder()
{
    return QDir(AppOwners::ofRunningApplication().storage->applicationThemesDirectoryEditorThemes().toLocalFile()).absolutePath();
}

// A pane in a stand-in window, bound to documents read from files of the test's home.
struct EditorPaneTest : ::testing::Test {
    AppDelegateHolder app;
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>();
    // Owns the documents through pointers, so the raw pointers that makeDoc returned stay valid
    // when the vector grows.
    std::vector<std::unique_ptr<KPLDocument>> docs;
    // Owns the pane as a child widget. A second openPane in the same test replaces the window and
    // so deletes the earlier pane and its text view: fetch view() and findBar() again afterwards
    // instead of keeping the old pointers.
    std::unique_ptr<QWidget> window;
    KPLEditorViewController *pane = nullptr;
    PaneWindowController controller;
    // The preferences as they were before the test, key by key. TearDown needs the whole set to
    // tell a key the test added from one it changed.
    QVariantMap savedSettings;
    int fileCounter = 0;

    // The preferences are copied before app.make(), so a setting written while the application's
    // objects are made is taken back as well. The alert presenter needs the services that
    // app.make() provides, so it comes last.
    void SetUp() override
    {
        MyPreferences *prefs = MyPreferences::sharedInstance();
        for (const QString &key : prefs->allKeys()) {
            savedSettings.insert(key, prefs->objectForKey(key));
        }
        app.make();
        app.owners().services->setAlertPresenter(alerts);
    }
    void TearDown() override
    {
        // The window goes first, so the pane is gone before the documents it shows. The
        // preferences follow, so that putting them back doesn't re-apply settings to a pane that
        // is still shown.
        window.reset();
        docs.clear();
        MyPreferences *prefs = MyPreferences::sharedInstance();
        // Two passes are needed: this one removes keys the test added, which have no old value to
        // write back, and the next one writes back the values that differ.
        for (const QString &key : prefs->allKeys()) {
            if (!savedSettings.contains(key)) {
                prefs->removeObjectForKey(key);
            }
        }
        for (auto it = savedSettings.cbegin(); it != savedSettings.cend(); ++it) {
            if (prefs->objectForKey(it.key()) != it.value()) {
                prefs->setObject(it.key(), it.value());
            }
        }
    }

    // Writes `text` to a file of its own and reads a document from it. The counter gives doc1.md,
    // doc2.md and so on, and as saved view states are looked up by file URL, two documents of one
    // test can't pick up each other's state. The fixture keeps ownership; the returned pointer is
    // valid until TearDown.
    KPLDocument *makeDoc(const QString &text)
    {
        const QString path = VornTest::homePath() + QStringLiteral("/pane/doc%1.md").arg(++fileCounter);
        EXPECT_TRUE(VornTest::writeFile(path, text.toUtf8()));
        auto doc = std::make_unique<KPLDocument>();
        QString error;
        EXPECT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error)) << error.toStdString();
        doc->addWindowController(&controller);
        docs.push_back(std::move(doc));
        return docs.back().get();
    }

    // Builds a new window and pane around `doc` and waits for the reveal. The controller knows the
    // document and is registered for the window before setDoc, so whatever binding asks of it is
    // already answered. A failed assertion leaves only this function: the calling test goes on.
    void openPane(KPLDocument *doc, const QSize &size = QSize(600, 400))
    {
        window = std::make_unique<QWidget>();
        auto *box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        pane = new KPLEditorViewController(window.get());
        box->addWidget(pane);
        controller.doc = doc;
        KPLBaseWindowControllerInterface::setControllerForWindow(window.get(), &controller);
        pane->setDoc(doc);
        window->resize(size);
        window->show();
        ASSERT_TRUE(waitForReveal());
    }

    // Both conditions count: setDoc on a shown pane makes it transparent and not ready, and it is
    // usable again only when the document is ready for editing and the alpha is back at 1.
    bool waitForReveal()
    {
        return waitUntilWithin([this] { return pane->isDocumentReadyToEditing() && pane->editorViewAlpha() == 1; });
    }

    // Waits until the highlighter has no parse pending, then handles the events that are still
    // queued. A test needs this before it attributes a later parse or a dirty mark to its own
    // action.
    void waitIdle()
    {
        waitUntilWithin([this] { return !pane->highlighter()->hasPendingParse(); });
        QApplication::processEvents();
    }

    KPLMDTextView *view() { return pane->textView(); }

    // Sends the press and the release straight to the text view, so the keyboard focus plays no
    // part. `text` is what the key types; without it the event carries a key code alone.
    void key(Qt::Key k, const QString &text = {})
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(view(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(view(), &release);
    }

    // `name` goes without the ".style" ending, the same form that the theme settings take. A theme
    // must be written before the setting that names it is changed.
    void writeTheme(const QString &name, const QByteArray &text)
    {
        ASSERT_TRUE(VornTest::writeFile(editorThemesFolder() + QLatin1Char('/') + name + QStringLiteral(".style"), text));
    }

    // Gives a stylesheet that is known to parse, for tests that care about a theme's name and not
    // its colours. It is empty when the file can't be opened.
    QByteArray bundledTheme()
    {
        QFile file(ResourceFolder::filePath(QStringLiteral("v3setup/themes/EditorThemes/solarized-light.style")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(EditorPaneTest, RevealPutsTheCaretAtTheEndOfShortTextsOnlyAfterTheSavedState)
{
    struct Case {
        int length;
        int caret;
    };
    // The saved state puts the caret at 10 each time. With 299 characters the caret still ends at
    // 299, so the rule for short texts runs after the saved state and overrides it; with 300 the
    // saved 10 stays, which places the limit between the two. In the empty text 10 doesn't exist
    // and the caret is at 0.
    for (const Case &c : {Case{299, 299}, Case{300, 10}, Case{0, 0}}) {
        SCOPED_TRACE(c.length);
        KPLDocument *doc = makeDoc(QString(c.length, QLatin1Char('a')));
        app.owners().editorViewStates->add(doc->fileURL(), KPLTextViewStateData(QRectF(0, 0, 10, 10), {10, 0}, {0, 0}));
        openPane(doc);
        EXPECT_EQ(view()->selectedRange(), (TextRange{c.caret, 0}));
    }
}

// The area announces a shown pane (and the caret moves to the end of its first line) while the pane
// is still small; the document must not stay scrolled by that once the pane has its size.
TEST_F(EditorPaneTest, ADocumentWithoutSavedStateOpensAtTheTopWhateverSizeThePaneHadAtFirst)
{
    struct Case {
        const char *name;
        QString text;
        int caret;
    };
    QString longText = QStringLiteral("# A title that is long enough to be a line of its own\n\n");
    for (int i = 0; i < 200; ++i) {
        longText += QStringLiteral("paragraph %1 with a few words\n").arg(i);
    }
    const QString shortText = QStringLiteral("# Short\n\nA few words.\n");
    // The long text is far beyond the limit for short ones, so its caret goes to the end of the
    // title line. The short one has 22 characters (7 for the heading, 2 line breaks, 12 for the
    // sentence and a last break), so its caret goes to 22, the end of the text.
    for (const Case &c : {Case{"long", longText, int(longText.indexOf(QLatin1Char('\n')))},
                          Case{"short", shortText, int(shortText.size())}}) {
        SCOPED_TRACE(c.name);
        KPLDocument *doc = makeDoc(c.text);
        // Built by hand instead of with openPane, because the announcement has to come while the
        // window is 40 high and before the reveal; openPane returns only after the reveal.
        window = std::make_unique<QWidget>();
        auto *box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        pane = new KPLEditorViewController(window.get());
        box->addWidget(pane);
        controller.doc = doc;
        KPLBaseWindowControllerInterface::setControllerForWindow(window.get(), &controller);
        pane->setDoc(doc);
        window->resize(600, 40);
        window->show();
        QApplication::processEvents();
        // Sent here as the area would send it. It moves the caret, and in a pane this small,
        // making the caret visible can scroll the text; the checks after the window has grown
        // expect the scrolling to be 0 again.
        pane->postInfoPanelCurrentDocumentChangedNotification();
        ASSERT_TRUE(waitForReveal());
        window->resize(600, 500);
        QApplication::processEvents();
        EXPECT_EQ(view()->selectedRange(), (TextRange{c.caret, 0}));
        EXPECT_EQ(view()->verticalScrollBar()->value(), 0);
    }

    // Shown again (a tab switch) after the wheel moved it, the caret still at the start: the caret
    // goes to the end of the first line, the view stays where the wheel left it.
    view()->setSelectedRange({0, 0});
    // A new file, so no view state has been saved for it and the caret isn't placed by an older
    // one.
    KPLDocument *doc = makeDoc(longText);
    controller.doc = doc;
    pane->setDoc(doc);
    ASSERT_TRUE(waitForReveal());
    view()->verticalScrollBar()->setValue(300);
    pane->postInfoPanelCurrentDocumentChangedNotification();
    EXPECT_EQ(view()->selectedRange(), (TextRange{int(longText.indexOf(QLatin1Char('\n'))), 0}));
    EXPECT_EQ(view()->verticalScrollBar()->value(), 300);
}

TEST_F(EditorPaneTest, ClosedPaneReopensWithItsSelectionAndScrollPosition)
{
    QString text;
    for (int i = 0; i < 2000; ++i) {
        text += QStringLiteral("line %1 with a few words\n").arg(i);
    }
    KPLDocument *doc = makeDoc(text);
    openPane(doc);
    view()->setSelectedRange({5000, 0});
    view()->verticalScrollBar()->setValue(view()->verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    const QRectF visible = view()->visibleRect();
    // Saved explicitly, since the test reads the store right after it. The state has to hold the
    // range of visible characters besides the selection, hence the check that it doesn't start at
    // 0.
    pane->saveCurrentDocumentTextViewStateData();
    const std::optional<KPLTextViewStateData> saved = app.owners().editorViewStates->stateFor(doc->fileURL());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->selectedRange, (TextRange{5000, 0}));
    EXPECT_GT(saved->charRange.location, 0);

    openPane(doc);
    EXPECT_EQ(view()->selectedRange(), (TextRange{5000, 0}));
    EXPECT_EQ(view()->visibleRect(), visible);

    // A selection beyond the text is not applied; the scrolling still is.
    KPLTextViewStateData beyond = *saved;
    // Five characters past the end, as when the file became shorter after the state was saved. The
    // caret then stays at 0 while the rest of the state counts; the text is much longer than the
    // limit below which the caret would go to the end.
    beyond.selectedRange = {int(text.size()) + 5, 0};
    app.owners().editorViewStates->add(doc->fileURL(), beyond);
    openPane(doc);
    EXPECT_EQ(view()->selectedRange(), (TextRange{0, 0}));
    EXPECT_EQ(view()->visibleRect(), visible);
}

// Reopened, the text above the saved position is not laid out yet and counts with estimated
// heights, which paragraphs of wide letters exceed: the view comes back to the same text, not to
// the same pixel offset.
TEST_F(EditorPaneTest, AReopenedDocumentShowsTheTextItShowedThoughItsParagraphsWrapBeyondTheirEstimate)
{
    QString text;
    for (int i = 0; i < 300; ++i) {
        // Every sixth W becomes a space, which gives ten words of five wide letters. The spaces
        // let the paragraph wrap, and the width of the letters makes it take more lines than an
        // estimate from its length would say.
        text += QStringLiteral("P%1 ").arg(i) + QString(60, QLatin1Char('W')).replace(QStringLiteral("WWWWWW"), QStringLiteral("WWWWW "))
                + QStringLiteral("\n\n");
    }
    KPLDocument *doc = makeDoc(text);
    openPane(doc);
    view()->setSelectedRange({0, 0});
    view()->verticalScrollBar()->setValue(view()->verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    const TextRange seen = view()->theVisibleCharRange();
    // Makes sure that there is enough text above the view for the estimates to matter: a paragraph
    // has 65 to 67 characters, so offset 1000 has about fifteen of them before it.
    ASSERT_GT(seen.location, 1000);
    pane->saveCurrentDocumentTextViewStateData();

    openPane(doc);
    // Compares the first visible character and not the rectangle, because the pixel offset of the
    // same text depends on how much above it has been laid out.
    EXPECT_EQ(view()->theVisibleCharRange().location, seen.location);
}

TEST_F(EditorPaneTest, RebindingAShownPaneHidesItUntilTheNewDocumentIsHighlighted)
{
    KPLDocument *first = makeDoc(QStringLiteral("# first\n\nsome text here\n"));
    QString longText;
    for (int i = 0; i < 400; ++i) {
        longText += QStringLiteral("second document line %1\n").arg(i);
    }
    KPLDocument *second = makeDoc(longText);
    // Stored before the document is bound, so the reveal finds it. The selection of two characters
    // at 4000 can't come from a default caret position, which has no length.
    app.owners().editorViewStates->add(second->fileURL(), KPLTextViewStateData(QRectF(0, 3000, 100, 100), {4000, 2}, {3900, 50}));
    openPane(first);
    int reveals = 0;
    // Connected after openPane, so the reveal of the first document isn't counted and the count of
    // 1 below belongs to the second.
    QObject::connect(pane, &KPLEditorViewController::revealed, [&] { ++reveals; });

    // No events run between this call and the checks after it: hiding the pane, resetting caret
    // and scrolling and switching to the new text all happen inside setDoc. The saved selection
    // and scrolling are seen only after the reveal.
    pane->setDoc(second);
    EXPECT_EQ(pane->editorViewAlpha(), 0);
    EXPECT_FALSE(pane->isDocumentReadyToEditing());
    EXPECT_EQ(view()->selectedRange(), (TextRange{0, 0}));
    EXPECT_EQ(view()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(view()->textStorage(), second->textStorage());

    ASSERT_TRUE(waitForReveal());
    EXPECT_EQ(reveals, 1);
    EXPECT_EQ(view()->selectedRange(), (TextRange{4000, 2}));
    EXPECT_GT(view()->verticalScrollBar()->value(), 0);

    // Unbinding keeps the views but stops the highlighter.
    pane->setDoc(nullptr);
    EXPECT_FALSE(pane->highlighter()->isActive());

    // A bound document that goes away takes its text from the view.
    auto gone = std::make_unique<KPLDocument>();
    // This document is owned by the test itself, so it can be destroyed while it is bound. The
    // view must then show an empty string, and the pane must get through being hidden and handling
    // its queued events without a document.
    gone->textStorage()->setPlainText(QStringLiteral("short-lived"));
    pane->setDoc(gone.get());
    gone.reset();
    EXPECT_EQ(view()->string(), QString());
    window->hide();
    QApplication::processEvents();
}

// Each row changes one setting on a shown pane and checks what it re-applied.
TEST_F(EditorPaneTest, EverySettingIsAppliedLive)
{
    // The theme files must exist before a row names them. Both are copies of a bundled theme, so
    // the rows tell them apart by the applied name alone.
    writeTheme(QStringLiteral("light-two"), bundledTheme());
    writeTheme(QStringLiteral("dark-one"), bundledTheme());
    MyPreferences *prefs = MyPreferences::sharedInstance();
    // The starting point makes each later row a real change: the current line is marked so that
    // switching it off shows, and the light look is on so that the last row can switch to the dark
    // theme named here.
    prefs->setEditorDarkThemeName(QStringLiteral("dark-one"));
    prefs->setChangeCurrentLineBGColor(true);
    prefs->setIsDarkThemes(false);
    KPLDocument *doc = makeDoc(QStringLiteral("# Title\n\ntext with http://example.com\n"));
    openPane(doc, QSize(600, 400));
    waitIdle();

    // For settings that concern the preview, the visible effect is this mark on the document. The
    // loop clears it before each row, so a mark left by an earlier row can't pass for this one's.
    auto dirty = [doc] { return doc->isReRenderMarkdownPreviewHtml(); };
    struct Row {
        const char *key;
        QVariant value;
        std::function<bool()> applied;
    };
    const QString family = QFontDatabase::families().value(0);
    // The rows run in this order on one pane and their changes add up. The light theme's row has
    // to come before the row for the dark look, after which the dark theme is the one applied. The
    // negated values are computed while the list is built, from the settings before any row ran;
    // the conditions are evaluated after the change.
    const std::vector<Row> rows{
        {"editorFontInfo", QVariantMap{{QStringLiteral("name"), family}, {QStringLiteral("size"), 21}},
         [&] { return view()->font().pixelSize() == 21 && pane->highlighter()->editorDefaultFont().pixelSize() == 21; }},
        {"typewriterScrollingState", 1, [&] { return view()->isEnableTypewriterScrolling() == 1; }},
        {"changeCurrentLineBGColor", false, [&] { return view()->highlightLineRect().isEmpty(); }},
        {"editorContentMaxWidth", 200, [&] { return pane->textGeometry()->contentWidth() == 200; }},
        {"editorThemeName", QStringLiteral("light-two"), [&] { return pane->appliedThemeName() == QLatin1String("light-two"); }},
        {"editorTextInsetsH", 40, [&] { return view()->textContainerInset().width() >= 40 && pane->settingsSnapshot().editorTextInsetsH == 40; }},
        {"editorTextInsetsV", 50, [&] { return pane->settingsSnapshot().editorTextInsetsV == 50; }},
        {"previewCSSName", QStringLiteral("other.css"), dirty},
        {"editorTextIndentVal", 3, dirty},
        {"latexFontName", QStringLiteral("Other"), dirty},
        {"editorLineSpacing", 9, [&] { return view()->defaultParagraphStyle().lineSpacing == 9; }},
        {"isTranslateNewlineToBRtags", !prefs->isTranslateNewlineToBRtags(), dirty},
        {"isEnableCodeblockLineNumber", !prefs->isEnableCodeblockLineNumber(), dirty},
        {"isShowLocalPictrueInEditor", !prefs->isShowLocalPictrueInEditor(), [&] { return pane->highlighter()->hasPendingParse(); }},
        {"isLocalPictrueAsTumbnail", !prefs->isLocalPictrueAsTumbnail(),
         [&] { return pane->highlighter()->isLocalPictrueAsTumbnail() == prefs->isLocalPictrueAsTumbnail(); }},
        {"isEnableMath", !prefs->isEnableMath(), [&] { return pane->highlighter()->isEnableLaTeX() == prefs->isEnableMath() && dirty(); }},
        {"isMakeLinksClickableInEditor", !prefs->isMakeLinksClickableInEditor(),
         [&] { return pane->highlighter()->makeLinksClickable() == prefs->isMakeLinksClickableInEditor(); }},
        {"isDarkThemes", true, [&] { return pane->appliedThemeName() == QLatin1String("dark-one"); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        // A parse still pending from the row before would satisfy the row that checks for a
        // pending parse, so the highlighter has to be idle before each change.
        waitIdle();
        doc->setIsReRenderMarkdownPreviewHtml(false);
        // The check follows with no events handled in between, so a setting counts as applied only
        // if the pane reacts inside this call.
        prefs->setObject(QString::fromLatin1(row.key), row.value);
        EXPECT_TRUE(row.applied());
    }
}

// However narrow its window is made, the pane keeps room for twenty characters a line: the
// window's other panes give way instead (they learn it from the pane's narrowest width).
TEST_F(EditorPaneTest, ThePaneIsNeverNarrowerThanTwentyCharactersALine)
{
    openPane(makeDoc(QStringLiteral("word ").repeated(100) + QStringLiteral("\n")));
    waitIdle();
    window->resize(40, 400);
    // The request for 40 is far narrower than the pane allows, and the new size may arrive later
    // than the call, so the test waits until the width has left the initial 600. The limit of 400
    // below shows that the window did give way.
    ASSERT_TRUE(waitUntilWithin([&] { return window->width() < 600; }));
    QApplication::processEvents();
    EXPECT_LE(window->width(), 400);
    const QList<TextDocumentLayout::LineFragment> lines = view()->textLayout()->lineFragments(view()->visibleRect());
    ASSERT_FALSE(lines.isEmpty());
    // The single paragraph of 500 characters fills its first line, so that line's length measures
    // how many characters fit.
    EXPECT_GE(lines.first().length, KPLEditorViewController::kNarrowestCharactersPerLine);
    EXPECT_GE(pane->charactersPerLine(), KPLEditorViewController::kNarrowestCharactersPerLine);
}

TEST_F(EditorPaneTest, TheCurrentLineBandFollowsTheCaretWithoutAnEdit)
{
    MyPreferences::sharedInstance()->setChangeCurrentLineBGColor(true);
    openPane(makeDoc(QStringLiteral("one\ntwo\nthree\n")));
    waitIdle();
    const QList<TextDocumentLayout::LineFragment> lines = view()->textLayout()->lineFragments(view()->visibleRect());
    ASSERT_GE(lines.size(), 3);
    // The caret on each line in turn, moved by selection alone.
    struct Case {
        int caret;
        int line;
    };
    // The lines start at 0, 4 and 8: caret 8 is the start of the third, 0 the start of the first,
    // and 5 inside the second. The jumps go down, up and down again, so a band that moved in one
    // direction only would be noticed.
    for (const Case &c : {Case{8, 2}, Case{0, 0}, Case{5, 1}}) {
        SCOPED_TRACE(c.caret);
        view()->setSelectedRange({c.caret, 0});
        EXPECT_DOUBLE_EQ(view()->highlightLineRect().y(), lines.at(c.line).rect.y());
    }
}

TEST_F(EditorPaneTest, FirstSettingsChangeReappliesTheSettingsThatStartUnset)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setTypewriterScrollingState(1);
    prefs->setEditorContentMaxWidth(300);
    openPane(makeDoc(QStringLiteral("text\n")), QSize(800, 400));
    // Put both out of step behind the pane's back: any settings change applies them again.
    view()->setIsEnableTypewriterScrolling(0);
    // With the side inset at 0 and typewriter scrolling off, the view contradicts the settings,
    // though neither setting has changed. The unrelated change after it must bring both back, so
    // the pane can't rely on comparing only the setting that changed.
    view()->setTextContainerInset(QSizeF(0, view()->textContainerInset().height()));
    prefs->setPreviewCSSName(QStringLiteral("unrelated.css"));
    EXPECT_EQ(view()->isEnableTypewriterScrolling(), 1);
    EXPECT_GT(view()->textContainerInset().width(), 0);
    EXPECT_EQ(pane->textGeometry()->contentWidth(), 300);
}

TEST_F(EditorPaneTest, EditorThemeFallsBackAndReportsErrorsOutsideTheSettingsNotification)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setIsDarkThemes(false);
    prefs->setEditorThemeName(QStringLiteral("no-such-theme"));
    openPane(makeDoc(QStringLiteral("text\n")));
    // No file has the requested name, so the bundled default is applied and reported as not being
    // a user's theme.
    EXPECT_EQ(pane->appliedThemeName(), QStringLiteral("solarized-light"));
    EXPECT_FALSE(pane->appliedThemeIsUser());

    writeTheme(QStringLiteral("broken"), "editor\n  foreground: zzz\n");
    prefs->setEditorThemeName(QStringLiteral("broken"));
    EXPECT_TRUE(alerts->alerts.isEmpty()); // not while the settings notification runs
    // The alert arrives only once events run, after the notification that caused it has returned.
    // An alert shown from inside the notification would already have been there for the check
    // above.
    ASSERT_TRUE(waitUntilWithin([&] { return !alerts->alerts.isEmpty(); }, 5));
    EXPECT_EQ(alerts->alerts.first().messageText, QStringLiteral("There were some errors when parsing the stylesheet:"));
    EXPECT_TRUE(alerts->alerts.first().informativeText.startsWith(QStringLiteral("• (Line 2): ")))
        << alerts->alerts.first().informativeText.toStdString();
    EXPECT_TRUE(alerts->alerts.first().informativeText.endsWith(QLatin1Char('\n')));
}

// A theme chosen from View > Editor Dark Themes or Editor Light Themes shows at once, whichever
// look shows, until the look changes: the look then shows its own theme.
TEST_F(EditorPaneTest, AThemeChosenFromTheViewMenuShowsAtOnceUntilTheLookChanges)
{
    for (const char *name : {"light-a", "light-b", "dark-a", "dark-b"}) {
        writeTheme(QString::fromLatin1(name), bundledTheme());
    }
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setEditorThemeName(QStringLiteral("light-a"));
    prefs->setEditorDarkThemeName(QStringLiteral("dark-a"));
    prefs->setIsDarkThemes(false);
    // The menus are set up after the theme files were written and the settings made, because
    // choose() looks for an item with each theme's name.
    app.get()->setupMainMenu();
    app.get()->setupUIData();
    // Finds the menu by its object name, triggers the item with the theme's name and returns
    // whether that item is ticked afterwards. It returns false when the menu or the item is
    // missing, so the caller's check covers that too.
    const auto choose = [this](const char *outlet, const QString &name) {
        for (const KPLMainMenu::Entry &entry : app.get()->dynamicMenus()->mainMenu()->entries()) {
            if (entry.item->objectName() != QLatin1String(outlet) || !entry.item->menu()) {
                continue;
            }
            for (QAction *item : entry.item->menu()->actions()) {
                if (item->text() == name) {
                    item->trigger();
                    return item->isChecked();
                }
            }
        }
        return false;
    };
    openPane(makeDoc(QStringLiteral("text\n")));
    EXPECT_EQ(pane->appliedThemeName(), QStringLiteral("light-a"));

    struct Step {
        const char *outlet; // a theme chosen from this menu, else the look switched to `dark`
        const char *name;
        bool dark;
        const char *shown;
    };
    // Starting in the light look with light-a, choosing dark-b shows it although the look stays
    // light; switching to dark keeps it, as it is now the dark look's own theme. The last three
    // steps show that choosing dark-a in the light look leaves light-b as the light theme: it is
    // back as soon as the look is light again. In rows with a menu, `dark` is not applied.
    const Step steps[] = {
        {"editorDarkThemesMenuItem", "dark-b", false, "dark-b"},
        {nullptr, nullptr, true, "dark-b"},
        {"editorLightThemesMenuItem", "light-b", true, "light-b"},
        {nullptr, nullptr, false, "light-b"},
        {"editorDarkThemesMenuItem", "dark-a", false, "dark-a"},
        {nullptr, nullptr, true, "dark-a"},
        {nullptr, nullptr, false, "light-b"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.shown);
        if (step.outlet) {
            EXPECT_TRUE(choose(step.outlet, QString::fromLatin1(step.name))) << "chosen and ticked";
        } else {
            prefs->setIsDarkThemes(step.dark);
        }
        EXPECT_EQ(pane->appliedThemeName(), QString::fromLatin1(step.shown));
    }
    EXPECT_EQ(prefs->editorThemeName(), QStringLiteral("light-b"));
    EXPECT_EQ(prefs->editorDarkThemeName(), QStringLiteral("dark-a"));
}

TEST_F(EditorPaneTest, TypingPostsTheFirstChangeOnceAndThrottlesTheRefreshes)
{
    QString text(200, QLatin1Char('a'));
    KPLDocument *doc = makeDoc(text);
    openPane(doc);
    int firstChanges = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLEditorTextViewTextDidFirstChangeNotification,
                                                    [&](const Notification &n) {
                                                        ++firstChanges;
                                                        EXPECT_EQ(n.userInfo.value(QStringLiteral("url")).toUrl(), doc->fileURL());
                                                    });
    view()->setSelectedRange({0, 0});
    key(Qt::Key_X, QStringLiteral("x"));
    EXPECT_TRUE(pane->isLivePreviewTimerPending());
    EXPECT_TRUE(pane->isOutlineTimerPending());
    EXPECT_TRUE(pane->isWordCountTimerPending());
    EXPECT_TRUE(doc->isDocumentEdited());
    // The second edit must not announce a first change again, so the count stays at 1. The edits
    // further down are held to the same count.
    key(Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(firstChanges, 1);

    // An edit from location 79 refreshes the titles; one from 80 does not.
    struct Case {
        int location;
        int refreshes;
    };
    // The two locations are neighbours on either side of the limit. The counters are reset for
    // each case, so the refreshes from the keys typed at the start of the text don't count.
    for (const Case &c : {Case{79, 1}, Case{80, 0}}) {
        SCOPED_TRACE(c.location);
        controller.titleRefreshes = controller.listRefreshes = 0;
        view()->setSelectedRange({c.location, 0});
        key(Qt::Key_Y, QStringLiteral("y"));
        EXPECT_EQ(controller.titleRefreshes, c.refreshes);
        EXPECT_EQ(controller.listRefreshes, c.refreshes);
    }
    EXPECT_EQ(firstChanges, 1);

    // A pending timer is not restarted by further edits: the word count comes 1.3 s after the
    // first of them.
    int wordCounts = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLInfoPanelWordCountDidChangedNotification,
                                                    [&](const Notification &) { ++wordCounts; });
    // Lets the timer started by the earlier edits run out, and then resets the counter, so the
    // first key in the loop below starts a new period.
    ASSERT_TRUE(waitUntilWithin([&] { return !pane->isWordCountTimerPending(); }, 5));
    wordCounts = 0;
    QElapsedTimer clock;
    clock.start();
    // Keys come about every 50 ms for 1.7 s. The first starts the timer, which fires at 1.3 s; a
    // key after that starts the next one, due at about 2.6 s and so after the loop. That gives
    // exactly one count. If each key restarted the timer, there would be none.
    while (clock.elapsed() < 1700) {
        key(Qt::Key_Z, QStringLiteral("z"));
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(wordCounts, 1);
}

TEST_F(EditorPaneTest, PaneRoutesMarkdownKeysThroughTheKeyHook)
{
    struct Case {
        QString text;
        Qt::Key key;
        QString expected;
    };
    // The texts are shorter than the limit for short ones, so the reveal leaves the caret at their
    // end and no selection has to be set before the key.
    for (const Case &c : {Case{QStringLiteral("- a"), Qt::Key_Return, QStringLiteral("- a\n- ")},
                          Case{QStringLiteral("> q"), Qt::Key_Return, QStringLiteral("> q\n> ")},
                          Case{QStringLiteral("* x"), Qt::Key_Tab, QStringLiteral("    * x")}}) {
        SCOPED_TRACE(c.text.toStdString());
        openPane(makeDoc(c.text));
        key(c.key, c.key == Qt::Key_Tab ? QStringLiteral("\t") : QStringLiteral("\r"));
        EXPECT_EQ(view()->string(), c.expected);
    }
}

TEST_F(EditorPaneTest, FindBarFindsReplacesAndChangesCase)
{
    openPane(makeDoc(QStringLiteral("abc abc ABC")));
    view()->setSelectedRange({0, 0});
    pane->showFindAndReplaceBar(nullptr);
    EXPECT_TRUE(pane->findBar()->isVisible());
    EXPECT_TRUE(pane->findBar()->isReplaceShown());
    pane->findBar()->setFindString(QStringLiteral("abc"));
    // The matches start at 0, 4 and 8. Setting the find string from code selects nothing, so the
    // first call takes the match at 0 and the second the one at 4.
    pane->findNext(nullptr);
    pane->findNext(nullptr);
    EXPECT_EQ(view()->selectedRange(), (TextRange{4, 3}));
    pane->findNext(nullptr);
    EXPECT_EQ(view()->selectedRange(), (TextRange{8, 3})); // letter case ignored
    pane->findNext(nullptr);
    EXPECT_EQ(view()->selectedRange(), (TextRange{0, 3})); // wraps around
    pane->findPrevious(nullptr);
    EXPECT_EQ(view()->selectedRange(), (TextRange{8, 3}));

    pane->findBar()->setReplaceString(QStringLiteral("X"));
    pane->replaceAll(nullptr);
    EXPECT_EQ(view()->string(), QStringLiteral("X X X"));
    view()->textStorage()->undo();
    EXPECT_EQ(view()->string(), QStringLiteral("abc abc ABC")); // one undo step

    view()->setSelectedRange({4, 3});
    // Replaces the selected match and selects the next one in the changed text: "abc" at 4 becomes
    // a single X, so ABC moves from 8 to 6.
    pane->replaceAndFind(nullptr);
    EXPECT_EQ(view()->string(), QStringLiteral("abc X ABC"));
    EXPECT_EQ(view()->selectedRange(), (TextRange{6, 3}));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(pane->findBar(), &escape);
    EXPECT_FALSE(pane->findBar()->isVisible());
}

// Escape pressed while typing closes an open find bar and leaves the text as it was.
TEST_F(EditorPaneTest, EscapeInTheTextClosesTheFindBar)
{
    openPane(makeDoc(QStringLiteral("abc abc")));
    pane->showFindBar(nullptr);
    ASSERT_TRUE(pane->findBar()->isVisible());
    // The keyboard goes back to the text before Escape is pressed, since showing the bar is meant
    // for typing into its field.
    view()->setFocus();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(view(), &escape);
    EXPECT_FALSE(pane->findBar()->isVisible());
    EXPECT_EQ(view()->string(), QStringLiteral("abc abc"));
}

TEST_F(EditorPaneTest, BindingAnotherDocumentKeepsTheEditorFont)
{
    openPane(makeDoc(QStringLiteral("one")));
    // QFontInfo gives the size actually used, so the comparison holds whether the font was set in
    // pixels or in points.
    const int size = QFontInfo(view()->document()->defaultFont()).pixelSize();
    ASSERT_EQ(size, QFontInfo(view()->font()).pixelSize());
    KPLDocument *second = makeDoc(QStringLiteral("two"));
    pane->setDoc(second);
    ASSERT_TRUE(waitForReveal());
    // The text storage is the view's document, so binding brings in another document with a
    // default font of its own. This check makes sure that the size below is read from the new one.
    ASSERT_EQ(view()->document(), second->textStorage());
    EXPECT_EQ(QFontInfo(view()->document()->defaultFont()).pixelSize(), size);
}

TEST_F(EditorPaneTest, FindBarMarksEveryMatchAndSaysWhereTheSelectionStands)
{
    openPane(makeDoc(QStringLiteral("abc abc ABC xyz")));
    view()->setSelectedRange({0, 0});
    KPLFindBar *bar = pane->findBar();
    pane->showFindAndReplaceBar(nullptr);
    // Typed into the field: the first match from the selection's start is selected as it is typed.
    for (const QChar c : QStringLiteral("abc")) {
        // The characters go in one at a time, and each changes the search. As it starts from the
        // beginning of the selection, "a", "ab" and "abc" all match at 0; starting from the end
        // would move on to a later match with each letter.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(bar->findField(), &press);
    }
    EXPECT_EQ(view()->selectedRange(), (TextRange{0, 3}));
    EXPECT_EQ(bar->statusText(), QStringLiteral("1 of 3"));
    EXPECT_EQ(view()->findMatches(), (QList<TextRange>{{0, 3}, {4, 3}, {8, 3}}));
    EXPECT_EQ(view()->extraSelections().size(), 3);

    pane->findNext(nullptr);
    EXPECT_EQ(bar->statusText(), QStringLiteral("2 of 3"));
    pane->findPrevious(nullptr);
    // From the second match, the first step back reaches match 1 and this one wraps round to match
    // 3.
    pane->findPrevious(nullptr);
    EXPECT_EQ(bar->statusText(), QStringLiteral("3 of 3"));
    // Offset 13 lies inside "xyz", so the selection is on no match and the status gives only their
    // number.
    view()->setSelectedRange({13, 0});
    EXPECT_EQ(bar->statusText(), QStringLiteral("3 found"));

    // The marks follow the text.
    view()->setSelectedRange({15, 0});
    // The caret was at 15, the end of the text, so this adds a fourth match without touching the
    // others. The list has to grow although the find string hasn't changed.
    view()->insertText(QStringLiteral(" abc"));
    EXPECT_EQ(view()->findMatches().size(), 4);
    bar->setFindString(QStringLiteral("nothing"));
    EXPECT_EQ(bar->statusText(), QStringLiteral("Not found"));
    EXPECT_TRUE(view()->findMatches().isEmpty());

    bar->setFindString(QStringLiteral("abc"));
    EXPECT_EQ(view()->findMatches().size(), 4);
    bar->closeBar();
    EXPECT_TRUE(view()->findMatches().isEmpty());
    EXPECT_TRUE(view()->extraSelections().isEmpty());
}

TEST_F(EditorPaneTest, TabLeadsFromFindToReplaceAndReplaceAllIsOneUndoStepItReports)
{
    openPane(makeDoc(QStringLiteral("abc abc ABC xyz")));
    QApplication::setActiveWindow(window.get());
    KPLFindBar *bar = pane->findBar();
    pane->showFindAndReplaceBar(nullptr);
    auto typeInto = [](QWidget *field, const QString &text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
    };
    ASSERT_EQ(window->focusWidget(), bar->findField());
    typeInto(bar->findField(), QStringLiteral("abc"));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(bar->findField(), &tab);
    ASSERT_EQ(window->focusWidget(), bar->replaceField()) << "Tab must not skip the replace field";
    // Typed into whichever widget has the focus, so the replace string can only become X if Tab
    // really led to that field.
    typeInto(window->focusWidget(), QStringLiteral("X"));
    EXPECT_EQ(bar->replaceString(), QStringLiteral("X"));

    // The button is clicked (it takes the keyboard); Undo and Redo from the menu, as its keys
    // send them, then act on the text.
    auto *all = bar->findChildren<QPushButton *>().last();
    ASSERT_EQ(all->text(), QStringLiteral("Replace All"));
    // A click from code doesn't move the focus, so it is set first, as a click with the mouse
    // would do. Undo and Redo are then sent with this button holding the keyboard and must still
    // reach the text.
    all->setFocus();
    all->click();
    EXPECT_EQ(view()->string(), QStringLiteral("X X X xyz"));
    EXPECT_EQ(bar->statusText(), QStringLiteral("Replaced 3"));
    ASSERT_EQ(window->focusWidget(), all);
    EXPECT_TRUE(ActionDispatcher::sendAction(QStringLiteral("undo:"), nullptr, all));
    EXPECT_EQ(view()->string(), QStringLiteral("abc abc ABC xyz")) << "one Undo takes the whole Replace All back";
    EXPECT_EQ(bar->statusText(), QStringLiteral("1 of 3")) << "the selection from before is back";
    EXPECT_TRUE(ActionDispatcher::sendAction(QStringLiteral("redo:"), nullptr, all));
    EXPECT_EQ(view()->string(), QStringLiteral("X X X xyz"));
}

TEST_F(EditorPaneTest, EveryBundledThemeShowsTheSelectionAndTheFindMatchesClearly)
{
    // The current line, the selection (which the current match is) and the other matches must each
    // stand apart from the background and from one another; a user's theme with a selection too
    // faint to see gets one that shows.
    writeTheme(QStringLiteral("faint"), "editor\nforeground: 333333\nbackground: fdfdfd\n\n"
                                        "editor-selection\nbackground: f8f8f8\n");
    // The bundled themes by name, plus the faint one written above, whose selection is just 5
    // steps of 255 per channel from its background. The count of the bundled folder is compared
    // with this list, so a theme added there has to be added here too.
    const QStringList themes{QStringLiteral("solarized-light"), QStringLiteral("solarized-dark"), QStringLiteral("Paper"),
                             QStringLiteral("Tomorrow"), QStringLiteral("Midnight"), QStringLiteral("faint")};
    const QDir bundled(ResourceFolder::filePath(QStringLiteral("v3setup/themes/EditorThemes")));
    EXPECT_EQ(bundled.entryList({QStringLiteral("*.style")}).size(), themes.size() - 1) << "a theme is missing here";
    for (const QString &theme : themes) {
        SCOPED_TRACE(theme.toStdString());
        if (theme != QLatin1String("faint")) {
            // QFile::copy doesn't overwrite, so a copy that is already in the folder has to go
            // first or the assertion below would fail.
            QFile::remove(editorThemesFolder() + QLatin1Char('/') + theme + QStringLiteral(".style"));
            ASSERT_TRUE(QFile::copy(bundled.filePath(theme + QStringLiteral(".style")),
                                    editorThemesFolder() + QLatin1Char('/') + theme + QStringLiteral(".style")));
        }
        MyPreferences::sharedInstance()->setEditorThemeName(theme);
        openPane(makeDoc(QStringLiteral("abc abc\n")));
        ASSERT_EQ(pane->appliedThemeName(), theme);
        const QColor background = view()->backgroundColor();
        const QColor line = view()->lineHighlightColor();
        const QColor selection = view()->selectionBackgroundColor();
        const QColor match = view()->findMatchColor();
        ASSERT_TRUE(selection.isValid());
        // The pairs below cover selection and match against the background and the current line,
        // and against each other. A colour that passes against the background alone could still
        // vanish on the current line.
        const double minimum = KPLMDTextView::kMinimumHighlightDifference;
        EXPECT_GE(ColorDifference::deltaE(selection, background), minimum);
        EXPECT_GE(ColorDifference::deltaE(selection, line), minimum);
        EXPECT_GE(ColorDifference::deltaE(match, background), minimum);
        EXPECT_GE(ColorDifference::deltaE(match, line), minimum);
        EXPECT_GE(ColorDifference::deltaE(match, selection), minimum);

        // Drawn so: a match that is not selected shows in the match colour, the selected one in the
        // selection colour, while the find field has the keyboard.
        view()->setSelectedRange({0, 3});
        pane->showFindBar(nullptr);
        pane->findBar()->setFindString(QStringLiteral("abc"));
        QApplication::processEvents();
        const QImage shot = view()->viewport()->grab().toImage();
        // The layout's rectangles are in document coordinates and the picture shows the viewport,
        // so the scrolling offset is taken off before a pixel is read.
        const QRectF first = view()->textLayout()->boundingRect(0, 3).translated(0, -view()->verticalScrollBar()->value());
        const QRectF second = view()->textLayout()->boundingRect(4, 7).translated(0, -view()->verticalScrollBar()->value());
        auto colourAt = [&](const QRectF &rect) {
            // The bottom-left corner of the run, below the glyphs' ink.
            return shot.pixelColor(QPoint(int(rect.left()) + 1, int(rect.bottom()) - 1));
        };
        // The painted pixel is allowed a small difference from the theme's colour, so this
        // compares with a tolerance of 3 instead of for equality.
        EXPECT_LT(ColorDifference::deltaE(colourAt(first), selection), 3);
        EXPECT_LT(ColorDifference::deltaE(colourAt(second), match), 3);
    }
}

TEST_F(EditorPaneTest, CaseChangesApplyToTheSelectionOrTheWordAtTheCaret)
{
    struct Case {
        void (KPLEditorViewController::*action)(QObject *);
        QString text;
        TextRange selection;
        QString expected;
    };
    const QString words = QStringLiteral("abc dEF ghi");
    // An empty selection stands for a caret. In "say don't", caret 6 is inside the second word,
    // which changes as a whole across its apostrophe, and caret 3 is at the end of "say", which
    // counts as that word. With two spaces in "say  don't", caret 4 stands between them and
    // touches no word, so nothing changes. The capitalised sentence has 21 characters, so its
    // range covers all of it.
    for (const Case &c : {Case{&KPLEditorViewController::uppercaseWord, words, {0, 3}, QStringLiteral("ABC dEF ghi")},
                          Case{&KPLEditorViewController::lowercaseWord, words, {4, 0}, QStringLiteral("abc def ghi")},
                          Case{&KPLEditorViewController::capitalizeWord, words, {0, 11}, QStringLiteral("Abc Def Ghi")},
                          // An apostrophe inside a word starts no new word; brackets do not hide one.
                          Case{&KPLEditorViewController::capitalizeWord, QStringLiteral("don't say it\u2019s (fine)"),
                               {0, 21}, QStringLiteral("Don't Say It\u2019s (Fine)")},
                          // Without a selection: the whole word at the caret, or the one it ends; none between words.
                          Case{&KPLEditorViewController::uppercaseWord, QStringLiteral("say don't"), {6, 0},
                               QStringLiteral("say DON'T")},
                          Case{&KPLEditorViewController::uppercaseWord, QStringLiteral("say don't"), {3, 0},
                               QStringLiteral("SAY don't")},
                          Case{&KPLEditorViewController::uppercaseWord, QStringLiteral("say  don't"), {4, 0},
                               QStringLiteral("say  don't")}}) {
        openPane(makeDoc(c.text));
        view()->setSelectedRange(c.selection);
        (pane->*c.action)(nullptr);
        EXPECT_EQ(view()->string(), c.expected);
    }
}

TEST_F(EditorPaneTest, ContextMenuStartsWithCopyHtmlAndIsAbsentAtTheEndOfTheText)
{
    openPane(makeDoc(QStringLiteral("some text")));
    // The text has 9 characters, so 9 is the position after the last one and 100 is beyond the
    // text; neither gets a menu.
    EXPECT_EQ(pane->textViewMenu(9), nullptr);
    EXPECT_EQ(pane->textViewMenu(100), nullptr);
    // The test owns the menu it gets and deletes it at the end of its scope.
    std::unique_ptr<QMenu> menu(pane->textViewMenu(2));
    ASSERT_TRUE(menu);
    const QList<QAction *> items = menu->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Copy HTML"));
    EXPECT_TRUE(items[1]->isSeparator());
    items[0]->trigger();
    EXPECT_EQ(controller.copyHtmlCalls, 1);
}

TEST_F(EditorPaneTest, OpenWithListsApplicationsAndLaunchesTheChosenOneOnTheFile)
{
    // An application of the test's own that copies the file it is given into a folder.
    const QString dest = VornTest::homePath() + QStringLiteral("/launched");
    QDir().mkpath(dest);
    const QString entry = VornTest::homePath() + QStringLiteral("/.local/share/applications/vorn-test-copier.desktop");
    // In a desktop entry, %f is replaced by the chosen file when the application is started.
    // QString::arg fills in numbered places only, so it puts the target folder at %1 and leaves %f
    // as it is.
    ASSERT_TRUE(VornTest::writeFile(entry, QStringLiteral("[Desktop Entry]\nType=Application\nName=Copier\nExec=cp %f %1\n"
                                                         "MimeType=text/markdown;text/plain;text/x-markdown;\n")
                                               .arg(dest)
                                               .toUtf8()));
    // The registry's index of that folder (what update-desktop-database writes).
    ASSERT_TRUE(VornTest::writeFile(QFileInfo(entry).absolutePath() + QStringLiteral("/mimeinfo.cache"),
                                    "[MIME Cache]\ntext/markdown=vorn-test-copier.desktop;\n"
                                    "text/plain=vorn-test-copier.desktop;\ntext/x-markdown=vorn-test-copier.desktop;\n"));
    KPLDocument *doc = makeDoc(QStringLiteral("open me"));
    openPane(doc);
    std::unique_ptr<QMenu> menu(pane->textViewMenu(1));
    ASSERT_TRUE(menu);
    QAction *copier = nullptr;
    QMenu *submenu = nullptr;
    for (QAction *item : menu->actions()) {
        if (item->menu()) {
            submenu = item->menu();
        }
    }
    ASSERT_TRUE(submenu) << "no Open With submenu";
    EXPECT_EQ(submenu->title(), QStringLiteral("Open With"));
    for (QAction *item : submenu->actions()) {
        // The item carries the base name of the desktop file and not the "Copier" from its Name
        // line.
        if (item->text() == QLatin1String("vorn-test-copier")) {
            copier = item;
        }
    }
    ASSERT_TRUE(copier);
    copier->trigger();
    const QString copied = dest + QLatin1Char('/') + QFileInfo(doc->fileURL().toLocalFile()).fileName();
    // The copy is made by another process, so it can appear some time after trigger() has
    // returned. It keeps the document's file name, which is how the test recognises it.
    EXPECT_TRUE(waitUntilWithin([&] { return QFileInfo::exists(copied); }, 10));
    // The setting remembers the path of the desktop entry, not the name shown in the menu.
    EXPECT_EQ(MyPreferences::sharedInstance()->openWithLastSelectedAppPath(), entry);

    // A document without a file gets no Open With section.
    auto untitled = std::make_unique<KPLDocument>();
    untitled->textStorage()->setPlainText(QStringLiteral("untitled text"));
    pane->setDoc(untitled.get());
    std::unique_ptr<QMenu> plain(pane->textViewMenu(1));
    ASSERT_TRUE(plain);
    for (QAction *item : plain->actions()) {
        EXPECT_FALSE(item->menu());
    }
    // Unbound here because the document belongs to this test and is destroyed at its end, before
    // TearDown closes the window.
    pane->setDoc(nullptr);
}

} // namespace

// Lines that a reload of the file brings in are coloured like typed ones.
TEST_F(EditorPaneTest, LinesAReloadFromTheDiskBringsInAreHighlighted)
{
    KPLDocument *doc = makeDoc(QStringLiteral("plain\n"));
    openPane(doc);
    waitIdle();
    const QString changed = QStringLiteral("plain\n\n**strong words** here\n");
    ASSERT_TRUE(VornTest::writeFile(doc->fileURL().toLocalFile(), changed.toUtf8()));
    // Asks the document directly to compare itself with the file, so the test doesn't depend on
    // when a change on the disk would be noticed.
    doc->checkFileChangedOnDisk();
    ASSERT_TRUE(waitUntilWithin([&] { return view()->string() == changed; }));
    // Offset 9: "plain" and two line breaks take 7 characters and the two asterisks 2 more. It
    // lies in the reloaded part, which the first highlighting never saw.
    const int inside = int(changed.indexOf(QStringLiteral("strong")));
    TextAttributeStore *store = TextAttributeStore::forDocument(doc->textStorage());
    // Waits a second time because the highlighting can come later than the text: the string may
    // already be the new one while its attributes are still missing.
    EXPECT_TRUE(waitUntilWithin([&] { return store->attributesAt(inside).bold(); }))
        << "the reloaded line is not highlighted";
}
