#include "platform/TextAttributeStore.h"
#include "platform/TextDocumentLayout.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextObjectInterface>

#include <memory>

namespace {

// The editor's usual paragraph: 60 px indents, 4 px below each line, lines at least 25⅓ high.
TextParagraphStyle editorStyle()
{
    TextParagraphStyle style;
    style.firstLineHeadIndent = 60;
    style.headIndent = 60;
    style.tailIndent = -60;
    style.lineSpacing = 4;
    style.minimumLineHeight = 4 + 16 * 4.0 / 3.0;
    return style;
}

// `count` words of `length` letters, separated by spaces.
QString words(int count, int length, QChar letter = QLatin1Char('x'))
{
    QStringList list;
    for (int i = 0; i < count; ++i) {
        list << QString(length, letter);
    }
    return list.join(QLatin1Char(' '));
}

QString lines(int count, int length)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        QString line = QStringLiteral("line %1 ").arg(i);
        while (line.size() < length) {
            line += QStringLiteral("word ");
        }
        text += line.left(length);
        text += QLatin1Char('\n');
    }
    return text;
}

// A text edit laid out by the layout under test, shown off-screen.
struct LayoutFixture : ::testing::Test {
    QTextDocument *doc = nullptr;
    TextDocumentLayout *layout = nullptr;
    std::unique_ptr<QTextEdit> edit;

