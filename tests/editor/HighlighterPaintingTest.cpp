// What a highlighting pass paints into the text's display attributes.
#include "tests/editor/HighlighterTestSupport.h"

#include <QTextDocument>

namespace {

using Painting = HighlighterFixture;

// Elements after characters outside the Basic Multilingual Plane sit at their UTF-16 offsets.
TEST_F(Painting, ElementsAfterSupplementaryCharactersKeepTheirUtf16Offsets)
{
    struct Case {
        QString text;
        int boldFrom;
        int boldTo;
    };
    const QString loneSurrogate(QChar(0xD83D));
    const QList<Case> cases = {
        {QStringLiteral("😀 **b**"), 3, 8},
        {QStringLiteral("😀𝄞 x **b**"), 7, 12},
        {QStringLiteral("a 😀 b\n\n**c** 😀 **d**"), 17, 22}, // the second one, after two emoji
        {loneSurrogate + QStringLiteral(" **b**"), 2, 7},   // half a pair is one character
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_NO_FATAL_FAILURE(openHighlighted(c.text));
        EXPECT_FALSE(at(c.boldFrom - 1).bold());
        EXPECT_TRUE(at(c.boldFrom).bold());
        EXPECT_EQ(at(c.boldFrom).foreground(), kStrong);
        EXPECT_TRUE(at(c.boldTo - 1).bold());
        EXPECT_FALSE(at(c.boldTo).bold());
        hl.reset();
    }
}

TEST_F(Painting, LinksCarryTheirAddressOnlyWhileClickable)
{
    const QString text = QStringLiteral("[a](http://x.y/z) <http://u.v> <a@b.c> <mailto:c@d.e> [^1]\n\n[^1]: note\n\n- [ ] box\n");
    const int footnote = int(text.indexOf(QStringLiteral("[^1]")));
    const int box = int(text.indexOf(QStringLiteral("[ ]")));
    struct Case {
        bool setting;
        bool ctrlHeld;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << " ctrl " << c.ctrlHeld);
        ASSERT_NO_FATAL_FAILURE(openHighlighted(text, kTestTheme, [&](HGMarkdownHighlighter *h) {
            h->setMakeLinksClickable(c.setting);
            h->setIsEnableLinkClickable(c.ctrlHeld);
        }));
        const bool clickable = c.setting || c.ctrlHeld;
        EXPECT_EQ(at(1).link(), clickable ? QStringLiteral("http://x.y/z") : QString());
        EXPECT_EQ(at(20).link(), clickable ? QStringLiteral("http://u.v") : QString());
        EXPECT_EQ(at(32).link(), clickable ? QStringLiteral("mailto:a@b.c") : QString());
        EXPECT_EQ(at(40).link(), clickable ? QStringLiteral("mailto:c@d.e") : QString());
        // A footnote reference is painted as a link but is none; task boxes always are.
        EXPECT_EQ(at(footnote + 1).foreground(), kLink);
        EXPECT_FALSE(at(footnote + 1).has(TextAttributes::Link));
        EXPECT_EQ(at(box).link(), QStringLiteral("[ ]"));
        EXPECT_EQ(at(box + 2).link(), QStringLiteral("[ ]"));
        EXPECT_FALSE(at(box + 3).has(TextAttributes::Link));
        hl.reset();
    }
}

TEST_F(Painting, CtrlAloneSwitchesLinksOnAndOffWithTheNextPass)
{
    ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("see [a](http://x.y)\n")));
    EXPECT_FALSE(at(5).has(TextAttributes::Link));
    hl->setIsEnableLinkClickable(true);
    hl->highlightNow();
    EXPECT_EQ(at(5).link(), QStringLiteral("http://x.y"));
    hl->setIsEnableLinkClickable(false);
    hl->highlightNow();
    EXPECT_FALSE(at(5).has(TextAttributes::Link));
}

