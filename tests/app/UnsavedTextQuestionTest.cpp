/*
 * Checks how text that is in no file is treated when a document closes or the program ends. Tests
 * put documents into one controller, queue the answers that the alert and the save panel will
 * give, and then run the question directly, through terminate() or through menu actions. They
 * compare the files written, the documents' edited state and the alerts recorded. The last test
 * takes the path on which nobody can be asked: the text goes to draft files, and a second
 * controller with its own drafts object reopens them.
 */
#include "app/DynamicMenus.h"
#include "app/SharedServices.h"
#include "app/AppDelegate.h"
#include "tests/app/KPLDocumentTestSupport.h"

#include "tests/support/TestSupport.h"

#include "app/KPLDocumentController.h"
#include "app/KPLMainMenu.h"
#include "app/KPLUnsavedDrafts.h"
#include "app/KPLUnsavedTextQuestion.h"
#include "app/QueuedFilePanel.h"
#include "platform/ActionDispatcher.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <QWidget>

#include <csignal>
#include <sys/resource.h>

namespace {

// The question's buttons, in order.
const QStringList kButtons = {QStringLiteral("Save..."), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};

// Both presenters are shared pointers because the app's services use the same objects the tests
// script and inspect. GoogleTest builds a new fixture for each test, so answers, recorded alerts
// and open documents don't carry over from one test to the next.
class UnsavedText : public ::testing::Test
{
protected:
    // The replacements must be in place before a test opens or closes anything: alerts are
    // answered from the recorder and save panels from the queue, so no dialog waits for a person.
    // Quitting finds the test's documents through the controller set here.
    void SetUp() override
    {
        app.sharedServices()->setAlertPresenter(alerts);
        app.sharedServices()->setFilePanel(panel);
        app.sharedServices()->setDocumentController(&documents);
        folder = VornTest::homePath() + QStringLiteral("/notes");
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    KPLDocument *untitled(const QString &text)
    {
        KPLDocument *doc = documents.openUntitledDocument(false);
        doc->textStorage()->setPlainText(text);
        return doc;
    }

    // A document read from notes/NAME, edited, whose file was then deleted.
    KPLDocument *deletedFile(const QString &name)
    {
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(VornTest::writeFile(path, "on disk\n"));
        KPLDocument *doc = nullptr;
        // The callback fills a local by reference, and doc is used right after the call, so
        // opening has to finish before the call returns.
        documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false,
                                                [&doc](KPLDocument *d, bool) { doc = d; });
        EXPECT_TRUE(doc);
        doc->textStorage()->setPlainText(QStringLiteral("edited\n"));
        // The file goes only after the document has read and edited it; the document keeps its URL
        // while its text is no longer on disk.
        EXPECT_TRUE(QFile::remove(path));
        return doc;
    }

    // Runs the question over `docs`; true when it let the caller go on (after any save panel).
    bool resolve(const QList<KPLDocument *> &docs)
    {
        bool proceeded = false;
        KPLUnsavedTextQuestion::resolve(docs, [&proceeded] { proceeded = true; });
        // Saving through the panel may finish later, so the wait gives the callback up to 300 ms.
        // A yes ends the wait early; a no is known only once the whole time has passed.
        VornTest::waitUntil([&] { return proceeded; }, 300);
        return proceeded;
    }

    AppDelegate app;
    std::shared_ptr<RecordingAlertPresenter> alerts = makeAnsweringAlerts();
    std::shared_ptr<QueuedFilePanel> panel = std::make_shared<QueuedFilePanel>();
    KPLDocumentController documents;
    QString folder;
};

} // namespace