    void open(const QString &text, int width = 600, int height = 400)
    {
        edit = std::make_unique<QTextEdit>();
        edit->setFrameShape(QFrame::NoFrame);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        doc = new QTextDocument(edit.get());
        QFont font = QApplication::font();
        font.setPixelSize(16);
        doc->setDefaultFont(font);
        doc->setPlainText(text);
        layout = new TextDocumentLayout(doc);
        layout->setTextContainerInset(QSizeF(4, 168.6));
        layout->setTextContainerBottomHeight(138.6);
        layout->setDefaultParagraphStyle(editorStyle());
        doc->setDocumentLayout(layout);
        edit->setDocument(doc);
        edit->resize(width, height);
        edit->show();
        QApplication::processEvents();
    }
    QImage render()
    {
        QImage image(edit->viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        edit->viewport()->render(&image);
        return image;
    }
};

TEST_F(LayoutFixture, LinesStartAtTheContainerOriginWithTheParagraphIndent)
{
    open(QStringLiteral("First line\nsecond"));
    const QList<TextDocumentLayout::LineFragment> fragments = layout->lineFragments(QRectF(0, 0, 600, 400));
    ASSERT_EQ(fragments.size(), 2);
    EXPECT_DOUBLE_EQ(fragments[0].rect.x(), 64);
    EXPECT_NEAR(fragments[0].rect.y(), 30, 1e-9);
    EXPECT_DOUBLE_EQ(fragments[0].width, 600 - 2 * 4 - 120);
    EXPECT_GE(fragments[0].rect.height(), 25.33);
    EXPECT_DOUBLE_EQ(fragments[1].rect.y(), fragments[0].rect.bottom() + 4); // the line spacing
    // The bottom space lies below the text only.
    EXPECT_NEAR(layout->documentSize().height() - layout->textEndY(), 168.6 + 138.6, 1e-6);
    EXPECT_EQ(layout->textContainerOrigin(), QPointF(4, 30));
}

TEST_F(LayoutFixture, AParagraphStyleInTheStoreOverridesTheDefault)
{
    open(QStringLiteral("one\ntwo\nthree"));
    TextParagraphStyle indented = editorStyle();
    indented.firstLineHeadIndent = 100;
    indented.headIndent = 120;
    TextAttributeStore *store = TextAttributeStore::forDocument(doc);
    store->setAttributes(TextAttributes().setParagraphStyle(indented), 4, 3);
    QApplication::processEvents();
    const QList<TextDocumentLayout::LineFragment> fragments = layout->lineFragments(QRectF(0, 0, 600, 400));
    ASSERT_EQ(fragments.size(), 3);
    EXPECT_DOUBLE_EQ(fragments[0].x, 64);
    EXPECT_DOUBLE_EQ(fragments[1].x, 104);
    EXPECT_DOUBLE_EQ(fragments[2].x, 64);
}

TEST_F(LayoutFixture, WrappedLinesHitTestBackToTheirPositions)
{
    open(words(50, 7), 600);
    const QList<TextDocumentLayout::LineFragment> fragments = layout->lineFragments(QRectF(0, 0, 600, 2000));
    ASSERT_GT(fragments.size(), 3); // it wraps
    for (int position : {0, 5, 60, 61, 200, 333, 399}) {
        SCOPED_TRACE(position);
        const QRectF caret = layout->caretRect(position);
        EXPECT_EQ(layout->hitTest(caret.center() + QPointF(0.5, 0), Qt::FuzzyHit), position);
    }
    // Beside and below the text, fuzzy hits land at the line's end or the text's end.
    EXPECT_EQ(layout->hitTest(QPointF(10, 5000), Qt::FuzzyHit), doc->characterCount() - 1);
    EXPECT_EQ(layout->hitTest(QPointF(10, 5000), Qt::ExactHit), -1);
}

TEST_F(LayoutFixture, RangesMapToTheRectanglesOfTheirGlyphs)
{
    open(words(30, 9, QLatin1Char('a')) + QStringLiteral("\nshort"), 600);
    const QRectF one = layout->boundingRect(10, 15);
    EXPECT_NEAR(one.left(), layout->caretRect(10).x(), 0.01);
    EXPECT_NEAR(one.right(), layout->caretRect(15).x(), 0.01);
    EXPECT_GE(one.height(), 25.33);
    // Over a wrap: as wide as the lines it touches, as high as both.
    const QRectF two = layout->boundingRect(40, 60);
    EXPECT_GT(two.height(), one.height() * 1.5);
    EXPECT_DOUBLE_EQ(two.top(), layout->lineFragmentRect(40).top());
    // Empty: no width, at the caret.
    const int paragraphStart = int(words(30, 9).size()) + 1;
    const QRectF caret = layout->boundingRect(paragraphStart, paragraphStart);
    EXPECT_EQ(caret.width(), 0);
    EXPECT_NEAR(caret.left(), layout->caretRect(paragraphStart).x(), 0.01);
    EXPECT_DOUBLE_EQ(caret.top(), layout->lineFragmentRect(paragraphStart).top());
}

TEST_F(LayoutFixture, CursorMovesDownOverWrappedLinesKeepingItsColumn)
{
    open(words(30, 9, QLatin1Char('a')), 600);
    QTextCursor cursor(doc);
    cursor.setPosition(25);
    const qreal x = layout->caretRect(25).x();
    ASSERT_TRUE(cursor.movePosition(QTextCursor::Down));
    const QRectF below = layout->caretRect(cursor.position());
    EXPECT_GT(below.y(), layout->caretRect(25).y());
    EXPECT_NEAR(below.x(), x, 12);
    EXPECT_EQ(cursor.block().blockNumber(), 0); // still the same paragraph, next line
}

TEST_F(LayoutFixture, TypingLaysOutTheEditedBlockAgain)
{
    open(QStringLiteral("short\nnext"));
    const qreal before = layout->lineFragments(QRectF(0, 0, 600, 400)).at(1).rect.y();
    QTextCursor cursor(doc);
    cursor.setPosition(5);
    cursor.insertText(words(40, 5, QLatin1Char('w')));
    const QList<TextDocumentLayout::LineFragment> fragments = layout->lineFragments(QRectF(0, 0, 600, 1000));
    EXPECT_GT(fragments.size(), 3);
    EXPECT_GT(fragments.last().rect.y(), before); // the next paragraph moved down
    cursor.insertText(QStringLiteral("\n"));
    EXPECT_EQ(layout->lineFragments(QRectF(0, 0, 600, 1000)).last().block, 2);
}

TEST_F(LayoutFixture, LongTextsAreLaidOutOnlyWhereTheyAreSeen)
{
    open(lines(20000, 60), 600, 400);
    EXPECT_GT(doc->blockCount(), 20000);
    EXPECT_LT(layout->laidOutBlockCount(), 100);
    // The whole text counts with estimated heights.
    EXPECT_GT(layout->documentSize().height(), 20000 * 25);
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
    QApplication::processEvents();
    edit->viewport()->repaint();
    EXPECT_TRUE(layout->isBlockLaidOut(doc->blockCount() - 1));
    EXPECT_FALSE(layout->isBlockLaidOut(10000));
    EXPECT_LT(layout->laidOutBlockCount(), 200);
}

// Paragraphs of wide letters wrap onto more lines than their estimate. Laid out away from a paint
// (the caret's line placed for the current-line band, a restored scroll position), a paragraph
// above the view grows and moves what is in view; the screen must follow, not keep the old picture
// until that text is edited.
TEST_F(LayoutFixture, ParagraphsLaidOutOutsideAPaintRedrawWhatTheyMoved)
{
    QString text;
    for (int i = 0; i < 300; ++i) {
        text += words(12, 5, QLatin1Char('W')) + QLatin1Char('\n');
    }
    open(text, 600, 400);
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    const int firstInView = layout->blockNumberAt(edit->verticalScrollBar()->value());
    ASSERT_GT(firstInView, 40);
    ASSERT_FALSE(layout->isBlockLaidOut(firstInView - 20));
    const double before = layout->blockBoundingRect(doc->findBlockByNumber(firstInView)).top();

    // Laid out now: each paragraph above takes more room than its estimate gave it.
    for (int n = firstInView - 20; n < firstInView; ++n) {
        layout->blockBoundingRect(doc->findBlockByNumber(n));
    }
    ASSERT_GT(layout->blockBoundingRect(doc->findBlockByNumber(firstInView)).top(), before + 20);
    // A caret blink repaints a small piece, then the event loop runs.
    edit->viewport()->repaint(QRect(0, 0, 50, 10));
    QApplication::processEvents();

    // What the screen shows is what drawing the view afresh gives.
    const QImage shown = edit->screen()->grabWindow(edit->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), fresh.size());
    EXPECT_TRUE(shown == fresh);
}