TEST_F(Painting, HeadersHangTheirMarksIntoTheMargin)
{
    ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("# Title\n\n## Sub\n\nplain\n")));
    const TextParagraphStyle h1 = at(0).paragraphStyle();
    ASSERT_TRUE(at(0).has(TextAttributes::Paragraph));
    // "#" and the space after it: twice the width of "#" in the header's size, before bold.
    EXPECT_NEAR(h1.firstLineHeadIndent, 60 - 2 * width(QStringLiteral("#"), 22), 0.01);
    EXPECT_EQ(h1.headIndent, 60);
    EXPECT_EQ(at(0).fontSize(), 22);
    EXPECT_NEAR(at(9).paragraphStyle().firstLineHeadIndent, 60 - 3 * width(QStringLiteral("#")), 0.01);
    EXPECT_FALSE(at(17).has(TextAttributes::Paragraph)); // plain text keeps the default

    ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("# Title\n"), kTestTheme, [](HGMarkdownHighlighter *h) {
        h->setIsDisableIndentMarkdownTitle(true);
    }));
    EXPECT_EQ(at(0).paragraphStyle(), paneStyle());
}

TEST_F(Painting, ListItemsAlignTheirWrappedLinesAndTickTheirBoxes)
{
    ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("  - a\n- [x] done\n10. ten\n")));
    // An indented item on the first line takes its line start at the start of the text.
    EXPECT_NEAR(at(0).paragraphStyle().headIndent, 60 + width(QStringLiteral("  - ")), 0.01);
    EXPECT_NEAR(at(6).paragraphStyle().headIndent, 60 + width(QStringLiteral("- ")), 0.01);
    EXPECT_NEAR(at(17).paragraphStyle().headIndent, 60 + width(QStringLiteral("10. ")), 0.01);
    EXPECT_EQ(at(6).paragraphStyle().firstLineHeadIndent, 60);
    EXPECT_EQ(at(8).link(), QStringLiteral("[x]"));
    EXPECT_EQ(at(2).foreground(), QColor(0, 0xaa, 0));
}

TEST_F(Painting, MathSpansAreListedOnlyWithMathOn)
{
    const QString text = QStringLiteral("sum $x+y$ and \\\\[a+b\\\\] done\n");
    ASSERT_NO_FATAL_FAILURE(openHighlighted(text));
    EXPECT_TRUE(hl->mathChartPreviewDataItems().isEmpty());
    EXPECT_EQ(at(5).foreground(), kText); // a dollar sign of prose is no code

    ASSERT_NO_FATAL_FAILURE(openHighlighted(text, kTestTheme, [](HGMarkdownHighlighter *h) { h->setIsEnableLaTeX(true); }));
    ASSERT_EQ(hl->mathChartPreviewDataItems().size(), 2);
    const TextRange math = hl->mathChartPreviewDataItems().first();
    EXPECT_EQ(text.mid(math.location, math.length), QStringLiteral("$x+y$"));
    EXPECT_EQ(hl->getMathChartRangeByPosition(math.location + 1), math);
    EXPECT_TRUE(hl->getMathChartRangeByPosition(math.location).isNotFound());
    EXPECT_TRUE(hl->getMathChartRangeByPosition(math.end()).isNotFound());
    EXPECT_EQ(at(math.location).foreground(), kCode);
}

TEST_F(Painting, FencedCodeTakesLightOrDarkColoursAndTheFallbackRow)
{
    const QString text = QStringLiteral("``` python\ndef f():\n    return 1\n```\n\n```nosuchlang\ndef g():\n    return 2\n```\n");
    const int def = int(text.indexOf(QStringLiteral("def")));
    const int ret = int(text.indexOf(QStringLiteral("return")));
    const int def2 = int(text.indexOf(QStringLiteral("def"), def + 1));
    const int ret2 = int(text.indexOf(QStringLiteral("return"), ret + 1));
    ASSERT_NO_FATAL_FAILURE(openHighlighted(text));
    const QColor light = at(def).foreground();
    EXPECT_NE(light, kCode);
    EXPECT_NE(light, kText);
    EXPECT_EQ(at(ret).foreground(), light);
    // A language without a row of its own: the fallback row knows "return", not "def".
    EXPECT_EQ(at(ret2).foreground(), light);
    EXPECT_EQ(at(def2).foreground(), kCode);

    QString dark = kTestTheme;
    dark.replace(QStringLiteral("background: ffffff"), QStringLiteral("background: 101010"));
    ASSERT_NO_FATAL_FAILURE(openHighlighted(text, dark));
    EXPECT_NE(at(def).foreground(), light);
    EXPECT_NE(at(def).foreground(), kCode);
}

