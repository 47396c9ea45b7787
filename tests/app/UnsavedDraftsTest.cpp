#include "app/SharedServices.h"
#include "app/AppDelegate.h"
#include "tests/app/KPLDocumentTestSupport.h"

#include "tests/support/TestSupport.h"

#include "app/KPLDocumentController.h"
#include "app/KPLUnsavedDrafts.h"
#include "app/KPLUnsavedTextQuestion.h"
#include "app/QueuedFilePanel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>

namespace {

constexpr int kQuietMs = 150;

class UnsavedDrafts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.sharedServices()->setAlertPresenter(alerts);
        app.sharedServices()->setFilePanel(panel);
        app.sharedServices()->setDocumentController(&documents);
        keeper()->setQuietInterval(kQuietMs);
        keeper()->follow(&documents);
        folder = VornTest::homePath() + QStringLiteral("/notes");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_FALSE(keeper()->folder().isEmpty());
    }

    KPLUnsavedDrafts *keeper() { return app.unsavedDrafts(); }

    static void type(KPLDocument *doc, const QString &typed)
    {
        QTextCursor cursor(doc->textStorage());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(typed);
    }

    KPLDocument *open(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(VornTest::writeFile(path, bytes));
        KPLDocument *doc = nullptr;
        documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false,
                                                [&doc](KPLDocument *d, bool) { doc = d; });
        EXPECT_TRUE(doc);
        return doc;
    }

    // The drafts on disk once typing has stopped for a while and the worker is done: name -> text.
    QMap<QString, QByteArray> settledDrafts(KPLUnsavedDrafts *drafts = nullptr)
    {
        VornTest::waitUntil([] { return false; }, kQuietMs * 3);
        (drafts ? drafts : keeper())->waitForWrites();
        return onDisk();
    }

    QMap<QString, QByteArray> onDisk() const
    {
        QMap<QString, QByteArray> found;
        const QDir dir(app.unsavedDrafts()->folder());
        for (const QString &name : dir.entryList(QDir::Files)) {
            found.insert(name, VornTest::readFile(dir.filePath(name)));
        }
        return found;
    }

    // One draft on disk, as a crash or a SIGTERM left it.
    void leaveDraft(const QString &name, const QByteArray &text)
    {
        ASSERT_TRUE(QDir().mkpath(keeper()->folder()));
        ASSERT_TRUE(VornTest::writeFile(keeper()->folder() + QLatin1Char('/') + name, text));
    }

    AppDelegate app;
    std::shared_ptr<RecordingAlertPresenter> alerts = makeAnsweringAlerts();
    std::shared_ptr<QueuedFilePanel> panel = std::make_shared<QueuedFilePanel>();
    KPLDocumentController documents;
    QString folder;
};

using Drafts = QMap<QString, QByteArray>;

} // namespace

TEST_F(UnsavedDrafts, TextInNoFileIsWrittenAsItsDraftOnceTypingStops)
{
    KPLDocument *first = documents.openUntitledDocument(false);
    type(first, QStringLiteral("Thoughts"));
    keeper()->waitForWrites();
    EXPECT_EQ(onDisk(), Drafts()) << "nothing is written while typing goes on";
    EXPECT_EQ(settledDrafts(), (Drafts{{"Untitled.md", "Thoughts"}}));

    // More typing writes the same draft again; a file that still holds its text gets none.
    type(first, QStringLiteral(" and more"));
    KPLDocument *withFile = open(QStringLiteral("kept.md"), "on disk\n");
    type(withFile, QStringLiteral("edited while the file is there\n"));
    KPLDocument *second = documents.openUntitledDocument(false);
    type(second, QStringLiteral("Second"));
    KPLDocument *gone = open(QStringLiteral("gone.md"), "on disk\n");
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/gone.md")));
    type(gone, QStringLiteral("typed after the file went\n"));
    EXPECT_EQ(settledDrafts(), (Drafts{{"Untitled.md", "Thoughts and more"},
                                       {"Untitled 2.md", "Second"},
                                       {"gone.md", "on disk\ntyped after the file went\n"}}));

    // Emptied again, there is nothing to keep.
    first->textStorage()->setPlainText(QString());
    EXPECT_EQ(settledDrafts(), (Drafts{{"Untitled 2.md", "Second"}, {"gone.md", "on disk\ntyped after the file went\n"}}));
    EXPECT_EQ(QFileInfo(keeper()->draftPath(second)).fileName(), QStringLiteral("Untitled 2.md"));
}