TEST_F(LayoutFixture, NewAttributesOfALongTextReachWhatIsDrawnFirstAndTheRestLater)
{
    open(lines(20000, 60), 600, 400);
    doc->setModified(false);
    int emitted = 0;
    QObject::connect(doc, &QTextDocument::contentsChanged, [&] { ++emitted; });
    const int blocks = doc->blockCount();
    TextAttributeStore *store = TextAttributeStore::forDocument(doc);
    store->beginEditing();
    store->setAttributes(TextAttributes().setForeground(Qt::red), 0, doc->characterCount() - 1);
    store->endEditing();
    EXPECT_GE(layout->pendingFormatBlockCount(), blocks - 1); // the empty last one has no text

    // Drawing sets the formats of what it draws, and only those.
    edit->viewport()->repaint();
    EXPECT_FALSE(doc->firstBlock().layout()->formats().isEmpty());
    EXPECT_TRUE(doc->lastBlock().previous().layout()->formats().isEmpty());
    EXPECT_GT(layout->pendingFormatBlockCount(), blocks - 100);

    // The rest follows from the event loop.
    for (int turn = 0; turn < 10000 && layout->pendingFormatBlockCount() > 0; ++turn) {
        QApplication::processEvents();
    }
    EXPECT_EQ(layout->pendingFormatBlockCount(), 0);
    EXPECT_FALSE(doc->lastBlock().previous().layout()->formats().isEmpty());
    EXPECT_EQ(emitted, 0);
    EXPECT_FALSE(doc->isModified());
}

TEST_F(LayoutFixture, TheLookOfLinksSelectionAndCaretIsLaidOverTheText)
{
    open(QStringLiteral("see here"));
    TextAttributeStore::forDocument(doc)->setAttributes(TextAttributes().setLink(QStringLiteral("x")), 4, 4);
    layout->setLinkTextAttributes(TextAttributes().setForeground(QColor(0, 0, 255)).setFontSize(40));
    layout->applyPendingAttributes();
    const QList<QTextLayout::FormatRange> formats = doc->firstBlock().layout()->formats();
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats.first().start, 4);
    EXPECT_EQ(formats.first().format.foreground().color(), QColor(0, 0, 255));
    EXPECT_FALSE(formats.first().format.hasProperty(QTextFormat::FontPixelSize)); // colours only

    QTextCursor cursor(doc);
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    layout->setSelectionAttributes(TextAttributes().setBackground(QColor(0, 255, 0)));
    const QImage image = render();
    int green = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            green += image.pixelColor(x, y) == QColor(0, 255, 0);
        }
    }
    EXPECT_GT(green, 20);
}

