#include "tests/kit/AppDelegateHolder.h"
#include "app/SharedServices.h"
#include "tests/app/KPLDocumentTestSupport.h"

#include "app/KPLAlertPresenter.h"
#include "platform/FileChangeWatcher.h"
#include "tests/kit/AlertBoxKeys.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>

#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

namespace {

// How other programs change a file: `echo >>`, an editor or `sed -i` writing a new file over it,
// or deleting it and making it again.
void appendInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

void replaceByRename(const QString &path, const QByteArray &bytes)
{
    const QString temporary = path + QStringLiteral(".sed");
    ASSERT_TRUE(VornTest::writeFile(temporary, VornTest::readFile(path) + bytes));
    ASSERT_EQ(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
}

void deleteAndMakeAgain(const QString &path, const QByteArray &bytes)
{
    const QByteArray before = VornTest::readFile(path);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(VornTest::writeFile(path, before + bytes));
}

class OutsideChange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.owners().services->setAlertPresenter(alerts);
        path = VornTest::homePath() + QStringLiteral("/notes/shopping.md");
        ASSERT_TRUE(VornTest::writeFile(path, "- milk\n- eggs\n"));
    }

    std::unique_ptr<KPLDocument> open()
    {
        auto doc = std::make_unique<KPLDocument>();
        EXPECT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr));
        return doc;
    }
    static QString text(KPLDocument &doc) { return doc.textStorageString(); }
    static void type(KPLDocument &doc, const QString &typed)
    {
        QTextCursor cursor(doc.textStorage());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(typed);
    }
    // Lets every watcher event of the changes made so far arrive: a file changed now is reported
    // after them.
    void drainWatcher()
    {
        const QString marker = VornTest::homePath() + QStringLiteral("/marker.md");
        ASSERT_TRUE(VornTest::writeFile(marker, ""));
        QObject owner;
        bool seen = false;
        QObject::connect(FileChangeWatcher::shared(), &FileChangeWatcher::filesMayHaveChanged, &owner,
                         [&](const QStringList &paths) { seen = seen || paths.contains(marker); });
        FileChangeWatcher::shared()->watch(&owner, marker);
        appendInPlace(marker, "x");
        ASSERT_TRUE(VornTest::waitUntil([&] { return seen; }));
    }

    // The desktop's Trash of the test's home.
    static QString trash() { return VornTest::homePath() + QStringLiteral("/.local/share/Trash"); }

    AppDelegateHolder app = AppDelegateHolder::made();
    std::shared_ptr<RecordingAlertPresenter> alerts = makeAnsweringAlerts();
    QString path;
};

} // namespace

