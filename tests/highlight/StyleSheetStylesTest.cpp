// Painting styles made from theme rules, the theme model with its fallbacks, and the defaults.
#include "highlight/HGMarkdownHighlightingStyle.h"
#include "highlight/HGMarkdownTheme.h"

#include <QFont>

#include <gtest/gtest.h>

namespace {

QFont fontOfSize(int pixels)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(pixels);
    return font;
}

QColor rgb(int r, int g, int b, int a = 255)
{
    return QColor(r, g, b, a);
}

HGMarkdownTheme theme(const char *text)
{
    return HGMarkdownTheme::fromStyleSheet(QByteArray(text), fontOfSize(14));
}

TEST(StyleSheetStyles, RuleBecomesColoursTraitsAndFontInformation)
{
    const HGMarkdownTheme t = theme("CODE\n"
                                    "color: 80ff0000\n"
                                    "background: 00ff00\n"
                                    "font-style: bold, underlined\n"
                                    "font-style: italic, through\n"
                                    "font-family: Fira Mono\n"
                                    "caret: 0000ff\n"
                                    "color: 0000ff\n"); // the line nearer the top wins
    ASSERT_GE(t.styles().size(), 1);
    const HGMarkdownHighlightingStyle &s = t.styles().first();
    EXPECT_EQ(s.elementType(), pmh_CODE);
    EXPECT_EQ(s.attributesToAdd().foreground().color(), rgb(255, 0, 0, 128));
    EXPECT_EQ(s.attributesToAdd().background().color(), rgb(0, 255, 0));
    EXPECT_EQ(s.fontTraitsToAdd(), quint64(HGBoldFontMask | HGItalicFontMask));
    EXPECT_TRUE(s.attributesToAdd().fontUnderline());
    EXPECT_TRUE(s.attributesToAdd().fontStrikeOut());
    EXPECT_EQ(s.fontInformationName(), QStringLiteral("Fira Mono"));
    EXPECT_FALSE(s.fontInformationSize().has_value());
    EXPECT_TRUE(s.attributesToRemove().isEmpty());
}