TEST_F(LayoutFixture, DisplayAttributesAreDrawnWithoutTouchingTheDocument)
{
    open(QStringLiteral("plain words here"));
    doc->setModified(false);
    const int undoSteps = doc->availableUndoSteps();
    int emitted = 0;
    QObject::connect(doc, &QTextDocument::contentsChanged, [&] { ++emitted; });
    QObject::connect(doc, &QTextDocument::contentsChange, [&] { ++emitted; });
    QObject::connect(doc, &QTextDocument::modificationChanged, [&] { ++emitted; });
    const qreal endOfWord = layout->caretRect(5).x();
    const QImage before = render();

    TextAttributeStore *store = TextAttributeStore::forDocument(doc);
    store->beginEditing();
    store->setAttributes(TextAttributes().setFontSize(30).setBold(true).setForeground(Qt::red), 0, 5);
    store->endEditing();
    QApplication::processEvents();
    edit->viewport()->repaint();

    EXPECT_GT(layout->caretRect(5).x(), endOfWord + 10); // laid out with the bigger, bolder font
    EXPECT_NE(render(), before);
    EXPECT_EQ(emitted, 0);
    EXPECT_FALSE(doc->isModified());
    EXPECT_EQ(doc->availableUndoSteps(), undoSteps);

    // The next edit reports itself only, and the attributes moved with the text.
    int from = -1;
    int removed = -1;
    int added = -1;
    QObject::connect(doc, &QTextDocument::contentsChange, [&](int f, int r, int a) {
        from = f;
        removed = r;
        added = a;
    });
    QTextCursor cursor(doc);
    cursor.setPosition(15);
    cursor.insertText(QStringLiteral("!"));
    EXPECT_EQ(from, 15);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(added, 1);
    cursor.setPosition(0);
    cursor.insertText(QStringLiteral(">"));
    EXPECT_TRUE(store->attributesAt(5).bold());
    EXPECT_FALSE(store->attributesAt(0).bold());
}

TEST_F(LayoutFixture, ASelectionFillsItsLinesWithoutGaps)
{
    open(QStringLiteral("first line of text\nsecond line of text\nthird"));
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Highlight, QColor(10, 200, 30));
    edit->setPalette(palette);
    QTextCursor cursor(doc);
    cursor.setPosition(3);
    cursor.setPosition(25, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    const QImage image = render();
    const QList<TextDocumentLayout::LineFragment> lines = layout->lineFragments(QRectF(0, 0, 600, 400));
    ASSERT_GE(lines.size(), 3);
    const int x = int(layout->caretRect(8).x());
    const QRgb selected = QColor(10, 200, 30).rgb();
    // Above the glyphs of the first line, in the spacing between the lines, on the second line.
    EXPECT_EQ(image.pixel(x, int(lines[0].rect.top()) + 1), selected);
    EXPECT_EQ(image.pixel(x, int(lines[0].rect.bottom()) + 2), selected);
    EXPECT_EQ(image.pixel(int(layout->caretRect(22).x()), int(lines[1].rect.top()) + 1), selected);
    // Not before the selection, nor on the third line.
    EXPECT_NE(image.pixel(int(layout->caretRect(1).x()), int(lines[0].rect.top()) + 1), selected);
    EXPECT_NE(image.pixel(x, int(lines[2].rect.center().y())), selected);
}

// A square object of a given size, drawn in blue.
class SquareObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    int drawn = 0;
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &) override { return QSizeF(40, 60); }
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &) override
    {
        ++drawn;
        painter->fillRect(rect, Qt::blue);
    }
};

TEST_F(LayoutFixture, ObjectsAreMeasuredAndDrawnByTheirHandler)
{
    open(QStringLiteral("before  after"));
    SquareObject square;
    const int type = QTextFormat::UserObject + 7;
    layout->registerHandler(type, &square);
    QTextCharFormat format;
    format.setObjectType(type);
    QTextCursor cursor(doc);
    cursor.setPosition(7);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    QApplication::processEvents();
    const QList<TextDocumentLayout::LineFragment> fragments = layout->lineFragments(QRectF(0, 0, 600, 400));
    ASSERT_EQ(fragments.size(), 1);
    EXPECT_GE(fragments[0].rect.height(), 60);
    edit->viewport()->repaint();
    EXPECT_GT(square.drawn, 0);
}

} // namespace

#include "TextDocumentLayoutTest.moc"

namespace {

// Pixels that are clearly red: the colour of misspelt words' waves.
int redPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 120 && c.blue() < 120) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

