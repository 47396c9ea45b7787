/*
 * Checks that a document gives a file back in the encoding, with the byte order mark and the line
 * ends, in which it was read, and what happens when that is impossible. The tests write exact
 * bytes, load them with readFromURL, edit through a cursor on textStorage() and save with
 * saveToURL, then compare the bytes on disk and the recorded alerts. The encoding found while
 * reading stays with the document and steers later saves, until the text no longer fits and UTF-8
 * takes its place.
 */
#include "tests/kit/AppDelegateHolder.h"
#include "app/SharedServices.h"
#include "tests/app/KPLDocumentTestSupport.h"

#include "platform/NotificationCenter.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTextCursor>
#include <QTextDocument>

#include <sys/stat.h>

namespace {

// Chosen to be hard to carry: curly quotes that ISO-8859-1 lacks, a clef beyond U+FFFF that takes
// a surrogate pair in UTF-16, and a no-break space, which QTextDocument::toPlainText() would turn
// into an ordinary space.
const QString kText = QStringLiteral("# Überschrift\n\nNaïve café — “quoted” 𝄞\u00A0text.\n- item\n");

// Writes the mark, then each 16-bit unit. Ü (U+00DC) becomes 00 DC in big-endian order and DC 00
// in little-endian. Surrogates need no special care, as they are already separate units of the
// QString.
QByteArray utf16(const QString &s, bool bigEndian)
{
    QByteArray out(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
    for (QChar c : s) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

QByteArray utf32(const QString &s, bool bigEndian)
{
    // The length has to be given, because these literals contain zero bytes and would otherwise be
    // cut at the first one.
    QByteArray out = bigEndian ? QByteArray("\x00\x00\xFE\xFF", 4) : QByteArray("\xFF\xFE\x00\x00", 4);
    // toUcs4 joins surrogate pairs, so the clef is one value, U+1D11E. Big-endian shifts by 24,
    // 16, 8 and 0 and gives 00 01 D1 1E; little-endian gives the same bytes in reverse.
    for (char32_t c : s.toUcs4()) {
        for (int i = 0; i < 4; ++i) {
            out.append(char((c >> (8 * (bigEndian ? 3 - i : i))) & 0xFF));
        }
    }
    return out;
}

// French prose that ICU's detector names ISO-8859-1.
QByteArray latin1Prose()
{
    // Every character here exists in ISO-8859-1, so toLatin1 loses nothing. The accented letters
    // become single bytes that do not form valid UTF-8, which rules that encoding out.
    return QStringLiteral("Le matin, la ville était calme. Les enfants jouaient près de la fontaine, "
                          "et les marchés étaient pleins de fruits frais. À côté, un café servait "
                          "des crêpes et du thé. Où est la bibliothèque? Elle est là, derrière "
                          "l'église, à gauche du théâtre.\n")
        .toLatin1();
}

class KPLDocumentEncoding : public ::testing::Test
{
protected:
    void SetUp() override { app.owners().services->setAlertPresenter(alerts); }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = VornTest::homePath() + QStringLiteral("/") + name;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns one.
        EXPECT_TRUE(VornTest::writeFile(path, bytes));
        return path;
    }

    // The result is read as soon as saveToURL returns, so this relies on the callback running
    // within the call. It also captures a local by reference and must not run later.
    static bool saveInPlace(KPLDocument &doc)
    {
        bool saved = false;
        doc.saveToURL(doc.fileURL(), KPLDocument::markdownTypeName(), Document::SaveOperation,
                      [&](bool ok, const QString &) { saved = ok; });
        return saved;
    }

    AppDelegateHolder app = AppDelegateHolder::made();
    std::shared_ptr<RecordingAlertPresenter> alerts = makeAnsweringAlerts();
};

} // namespace

TEST_F(KPLDocumentEncoding, SavingUnchangedTextKeepsTheFileByteForByte)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *encoding;
    };
    // Plain ASCII and an empty file give no hint of an encoding and count as UTF-8. The last cases
    // cover CRLF and CR line ends, with and without one at the end of the file.
    const Case cases[] = {
        {"utf8.md", kText.toUtf8(), "UTF-8"},
        {"utf8-bom.md", QByteArray("\xEF\xBB\xBF") + kText.toUtf8(), "UTF-8 with BOM"},
        {"utf16le.md", utf16(kText, false), "UTF-16LE with BOM"},
        {"utf16be.md", utf16(kText, true), "UTF-16BE with BOM"},
        {"utf32le.md", utf32(kText, false), "UTF-32LE with BOM"},
        {"utf32be.md", utf32(kText, true), "UTF-32BE with BOM"},
        {"ascii.md", QByteArray("# Plain\n\nJust *ASCII* text.\n"), "UTF-8"},
        {"latin1.md", latin1Prose(), "ISO-8859-1"},
        {"crlf.md", QByteArray("one\r\ntwo\r\n\r\nthree"), "UTF-8"},
        {"cr.md", QByteArray("one\rtwo\r"), "UTF-8"},
        {"empty.md", QByteArray(), "UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), c.bytes);
        KPLDocument doc;
        QString error;
        ASSERT_TRUE(doc.readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error)) << error.toStdString();
        EXPECT_EQ(doc.documentStringEncoding().displayName(), QString::fromLatin1(c.encoding));
        // The mark belongs to the encoding and not to the text; left in, it would count as a
        // character of the document.
        EXPECT_FALSE(doc.documentPureMarkdownString().contains(QChar(0xFEFF)));
        EXPECT_FALSE(doc.isDocumentEdited());
        ASSERT_TRUE(saveInPlace(doc));
        EXPECT_EQ(VornTest::readFile(path), c.bytes);
    }
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(KPLDocumentEncoding, TextThatOutgrowsItsEncodingIsSavedAsUtf8AndTheUserIsToldOnce)
{
    const QString path = write(QStringLiteral("latin1.md"), latin1Prose());
    KPLDocument doc;
    ASSERT_TRUE(doc.readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr));
    ASSERT_EQ(doc.documentStringEncoding().name(), QStringLiteral("ISO-8859-1"));

    QTextCursor cursor(doc.textStorage());
    cursor.movePosition(QTextCursor::End);
    // The euro sign has no place in ISO-8859-1, so this single character forces the change of
    // encoding.
    cursor.insertText(QStringLiteral("Prix : 5 €\n"));
    EXPECT_TRUE(doc.isDocumentEdited());
    ASSERT_TRUE(saveInPlace(doc));
    EXPECT_FALSE(doc.isDocumentEdited());

    // The whole file is converted, not just the new line: an é that was the byte E9 is now C3 A9.
    const QString expected = QString::fromLatin1(latin1Prose()) + QStringLiteral("Prix : 5 €\n");
    EXPECT_EQ(VornTest::readFile(path), expected.toUtf8());
    EXPECT_EQ(doc.documentStringEncoding(), TextEncoding::utf8());
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown[0].alert.informativeText.contains(QStringLiteral("UTF-8")));
    EXPECT_TRUE(alerts->shown[0].alert.informativeText.contains(QStringLiteral("ISO-8859-1")));

    // The document is UTF-8 by now, so another euro sign fits and the second save has nothing to
    // tell.
    cursor.insertText(QStringLiteral("Encore €\n"));
    ASSERT_TRUE(saveInPlace(doc));
    EXPECT_EQ(alerts->shown.size(), 1);
}