TEST(StyleSheetStyles, FontSizesAreRelativeToTheEditorFontAndAtLeastFour)
{
    struct Case {
        const char *value;
        std::optional<double> size;
    } cases[] = {{"+2", 16.0}, {"-20", 4.0}, {"-3", 11.0}, {"12", 12.0}, {"2", 4.0},
                 {"0", std::nullopt}, {"+0", std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const QByteArray text = QByteArray("H1\nfont-size: ") + c.value + "\n";
        const HGMarkdownTheme t = HGMarkdownTheme::fromStyleSheet(text, fontOfSize(14));
        ASSERT_FALSE(t.styles().isEmpty());
        EXPECT_EQ(t.styles().first().fontInformationSize(), c.size);
        EXPECT_FALSE(t.styles().first().fontInformationName().has_value());
    }
}

TEST(StyleSheetStyles, StylesFollowTheTextAndFallBackForMarkAndStrike)
{
    const HGMarkdownTheme t = theme("editor\n"
                                    "foreground: 111111\n"
                                    "foreground: 222222\n" // last foreground line: the strike colour
                                    "background: 333333\n"
                                    "caret: 444444\n\n"
                                    "EMPH\ncolor: 000001\n\n"
                                    "STRONG\ncolor: 000002\nfont-style: bold\n\n"
                                    "EMPH\ncolor: 000003\n\n"
                                    "STRONG\ncolor: 000004\nbackground: 000005\n");
    EXPECT_TRUE(t.errors().isEmpty());
    const QList<int> kinds = {pmh_EMPH, pmh_STRONG, pmh_EMPH, pmh_STRONG, pmh_MARK, pmh_STRIKE};
    ASSERT_EQ(t.styles().size(), kinds.size());
    for (int i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(t.styles()[i].elementType(), kinds[i]) << i;
    EXPECT_EQ(t.styles()[2].attributesToAdd().foreground().color(), rgb(0, 0, 3));

    // Marked text looks like the last strong rule.
    const HGMarkdownHighlightingStyle &mark = t.styles()[4];
    EXPECT_EQ(mark.attributesToAdd(), t.styles()[3].attributesToAdd());
    EXPECT_EQ(mark.fontTraitsToAdd(), 0u);
    // Struck-through text gets the rule's last foreground line.
    const HGMarkdownHighlightingStyle &strike = t.styles()[5];
    EXPECT_TRUE(strike.attributesToAdd().fontStrikeOut());
    EXPECT_EQ(strike.attributesToAdd().foreground().color(), rgb(0x22, 0x22, 0x22));

    // Editor colours: the line nearest the top wins.
    EXPECT_EQ(t.editorTextColor(), rgb(0x11, 0x11, 0x11));
    EXPECT_EQ(t.editorBackgroundColor(), rgb(0x33, 0x33, 0x33));
    EXPECT_EQ(t.caretColor(), rgb(0x44, 0x44, 0x44));
    EXPECT_FALSE(t.hasSelectionRule());
    EXPECT_FALSE(t.currentLineStyle().has_value());
}

TEST(StyleSheetStyles, ThemeRulesOfTheirOwnKeepTheirStyles)
{
    const HGMarkdownTheme t = theme("STRIKE\ncolor: 000001\n\n"
                                    "MARK\nbackground: ffff00\n\n"
                                    "editor-selection\nforeground: ffffff\nbackground: 000080\n"
                                    "font-style: underlined\n\n"
                                    "editor-current-line\nbackground: eeeeee\n");
    ASSERT_EQ(t.styles().size(), 2);
    EXPECT_EQ(t.styles()[0].elementType(), pmh_STRIKE);
    EXPECT_FALSE(t.styles()[0].attributesToAdd().fontStrikeOut()); // only what the rule says
    EXPECT_EQ(t.styles()[1].elementType(), pmh_MARK);
    EXPECT_TRUE(t.hasSelectionRule());
    EXPECT_EQ(t.selectionAttributes().foreground().color(), rgb(255, 255, 255));
    EXPECT_EQ(t.selectionAttributes().background().color(), rgb(0, 0, 0x80));
    EXPECT_TRUE(t.selectionAttributes().fontUnderline());
    ASSERT_TRUE(t.currentLineStyle().has_value());
    EXPECT_EQ(t.currentLineStyle()->elementType(), pmh_NO_TYPE);
    EXPECT_EQ(t.currentLineStyle()->attributesToAdd().background().color(), rgb(0xee, 0xee, 0xee));
    EXPECT_FALSE(t.editorTextColor().has_value());
}

TEST(StyleSheetStyles, EmptyThemeStillPaintsMarkAndStrike)
{
    const HGMarkdownTheme t = theme("");
    ASSERT_EQ(t.styles().size(), 2);
    EXPECT_EQ(t.styles()[0].elementType(), pmh_MARK);
    EXPECT_TRUE(t.styles()[0].attributesToAdd().properties().isEmpty());
    EXPECT_EQ(t.styles()[1].elementType(), pmh_STRIKE);
    EXPECT_TRUE(t.styles()[1].attributesToAdd().fontStrikeOut());
    EXPECT_FALSE(t.styles()[1].attributesToAdd().hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_TRUE(t.errors().isEmpty());
}

TEST(StyleSheetStyles, ErrorsCarryTheirLineAndBrokenTextIsMarked)
{
    const HGMarkdownTheme t = theme("H1\ncolor: 12\n\nH2\n\n\xff\xfe\ncolor: 000000\n");
    const QStringList expected = {
        QStringLiteral("(Line 2): Value '12' is not a valid color value: it should be a "
                       "hexadecimal number, 6 or 8 characters long."),
        QStringLiteral("(Line 4): No style attributes defined for style rule 'H2'"),
        QStringLiteral("<broken error message>"), // the rule name is not UTF-8
    };
    EXPECT_EQ(t.errors(), expected);
    const HGMarkdownTheme quiet = HGMarkdownTheme::fromStyleSheet("H1\ncolor: 12\n", fontOfSize(14), false);
    EXPECT_TRUE(quiet.errors().isEmpty());
}

TEST(StyleSheetStyles, DefaultStyles)
{
    const QList<HGMarkdownHighlightingStyle> &styles = HGMarkdownHighlightingStyle::defaultStyles();
    const QList<int> kinds = {pmh_H1, pmh_H2, pmh_H3, pmh_H4, pmh_H5, pmh_H6, pmh_HRULE,
                              pmh_LIST_BULLET, pmh_LIST_ENUMERATOR, pmh_LINK, pmh_AUTO_LINK_URL,
                              pmh_AUTO_LINK_EMAIL, pmh_IMAGE, pmh_REFERENCE, pmh_CODE, pmh_EMPH,
                              pmh_STRONG, pmh_STRIKE, pmh_MARK, pmh_HTML_ENTITY, pmh_COMMENT,
                              pmh_VERBATIM, pmh_BLOCKQUOTE};
    ASSERT_EQ(styles.size(), 23);
    for (int i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(styles[i].elementType(), kinds[i]) << i;
    EXPECT_EQ(&styles, &HGMarkdownHighlightingStyle::defaultStyles()); // made once

    const auto hsb = [](float h, float s, float b) { return QColor::fromHsvF(h, s, b, 1.0f); };
    EXPECT_EQ(styles[0].attributesToAdd().foreground().color(), hsb(0.67f, 1.0f, 0.4f));
    EXPECT_EQ(styles[0].attributesToAdd().background().color(), hsb(0.67f, 0.2f, 1.0f));
    EXPECT_EQ(styles[0].fontTraitsToAdd(), quint64(HGBoldFontMask));
    EXPECT_EQ(styles[15].fontTraitsToAdd(), quint64(HGItalicFontMask));
    EXPECT_FALSE(styles[7].attributesToAdd().hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_TRUE(styles[17].attributesToAdd().fontStrikeOut());
    EXPECT_FALSE(styles[17].attributesToAdd().hasProperty(QTextFormat::ForegroundBrush));
    const HGMarkdownHighlightingStyle &quote = styles[22];
    EXPECT_EQ(quote.fontTraitsToAdd(), quint64(HGUnboldFontMask));
    EXPECT_EQ(quote.attributesToRemove(), QList<int>{QTextFormat::BackgroundBrush});
}

TEST(StyleSheetStyles, ClearTraitMaskBringsFontsBackToTheEditorFont)
{
    EXPECT_EQ(HGMarkdownHighlightingStyle::clearFontTraitMask(HGBoldFontMask),
              quint64(HGItalicFontMask | HGUnitalicFontMask | HGBoldFontMask | HGExpandedFontMask
                      | HGCondensedFontMask));
    for (bool bold : {false, true}) {
        for (bool italic : {false, true}) {
            QFont editor = fontOfSize(14);
            editor.setBold(bold);
            editor.setItalic(italic);
            const quint64 mask = HGMarkdownHighlightingStyle::clearFontTraitMask(
                HGMarkdownHighlightingStyle::fontTraits(editor));
            QFont painted = fontOfSize(14);
            painted.setBold(!bold);
            painted.setItalic(!italic);
            const QFont cleared = HGMarkdownHighlightingStyle::fontByApplyingTraits(painted, mask);
            EXPECT_EQ(cleared.bold(), bold);
            EXPECT_EQ(cleared.italic(), italic);
        }
    }
}

} // namespace
