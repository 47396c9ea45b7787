// Editor themes installed on a highlighter and its view.
#include "tests/editor/HighlighterTestSupport.h"

namespace {

using Theme = HighlighterFixture;

int pixelsOf(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixelColor(x, y).rgb() == colour.rgb();
        }
    }
    return n;
}

TEST_F(Theme, ErrorsReachTheHandlerOnceBeforeTheValidRestIsApplied)
{
    open(QStringLiteral("**a**\n"));
    hl = std::make_unique<HGMarkdownHighlighter>(view, 0.1);
    const QColor before = view->textColor();
    QList<QStringList> calls;
    int stylesWhenCalled = -1;
    hl->applyStylesFromStylesheet(QStringLiteral("editor\nforeground: 123456\n\nH1\n\nSTRONG\ncolor: 12\n"),
                                  [&](const QStringList &errors) {
                                      calls << errors;
                                      stylesWhenCalled = int(hl->styles().size());
                                      EXPECT_EQ(view->textColor(), before);
                                  });
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first(),
              (QStringList{QStringLiteral("(Line 4): No style attributes defined for style rule 'H1'"),
                           QStringLiteral("(Line 7): Value '12' is not a valid color value: it should be a hexadecimal "
                                          "number, 6 or 8 characters long.")}));
    EXPECT_EQ(stylesWhenCalled, 0);
    EXPECT_EQ(view->textColor(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(hl->defaultTextColor(), QColor(0x12, 0x34, 0x56));
}

TEST_F(Theme, EditorRulesColourTheViewAndItsSelection)
{
    open(QStringLiteral("text\n"));
    hl = std::make_unique<HGMarkdownHighlighter>(view, 0.1);
    hl->applyStylesFromStylesheet(QStringLiteral("editor\nforeground: 102030\nbackground: f0f0f0\ncaret: ff0000\n\n"
                                                 "editor-selection\nbackground: 00ff00\nfont-style: underlined\n\n"
                                                 "editor-current-line\nbackground: eeeeee\n\n"
                                                 "LINK\nforeground: 0000ff\nfont-style: underlined\n"),
                                  nullptr);
    EXPECT_EQ(view->textColor(), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(hl->editorTextColor(), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(view->backgroundColor(), QColor(0xf0, 0xf0, 0xf0));
    EXPECT_EQ(view->insertionPointColor(), QColor(0xff, 0, 0));
    EXPECT_EQ(view->textLayout()->caretColor(), QColor(0xff, 0, 0));
    const TextAttributes selection = view->selectedTextAttributes();
    EXPECT_EQ(selection.background(), QColor(0, 0xff, 0));
    EXPECT_TRUE(selection.underline());
    EXPECT_FALSE(selection.has(TextAttributes::Foreground)); // the platform's stays
    ASSERT_TRUE(hl->currentLineStyle().has_value());
    EXPECT_EQ(view->linkTextAttributes().foreground(), QColor(0, 0, 0xff));
    EXPECT_TRUE(view->linkTextAttributes().underline());

    // The layout lays the theme's selection over the selected text.
    view->setSelectedRange(TextRange{0, 4});
    EXPECT_GT(pixelsOf(render(), QColor(0, 0xff, 0)), 20);

    // A theme without a selection rule gives the platform's selection back.
    hl->applyStylesFromStylesheet(QStringLiteral("editor\nforeground: 000000\n"), nullptr);
    EXPECT_TRUE(view->selectedTextAttributes().isEmpty());
    EXPECT_EQ(pixelsOf(render(), QColor(0, 0xff, 0)), 0);
}

TEST_F(Theme, AnEmptyThemeLeavesTheViewAsItWasAndStillMarksAndStrikes)
{
    open(QStringLiteral("==m== ~~s~~ **b**\n"));
    view->setTextColor(QColor(1, 2, 3));
    hl = std::make_unique<HGMarkdownHighlighter>(view, 0.1);
    hl->applyStylesFromStylesheet(QString(""), nullptr);
    EXPECT_EQ(view->textColor(), QColor(1, 2, 3));
    ASSERT_EQ(hl->styles().size(), 2);
    EXPECT_EQ(hl->styles()[0].elementType(), pmh_MARK);
    EXPECT_EQ(hl->styles()[1].elementType(), pmh_STRIKE);
}

TEST_F(Theme, ThemesWithoutMarkOrStrikeRulesStillPaintThem)
{
    ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("==m== ~~s~~ **b**\n")));
    EXPECT_EQ(at(2).foreground(), kStrong); // marked text looks strong
    EXPECT_TRUE(at(2).bold());
    EXPECT_TRUE(at(8).strikethrough()); // struck-through text in the editor's text colour
    EXPECT_EQ(at(8).foreground(), kText);
}

TEST_F(Theme, ClearingPutsSizesBackAndKeepsLinesThroughText)
{
    ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("# Title\n\n~~s~~ [a](http://x)\n"), kTestTheme,
                                            [](HGMarkdownHighlighter *h) { h->setMakeLinksClickable(true); }));
    ASSERT_EQ(at(3).fontSize(), 22);
    ASSERT_TRUE(at(11).strikethrough());
    ASSERT_TRUE(at(16).has(TextAttributes::Link));
    hl->clearHighlighting();
    EXPECT_FALSE(at(3).has(TextAttributes::FontSize));
    EXPECT_FALSE(at(3).has(TextAttributes::Bold));
    EXPECT_FALSE(at(0).has(TextAttributes::Paragraph));
    EXPECT_EQ(at(3).foreground(), kText);
    EXPECT_TRUE(at(11).strikethrough());
    EXPECT_FALSE(at(16).has(TextAttributes::Link));
}

TEST_F(Theme, SettingStylesWithNothingInstallsTheDefaults)
{
    open(QStringLiteral("x\n"));
    hl = std::make_unique<HGMarkdownHighlighter>(view, 0.1);
    hl->setStyles(QList<HGMarkdownHighlightingStyle>{});
    EXPECT_TRUE(hl->styles().isEmpty());
    hl->setStyles(std::nullopt);
    EXPECT_EQ(hl->styles().size(), 23);
}

} // namespace
