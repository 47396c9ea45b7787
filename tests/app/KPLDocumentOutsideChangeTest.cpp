#include "app/SharedServices.h"
#include "tests/app/KPLDocumentTestSupport.h"

#include "platform/FileChangeWatcher.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <functional>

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
        app.sharedServices()->setAlertPresenter(alerts);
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

    AppDelegate app;
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>();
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
        QByteArray file;  // the file after a save that follows
    };
    const QList<Case> cases{
        {"Reload", 0, QStringLiteral("- milk\n- eggs\n- butter\n"), "- milk\n- eggs\n- butter\n"},
        {"Keep Mine", 1, QStringLiteral("- milk\n- eggs\n- tea\n"), "- milk\n- eggs\n- tea\n"},
        {"closed without an answer", -1, QStringLiteral("- milk\n- eggs\n- tea\n"), "- milk\n- eggs\n- butter\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(VornTest::writeFile(path, "- milk\n- eggs\n"));
        std::unique_ptr<KPLDocument> doc = open();
        type(*doc, QStringLiteral("- tea\n"));
        alerts->shown.clear();
        alerts->answer = c.answer;

        appendInPlace(path, "- butter\n");
        ASSERT_TRUE(VornTest::waitUntil([&] { return !alerts->shown.isEmpty(); }));
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_TRUE(alerts->shown[0].alert.messageText.contains(QStringLiteral("shopping.md")));
        EXPECT_EQ(alerts->shown[0].alert.buttons, (QStringList{QStringLiteral("Reload"), QStringLiteral("Keep Mine")}));
        EXPECT_EQ(text(*doc), c.text);

        // Saving writes the user's text only after Keep Mine; without an answer it asks again.
        alerts->shown.clear();
        doc->saveCurrentDocument();
        EXPECT_EQ(VornTest::readFile(path), c.file);
        EXPECT_EQ(alerts->shown.size(), c.answer == -1 ? 1 : 0);
        if (c.answer == 0) {
            // Undo brings the edits the reload replaced back, the caret at their end.
            QTextCursor undone(doc->textStorage());
            doc->textStorage()->undo(&undone);
            EXPECT_EQ(text(*doc), QStringLiteral("- milk\n- eggs\n- tea\n"));
            EXPECT_EQ(undone.position(), 19);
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
    alerts->shown.clear();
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