// Being edited is not what decides: an edited document whose file exists is not at risk, while an
// unedited one whose file was deleted is.
TEST_F(UnsavedText, OnlyTextThatIsInNoFileIsAskedAbout)
{
    const QString saved = folder + QStringLiteral("/saved.md");
    ASSERT_TRUE(VornTest::writeFile(saved, "kept\n"));
    KPLDocument *withFile = nullptr;
    documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(saved), false,
                                            [&](KPLDocument *d, bool) { withFile = d; });
    ASSERT_TRUE(withFile);
    withFile->textStorage()->setPlainText(QStringLiteral("edited, the file is there\n"));
    KPLDocument *emptied = untitled(QStringLiteral("typed"));
    emptied->textStorage()->setPlainText(QString());
    KPLDocument *fresh = documents.openUntitledDocument(false);

    EXPECT_FALSE(withFile->wouldLoseTextOnClose());
    EXPECT_FALSE(emptied->wouldLoseTextOnClose()) << "an untitled document emptied again has nothing to lose";
    EXPECT_FALSE(fresh->wouldLoseTextOnClose());
    EXPECT_TRUE(untitled(QStringLiteral("draft"))->wouldLoseTextOnClose());
    EXPECT_TRUE(deletedFile(QStringLiteral("gone.md"))->wouldLoseTextOnClose());
    KPLDocument *unedited = deletedFile(QStringLiteral("unedited.md"));
    // Clearing the change count leaves the missing file as the sole reason to ask. letTextGo()
    // then removes that reason too, though the text is still in the document.
    unedited->updateChangeCount(Document::ChangeCleared);
    EXPECT_TRUE(unedited->wouldLoseTextOnClose()) << "the tab holds the only copy of a deleted file's text";
    unedited->letTextGo();
    EXPECT_FALSE(unedited->wouldLoseTextOnClose());

    // None of the three has text to lose, so the caller goes on without an alert.
    EXPECT_TRUE(resolve({withFile, emptied, fresh}));
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// Every round uses a new document and expects exactly one alert; the table tells whether the
// caller goes on, whether a file appears and whether the document still counts as edited.
TEST_F(UnsavedText, EachAnswerSavesDropsOrKeepsTheText)
{
    struct Case {
        const char *name;
        int answer;
        QString panelAnswer; // empty: the save panel is cancelled
        bool proceeds;
        bool written;
        bool stillEdited;
    };
    const QString target = folder + QStringLiteral("/draft");
    // The target has no extension, so a save to notes/draft must end up in notes/draft.md. The -1
    // matches no button and must act as Cancel does.
    for (const Case &c : {Case{"Save... and a file chosen", KPLUnsavedTextQuestion::Save, target, true, true, false},
                          Case{"Save... but the panel cancelled", KPLUnsavedTextQuestion::Save, QString(), false, false, true},
                          Case{"Don't Save", KPLUnsavedTextQuestion::DontSave, QString(), true, false, false},
                          Case{"Cancel", KPLUnsavedTextQuestion::Cancel, QString(), false, false, true},
                          Case{"alert closed", -1, QString(), false, false, true}}) {
        SCOPED_TRACE(c.name);
        // The first round writes draft.md; left there, it would make the later rounds, which
        // expect no file, fail.
        QFile::remove(target + QStringLiteral(".md"));
        alerts->clear();
        alerts->answer = c.answer;
        // An answer is queued only for rounds that reach the save panel, so none is left over for
        // a later one.
        if (c.answer == KPLUnsavedTextQuestion::Save) {
            panel->queueSaveAnswer(c.panelAnswer);
        }
        KPLDocument *doc = untitled(QStringLiteral("my draft\n"));

        EXPECT_EQ(resolve({doc}), c.proceeds);
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].alert.buttons, kButtons);
        // Documents of earlier rounds stay open, so a later one may have a numbered name such as
        // "Untitled 2"; the check therefore looks for the common part.
        EXPECT_TRUE(alerts->shown[0].alert.messageText.contains(QStringLiteral("Untitled")));
        EXPECT_EQ(QFileInfo::exists(target + QStringLiteral(".md")), c.written) << "the panel's name gets .md";
        if (c.written) {
            EXPECT_EQ(VornTest::readFile(target + QStringLiteral(".md")), QByteArray("my draft\n"));
            EXPECT_EQ(doc->fileURL(), QUrl::fromLocalFile(target + QStringLiteral(".md")));
        }
        // Don't Save also ends with the document unedited although nothing was written: letting
        // the text go clears the mark.
        EXPECT_EQ(doc->isDocumentEdited(), c.stillEdited);
        EXPECT_EQ(doc->textStorage()->toPlainText(), QStringLiteral("my draft\n")) << "the text itself is never touched";
    }
}