TEST_F(KPLDocumentEncoding, AFileNoEncodingReadsIsNotOverwrittenWithoutAsking)
{
    // The mark promises UTF-8, but E9 before a space and a lone FF are not valid in it. The
    // literal is split because a hex escape takes in all hex digits that follow, and "caf" would
    // be read as part of \xBF.
    const QByteArray bytes("\xEF\xBB\xBF" "caf\xE9 \xFF\n");
    const QString path = write(QStringLiteral("broken.md"), bytes);
    KPLDocument doc;
    ASSERT_TRUE(doc.readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr));
    EXPECT_FALSE(doc.isReadLosslessly());
    // The unreadable bytes stand in the text as U+FFFD, so a save cannot restore them. This is why
    // overwriting needs the user's consent.
    EXPECT_TRUE(doc.documentPureMarkdownString().contains(QChar(0xFFFD)));

    // A new cursor stands at the start of the document, so the edit lands in front of "caf", where
    // the copy is checked below.
    QTextCursor cursor(doc.textStorage());
    cursor.insertText(QStringLiteral("edit "));

    alerts->answer = 1; // Cancel
    EXPECT_FALSE(saveInPlace(doc));
    EXPECT_EQ(VornTest::readFile(path), bytes);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].alert.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));

    // The save timer leaves the refused file alone and asks nothing.
    doc.saveCurrentDocument();
    EXPECT_EQ(VornTest::readFile(path), bytes);
    EXPECT_EQ(alerts->shown.size(), 1);

    // A copy elsewhere is written without a question.
    const QString copy = VornTest::homePath() + QStringLiteral("/copy.md");
    doc.saveToURL(QUrl::fromLocalFile(copy), KPLDocument::markdownTypeName(), Document::SaveToOperation, nullptr);
    EXPECT_TRUE(VornTest::readFile(copy).startsWith("\xEF\xBB\xBF" "edit caf"));
    EXPECT_EQ(alerts->shown.size(), 1);

    alerts->answer = 0; // OK
    // The earlier Cancel is not remembered as a final answer: an explicit save asks again, and OK
    // lets it write the same bytes as the copy.
    EXPECT_TRUE(saveInPlace(doc));
    EXPECT_EQ(alerts->shown.size(), 2);
    EXPECT_EQ(VornTest::readFile(path), VornTest::readFile(copy));
}