TEST_F(OutsideChange, ACleanDocumentShowsTheFileAsItIsNowKeepingTheCaret)
{
    struct Case {
        const char *name;
        void (*change)(const QString &, const QByteArray &);
    };
    for (const Case &c : {Case{"echo >>", appendInPlace}, Case{"sed -i", replaceByRename},
                          Case{"deleted and made again", deleteAndMakeAgain}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(VornTest::writeFile(path, "- milk\n- eggs\n"));
        std::unique_ptr<KPLDocument> doc = open();
        QTextCursor caret(doc->textStorage());
        caret.setPosition(4); // inside "milk"

        c.change(path, "- butter\n");
        ASSERT_TRUE(VornTest::waitUntil([&] { return text(*doc).contains(QStringLiteral("butter")); }));
        EXPECT_EQ(text(*doc), QStringLiteral("- milk\n- eggs\n- butter\n"));
        EXPECT_EQ(caret.position(), 4);
        EXPECT_FALSE(doc->isDocumentEdited());
        EXPECT_TRUE(alerts->shown.isEmpty()) << "nothing to ask: the document had no edits";

        // The reload is one edit: undone, the text is the one before it (and not saved), and the
        // caret goes to where the change was, not to the top.
        QTextCursor undone(doc->textStorage());
        doc->textStorage()->undo(&undone);
        EXPECT_EQ(text(*doc), QStringLiteral("- milk\n- eggs\n"));
        EXPECT_EQ(undone.position(), 14);
        EXPECT_TRUE(doc->isDocumentEdited());
    }
}

TEST_F(OutsideChange, EditsAreNeverWrittenOverANewerFileWithoutAsking)
{
    struct Case {
        const char *name;
        int answer;
        QString text;     // the document's text after the answer
        QByteArray file;  // the file after the answer
        QByteArray trash; // the other version in the desktop's Trash
    };
    const QList<Case> cases{
        {"Reload", 0, QStringLiteral("- milk\n- eggs\n- butter\n"), "- milk\n- eggs\n- butter\n", ""},
        {"Keep Mine", 1, QStringLiteral("- milk\n- eggs\n- tea\n"), "- milk\n- eggs\n- tea\n", "- milk\n- eggs\n- butter\n"},
        {"closed without an answer", -1, QStringLiteral("- milk\n- eggs\n- tea\n"), "- milk\n- eggs\n- butter\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(trash()).removeRecursively();
        ASSERT_TRUE(VornTest::writeFile(path, "- milk\n- eggs\n"));
        std::unique_ptr<KPLDocument> doc = open();
        type(*doc, QStringLiteral("- tea\n"));
        alerts->clear();
        alerts->answer = c.answer;

        appendInPlace(path, "- butter\n");
        ASSERT_TRUE(VornTest::waitUntil([&] { return !alerts->shown.isEmpty(); }));
        EXPECT_TRUE(alerts->shown[0].alert.messageText.contains(QStringLiteral("shopping.md")));
        EXPECT_EQ(alerts->shown[0].alert.buttons, (QStringList{QStringLiteral("Reload"), QStringLiteral("Keep Mine")}));
        EXPECT_TRUE(alerts->shown[0].alert.closingAnswersNothing);
        EXPECT_EQ(text(*doc), c.text);
        // Keep Mine saves at once, after the other version went to the Trash.
        EXPECT_EQ(VornTest::readFile(path), c.file);
        EXPECT_EQ(VornTest::readFile(trash() + QStringLiteral("/files/shopping.md")), c.trash);
        EXPECT_EQ(doc->isDocumentEdited(), c.answer == -1);
        if (c.answer == 0) {
            // Undo brings the edits the reload replaced back, the caret at their end.
            QTextCursor undone(doc->textStorage());
            doc->textStorage()->undo(&undone);
            EXPECT_EQ(text(*doc), QStringLiteral("- milk\n- eggs\n- tea\n"));
            EXPECT_EQ(undone.position(), 19);
        }
    }
}

TEST_F(OutsideChange, ClosingTheQuestionDecidesNothingUntilTheNextSaveOrClose)
{
    std::unique_ptr<KPLDocument> doc = open();
    type(*doc, QStringLiteral("- tea\n"));
    alerts->answer = -1;
    appendInPlace(path, "- butter\n");
    ASSERT_TRUE(VornTest::waitUntil([&] { return !alerts->shown.isEmpty(); }));
    EXPECT_TRUE(doc->isOutsideChangeUnanswered());
    EXPECT_TRUE(doc->wouldLoseTextOnClose());

    // The program's own saves (the autosave, the timer, leaving a tab) write nothing, and ask
    // nothing; another change of the file asks nothing either.
    alerts->clear();
    type(*doc, QStringLiteral("- jam\n"));
    doc->autosaveInPlace();
    doc->saveCurrentDocument();
    doc->saveDocument(Document::SaveCompletion());
    appendInPlace(path, "- rice\n");
    drainWatcher();
    EXPECT_EQ(VornTest::readFile(path), QByteArray("- milk\n- eggs\n- butter\n- rice\n"));
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_TRUE(doc->isDocumentEdited());

    // The user's Save asks again.
    doc->saveDocument(static_cast<QObject *>(nullptr));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].alert.buttons, (QStringList{QStringLiteral("Reload"), QStringLiteral("Keep Mine")}));

    // Closing asks again, with the same buttons in the same order and a Cancel: Cancel keeps the
    // tab, Keep Mine saves.
    alerts->clear();
    alerts->answer = 2;
    EXPECT_FALSE(doc->answerOutsideChangeBeforeClosing());
    alerts->answer = 1;
    EXPECT_TRUE(doc->answerOutsideChangeBeforeClosing());
    ASSERT_GE(alerts->shown.size(), 2);
    EXPECT_EQ(alerts->shown[0].alert.buttons,
              (QStringList{QStringLiteral("Reload"), QStringLiteral("Keep Mine"), QStringLiteral("Cancel")}));
    // The note that says where the other version went is no warning.
    EXPECT_EQ(alerts->shown.last().alert.style, KPLAlert::Informational);
    EXPECT_EQ(VornTest::readFile(path), QByteArray("- milk\n- eggs\n- tea\n- jam\n"));
    EXPECT_EQ(VornTest::readFile(trash() + QStringLiteral("/files/shopping.md")),
              QByteArray("- milk\n- eggs\n- butter\n- rice\n"));
    EXPECT_FALSE(doc->isOutsideChangeUnanswered());
    EXPECT_FALSE(doc->wouldLoseTextOnClose());
}