TEST_F(LayoutFixture, MisspeltRangesGetARedWaveUnderTheirGlyphsWithoutTouchingTheDocument)
{
    open(QStringLiteral("teh quick brown"));
    doc->setModified(false);
    const int undoSteps = doc->availableUndoSteps();
    int emitted = 0;
    QObject::connect(doc, &QTextDocument::contentsChanged, [&] { ++emitted; });
    QObject::connect(doc, &QTextDocument::modificationChanged, [&] { ++emitted; });
    EXPECT_EQ(redPixels(render(), edit->viewport()->rect()), 0);

    layout->setMisspelledRanges(0, 15, {{0, 3}});
    QApplication::processEvents();
    const QImage image = render();
    const QRectF word = layout->boundingRect(0, 3).translated(0, -edit->verticalScrollBar()->value());
    const QRect under(int(word.left()), int(word.bottom()) - 4, int(word.width()), 10);
    const QRectF rest = layout->boundingRect(4, 15).translated(0, -edit->verticalScrollBar()->value());
    EXPECT_GT(redPixels(image, under), 5);
    EXPECT_EQ(redPixels(image, QRect(int(rest.left()) + 2, under.top(), int(rest.width()), under.height())), 0);
    EXPECT_EQ(emitted, 0);
    EXPECT_FALSE(doc->isModified());
    EXPECT_EQ(doc->availableUndoSteps(), undoSteps);

    layout->setMisspelledRanges(0, 15, {});
    QApplication::processEvents();
    EXPECT_EQ(redPixels(render(), edit->viewport()->rect()), 0);
}

// One long paragraph wraps into many lines (a log, a minified file): each misspelt word gets its
// wave on whichever line it is drawn, and only the lines being painted are looked at.
TEST_F(LayoutFixture, MisspeltWordsOnEveryWrappedLineOfALongParagraphGetTheirWave)
{
    QString text;
    for (int i = 0; i < 400; ++i) {
        text += QStringLiteral("word ");
    }
    open(text, 600, 1200);
    const int first = 0;              // on the first line
    const int later = 5 * 120;        // some lines further down
    const int last = text.size() - 5; // on the paragraph's last line
    layout->setMisspelledRanges(0, int(text.size()), {{first, first + 4}, {later, later + 4}, {last, last + 4}});
    QApplication::processEvents();
    const QImage image = render();
    for (const int word : {first, later, last}) {
        SCOPED_TRACE(word);
        const QRectF box = layout->boundingRect(word, word + 4).translated(0, -edit->verticalScrollBar()->value());
        ASSERT_LT(box.bottom(), image.height());
        EXPECT_GT(redPixels(image, QRect(int(box.left()), int(box.bottom()) - 4, int(box.width()), 10)), 5);
        // The word after it is spelt right.
        const QRectF next = layout->boundingRect(word + 5, word + 9).translated(0, -edit->verticalScrollBar()->value());
        if (next.top() == box.top()) {
            EXPECT_EQ(redPixels(image, QRect(int(next.left()) + 2, int(next.bottom()) - 4, int(next.width()) - 4, 10)), 0);
        }
    }
}

TEST_F(LayoutFixture, MisspeltRangesMoveWithEditsAndGoWhenAnEditReachesTheirWord)
{
    // "teh quick brwn": the first and the last word are marked.
    struct Case {
        const char *name;
        int at;
        int remove;
        const char *insert;
        QList<QPair<int, int>> marks;
    };
    const QList<Case> cases = {
        {"typing between the words moves the later one", 4, 0, "x", {{0, 3}, {11, 15}}},
        {"a space after a word keeps it", 3, 0, " ", {{0, 3}, {11, 15}}},
        {"a letter after a word drops it", 3, 0, "s", {{11, 15}}},
        {"a letter inside a word drops it", 1, 0, "x", {{11, 15}}},
        {"a letter before a word drops it", 10, 0, "a", {{0, 3}}},
        {"a space before a word moves it", 10, 0, " ", {{0, 3}, {11, 15}}},
        {"deleting text between them moves the later one", 4, 6, "", {{0, 3}, {4, 8}}},
        {"deleting a letter of a word drops it", 12, 1, "", {{0, 3}}},
    };
    for (const Case &c : cases) {
        open(QStringLiteral("teh quick brwn"));
        layout->setMisspelledRanges(0, 14, {{0, 3}, {10, 14}});
        QTextCursor cursor(doc);
        cursor.setPosition(c.at);
        cursor.setPosition(c.at + c.remove, QTextCursor::KeepAnchor);
        cursor.insertText(QString::fromLatin1(c.insert));
        EXPECT_EQ(layout->misspelledRanges(), c.marks) << c.name;
    }
}