TEST_F(Painting, LaterRulesPaintOverEarlierOnes)
{
    const QString headerFirst = QStringLiteral("H1\nforeground: 00ff00\n\nSTRONG\nforeground: ff0000\n");
    const QString strongFirst = QStringLiteral("STRONG\nforeground: ff0000\n\nH1\nforeground: 00ff00\n");
    ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("# **a** b\n"), headerFirst));
    EXPECT_EQ(at(4).foreground(), QColor(0xff, 0, 0));
    EXPECT_EQ(at(8).foreground(), QColor(0, 0xff, 0));
    ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("# **a** b\n"), strongFirst));
    EXPECT_EQ(at(4).foreground(), QColor(0, 0xff, 0));
}

TEST_F(Painting, TextThatStopsBeingAHeaderLosesItsLook)
{
    ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("# Title\n")));
    ASSERT_EQ(at(3).fontSize(), 22);
    view->replaceText(QString(), TextRange{0, 2});
    ASSERT_TRUE(settle());
    EXPECT_FALSE(at(1).has(TextAttributes::FontSize));
    EXPECT_FALSE(at(1).bold());
    EXPECT_FALSE(at(0).has(TextAttributes::Paragraph));
    EXPECT_EQ(at(1).foreground(), kText);
}

TEST_F(Painting, PaintingLeavesTheTextItsUndoAndItsModifiedStateAlone)
{
    open(QStringLiteral("# Title\n\n**b** [l](http://x.y)\n"));
    QTextDocument *text = doc->textStorage();
    view->insertText(QStringLiteral("x"));
    text->setModified(false);
    const int undo = text->availableUndoSteps();
    int changes = 0;
    QObject::connect(text, &QTextDocument::contentsChanged, [&changes] { ++changes; });
    hl = std::make_unique<HGMarkdownHighlighter>(view, 0.1);
    hl->applyStylesFromStylesheet(kTestTheme, nullptr);
    hl->setMakeLinksClickable(true);
    QObject::connect(hl.get(), &HGMarkdownHighlighter::didParseAllAndHighlight, [this] { ++parsedAll; });
    hl->activate();
    ASSERT_TRUE(settle());
    ASSERT_EQ(parsedAll, 1);
    view->textLayout()->applyPendingAttributes();
    render();
    EXPECT_TRUE(at(12).bold());
    EXPECT_FALSE(text->isModified());
    EXPECT_EQ(text->availableUndoSteps(), undo);
    EXPECT_EQ(changes, 0);
}

TEST_F(Painting, OutlineListsHeadersWithAStyleByLevel)
{
    ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("# A\n\n## B\n\n### C\n")));
    // The test theme has no H3 rule: its headers are left out.
    ASSERT_EQ(hl->docOutlineData().size(), 2);
    EXPECT_EQ(hl->docOutlineData()[0], (DocOutlineItem{QStringLiteral("# A\n"), 0, TextRange{0, 4}, 1}));
    EXPECT_EQ(hl->docOutlineData()[1], (DocOutlineItem{QStringLiteral("## B\n"), 5, TextRange{5, 5}, 2}));
}

TEST_F(Painting, AnEmptyTextPaintsNothingButReportsItsFirstWholePainting)
{
    ASSERT_NO_FATAL_FAILURE(openHighlighted(QString()));
    EXPECT_TRUE(passes.isEmpty());
    EXPECT_EQ(parsedAll, 1);
}

} // namespace