TEST_F(UnsavedDrafts, AReopenedDraftStaysUntilItsTextIsSavedOrLetGo)
{
    struct Case {
        const char *name;
        std::function<void(KPLDocument *, KPLDocumentController &)> end;
        bool stays;
        QByteArray kept;
    };
    const QString savedPath = folder + QStringLiteral("/saved.md");
    const Case cases[] = {
        {"more typing", [](KPLDocument *doc, KPLDocumentController &) { type(doc, QStringLiteral(" More.")); }, true,
         "Kept words. More."},
        {"typing undone", [](KPLDocument *doc, KPLDocumentController &) {
             type(doc, QStringLiteral(" More."));
             doc->textStorage()->undo();
         }, true, "Kept words."},
        {"the program ends", [](KPLDocument *doc, KPLDocumentController &) { delete doc; }, true, "Kept words."},
        {"saved as a file", [this, savedPath](KPLDocument *doc, KPLDocumentController &) {
             panel->queueSaveAnswer(savedPath);
             doc->saveDocumentAs(nullptr);
             ASSERT_TRUE(VornTest::waitUntil([doc] { return !doc->fileURL().isEmpty(); }, 5000));
         }, false, {}},
        {"Don't Save", [this](KPLDocument *doc, KPLDocumentController &) {
             alerts->answer = KPLUnsavedTextQuestion::DontSave;
             KPLUnsavedTextQuestion::resolve({doc}, [] {});
         }, false, {}},
        {"emptied, then its tab closed", [](KPLDocument *doc, KPLDocumentController &open) {
             doc->textStorage()->setPlainText(QString());
             open.removeDocument(doc);
         }, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->answer = 0;
        leaveDraft(QStringLiteral("Untitled.md"), "Kept words.");
        // The next start.
        KPLDocumentController open;
        KPLUnsavedDrafts drafts([this] { return app.applicationSupportURL(); });
        drafts.setQuietInterval(kQuietMs);
        drafts.follow(&open);
        ASSERT_EQ(drafts.reopen(&open), 1);
        QPointer<KPLDocument> doc = KPLUnsavedTextQuestion::openDocuments(&open).value(0);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->textStorageString(), QStringLiteral("Kept words."));
        EXPECT_TRUE(doc->wouldLoseTextOnClose());
        EXPECT_EQ(drafts.draftPath(doc), drafts.folder() + QStringLiteral("/Untitled.md"));
        EXPECT_EQ(settledDrafts(&drafts), (Drafts{{"Untitled.md", "Kept words."}})) << "opening a draft keeps it";

        c.end(doc, open);
        const Drafts expected = c.stays ? Drafts{{"Untitled.md", c.kept}} : Drafts();
        EXPECT_EQ(settledDrafts(&drafts), expected);
        if (doc && c.stays) {
            EXPECT_TRUE(doc->wouldLoseTextOnClose()) << "quitting still asks about it";
        }
        QFile::remove(drafts.folder() + QStringLiteral("/Untitled.md"));
        QFile::remove(savedPath);
    }
}

TEST_F(UnsavedDrafts, EndingWithoutAskingKeepsTheEditOfAFileChangedOutsideAndAsksNothing)
{
    // The file changed outside just before the session ended; the question about it was not asked
    // yet. An untitled document is open beside it.
    KPLDocument *plan = open(QStringLiteral("plan.md"), "# Plan\n");
    type(plan, QStringLiteral("- mine\n"));
    const QString planPath = folder + QStringLiteral("/plan.md");
    ASSERT_TRUE(VornTest::writeFile(planPath, "# Plan\n- theirs\n"));
    KPLDocument *untitled = documents.openUntitledDocument(false);
    type(untitled, QStringLiteral("beside it"));
    // Whatever a question would be answered with, none may be asked.
    alerts->answer = 0;

    app.terminateWithoutAsking();

    EXPECT_TRUE(alerts->shown.isEmpty()) << alerts->shown.value(0).alert.messageText.toStdString();
    EXPECT_EQ(VornTest::readFile(planPath), QByteArray("# Plan\n- theirs\n")) << "the outside change stays";
    EXPECT_EQ(onDisk(), (Drafts{{"Untitled.md", "beside it"}, {"plan.md", "# Plan\n- mine\n"}}));
    EXPECT_EQ(plan->textStorageString(), QStringLiteral("# Plan\n- mine\n"));
}

