#include "platform/Document.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

// A document whose content is a byte string.
class BytesDocument : public Document
{
public:
    QByteArray content;
    bool readFromURL(const QUrl &url, const QString &, QString *error) override
    {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
        content = file.readAll();
        return true;
    }
    std::optional<QByteArray> dataOfType(const QString &, QString *) override { return content; }
};

bool save(Document &doc, const QString &path, Document::SaveOperationType op)
{
    bool saved = false;
    doc.saveToURL(QUrl::fromLocalFile(path), QStringLiteral("Markdown"), op,
                  [&](bool ok, const QString &) { saved = ok; });
    return saved;
}

} // namespace

TEST(DocumentTest, SavingClearsChangesButACopyLeavesTheDocumentAlone)
{
    const QString home = VornTest::homePath();
    BytesDocument doc;
    doc.content = "one";
    doc.updateChangeCount(Document::ChangeDone);
    ASSERT_TRUE(save(doc, home + "/copy.md", Document::SaveToOperation));
    EXPECT_TRUE(doc.fileURL().isEmpty());
    EXPECT_TRUE(doc.isDocumentEdited());

    ASSERT_TRUE(save(doc, home + "/doc.md", Document::SaveAsOperation));
    EXPECT_EQ(doc.fileURL(), QUrl::fromLocalFile(home + "/doc.md"));
    EXPECT_FALSE(doc.isDocumentEdited());
    EXPECT_FALSE(doc.hasUnautosavedChanges());

    bool called = false;
    doc.autosaveInPlace([&](bool ok, const QString &) { called = ok; });
    EXPECT_TRUE(called);
}

TEST(DocumentTest, SavingThroughALinkKeepsTheLinkAndThePermissions)
{
    const QString home = VornTest::homePath();
    ASSERT_TRUE(VornTest::writeFile(home + "/real.md", "old"));
    const QFile::Permissions shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(home + "/real.md", shared));
    ASSERT_TRUE(QFile::link(home + "/real.md", home + "/link.md"));
    BytesDocument doc;
    QString error;
    ASSERT_TRUE(doc.revertToContentsOfURL(QUrl::fromLocalFile(home + "/link.md"), QStringLiteral("Markdown"), &error));
    doc.content = "new";
    ASSERT_TRUE(save(doc, home + "/link.md", Document::SaveOperation));
    EXPECT_TRUE(QFileInfo(home + "/link.md").isSymLink());
    EXPECT_EQ(VornTest::readFile(home + "/real.md"), QByteArray("new"));
    // A file others may read stays readable (a fresh temporary file would be private).
    EXPECT_TRUE(QFile::permissions(home + "/real.md").testFlags(shared));
}

TEST(DocumentTest, MovingNeverReplacesAFileAndWindowControllersLeaveWhenDestroyed)
{
    const QString home = VornTest::homePath();
    ASSERT_TRUE(VornTest::writeFile(home + "/a.md", "a"));
    ASSERT_TRUE(VornTest::writeFile(home + "/b.md", "b"));
    BytesDocument doc;
    doc.setFileURL(QUrl::fromLocalFile(home + "/a.md"));
    bool moved = true;
    doc.moveToURL(QUrl::fromLocalFile(home + "/b.md"), [&](bool ok, const QString &) { moved = ok; });
    EXPECT_FALSE(moved);
    EXPECT_EQ(VornTest::readFile(home + "/b.md"), QByteArray("b"));
    doc.moveToURL(QUrl::fromLocalFile(home + "/c.md"), [&](bool ok, const QString &) { moved = ok; });
    EXPECT_TRUE(moved);
    EXPECT_EQ(doc.fileURL(), QUrl::fromLocalFile(home + "/c.md"));
    EXPECT_EQ(VornTest::readFile(home + "/c.md"), QByteArray("a"));

    auto *first = new QObject;
    QObject second;
    doc.addWindowController(first);
    doc.addWindowController(&second);
    doc.addWindowController(first);
    EXPECT_EQ(doc.windowControllers(), (QList<QObject *>{first, &second}));
    delete first;
    EXPECT_EQ(doc.windowControllers(), QList<QObject *>{&second});
}

TEST(DocumentTest, AWindowControllerShowsOneDocumentAtATime)
{
    BytesDocument first, second, third;
    QObject window, other;
    first.addWindowController(&window);
    first.addWindowController(&other);
    second.addWindowController(&window);
    EXPECT_EQ(first.windowControllers(), QList<QObject *>{&other});
    EXPECT_EQ(second.windowControllers(), QList<QObject *>{&window});

    // A document that goes away gives its controllers up; they can be added elsewhere.
    {
        BytesDocument passing;
        passing.addWindowController(&window);
        EXPECT_TRUE(second.windowControllers().isEmpty());
    }
    third.addWindowController(&window);
    EXPECT_EQ(third.windowControllers(), QList<QObject *>{&window});
    third.removeWindowController(&window);
    first.addWindowController(&window);
    EXPECT_EQ(first.windowControllers(), (QList<QObject *>{&other, &window}));
    EXPECT_TRUE(third.windowControllers().isEmpty());
}

