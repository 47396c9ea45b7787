#include "platform/TextStorageMirror.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTextCharFormat>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>

namespace {

// A text of several mirror pieces: numbered lines, so that a misplaced piece shows.
QString longText(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i) {
        text += QStringLiteral("line %1 of a text long enough to span several pieces\n").arg(i);
    }
    return text;
}

// "" when the texts are equal, else where they first differ (the texts are too long to print).
std::string difference(const QString &mirrored, const QString &raw)
{
    if (mirrored == raw) {
        return {};
    }
    qsizetype at = 0;
    while (at < mirrored.size() && at < raw.size() && mirrored[at] == raw[at]) {
        ++at;
    }
    return QStringLiteral("lengths %1 and %2, first difference at %3: \"%4\" instead of \"%5\"")
        .arg(mirrored.size())
        .arg(raw.size())
        .arg(at)
        .arg(mirrored.mid(at, 30), raw.mid(at, 30))
        .toStdString();
}

void select(QTextCursor &cursor, int from, int to)
{
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
}

} // namespace

TEST(TextStorageMirrorTest, SnapshotsMatchTheRawTextAfterEveryKindOfEdit)
{
    using Edit = std::function<void(QTextDocument &, QTextCursor &)>;
    const int piece = int(TextStorageMirror::kPieceSize);
    struct Case {
        const char *name;
        Edit edit;
    };
    const Case cases[] = {
        {"a letter at the start", [](QTextDocument &, QTextCursor &c) { c.setPosition(0); c.insertText("x"); }},
        {"a letter at the end",
         [](QTextDocument &d, QTextCursor &c) { c.setPosition(d.characterCount() - 1); c.insertText("y"); }},
        {"a new paragraph on a piece boundary", [piece](QTextDocument &, QTextCursor &c) {
             c.setPosition(piece);
             c.insertBlock();
         }},
        {"a deletion across two pieces",
         [piece](QTextDocument &, QTextCursor &c) { select(c, piece - 100, piece + 300); c.removeSelectedText(); }},
        {"a replacement across many pieces", [piece](QTextDocument &, QTextCursor &c) {
             select(c, piece / 2, 5 * piece);
             c.insertText(QStringLiteral("short"));
         }},
        {"a paste larger than two pieces", [piece](QTextDocument &, QTextCursor &c) {
             c.setPosition(10);
             c.insertText(QString(3 * piece, QLatin1Char('p')));
         }},
        {"the last paragraph deleted", [](QTextDocument &d, QTextCursor &c) {
             select(c, d.lastBlock().previous().position(), d.characterCount() - 1);
             c.removeSelectedText();
         }},
        {"an edit block of several changes", [piece](QTextDocument &, QTextCursor &c) {
             c.beginEditBlock();
             c.setPosition(5);
             c.insertText("one");
             c.setPosition(3 * piece);
             c.deleteChar();
             c.insertText("two\nthree");
             c.endEditBlock();
         }},
        {"undo and redo", [](QTextDocument &d, QTextCursor &) {
             d.undo();
             d.undo();
             d.redo();
         }},
        {"a format change only", [piece](QTextDocument &, QTextCursor &c) {
             select(c, 100, 2 * piece);
             QTextCharFormat bold;
             bold.setFontWeight(QFont::Bold);
             c.mergeCharFormat(bold);
         }},
        {"an attachment and a non-breaking space", [](QTextDocument &, QTextCursor &c) {
             c.setPosition(42);
             QTextCharFormat object;
             object.setObjectType(QTextFormat::UserObject + 1);
             c.insertText(QString(QChar::ObjectReplacementCharacter), object);
             c.insertText(QString(QChar::Nbsp));
         }},
        {"the whole text set again", [](QTextDocument &d, QTextCursor &) { d.setPlainText(longText(50)); }},
        {"everything deleted", [](QTextDocument &d, QTextCursor &c) {
             select(c, 0, d.characterCount() - 1);
             c.removeSelectedText();
         }},
        {"typed into an empty text", [](QTextDocument &, QTextCursor &c) { c.insertText("a\nb"); }},
    };
    QTextDocument document;
    document.documentLayout(); // as a storage shown in a view has
    document.setPlainText(longText(3000));
    TextStorageMirror *mirror = TextStorageMirror::of(&document);
    ASSERT_EQ(TextStorageMirror::of(&document), mirror) << "one mirror per storage";
    QTextCursor cursor(&document);
    for (const Case &c : cases) {
        const TextSnapshot before = mirror->snapshot();
        const QString textBefore = document.toRawText();
        c.edit(document, cursor);
        EXPECT_EQ(difference(mirror->snapshot().toString(), document.toRawText()), "") << c.name;
        EXPECT_EQ(mirror->snapshot().size(), document.toRawText().size()) << c.name;
        EXPECT_EQ(difference(before.toString(), textBefore), "") << "a snapshot taken before " << c.name << " changed";
    }
    EXPECT_EQ(mirror->wholeReads(), 1) << "an edit was not followed piece by piece";
}

TEST(TextStorageMirrorTest, ThousandsOfRandomEditsKeepTheMirrorExact)
{
    QTextDocument document;
    document.documentLayout();
    document.setPlainText(longText(1500));
    TextStorageMirror *mirror = TextStorageMirror::of(&document);
    QTextCursor cursor(&document);
    QRandomGenerator random(85);
    const QStringList inserts{QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("\n"),
                              QStringLiteral("word\nnext"), QString(QChar::Nbsp),
                              QString(int(TextStorageMirror::kPieceSize) + 7, QLatin1Char('z'))};
    TextSnapshot held;
    for (int i = 0; i < 3000; ++i) {
        const int end = document.characterCount() - 1;
        const int at = int(random.bounded(end + 1));
        switch (random.bounded(5)) {
        case 0:
        case 1:
            cursor.setPosition(at);
            cursor.insertText(inserts[int(random.bounded(i % 50 == 0 ? 6 : 5))]);
            break;
        case 2:
            select(cursor, at, std::min(end, at + int(random.bounded(2000))));
            cursor.removeSelectedText();
            break;
        case 3:
            select(cursor, at, std::min(end, at + int(random.bounded(40))));
            cursor.insertText(QStringLiteral("replaced"));
            break;
        default:
            document.undo();
        }
        if (i % 7 == 0) {
            held = mirror->snapshot(); // a worker holding the text while editing goes on
        }
        ASSERT_EQ(difference(mirror->snapshot().toString(), document.toRawText()), "") << "after edit " << i;
    }
    EXPECT_EQ(mirror->wholeReads(), 1) << "an edit was not followed piece by piece";
}

TEST(TextStorageMirrorTest, AStorageNoViewShowsIsReadAgainAfterItChanged)
{
    // Without a layout the storage does not tell where it changed.
    QTextDocument document;
    document.setPlainText(longText(400));
    TextStorageMirror *mirror = TextStorageMirror::of(&document);
    QTextCursor cursor(&document);
    cursor.setPosition(7);
    cursor.deleteChar();
    cursor.insertText(QStringLiteral("x")); // same length as before
    EXPECT_EQ(difference(mirror->snapshot().toString(), document.toRawText()), "");
    EXPECT_EQ(mirror->wholeReads(), 2);
    EXPECT_EQ(difference(mirror->snapshot().toString(), document.toRawText()), "");
    EXPECT_EQ(mirror->wholeReads(), 2) << "an unchanged storage is not read again";
}