// A save that can't write the file (a full stick, a file that can't be written) leaves the edits in
// no file: they and the typing after them are drafted as untitled text is, so that a crash keeps
// them and the next start offers them, and the draft goes once a save writes the file.
TEST_F(UnsavedDrafts, TypingAfterAFailedSaveIsDraftedUntilASaveWritesTheFile)
{
    // A file in UTF-16 on a disk that takes no file of more than 200 bytes (a file-size limit
    // stands in for a full stick): its text needs more than that, its UTF-8 draft less.
    const QString path = folder + QStringLiteral("/wide.md");
    const QByteArray before = QByteArray("\xff\xfe", 2) + QByteArray("o\0n\0\n\0", 6);
    KPLDocument *doc = open(QStringLiteral("wide.md"), before);
    ASSERT_TRUE(doc);
    const QString firstWords = QStringLiteral("The first words, ") + QString(QLatin1Char('w')).repeated(80) + QLatin1Char('\n');
    const QString typedAfter = QStringLiteral("Typed after the failed save.\n");
    std::optional<VornTest::FullDisk> full(std::in_place, 200);
    type(doc, firstWords);
    doc->autosaveInPlace();
    EXPECT_TRUE(doc->isLastSaveFailed());
    EXPECT_EQ(VornTest::readFile(path), before) << "the failed save left the file as it was";
    EXPECT_FALSE(alerts->shown.isEmpty()) << "the failed save is told";
    keeper()->waitForWrites();
    EXPECT_EQ(onDisk(), (Drafts{{"wide.md", ("on\n" + firstWords).toUtf8()}})) << "drafted as the save fails";

    type(doc, typedAfter);
    const QByteArray kept = ("on\n" + firstWords + typedAfter).toUtf8();
    EXPECT_EQ(settledDrafts(), (Drafts{{"wide.md", kept}}));

    {
        // The program was killed: the next start offers the text.
        KPLDocumentController nextStart;
        KPLUnsavedDrafts nextDrafts([this] { return app.applicationSupportURL(); });
        ASSERT_EQ(nextDrafts.reopen(&nextStart), 1);
        KPLDocument *offered = KPLUnsavedTextQuestion::openDocuments(&nextStart).value(0);
        ASSERT_TRUE(offered);
        EXPECT_EQ(offered->textStorageString().toUtf8(), kept);
        EXPECT_TRUE(offered->wouldLoseTextOnClose());
    }

    // Room again: the next save writes the file and the draft goes.
    full.reset();
    doc->saveDocument(nullptr);
    EXPECT_FALSE(doc->isLastSaveFailed());
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(settledDrafts(), Drafts());
    KPLDocument reread;
    ASSERT_TRUE(reread.readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr));
    EXPECT_EQ(reread.textStorageString().toUtf8(), kept) << "saved in its own encoding";
}

// Typing with short pauses never gives the quiet moment a draft waits for: the draft is written
// all the same once the first change not yet written is the longest wait old.
TEST_F(UnsavedDrafts, TypingWithoutAPauseIsWrittenOnceItsFirstChangeWaitedTheLongestWait)
{
    keeper()->setQuietInterval(400);
    keeper()->setLongestWait(1500);
    KPLDocument *doc = documents.openUntitledDocument(false);
    QElapsedTimer typing;
    typing.start();
    bool writtenWhileTyping = false;
    while (typing.elapsed() < 4000) {
        type(doc, QStringLiteral("x"));
        VornTest::waitUntil([] { return false; }, 100);
        keeper()->waitForWrites();
        writtenWhileTyping = writtenWhileTyping || onDisk().value(QStringLiteral("Untitled.md")).startsWith("x");
    }
    EXPECT_TRUE(writtenWhileTyping) << "no draft while the typing went on";
}