TEST_F(KPLDocumentEncoding, ANewDocumentIsWrittenAsUtf8WithoutAttachmentCharacters)
{
    KPLDocument doc;
    // A document that was never read or saved has no encoding yet; the first save settles on
    // UTF-8.
    EXPECT_FALSE(doc.documentStringEncoding().isValid());
    QTextCursor cursor(doc.textStorage());
    cursor.insertText(QStringLiteral("Bild \uFFFCher: é\n"));
    QList<QVariantMap> posted;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLExternalTabsControlRearrageDataNotification,
                                                    [&](const Notification &n) { posted << n.userInfo; });

    const QString path = VornTest::homePath() + QStringLiteral("/new.md");
    bool saved = false;
    doc.saveToURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), Document::SaveAsOperation,
                  [&](bool ok, const QString &) { saved = ok; });
    ASSERT_TRUE(saved);
    EXPECT_EQ(VornTest::readFile(path), QStringLiteral("Bild her: é\n").toUtf8());
    EXPECT_EQ(doc.documentStringEncoding(), TextEncoding::utf8());
    EXPECT_EQ(doc.fileURL(), QUrl::fromLocalFile(path));
    // One Save As posts the notification once, with the document itself under the key "doc".
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].value(QStringLiteral("doc")).value<QObject *>(), &doc);
}

TEST_F(KPLDocumentEncoding, AFailedSaveIsReportedToTheUser)
{
    KPLDocument doc;
    QTextCursor(doc.textStorage()).insertText(QStringLiteral("text"));
    const QString folder = VornTest::homePath() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A folder where the file should be: the write can't succeed.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/doc.md")));
    // Starts as true, so the false below can only come from the callback having reported the
    // failure.
    bool saved = true;
    doc.saveToURL(QUrl::fromLocalFile(folder + QStringLiteral("/doc.md")), KPLDocument::markdownTypeName(),
                  Document::SaveAsOperation, [&](bool ok, const QString &) { saved = ok; });
    EXPECT_FALSE(saved);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].alert.messageText, QStringLiteral("Error:"));
    EXPECT_TRUE(doc.isDocumentEdited());
}

TEST_F(KPLDocumentEncoding, OnlyRegularFilesAreReadAndAnythingElseIsRefusedAtOnce)
{
    const QString fifo = VornTest::homePath() + QStringLiteral("/pipe.md");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = VornTest::homePath() + QStringLiteral("/folder.md");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString linked = VornTest::homePath() + QStringLiteral("/link.md");
    // A link to a regular file must still be read, so what counts is the kind of the target and
    // not that of the link.
    ASSERT_TRUE(QFile::link(write(QStringLiteral("real.md"), "# Real\n"), linked));

    const struct {
        QString path;
        QString reason;
    } refused[] = {
        {fifo, QStringLiteral("it is not a regular file")}, // would wait for a writer for ever
        {folder, QStringLiteral("it is a folder")},
        {VornTest::homePath() + QStringLiteral("/missing.md"), QString()}, // the system's words
    };
    KPLDocument doc;
    // Loaded first, so that each refused read below has an address and a text it could wrongly
    // replace.
    ASSERT_TRUE(doc.readFromURL(QUrl::fromLocalFile(linked), KPLDocument::markdownTypeName(), nullptr));
    EXPECT_EQ(doc.textStorage()->toPlainText(), QStringLiteral("# Real\n"));
    for (const auto &c : refused) {
        QString error;
        EXPECT_FALSE(doc.readFromURL(QUrl::fromLocalFile(c.path), KPLDocument::markdownTypeName(), &error));
        const QString opening = QStringLiteral("The file “%1” could not be opened: ").arg(QFileInfo(c.path).fileName());
        // An empty reason stands for wording that comes from the system: then the message must
        // start with the fixed opening and say something after it. The other reasons must match to
        // the letter.
        EXPECT_TRUE(c.reason.isEmpty() ? error.startsWith(opening) && error.size() > opening.size()
                                       : error == opening + c.reason)
            << error.toStdString();
        // The document stays as it was.
        EXPECT_EQ(doc.fileURL(), QUrl::fromLocalFile(linked));
        EXPECT_EQ(doc.textStorage()->toPlainText(), QStringLiteral("# Real\n"));
    }
}