TEST_F(UnsavedText, SeveralDocumentsAreAskedInTurnAndCancelStopsAtOnce)
{
    KPLDocument *first = untitled(QStringLiteral("one"));
    KPLDocument *gone = deletedFile(QStringLiteral("gone.md"));
    KPLDocument *third = untitled(QStringLiteral("three"));

    alerts->answer = KPLUnsavedTextQuestion::DontSave;
    // The list has four entries but three documents, as first is in it twice; the second mention
    // must not raise a fourth alert.
    EXPECT_TRUE(resolve({first, gone, third, first}));
    ASSERT_EQ(alerts->shown.size(), 3) << "each document once";
    EXPECT_TRUE(alerts->shown[1].alert.messageText.contains(QStringLiteral("gone.md")));
    EXPECT_TRUE(alerts->shown[1].alert.informativeText.contains(QStringLiteral("deleted")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/gone.md"))) << "Don't Save writes nothing back";
    // The decision stays with the document after the question ends, so a repeated run adds no
    // alert and the count remains 3.
    EXPECT_TRUE(resolve({first, gone, third})) << "what was let go is not asked about again";
    EXPECT_EQ(alerts->shown.size(), 3);

    alerts->clear();
    alerts->answer = KPLUnsavedTextQuestion::Cancel;
    // Cancel on the first document must end the run: one alert for two documents, and the callback
    // is not called.
    EXPECT_FALSE(resolve({untitled(QStringLiteral("four")), untitled(QStringLiteral("five"))}));
    EXPECT_EQ(alerts->shown.size(), 1);
}

TEST_F(UnsavedText, ADeletedFileIsSavedAsANewFileWhereTheUserChooses)
{
    KPLDocument *gone = deletedFile(QStringLiteral("gone.md"));
    // Unlike a name without an extension, this one must not get .md added. The document's URL
    // moves to the chosen file, while the panel still proposes the deleted file's name.
    const QString elsewhere = folder + QStringLiteral("/found.markdown");
    panel->queueSaveAnswer(elsewhere);
    alerts->answer = KPLUnsavedTextQuestion::Save;
    EXPECT_TRUE(resolve({gone}));
    ASSERT_EQ(panel->savePanelsShown().size(), 1);
    EXPECT_EQ(panel->savePanelsShown()[0].proposedName, QStringLiteral("gone.md"));
    EXPECT_EQ(VornTest::readFile(elsewhere), QByteArray("edited\n")) << "a Markdown name keeps its own extension";
    EXPECT_EQ(gone->fileURL(), QUrl::fromLocalFile(elsewhere));
}

// The same app is told to quit twice: a cancelled quit must leave it running and able to ask
// again.
TEST_F(UnsavedText, QuitAsksFirstAndCancelKeepsTheProgramRunning)
{
    KPLDocument *doc = untitled(QStringLiteral("unsaved words"));
    alerts->answer = KPLUnsavedTextQuestion::Cancel;
    app.terminate(static_cast<QObject *>(nullptr));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_FALSE(app.hasTerminated());
    EXPECT_TRUE(doc->isDocumentEdited());

    alerts->answer = KPLUnsavedTextQuestion::Save;
    panel->queueSaveAnswer(folder + QStringLiteral("/words.md"));
    app.terminate(static_cast<QObject *>(nullptr));
    // With Save, quitting goes on only after the file is written, which may need the event loop,
    // hence the wait. The Cancel case above is checked at once.
    ASSERT_TRUE(VornTest::waitUntil([&] { return app.hasTerminated(); }, 5000));
    EXPECT_EQ(VornTest::readFile(folder + QStringLiteral("/words.md")), QByteArray("unsaved words"));
}

TEST_F(UnsavedText, SaveAndSaveAsAreFileMenuItemsWithKeysThatReachTheDocument)
{
    app.setupMainMenu();
    KPLMainMenu *menu = app.dynamicMenus()->mainMenu();
    QAction *save = menu->itemWithSelector(QStringLiteral("saveDocument:"));
    QAction *saveAs = menu->itemWithSelector(QStringLiteral("saveDocumentAs:"));
    ASSERT_TRUE(save && saveAs);
    EXPECT_EQ(menu->itemAtPath(QStringLiteral("File/Save")), save);
    EXPECT_EQ(menu->itemAtPath(QStringLiteral("File/Save As...")), saveAs);
    EXPECT_EQ(save->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(saveAs->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));

    // Without a main window nothing answers them.
    EXPECT_FALSE(ActionDispatcher::validate(save));

    // With one, the document of its shown tab does, after the window's controller.
    QWidget window;
    // Stands in for a window's controller. Changing doc switches the shown document without
    // registering the controller again.
    struct Shown : FakeDocumentWindowController {
        KPLDocument *doc = nullptr;
        KPLDocument *document() const override { return doc; }
    } shown;
    const QString path = folder + QStringLiteral("/open.md");
    ASSERT_TRUE(VornTest::writeFile(path, "old\n"));
    KPLDocument *doc = nullptr;
    documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false,
                                            [&](KPLDocument *d, bool) { doc = d; });
    ASSERT_TRUE(doc);
    shown.doc = doc;
    KPLBaseWindowControllerInterface::setControllerForWindow(&window, &shown);
    EXPECT_TRUE(ActionDispatcher::validate(save, &window));
    EXPECT_TRUE(ActionDispatcher::validate(saveAs, &window));

    // Save writes now, without waiting for the timer or a tab change.
    doc->textStorage()->setPlainText(QStringLiteral("new\n"));
    // This document has a file, so the write must be done when sendAction() returns; the untitled
    // one below goes through the panel and is waited for.
    EXPECT_TRUE(ActionDispatcher::sendAction(QStringLiteral("saveDocument:"), save, &window));
    EXPECT_EQ(VornTest::readFile(path), QByteArray("new\n"));

    // Save on an untitled document asks where, as Save As does.
    KPLDocument *draft = untitled(QStringLiteral("draft\n"));
    shown.doc = draft;
    panel->queueSaveAnswer(folder + QStringLiteral("/draft"));
    EXPECT_TRUE(ActionDispatcher::sendAction(QStringLiteral("saveDocument:"), save, &window));
    ASSERT_TRUE(VornTest::waitUntil([&] { return !draft->fileURL().isEmpty(); }, 5000));
    EXPECT_EQ(VornTest::readFile(folder + QStringLiteral("/draft.md")), QByteArray("draft\n"));
    // Exactly one panel in the whole test shows that the earlier save of open.md asked for no
    // name.
    ASSERT_EQ(panel->savePanelsShown().size(), 1);
    EXPECT_EQ(panel->savePanelsShown()[0].proposedName, QStringLiteral("Untitled.md"));
    // The file it was saved as is the newest of the recent documents.
    EXPECT_EQ(documents.recentDocumentPaths().value(0), folder + QStringLiteral("/draft.md"));
    // The controller is a local declared after the window and so is destroyed before it;
    // unregistering first keeps the window from being tied to a dead object.
    KPLBaseWindowControllerInterface::setControllerForWindow(&window, nullptr);
}

// Four kinds of document meet the end of the session: untitled, let go, deleted on disk, and one
// whose save fails. All but the one let go must leave a draft, hence the three names expected
// below.
TEST_F(UnsavedText, EndingWithoutAskingKeepsTheTextAsDraftsThatTheNextStartReopens)
{
    // SIGTERM or the session's end: nobody can be asked.
    KPLDocument *draft = untitled(QStringLiteral("my draft\n"));
    KPLDocument *letGo = untitled(QStringLiteral("let go\n"));
    letGo->letTextGo();
    deletedFile(QStringLiteral("gone.md"));
    // A file in UTF-16 on a disk that takes no file of more than 160 bytes (a file size limit stands
    // in for a full disk): its 100 edited characters need 202 bytes, their UTF-8 draft 100.
    const QString widePath = folder + QStringLiteral("/wide.md");
    // The byte order mark FF FE and "on\n" in little-endian UTF-16, 8 bytes together. The lengths
    // are given because the text contains zero bytes, at which a plain C string would end.
    const QByteArray wideBytes = QByteArray("\xff\xfe", 2) + QByteArray("o\0n\0\n\0", 6);
    ASSERT_TRUE(VornTest::writeFile(widePath, wideBytes));
    KPLDocument *wide = nullptr;
    documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(widePath), false,
                                            [&wide](KPLDocument *d, bool) { wide = d; });
    ASSERT_TRUE(wide);
    const QString wideText = QString(QLatin1Char('w')).repeated(99) + QLatin1Char('\n');
    wide->textStorage()->setPlainText(wideText);
    const QString kept = app.unsavedDrafts()->folder();
    ASSERT_FALSE(kept.isEmpty());
    ASSERT_TRUE(QDir().mkpath(kept));
    rlimit unlimited{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    // A write past the size limit raises SIGXFSZ, which by default kills the process. Ignored, it
    // lets the write fail with an error instead, as the test needs.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = unlimited;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    small.rlim_cur = 160;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for every file the process writes, so it surrounds this call alone and is
    // lifted before anything is checked.
    app.applicationWillTerminate();
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(VornTest::readFile(widePath), wideBytes) << "the failed save left the file as it was";
    EXPECT_EQ(QDir(kept).entryList(QDir::Files, QDir::Name), (QStringList{"Untitled.md", "gone.md", "wide.md"}));
    EXPECT_EQ(VornTest::readFile(kept + QStringLiteral("/Untitled.md")), QByteArray("my draft\n"));
    EXPECT_EQ(VornTest::readFile(kept + QStringLiteral("/gone.md")), QByteArray("edited\n"));
    EXPECT_EQ(VornTest::readFile(kept + QStringLiteral("/wide.md")), wideText.toUtf8());
    EXPECT_EQ(draft->textStorage()->toPlainText(), QStringLiteral("my draft\n"));

    // A new controller and a new drafts object play the next start: they share the drafts folder
    // with the first session, not its open documents.
    KPLDocumentController nextStart;
    // A lambda can't capture a member by its bare name, so the capture introduces a reference
    // called app.
    KPLUnsavedDrafts nextDrafts([&app = app] { return app.applicationSupportURL(); });
    EXPECT_EQ(nextDrafts.reopen(&nextStart), 3);
    QStringList texts;
    QStringList draftFiles;
    for (KPLDocument *doc : KPLUnsavedTextQuestion::openDocuments(&nextStart)) {
        texts << doc->textStorage()->toPlainText();
        draftFiles << QFileInfo(nextDrafts.draftPath(doc)).fileName();
        // Even the texts of gone.md and wide.md come back without a URL; each is tied to its
        // draft, not to the file it once came from.
        EXPECT_TRUE(doc->fileURL().isEmpty());
        EXPECT_TRUE(doc->wouldLoseTextOnClose()) << "quitting asks about it again";
    }
    // Both lists are sorted so that the order of reopening doesn't matter. The sort is
    // case-sensitive, which puts "Untitled.md" before "gone.md".
    texts.sort();
    draftFiles.sort();
    EXPECT_EQ(texts, (QStringList{"edited\n", "my draft\n", wideText}));
    EXPECT_EQ(draftFiles, (QStringList{"Untitled.md", "gone.md", "wide.md"})) << "each keeps its draft";
    // Pending draft writes must finish before the folder is listed, or a change still under way
    // could be missed.
    nextDrafts.waitForWrites();
    EXPECT_EQ(QDir(kept).entryList(QDir::Files, QDir::Name), (QStringList{"Untitled.md", "gone.md", "wide.md"}))
        << "a draft stays on disk until its text is saved or let go";
}