// A reflex Return on the question (or a key meant for the text) never drops the tab's unsaved
// edits: they are kept (Keep Mine, the other version going to the Trash), when the change is
// seen and as the tab closes. A tab without edits of its own has nothing to lose: there Return
// shows the file's new text.
TEST_F(OutsideChange, ReturnOnTheQuestionNeverDropsUnsavedEdits)
{
    app.owners().services->setAlertPresenter(std::make_shared<KPLAlertPresenter>());
    const QByteArray theirs = "- milk\n- eggs\n- butter\n";
    {
        SCOPED_TRACE("when the change is seen");
        std::unique_ptr<KPLDocument> doc = open();
        type(*doc, QStringLiteral("- tea\n"));
        AlertBoxKeys keys({Qt::Key_Return, Qt::Key_Return}); // the question, then the note
        appendInPlace(path, "- butter\n");
        ASSERT_TRUE(VornTest::waitUntil([&] { return !keys.answered.isEmpty(); }));
        // Keeping the edits shows a note of where the other version went.
        VornTest::waitUntil([&] { return keys.answered.size() == 2; }, 5000);
        EXPECT_EQ(text(*doc), QStringLiteral("- milk\n- eggs\n- tea\n"));
        EXPECT_EQ(VornTest::readFile(path), QByteArray("- milk\n- eggs\n- tea\n"));
        EXPECT_EQ(VornTest::readFile(trash() + QStringLiteral("/files/shopping.md")), theirs);
    }
    {
        SCOPED_TRACE("as the tab closes");
        QDir(trash()).removeRecursively();
        ASSERT_TRUE(VornTest::writeFile(path, "- milk\n- eggs\n"));
        std::unique_ptr<KPLDocument> doc = open();
        type(*doc, QStringLiteral("- jam\n"));
        AlertBoxKeys keys({Qt::Key_Escape, Qt::Key_Return, Qt::Key_Return});
        appendInPlace(path, "- butter\n");
        ASSERT_TRUE(VornTest::waitUntil([&] { return doc->isOutsideChangeUnanswered(); }));
        EXPECT_TRUE(doc->answerOutsideChangeBeforeClosing());
        VornTest::waitUntil([&] { return keys.answered.size() == 3; }, 5000);
        EXPECT_EQ(text(*doc), QStringLiteral("- milk\n- eggs\n- jam\n"));
        EXPECT_EQ(VornTest::readFile(path), QByteArray("- milk\n- eggs\n- jam\n"));
        EXPECT_EQ(VornTest::readFile(trash() + QStringLiteral("/files/shopping.md")), theirs);
    }
    {
        SCOPED_TRACE("a tab without edits, asked because of a very long line");
        QByteArray oneLine(600 * 1000, 'x');
        for (qsizetype i = 0; i < oneLine.size(); i += 8) {
            oneLine[i] = ' ';
        }
        ASSERT_TRUE(VornTest::writeFile(path, oneLine));
        std::unique_ptr<KPLDocument> doc = open();
        AlertBoxKeys keys({Qt::Key_Return});
        appendInPlace(path, "the end");
        doc->checkFileChangedOnDisk();
        ASSERT_TRUE(VornTest::waitUntil([&] { return text(*doc).endsWith(QStringLiteral("the end")); }, 30000));
        EXPECT_EQ(keys.answered.size(), 1);
        EXPECT_FALSE(doc->isDocumentEdited());
    }
}

