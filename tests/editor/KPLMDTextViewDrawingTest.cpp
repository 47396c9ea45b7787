#include "tests/editor/EditorTestSupport.h"

#include "editor/KPLEditorTextGeometry.h"
#include "core/MyPreferences.h"
#include "render/PreviewAssetSnippets.h"

#include <QTextBlock>

namespace {

QString numberedLines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("line %1\n").arg(i, 3, 10, QLatin1Char('0'));
    }
    return text; // every line is 8 characters and its line break
}

TEST_F(ViewFixture, TypewriterScrollingFollowsLineMovesOfMoreThanSixPixels)
{
    struct Case {
        int pitch;
        int scrolled;
    };
    for (const Case c : {Case{6, 0}, Case{7, 7}}) {
        SCOPED_TRACE(c.pitch);
        open(numberedLines(300), QSize(400, 300));
        TextParagraphStyle style;
        style.minimumLineHeight = c.pitch;
        style.maximumLineHeight = c.pitch;
        view->setDefaultParagraphStyle(style);
        view->setTextContainerInset(QSizeF(4, 20));
        view->setIsEnableTypewriterScrolling(1);
        const int position = 150 * 9;
        view->setSelectedRange(TextRange{position, 0});
        view->verticalScrollBar()->setValue(int(view->lineFragmentRect(position).y()) - 150);
        QApplication::processEvents();
        const int before = view->verticalScrollBar()->value();

        view->insertText(QStringLiteral("\n")); // the caret goes one line (one pitch) down
        EXPECT_EQ(view->verticalScrollBar()->value() - before, c.scrolled);
    }
}

TEST_F(ViewFixture, TypewriterScrollingWaitsForTextTallerThanItsActivationShare)
{
    open(numberedLines(12), QSize(400, 300));
    TextParagraphStyle style;
    style.minimumLineHeight = 20;
    style.maximumLineHeight = 20;
    view->setDefaultParagraphStyle(style);
    view->setIsEnableTypewriterScrolling(1);
    view->setSelectedRange(TextRange{5 * 9, 0});
    const int before = view->verticalScrollBar()->value();
    view->insertText(QStringLiteral("\n"));
    EXPECT_EQ(view->verticalScrollBar()->value(), before); // 260 px of text in a 300 px view
}