TEST(DocumentTest, AChangeBySomeoneElseIsToldFromTheDocumentsOwnSaveAndFromATouch)
{
    struct Case {
        const char *name;
        std::function<void(const QString &)> change;
        bool changed;
    };
    auto writeByRename = [](const QByteArray &bytes) {
        return [bytes](const QString &path) {
            ASSERT_TRUE(VornTest::writeFile(path + ".new", bytes));
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(QFile::rename(path + ".new", path));
        };
    };
    const QList<Case> cases{
        {"nothing after the own save", [](const QString &) {}, false},
        {"touched, bytes kept",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
         },
         false},
        {"appended in place",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("- butter\n");
         },
         true},
        {"replaced by a file of the same bytes", writeByRename("- milk\n"), false},
        {"replaced by a file of other bytes", writeByRename("- cream\n"), true},
        {"deleted", [](const QString &path) { ASSERT_TRUE(QFile::remove(path)); }, false},
        {"deleted and made again",
         [](const QString &path) {
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(VornTest::writeFile(path, "- eggs\n"));
         },
         true},
    };
    const QString path = VornTest::homePath() + "/shopping.md";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        BytesDocument doc;
        EXPECT_FALSE(doc.isFileChangedOnDisk()) << "nothing read or written yet";
        doc.content = "- milk\n";
        ASSERT_TRUE(save(doc, path, Document::SaveAsOperation));
        c.change(path);
        EXPECT_EQ(doc.isFileChangedOnDisk(), c.changed);
        // A touch is taken as read: asking again finds the same.
        EXPECT_EQ(doc.isFileChangedOnDisk(), c.changed);
    }

    // A move of the document's own file is no change.
    BytesDocument moved;
    moved.content = "- milk\n";
    ASSERT_TRUE(save(moved, path, Document::SaveAsOperation));
    moved.moveToURL(QUrl::fromLocalFile(path + ".moved"), {});
    EXPECT_FALSE(moved.isFileChangedOnDisk());
    ASSERT_TRUE(VornTest::writeFile(path + ".moved", "- jam\n"));
    EXPECT_TRUE(moved.isFileChangedOnDisk());
}

TEST(DocumentTest, ADocumentThatAutosavesInPlaceWritesItsFileOnceTheTypingPauses)
{
    struct AutosavingDocument : BytesDocument {
        bool autosavesInPlace() const override { return true; }
    };
    const QString home = VornTest::homePath();
    AutosavingDocument autosaving, untitled;
    BytesDocument plain;
    for (BytesDocument *doc : {static_cast<BytesDocument *>(&autosaving), &plain}) {
        doc->content = "first";
        ASSERT_TRUE(save(*doc, home + (doc == &plain ? "/plain.md" : "/autosaving.md"), Document::SaveAsOperation));
        doc->content = "typed, never saved by hand";
        doc->updateChangeCount(Document::ChangeDone);
    }
    untitled.content = "no file yet";
    untitled.updateChangeCount(Document::ChangeDone);

    EXPECT_EQ(VornTest::readFile(home + "/autosaving.md"), QByteArray("first")) << "not while the typing goes on";
    ASSERT_TRUE(VornTest::waitUntil([&] { return !autosaving.isDocumentEdited(); }, 3 * Document::kAutosaveDelayMs));
    EXPECT_EQ(VornTest::readFile(home + "/autosaving.md"), QByteArray("typed, never saved by hand"));

    // A later edit is written again; a document that does not autosave, or has no file, is not written.
    autosaving.content = "more";
    autosaving.updateChangeCount(Document::ChangeDone);
    ASSERT_TRUE(VornTest::waitUntil([&] { return !autosaving.isDocumentEdited(); }, 3 * Document::kAutosaveDelayMs));
    EXPECT_EQ(VornTest::readFile(home + "/autosaving.md"), QByteArray("more"));
    EXPECT_EQ(VornTest::readFile(home + "/plain.md"), QByteArray("first"));
    EXPECT_TRUE(plain.isDocumentEdited());
    EXPECT_TRUE(untitled.isDocumentEdited());
    EXPECT_TRUE(untitled.fileURL().isEmpty());
}

// Typing that never pauses long enough (a change every moment) is written all the same once its
// first change has waited the longest wait: a kill then loses only the last moments.
TEST(DocumentTest, TypingWithoutAPauseIsAutosavedOnceItsFirstChangeWaitedTheLongestWait)
{
    struct AutosavingDocument : BytesDocument {
        bool autosavesInPlace() const override { return true; }
    };
    const QString path = VornTest::homePath() + "/long-typing.md";
    AutosavingDocument doc;
    doc.content = "first";
    ASSERT_TRUE(save(doc, path, Document::SaveAsOperation));
    doc.setAutosaveDelays(400, 1500);
    QElapsedTimer typing;
    typing.start();
    bool writtenWhileTyping = false;
    // A keystroke every 100 ms for 4 s: never the 400-ms pause.
    while (typing.elapsed() < 4000) {
        doc.content += "x";
        doc.updateChangeCount(Document::ChangeDone);
        VornTest::waitUntil([] { return false; }, 100);
        writtenWhileTyping = writtenWhileTyping || VornTest::readFile(path).startsWith("firstx");
    }
    EXPECT_TRUE(writtenWhileTyping) << "nothing was written while the typing went on";
}