// Keep Mine never leaves the other version without a copy: the Trash takes it (it can be put
// back), or, when there is no Trash to take it, it is renamed beside the file. The alert says where.
TEST_F(OutsideChange, KeepMineKeepsTheOtherVersionAndSaysWhere)
{
    struct Case {
        const char *name;
        bool trashWorks;
        QString kept;   // where the other version is
        QString told;   // what the alert says
    };
    const QList<Case> cases{
        {"in the Trash", true, trash() + QStringLiteral("/files/shopping.md"), QStringLiteral("Trash as “shopping.md”")},
        {"beside the file", false, VornTest::homePath() + QStringLiteral("/notes/shopping (other version).md"),
         QStringLiteral("beside it as “shopping (other version).md”")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(trash()).removeRecursively();
        if (!c.trashWorks) {
            // No trash can be made: its place is taken by a file.
            ASSERT_TRUE(VornTest::writeFile(trash(), "not a folder"));
        }
        ASSERT_TRUE(VornTest::writeFile(path, "- milk\n- eggs\n"));
        std::unique_ptr<KPLDocument> doc = open();
        type(*doc, QStringLiteral("- tea\n"));
        alerts->clear();
        alerts->answer = 1;
        replaceByRename(path, "- butter\n");
        ASSERT_TRUE(VornTest::waitUntil([&] { return alerts->shown.size() >= 2; }));
        QFile::remove(trash());

        EXPECT_EQ(VornTest::readFile(path), QByteArray("- milk\n- eggs\n- tea\n"));
        EXPECT_EQ(VornTest::readFile(c.kept), QByteArray("- milk\n- eggs\n- butter\n"));
        EXPECT_TRUE(alerts->shown[1].alert.informativeText.contains(c.told)) << alerts->shown[1].alert.informativeText.toStdString();
        EXPECT_FALSE(doc->isDocumentEdited());
    }
}

// The last look before a save replaces the file comes right before the rename: another program's
// write after the document's first look (here: while the new bytes are made) is never replaced.
// Both versions stay, the file with theirs and the tab with the edits, and the user is asked.
TEST_F(OutsideChange, AnOutsideWriteJustBeforeTheFileIsReplacedIsKeptAndAskedAbout)
{
    struct RacingDocument : KPLDocument {
        std::function<void()> outsideWrite;
        std::optional<QByteArray> dataOfType(const QString &type, QString *error) override
        {
            std::optional<QByteArray> data = KPLDocument::dataOfType(type, error);
            if (outsideWrite) {
                std::exchange(outsideWrite, {})();
            }
            return data;
        }
    };
    struct Kind {
        const char *name;
        void (*change)(const QString &, const QByteArray &);
    };
    const Kind kinds[] = {{"echo >>", appendInPlace}, {"sed -i", replaceByRename}, {"deleted and made again", deleteAndMakeAgain}};
    for (int round = 0; round < 8; ++round) {
        for (const Kind &kind : kinds) {
            SCOPED_TRACE(kind.name);
            SCOPED_TRACE(round);
            ASSERT_TRUE(VornTest::writeFile(path, "- milk\n"));
            RacingDocument doc;
            ASSERT_TRUE(doc.readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr));
            type(doc, QStringLiteral("- tea\n"));
            alerts->clear();
            alerts->answer = -1;
            const QByteArray line = "- outside " + QByteArray::number(round) + "\n";
            doc.outsideWrite = [&] { kind.change(path, line); };
            QList<bool> results;
            doc.autosaveInPlace([&](bool ok, const QString &) { results << ok; });

            EXPECT_EQ(results, QList<bool>{false});
            EXPECT_EQ(VornTest::readFile(path), "- milk\n" + line);
            ASSERT_EQ(alerts->shown.size(), 1);
            EXPECT_TRUE(alerts->shown[0].alert.messageText.contains(QStringLiteral("was changed by another program")));
            EXPECT_EQ(text(doc), QStringLiteral("- milk\n- tea\n"));
            EXPECT_TRUE(doc.isDocumentEdited());
        }
    }
}