TEST(CurrentLineColour, IsTheBackgroundShiftedTowardsTheMiddle)
{
    struct Case {
        QColor background;
        QColor expected;
    };
    const Case cases[] = {
        {Qt::white, QColor::fromRgbF(0.97f, 0.97f, 0.97f)},
        {Qt::black, QColor::fromRgbF(0.09f, 0.09f, 0.09f)},
        {QColor::fromRgbF(0.2f, 0.5f, 0.8f), QColor::fromRgbF(0.23f, 0.53f, 0.83f)},
        {QColor::fromRgbF(0.9f, 0.0f, 0.01f), QColor::fromRgbF(0.87f, 0.03f, 0.0f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.background.name().toStdString());
        const QColor got = KPLMDTextView::lineHighlightColorFor(c.background);
        EXPECT_NEAR(got.redF(), c.expected.redF(), 0.002);
        EXPECT_NEAR(got.greenF(), c.expected.greenF(), 0.002);
        EXPECT_NEAR(got.blueF(), c.expected.blueF(), 0.002);
        EXPECT_EQ(got.alphaF(), 1.0f);
    }
}

TEST_F(ViewFixture, TheBandIsPaintedBehindTheText)
{
    for (const QColor background : {QColor(Qt::white), QColor(Qt::black)}) {
        SCOPED_TRACE(background.name().toStdString());
        open(QStringLiteral("first line\nsecond line"));
        view->setBackgroundColor(background);
        view->setTextContainerInset(QSizeF(4, 30));
        view->setHighlightLineRect(QRectF(0, 30, view->viewport()->width(), 30));
        const QImage image = render();
        const QColor band = view->lineHighlightColor();
        EXPECT_EQ(image.pixel(2, 45), band.rgb()); // left of the text, inside the band
        EXPECT_EQ(image.pixel(2, 70), background.rgb());
        EXPECT_EQ(image.pixel(2, 20), background.rgb());
    }
}

struct GeometryFixture : ViewFixture {
    std::unique_ptr<KPLEditorTextGeometry> geometry;

    void setUpGeometry()
    {
        geometry = std::make_unique<KPLEditorTextGeometry>(view);
        geometry->setPrfsEditorTextInsetsH(4);
        geometry->setPrfsEditorTextInsetsV(60);
        geometry->setPrfsChangeCurrentLineBGColorState(true);
        view->setDefaultParagraphStyle(geometry->makeTextViewDefaultPraragraphStyle());
        geometry->setupTextViewContainerInsetWithHeight(PreviewAssetSnippets::theEditorBottomSpaceHeight());
        QApplication::processEvents();
    }
    TextDocumentLayout::LineFragment firstLine()
    {
        return view->textLayout()->lineFragments(view->visibleRect()).value(0);
    }
};

TEST_F(GeometryFixture, TheTextColumnIsIndentedAndCentredUpToItsMaximumWidth)
{
    struct Case {
        int width;
        bool centred;
    };
    for (const Case c : {Case{600, false}, Case{1400, true}}) {
        SCOPED_TRACE(c.width);
        open(numberedLines(100), QSize(c.width, 500));
        setUpGeometry();
        const TextDocumentLayout::LineFragment line = firstLine();
        const int viewport = view->viewport()->width();
        EXPECT_NEAR(line.rect.y(), 30, 1e-6);
        if (c.centred) {
            EXPECT_DOUBLE_EQ(line.width, 700);
            EXPECT_DOUBLE_EQ(line.x, viewport - (line.x + line.width));
            EXPECT_DOUBLE_EQ(geometry->contentWidth(), 700);
        } else {
            EXPECT_DOUBLE_EQ(line.x, 64);
            EXPECT_DOUBLE_EQ(line.width, viewport - 128);
        }
        EXPECT_GE(line.rect.height(), 25.33);
        // Half the bottom space plus the vertical inset's share show only below the text.
        EXPECT_NEAR(view->contentHeight() - view->textLayout()->textEndY(), 307.2, 0.01);
    }
}

// A narrow view (an editor beside its preview in a small window) keeps a readable line: the
// insets and the paragraphs' indents give way before the text does, evenly on both sides, and a
// heading's hanging marks stay inside the view.
TEST_F(GeometryFixture, InANarrowViewTheSideSpacesGiveWayBeforeTheText)
{
    const QString paragraph = QStringLiteral("word ").repeated(200);
    struct Case {
        int width;
        int atLeast; // characters on the paragraph's first line
    };
    for (const Case c : {Case{400, 35}, Case{300, 26}, Case{240, 20}}) {
        SCOPED_TRACE(c.width);
        open(QStringLiteral("###### Deep heading\n\n") + paragraph, QSize(c.width, 500));
        setUpGeometry();
        // The heading's marks hang into the left margin, as the highlighter paints them.
        TextParagraphStyle hanging = view->defaultParagraphStyle();
        hanging.firstLineHeadIndent = 0;
        store()->setAttributes(TextAttributes().setParagraphStyle(hanging), 0, 19);
        view->textLayout()->applyPendingAttributes();
        const int viewport = view->viewport()->width();
        const QList<TextDocumentLayout::LineFragment> lines = view->textLayout()->lineFragments(view->visibleRect());
        ASSERT_GE(lines.size(), 3);
        const TextDocumentLayout::LineFragment heading = lines.at(0);
        const TextDocumentLayout::LineFragment text = lines.at(2);
        EXPECT_GE(text.length, c.atLeast);
        EXPECT_GE(text.x, 10 - 1e-6);
        EXPECT_NEAR(text.x, viewport - (text.x + text.width), 1.0);
        EXPECT_GE(heading.x, 0);
        EXPECT_LE(heading.x + heading.width, viewport);
        EXPECT_DOUBLE_EQ(geometry->contentWidth(), text.width);
    }
}

TEST_F(GeometryFixture, ALibraryDocumentLeavesRoomAboveItsText)
{
    open(QStringLiteral("text"));
    doc->setLibraryURL(QUrl::fromLocalFile(VornTest::homePath()));
    doc->setLibraryDocumentUUID(1234567);
    setUpGeometry();
    EXPECT_NEAR(firstLine().rect.y(), 60 + 30, 1e-6);
}

TEST_F(GeometryFixture, TheBandCoversTheCaretLineOnceTheDocumentIsReady)
{
    open(QStringLiteral("one\ntwo\nthree"));
    setUpGeometry();
    EXPECT_NEAR(geometry->editorMinLineHeight(), 4 + 4 + 16 * 4.0 / 3.0, 1e-9);
    view->setSelectedRange(TextRange{4, 2});
    view->setHighlightLineRect(QRectF(1, 2, 3, 4));
    geometry->highlightCurrentLine();
    EXPECT_TRUE(view->highlightLineRect().isNull()); // not ready: no band

    geometry->setIsDocumentReadyToEditing(true);
    geometry->highlightCurrentLine();
    const QRectF band = view->highlightLineRect();
    const TextDocumentLayout::LineFragment second = view->textLayout()->lineFragments(view->visibleRect()).value(1);
    EXPECT_DOUBLE_EQ(band.y(), second.rect.y());
    EXPECT_GE(band.height(), geometry->editorMinLineHeight());
    EXPECT_EQ(band.x(), 0);
    EXPECT_EQ(band.width(), view->viewport()->width());

    // The last line, empty, gets a band of the minimum height too.
    view->setSelectedRange(TextRange{int(view->string().size()), 0});
    view->insertText(QStringLiteral("\n"));
    geometry->highlightCurrentLine();
    EXPECT_GE(view->highlightLineRect().height(), geometry->editorMinLineHeight());
    EXPECT_GT(view->highlightLineRect().y(), band.y());

    geometry->setPrfsChangeCurrentLineBGColorState(false);
    const QRectF kept = view->highlightLineRect();
    view->setSelectedRange(TextRange{0, 0});
    geometry->highlightCurrentLine();
    EXPECT_EQ(view->highlightLineRect(), kept);
}

TEST_F(ViewFixture, TheVisibleCharactersAreThoseOfTheVisibleLines)
{
    open(numberedLines(200), QSize(400, 300));
    view->setTextContainerInset(QSizeF(4, 10));
    QApplication::processEvents();
    const TextRange top = view->theVisibleCharRange();
    EXPECT_EQ(top.location, 0);
    EXPECT_GT(top.length, 9 * 5);
    EXPECT_EQ(top.end() % 9, 8); // whole lines
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const TextRange bottom = view->theVisibleCharRange();
    EXPECT_EQ(bottom.end(), int(view->string().size()));
}

TEST_F(ViewFixture, ResizingKeepsTheTopLineInView)
{
    QString text;
    for (int i = 0; i < 3000; ++i) {
        text += QStringLiteral("paragraph %1 with enough words in it to wrap when the view gets narrow\n").arg(i);
    }
    open(text, QSize(900, 400));
    view->setTextContainerInset(QSizeF(4, 10));
    view->scrollRangeToVisible(TextRange{int(text.size() / 2), 0});
    QApplication::processEvents();
    const int top = view->theVisibleCharRange().location;
    for (int width : {300, 700, 1200}) {
        SCOPED_TRACE(width);
        window->resize(width, 400);
        QApplication::processEvents();
        const int now = view->theVisibleCharRange().location;
        EXPECT_LE(std::abs(now - top), 80); // the same paragraph, give or take a wrapped line
    }
}

} // namespace
