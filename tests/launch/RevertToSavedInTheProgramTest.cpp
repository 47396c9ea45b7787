// File > Revert to Saved in the library window of the program as it starts, off-screen, on a
// library of its own: the edits are dropped only once the user confirmed it (Escape keeps them),
// every pane shows the saved text, and the command is off while there is nothing to revert.
#include "tests/launch/ProgramOnALibrary.h"

#include "app/AppDelegate.h"
#include "app/DynamicMenus.h"
#include "app/KPLDocument.h"
#include "app/KPLMainMenu.h"
#include "core/MyPreferences.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLPreviewWebView.h"
#include "launch/VornLaunch.h"
#include "library/KPLLibraryWindowController.h"
#include "platform/ActionDispatcher.h"
#include "platform/Bookmark.h"
#include "tests/kit/AlertBoxKeys.h"
#include "tests/platform/web/WebTestHelpers.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QWebEnginePage>

namespace {

// Edits a library document by keyboard, then triggers the revert command twice: once answered with
// Escape, once with Return. The fixture sets the view state before it starts the program, so the
// window comes up with editor and preview together. The test follows the same text in the document
// and in the rendered page, and checks at each stage whether the command is enabled. The two
// answers must come in this order, because the second needs the edits that the first one left in
// place.
class RevertToSavedInTheProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString lib = VornTest::homePath() + QStringLiteral("/Vorn Library");
        ASSERT_TRUE(makeMainLibrary(lib));
        MyPreferences::sharedInstance()->setEditorAreaViewState(1); // the editor beside its preview
        ASSERT_TRUE(startTheProgram(launch));
    }

    VornLaunch launch;
};

// The text the preview shows.
QString previewText(KPLEditorViewController *pane)
{
    KPLPreviewWebView *preview = pane->previewWebView();
    // A page that is still loading may have no body, so the script returns an empty string instead
    // of raising an error.
    return preview ? WebTest::evaluate(*preview->page(), QStringLiteral("document.body ? document.body.innerText : ''"))
                         .toString()
                   : QString();
}

} // namespace

TEST_F(RevertToSavedInTheProgram, AsksFirstAndEveryPaneShowsTheSavedText)
{
    KPLLibraryWindowController *window = nullptr;
    ASSERT_TRUE(VornTest::waitUntil([&] {
        for (KPLBaseWindowControllerInterface *shown : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
            // Keeps the first library window found; later windows and later polls do not replace
            // it.
            window = window ? window : dynamic_cast<KPLLibraryWindowController *>(shown);
        }
        return window && window->editorVC() && window->editorVC()->isDocumentReadyToEditing();
    }, 30000));
    KPLEditorViewController *pane = window->editorVC();
    KPLMDTextView *view = pane->textView();
    KPLDocument *doc = pane->doc();
    // The edits stay unsaved while the test runs.
    doc->setAutosaveDelays(600000, 600000);
    // Taken before the first key is typed; the text after the revert is compared with it.
    const QString saved = doc->textStorageString();
    QApplication::setActiveWindow(window->windowWidget());
    view->setFocus();
    QAction *revert = launch.delegate()->dynamicMenus()->mainMenu()->itemWithSelector(QStringLiteral("revertDocumentToSaved:"));
    ASSERT_TRUE(revert);
    EXPECT_FALSE(ActionDispatcher::validate(revert)) << "nothing to revert yet";

    // An empty selection at the end of the text, so the typed words are appended and the endsWith
    // check below can find them.
    view->setSelectedRange({int(saved.size()), 0});
    QTest::keyClicks(view, QStringLiteral(" Edited words"));
    // The preview must have shown the edits once, otherwise their absence after the revert would
    // prove nothing.
    ASSERT_TRUE(WebTest::waitUntil([&] { return previewText(pane).contains(QStringLiteral("Edited words")); }, 30000));
    EXPECT_TRUE(ActionDispatcher::validate(revert));

    {
        SCOPED_TRACE("Escape on the question");
        // Set up before the command is triggered, so that it is ready when the question appears;
        // the block's end removes it before the next answer is prepared.
        AlertBoxKeys keys({Qt::Key_Escape});
        ASSERT_TRUE(KPLMainMenu::trigger(revert));
        ASSERT_TRUE(VornTest::waitUntil([&] { return !keys.answered.isEmpty(); }, 10000))
            << "the edits went without a question: " << qPrintable(doc->textStorageString());
        EXPECT_EQ(keys.answered.first(), QStringLiteral("Revert to the saved version?"));
        // Gives work queued behind the answer a chance to run, so a revert that came late would
        // show in the checks below.
        QCoreApplication::processEvents();
        EXPECT_TRUE(doc->textStorageString().endsWith(QStringLiteral(" Edited words")));
        EXPECT_TRUE(doc->isDocumentEdited());
    }
    {
        SCOPED_TRACE("Revert chosen");
        AlertBoxKeys keys({Qt::Key_Return});
        ASSERT_TRUE(KPLMainMenu::trigger(revert));
        // Polled, as the text need not be back by the time trigger() returns.
        ASSERT_TRUE(VornTest::waitUntil([&] { return doc->textStorageString() == saved; }, 10000));
        EXPECT_FALSE(doc->isDocumentEdited());
        // The page is rendered separately from the document, so it gets a wait of its own.
        EXPECT_TRUE(WebTest::waitUntil([&] { return !previewText(pane).contains(QStringLiteral("Edited words")); }, 30000))
            << "the preview still shows the dropped edits";
        EXPECT_FALSE(ActionDispatcher::validate(revert)) << "nothing left to revert";
    }
}