TEST_F(OutsideChange, ASaveFindsANewerFileEvenWhenNoEventToldOfIt)
{
    std::unique_ptr<KPLDocument> doc = open();
    type(*doc, QStringLiteral("- tea\n"));
    // No event loop runs between the change and the save: the save itself compares.
    appendInPlace(path, "- butter\n");
    alerts->answer = -1;
    QList<bool> results;
    doc->saveDocument([&](bool ok, const QString &) { results << ok; });
    EXPECT_EQ(results, QList<bool>{false});
    EXPECT_EQ(VornTest::readFile(path), QByteArray("- milk\n- eggs\n- butter\n"));
    ASSERT_EQ(alerts->shown.size(), 1);

    // A document without edits is not asked: it shows the newer file instead of writing itself back.
    alerts->clear();
    std::unique_ptr<KPLDocument> clean = open();
    appendInPlace(path, "- jam\n");
    clean->saveDocument([&](bool ok, const QString &) { results << ok; });
    EXPECT_EQ(VornTest::readFile(path), QByteArray("- milk\n- eggs\n- butter\n- jam\n"));
    EXPECT_EQ(text(*clean), QStringLiteral("- milk\n- eggs\n- butter\n- jam\n"));
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(OutsideChange, TheDocumentsOwnSavesAreNeverTakenForOutsideChanges)
{
    std::unique_ptr<KPLDocument> doc = open();
    for (const QString &typed : {QStringLiteral("- tea\n"), QStringLiteral("- jam\n")}) {
        type(*doc, typed);
        doc->saveCurrentDocument();
        drainWatcher();
    }
    EXPECT_EQ(VornTest::readFile(path), QByteArray("- milk\n- eggs\n- tea\n- jam\n"));
    EXPECT_TRUE(alerts->shown.isEmpty());
    // Both edits are still there to undo: no reload replaced the text.
    doc->textStorage()->undo();
    EXPECT_EQ(text(*doc), QStringLiteral("- milk\n- eggs\n- tea\n"));
}

// A large file changed outside is read on a worker: the call that notices the change returns
// before the new text is read. Many short lines are then shown as any change is; one line of
// millions of characters (a log, a minified file) would hold the window while it is laid out
// again, so the user is asked first, and "Not Now" is not asked again until the file changes again.
TEST_F(OutsideChange, ALargeFileIsReadOnAWorkerAndAVeryLongLineIsShownOnlyWhenAsked)
{
    struct Case {
        const char *name;
        QByteArray file;
        bool asked;
    };
    QByteArray lines;
    while (lines.size() < 4500 * 1000) {
        lines += "a line of ordinary words\n";
    }
    QByteArray oneLine(4500 * 1000, 'x');
    for (qsizetype i = 0; i < oneLine.size(); i += 8) {
        oneLine[i] = ' ';
    }
    for (const Case &c : {Case{"many short lines", lines, false}, Case{"one long line", oneLine, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(VornTest::writeFile(path, c.file));
        std::unique_ptr<KPLDocument> doc = open();
        alerts->clear();
        alerts->answer = 1; // Not Now

        appendInPlace(path, "the end");
        doc->checkFileChangedOnDisk();
        EXPECT_FALSE(text(*doc).endsWith(QStringLiteral("the end")));
        if (!c.asked) {
            ASSERT_TRUE(VornTest::waitUntil([&] { return text(*doc).endsWith(QStringLiteral("the end")); }, 30000));
            EXPECT_TRUE(alerts->shown.isEmpty());
            EXPECT_FALSE(doc->isDocumentEdited());
            continue;
        }
        ASSERT_TRUE(VornTest::waitUntil([&] { return !alerts->shown.isEmpty(); }, 30000));
        EXPECT_EQ(alerts->shown[0].alert.buttons, (QStringList{QStringLiteral("Reload"), QStringLiteral("Not Now")}));
        EXPECT_TRUE(alerts->shown[0].alert.closingAnswersNothing);
        EXPECT_FALSE(text(*doc).endsWith(QStringLiteral("the end")));
        // Not asked again for the same version of the file.
        doc->checkFileChangedOnDisk();
        drainWatcher();
        QTest::qWait(500);
        EXPECT_EQ(alerts->shown.size(), 1);

        // The next change asks again, and Reload shows it.
        alerts->answer = 0;
        appendInPlace(path, ", really");
        ASSERT_TRUE(VornTest::waitUntil([&] { return text(*doc).endsWith(QStringLiteral("the end, really")); }, 30000));
        EXPECT_EQ(alerts->shown.size(), 2);
        EXPECT_FALSE(doc->isDocumentEdited());
    }
}

// "Reload" means one thing wherever it is asked: the file's text is shown and Undo brings the
// edits back. Asked as a tab or the program closes, it shows the file's text and keeps the tab
// open, so nothing the user typed is gone for good.
TEST_F(OutsideChange, ReloadAtCloseShowsTheFilesTextAndKeepsTheTabAndItsUndo)
{
    std::unique_ptr<KPLDocument> doc = open();
    type(*doc, QStringLiteral("- tea\n"));
    alerts->answer = -1;
    appendInPlace(path, "- butter\n");
    ASSERT_TRUE(VornTest::waitUntil([&] { return doc->isOutsideChangeUnanswered(); }));
    alerts->clear();
    alerts->answer = 0;
    EXPECT_FALSE(doc->answerOutsideChangeBeforeClosing()) << "the tab stays open";
    EXPECT_EQ(text(*doc), QStringLiteral("- milk\n- eggs\n- butter\n"));
    EXPECT_EQ(VornTest::readFile(path), QByteArray("- milk\n- eggs\n- butter\n"));
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_FALSE(doc->wouldLoseTextOnClose());
}

// Undo after a reload brings back a text the file no longer holds; saving it would replace the
// other program's version unseen. Such an undo is Keep Mine: the other version goes to the Trash
// first, the text is saved, and a note says where the other version is.
TEST_F(OutsideChange, UndoingAReloadKeepsTheOtherVersionBeforeSavingTheText)
{
    struct Case {
        const char *name;
        bool edited; // edits of its own when the file changed (Reload answered), or none
    };
    for (const Case &c : {Case{"edits reloaded away", true}, Case{"a clean tab shown anew", false}}) {
        SCOPED_TRACE(c.name);
        QDir(trash()).removeRecursively();
        ASSERT_TRUE(VornTest::writeFile(path, "- milk\n- eggs\n"));
        std::unique_ptr<KPLDocument> doc = open();
        const QString mine = c.edited ? QStringLiteral("- milk\n- eggs\n- tea\n") : QStringLiteral("- milk\n- eggs\n");
        if (c.edited) {
            type(*doc, QStringLiteral("- tea\n"));
        }
        alerts->clear();
        alerts->answer = 0; // Reload
        replaceByRename(path, "- butter\n");
        ASSERT_TRUE(VornTest::waitUntil([&] { return text(*doc).contains(QStringLiteral("butter")); }));
        alerts->clear();

        doc->textStorage()->undo();
        EXPECT_EQ(text(*doc), mine);
        ASSERT_TRUE(VornTest::waitUntil([&] { return !alerts->shown.isEmpty(); }));
        EXPECT_EQ(VornTest::readFile(trash() + QStringLiteral("/files/shopping.md")),
                  QByteArray("- milk\n- eggs\n- butter\n"));
        EXPECT_EQ(VornTest::readFile(path), mine.toUtf8());
        EXPECT_TRUE(alerts->shown[0].alert.informativeText.contains(QStringLiteral("Trash as “shopping.md”")));
        EXPECT_FALSE(doc->isDocumentEdited());
    }
}

// Keep Mine keeps a copy of the file the path leads to and writes the text through the path as
// any save does: a link stays a link to the same file, and a private file stays private (its kept
// copy too). A second kept version keeps its extension.
TEST_F(OutsideChange, KeepMineWritesThroughALinkAndKeepsTheFilesMode)
{
    struct Case {
        const char *name;
        bool link;
        QFile::Permissions mode;
    };
    const QFile::Permissions privateMode = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions linkedMode = privateMode | QFile::ReadGroup | QFile::ReadOther;
    const QString real = VornTest::homePath() + QStringLiteral("/elsewhere/shopping.md");
    QDir(trash()).removeRecursively();
    int round = 0;
    for (const Case &c : {Case{"a linked file", true, linkedMode}, Case{"a 0600 file", false, privateMode}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        const QString file = c.link ? real : path;
        ASSERT_TRUE(VornTest::writeFile(file, "- milk\n"));
        ASSERT_TRUE(QFile::setPermissions(file, c.mode));
        if (c.link) {
            ASSERT_TRUE(QFile::link(real, path));
        }
        std::unique_ptr<KPLDocument> doc = open();
        type(*doc, QStringLiteral("- tea\n"));
        alerts->clear();
        alerts->answer = 1; // Keep Mine
        appendInPlace(file, "- butter\n");
        ASSERT_TRUE(VornTest::waitUntil([&] { return alerts->shown.size() >= 2; }));

        EXPECT_EQ(QFileInfo(path).isSymLink(), c.link);
        EXPECT_EQ(VornTest::readFile(file), QByteArray("- milk\n- tea\n")) << "the text reached the file itself";
        // (Qt adds the bits of the user running the test; the file's own mode is what counts.)
        const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        EXPECT_EQ(QFileInfo(file).permissions() & ~userBits, c.mode);
        const QString kept = trash() + (round == 0 ? QStringLiteral("/files/shopping.md") : QStringLiteral("/files/shopping-0001.md"));
        EXPECT_EQ(VornTest::readFile(kept), QByteArray("- milk\n- butter\n"));
        EXPECT_EQ(QFileInfo(kept).permissions() & ~userBits, c.mode);
        EXPECT_TRUE(alerts->shown[1].alert.informativeText.contains(QFileInfo(kept).fileName()));
        EXPECT_FALSE(doc->isDocumentEdited());
        ++round;
    }
}

// A file opened alone (not in a library or an external folder) whose folder, or a folder above
// it, is renamed is followed, and its save goes to where it is now: no folder is made again.
TEST_F(OutsideChange, AFileOpenedAloneFollowsARenameOfAFolderAboveIt)
{
    struct Case {
        const char *name;
        QString from;
        QString to;
        QString now;
    };
    const QString home = VornTest::homePath();
    const QList<Case> cases{
        {"its folder", home + QStringLiteral("/notes"), home + QStringLiteral("/lists"), home + QStringLiteral("/lists/shopping.md")},
        {"a folder above", home + QStringLiteral("/deep"), home + QStringLiteral("/deeper"),
         home + QStringLiteral("/deeper/notes/shopping.md")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        path = c.from == home + QStringLiteral("/deep") ? home + QStringLiteral("/deep/notes/shopping.md")
                                                         : home + QStringLiteral("/notes/shopping.md");
        ASSERT_TRUE(VornTest::writeFile(path, "- milk\n"));
        std::unique_ptr<KPLDocument> doc = open();
        type(*doc, QStringLiteral("- tea\n"));
        ASSERT_EQ(std::rename(QFile::encodeName(c.from).constData(), QFile::encodeName(c.to).constData()), 0);
        if (c.name == QStringLiteral("its folder")) {
            // The watcher of the file's folder sees it go.
            ASSERT_TRUE(VornTest::waitUntil([&] { return doc->fileURL().toLocalFile() == c.now; }));
        }
        doc->saveDocument(static_cast<QObject *>(nullptr));
        EXPECT_EQ(doc->fileURL().toLocalFile(), c.now);
        EXPECT_EQ(VornTest::readFile(c.now), QByteArray("- milk\n- tea\n"));
        EXPECT_FALSE(QFileInfo::exists(c.from)) << "the old folder was made again";
        EXPECT_FALSE(doc->isDocumentEdited());
        QDir(c.to).removeRecursively();
    }
}

// A watched file replaced by one larger than any document is not read: the tab keeps its text and
// the user is told.
TEST_F(OutsideChange, AFileGrownPastTheDocumentLimitIsNotReadAndTheTabStays)
{
    std::unique_ptr<KPLDocument> doc = open();
    alerts->clear();
    {
        QFile huge(path);
        ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
        ASSERT_TRUE(huge.resize(300LL * 1024 * 1024)); // sparse: no disk space taken
    }
    ASSERT_TRUE(VornTest::waitUntil([&] { return !alerts->shown.isEmpty(); }, 20000));
    EXPECT_TRUE(alerts->shown[0].alert.informativeText.contains(QStringLiteral("larger than")))
        << alerts->shown[0].alert.informativeText.toStdString();
    EXPECT_EQ(text(*doc), QStringLiteral("- milk\n- eggs\n"));
    EXPECT_FALSE(doc->isDocumentEdited());
    QFile::remove(path);
}

TEST(OutsideChangeText, OnlyThePartThatDiffersIsReplaced)
{
    const QChar image(QChar::ObjectReplacementCharacter);
    struct Case {
        const char *name;
        QString current;
        QString file;
        QString expected;
        int caretBefore; // a caret here before the reload ...
        int caretAfter;  // ... is here after it
    };
    const QList<Case> cases{
        {"appended", QStringLiteral("ab\ncd\n"), QStringLiteral("ab\ncd\nef\n"), QStringLiteral("ab\ncd\nef\n"), 4, 4},
        {"a line inserted above the caret", QStringLiteral("ab\ncd\n"), QStringLiteral("xx\nab\ncd\n"),
         QStringLiteral("xx\nab\ncd\n"), 4, 7},
        {"inline images outside the change stay", QStringLiteral("a") + image + QStringLiteral("b\nc\n"),
         QStringLiteral("ab\nc!\n"), QStringLiteral("a") + image + QStringLiteral("b\nc!\n"), 2, 2},
        {"a surrogate pair is never split", QStringLiteral("x\U0001F600y"), QStringLiteral("x\U0001F601y"),
         QStringLiteral("x\U0001F601y"), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument storage;
        storage.setPlainText(c.current);
        QTextCursor caret(&storage);
        caret.setPosition(c.caretBefore);
        EXPECT_TRUE(KPLDocument::replaceChangedText(&storage, c.current, c.file));
        EXPECT_EQ(storage.toPlainText(), c.expected);
        EXPECT_EQ(caret.position(), c.caretAfter);
        EXPECT_FALSE(KPLDocument::replaceChangedText(&storage, c.expected, c.expected));
    }
}

// The document is the one that marks its preview page stale: every change of its text does, from
// whichever view or code it comes, while edits the editor makes to the storage alone (inline
// images placed) do not; the page then shows the new text.
TEST(DocumentPreviewPage, EveryChangeOfTheTextMarksThePageStaleAndStorageOnlyEditsDoNot)
{
    KPLDocument doc;
    QTextCursor cursor(doc.textStorage());
    cursor.insertText(QStringLiteral("first"));
    EXPECT_TRUE(doc.isReRenderMarkdownPreviewHtml());
    EXPECT_TRUE(doc.markdownPreviewHtml().contains(QStringLiteral("<p>first</p>")));
    EXPECT_FALSE(doc.isReRenderMarkdownPreviewHtml());

    doc.beginStorageOnlyEdit();
    cursor.insertText(QString(QChar::ObjectReplacementCharacter));
    doc.endStorageOnlyEdit();
    EXPECT_FALSE(doc.isReRenderMarkdownPreviewHtml());

    cursor.insertText(QStringLiteral(" second"));
    EXPECT_TRUE(doc.isReRenderMarkdownPreviewHtml());
    EXPECT_TRUE(doc.markdownPreviewHtml().contains(QStringLiteral("second</p>")));
}
