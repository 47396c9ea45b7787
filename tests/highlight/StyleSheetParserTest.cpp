// The `.style` parser: rule grouping, attribute records and the error messages with their lines.
#include "highlight/pmh_styleparser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Errors = std::vector<std::pair<unsigned, std::string>>;

void collectErrors(const char *message, unsigned line, void *context)
{
    static_cast<Errors *>(context)->emplace_back(line, message);
}

struct SheetDeleter {
    void operator()(pmh_style_sheet *s) const { pmh_release_style_sheet(s); }
};
using Sheet = std::unique_ptr<pmh_style_sheet, SheetDeleter>;

Sheet parse(const char *text, Errors *errors)
{
    return Sheet(pmh_parse_style_sheet(text, collectErrors, errors));
}

// The attributes of a list in the order of their lines.
std::vector<const pmh_style_attribute *> inLineOrder(const pmh_style_attribute *list)
{
    std::vector<const pmh_style_attribute *> out;
    for (; list; list = list->next)
        out.insert(out.begin(), list);
    return out;
}

int countEntries(const pmh_style_sheet *s)
{
    int n = 0;
    for (auto *e : s->element_styles)
        n += e != nullptr;
    return n;
}

const std::string kNotHex = "Value '%s' is not a valid color value: it should be a hexadecimal "
                            "number, 6 or 8 characters long.";

std::string fill(std::string format, const std::string &a)
{
    return format.replace(format.find("%s"), 2, a);
}

TEST(StyleSheetParser, BrokenSheetReportsEachErrorWithItsLine)
{
    const char *text =
        "# a broken theme\n"                   // 1
        "H1\n"                                  // 2  header without attributes
        "\n"                                    // 3
        "NOSUCH\n"                              // 4  unknown rule name
        "color: ff0000\n"                       // 5
        "\n"                                    // 6
        "H2\n"                                  // 7
        "color ff0000\n"                        // 8  no operator
        "color: fff\n"                          // 9  too short
        "background: ffgg00\n"                  // 10 not hexadecimal
        "font-size: big\n"                      // 11 no number
        "font-style: bold, Wavy\n"              // 12 unknown style, bold kept
        "caret: 80ff0000\n";                    // 13 fine
    Errors errors;
    Sheet sheet = parse(text, &errors);
    const Errors expected = {
        {2, "No style attributes defined for style rule 'H1'"},
        {4, "Style rule 'NOSUCH' is not a language element type name or one of the following: "
            "'editor', 'editor-current-line', 'editor-selection'"},
        {8, "Invalid attribute definition: str does not contain an assignment operator (':' or "
            "'='): 'color ff0000'"},
        {9, fill(kNotHex, "fff")},
        {10, "Value 'ffgg00' is not a valid color value: the character 'g' is invalid. The color "
             "value should be a hexadecimal number, 6 or 8 characters long."},
        {11, "Value ' big' is invalid for attribute 'font-size'"},
        {12, "Value 'wavy' is invalid for attribute 'font-style'"},
    };
    EXPECT_EQ(errors, expected);

    // Only H2 made an entry; it keeps the style line (bold only) and the caret colour.
    ASSERT_EQ(countEntries(sheet.get()), 1);
    auto attrs = inLineOrder(sheet->element_styles[0]);
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_EQ(attrs[0]->type, pmh_attr_font_style);
    EXPECT_TRUE(attrs[0]->value.font_styles.bold);
    EXPECT_FALSE(attrs[0]->value.font_styles.italic);
    EXPECT_EQ(attrs[1]->type, pmh_attr_caret_color);
    EXPECT_EQ(attrs[1]->lang_element_type, pmh_H2);
}

TEST(StyleSheetParser, RecordsKeepKindsValuesAndReverseLineOrder)
{
    const char *text = "editor\n"
                       "  foreground : 657b83   # text\n"
                       "background= fdf6e3\n"
                       "caret-color: 80ff0000\n"
                       "font-family:  Source Code Pro  \n"
                       "line-height: 1.4\n"
                       "font-size: +2\n";
    Errors errors;
    Sheet sheet = parse(text, &errors);
    EXPECT_TRUE(errors.empty());
    const pmh_style_attribute *first = sheet->editor_styles;
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "font-size"); // the last line comes first
    auto attrs = inLineOrder(first);
    ASSERT_EQ(attrs.size(), 6u);
    for (auto *a : attrs)
        EXPECT_EQ(a->lang_element_type, pmh_NO_TYPE);

    EXPECT_STREQ(attrs[0]->name, "foreground");
    EXPECT_EQ(attrs[0]->type, pmh_attr_foreground_color);
    EXPECT_EQ(attrs[0]->value.colour.red, 0x65);
    EXPECT_EQ(attrs[0]->value.colour.green, 0x7b);
    EXPECT_EQ(attrs[0]->value.colour.blue, 0x83);
    EXPECT_EQ(attrs[0]->value.colour.alpha, 255);
    EXPECT_EQ(attrs[1]->type, pmh_attr_background_color);
    EXPECT_EQ(attrs[2]->type, pmh_attr_caret_color);
    EXPECT_EQ(attrs[2]->value.colour.red, 255);
    EXPECT_EQ(attrs[2]->value.colour.alpha, 128);
    EXPECT_EQ(attrs[3]->type, pmh_attr_font_family);
    EXPECT_STREQ(attrs[3]->value.text, "Source Code Pro");
    EXPECT_EQ(attrs[4]->type, pmh_attr_other);
    EXPECT_STREQ(attrs[4]->name, "line-height");
    EXPECT_STREQ(attrs[4]->value.text, "1.4");
    EXPECT_EQ(attrs[5]->value.font_size.size_pt, 2);
    EXPECT_TRUE(attrs[5]->value.font_size.is_relative);
}

TEST(StyleSheetParser, ElementRulesFillTheTableInTextOrder)
{
    const char *text = "STRONG\ncolor: 000001\n\n"
                       "H1: the big one\ncolor: 000002\n\n"
                       "editor-selection\nbackground: 000003\n\n"
                       "STRONG\ncolor: 000004\n\n"
                       "EMPH\ncolor: 1\n\n" // all attributes rejected: an empty entry
                       "LINK\ncolor: 000005\n\n"
                       "editor-current-line\nbackground: 000006\n\n"
                       "editor-current-line\nbackground: 000007\n";
    Errors errors;
    Sheet sheet = parse(text, &errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 14u);

    const pmh_element_kind kinds[] = {pmh_STRONG, pmh_H1, pmh_STRONG};
    const int blues[] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(sheet->element_styles[i], nullptr) << i;
        EXPECT_EQ(sheet->element_styles[i]->lang_element_type, kinds[i]);
        EXPECT_EQ(sheet->element_styles[i]->value.colour.blue, blues[i]);
    }
    EXPECT_EQ(sheet->element_styles[3], nullptr);
    ASSERT_NE(sheet->element_styles[4], nullptr);
    EXPECT_EQ(sheet->element_styles[4]->lang_element_type, pmh_LINK);
    EXPECT_EQ(sheet->element_styles[5], nullptr);

    EXPECT_EQ(sheet->editor_selection_styles->value.colour.blue, 3);
    // A later editor rule of the same name replaces the earlier one.
    ASSERT_NE(sheet->editor_current_line_styles, nullptr);
    EXPECT_EQ(sheet->editor_current_line_styles->value.colour.blue, 7);
    EXPECT_EQ(sheet->editor_current_line_styles->next, nullptr);
    EXPECT_EQ(sheet->editor_styles, nullptr);
}

TEST(StyleSheetParser, ColourValues)
{
    struct Case {
        const char *value;
        int r, g, b, a; // r < 0: rejected
        const char *error;
    } cases[] = {
        {"ff0000", 255, 0, 0, 255, nullptr},
        {"80ff0000", 255, 0, 0, 128, nullptr},
        {"  00Aa10  ", 0, 0xaa, 0x10, 255, nullptr},
        {"0x00ff", 0, 0, 255, 255, nullptr},   // strtoll's prefix is accepted
        {"ff0000 # red", 255, 0, 0, 255, nullptr},
        {"ffff", -1, 0, 0, 0, "Value 'ffff' is not a valid color value: it should be a "
                              "hexadecimal number, 6 or 8 characters long."},
        {"fffffff", -1, 0, 0, 0, "Value 'fffffff' is not a valid color value: it should be a "
                                 "hexadecimal number, 6 or 8 characters long."},
        {"ff00fg", -1, 0, 0, 0, "Value 'ff00fg' is not a valid color value: the character 'g' is "
                                "invalid. The color value should be a hexadecimal number, 6 or 8 "
                                "characters long."},
        {"ff 000", -1, 0, 0, 0, "Value 'ff 000' is not a valid color value: the character ' ' is "
                                "invalid. The color value should be a hexadecimal number, 6 or 8 "
                                "characters long."},
        // A non-ASCII character is named whole, so the message stays valid UTF-8.
        {"ff\xc3\xa9" "000", -1, 0, 0, 0,
         "Value 'ff\xc3\xa9" "000' is not a valid color value: the character '\xc3\xa9' is "
         "invalid. The color value should be a hexadecimal number, 6 or 8 characters long."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const std::string text = std::string("CODE\ncolor: ") + c.value + "\n";
        Errors errors;
        Sheet sheet = parse(text.c_str(), &errors);
        if (c.r < 0) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].first, 2u);
            EXPECT_EQ(errors[0].second, c.error);
            EXPECT_EQ(sheet->element_styles[0], nullptr);
            continue;
        }
        EXPECT_TRUE(errors.empty());
        ASSERT_NE(sheet->element_styles[0], nullptr);
        const pmh_attr_colour_value &v = sheet->element_styles[0]->value.colour;
        EXPECT_EQ(v.red, c.r);
        EXPECT_EQ(v.green, c.g);
        EXPECT_EQ(v.blue, c.b);
        EXPECT_EQ(v.alpha, c.a);
    }
}

TEST(StyleSheetParser, FontSizesAndStyles)
{
    const char *text = "H3\n"
                       "font-size: 14pt\n"      // 2: the rest after the number is ignored
                       "font-size: -20\n"       // 3
                       "font-size:  +0\n"       // 4
                       "font-size: pt\n"        // 5: error
                       "font-style: Bold, ITALIC\n"            // 6
                       "font-style: underlined,through,bold\n" // 7
                       "font-style: bold,\n";   // 8: the empty item is reported
    Errors errors;
    Sheet sheet = parse(text, &errors);
    const Errors expected = {{5, "Value ' pt' is invalid for attribute 'font-size'"},
                             {8, "Value '' is invalid for attribute 'font-style'"}};
    EXPECT_EQ(errors, expected);
    auto a = inLineOrder(sheet->element_styles[0]);
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0]->value.font_size.size_pt, 14);
    EXPECT_FALSE(a[0]->value.font_size.is_relative);
    EXPECT_EQ(a[1]->value.font_size.size_pt, -20);
    EXPECT_TRUE(a[1]->value.font_size.is_relative);
    EXPECT_EQ(a[2]->value.font_size.size_pt, 0);
    EXPECT_TRUE(a[2]->value.font_size.is_relative);
    EXPECT_TRUE(a[3]->value.font_styles.bold);
    EXPECT_TRUE(a[3]->value.font_styles.italic);
    EXPECT_FALSE(a[3]->value.font_styles.underlined);
    EXPECT_TRUE(a[4]->value.font_styles.underlined);
    EXPECT_TRUE(a[4]->value.font_styles.strikethrough);
    EXPECT_TRUE(a[4]->value.font_styles.bold);
    EXPECT_FALSE(a[4]->value.font_styles.italic);
    EXPECT_TRUE(a[5]->value.font_styles.bold);
}

TEST(StyleSheetParser, LinesAndRuleGrouping)
{
    struct Case {
        const char *name;
        const char *text;
        Errors errors;
        int entries;
    } cases[] = {
        {"byte order mark and CRLF", "\xEF\xBB\xBFH1\r\ncolor: 000000\r\n\r\nH2\r\n", {{4, "No style attributes defined for style rule 'H2'"}}, 1},
        {"lone CR ends lines", "H1\rcolor: 000000\r\rH2\r", {{4, "No style attributes defined for style rule 'H2'"}}, 1},
        {"blank line of spaces and tabs separates", "H1\ncolor: 000000\n \t \nH2\ncolor: 000000\n", {}, 2},
        {"comments before a header are not the header", "# one\n  # two\nH1\n# inside\ncolor: 000000\n", {}, 1},
        {"rule of comments only says nothing", "H1\n# color: 000000\n\nNOSUCH\n#x\n", {}, 0},
        {"unknown rule without assignments says nothing", "NOSUCH\nwhatever\n",
         {{2, "Invalid attribute definition: str does not contain an assignment operator (':' or '='): 'whatever'"}}, 0},
        {"two rules without a blank line are one", "H1\ncolor: 000000\nH2\ncolor: 000001\n",
         {{3, "Invalid attribute definition: str does not contain an assignment operator (':' or '='): 'H2'"}}, 1},
        {"header name stops at an equals sign", "  H4=x\ncolor: 000000\n", {}, 1},
        {"empty header name", ":H1\ncolor: 000000\n",
         {{1, "Style rule '' is not a language element type name or one of the following: 'editor', 'editor-current-line', 'editor-selection'"}}, 0},
        {"rule names are case-sensitive", "h1\ncolor: 000000\n",
         {{1, "Style rule 'h1' is not a language element type name or one of the following: 'editor', 'editor-current-line', 'editor-selection'"}}, 0},
        {"empty text", "", {}, 0},
        {"header on the last line", "\n\nH6", {{3, "No style attributes defined for style rule 'H6'"}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Errors errors;
        Sheet sheet = parse(c.text, &errors);
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(countEntries(sheet.get()), c.entries);
    }
}

TEST(StyleSheetParser, OperatorIsSoughtPastACommentMark)
{
    // The name ends at "#", the operator is the first ":" or "=" after it, the value ends at "#".
    Errors errors;
    Sheet sheet = parse("CODE\ncolor # note: 00ff00 # green\n", &errors);
    EXPECT_TRUE(errors.empty());
    ASSERT_NE(sheet->element_styles[0], nullptr);
    EXPECT_STREQ(sheet->element_styles[0]->name, "color");
    EXPECT_EQ(sheet->element_styles[0]->value.colour.green, 255);
}

TEST(StyleSheetParser, ElementRulesBeyondTheTableAreReported)
{
    std::string text;
    for (int i = 0; i < 28; ++i)
        text += "CODE\ncolor: 000000\n\n";
    Errors errors;
    Sheet sheet = parse(text.c_str(), &errors);
    EXPECT_EQ(countEntries(sheet.get()), 26);
    const Errors expected = {
        {79, "Style rule 'CODE' is ignored: a style sheet holds at most 26 element rules"},
        {82, "Style rule 'CODE' is ignored: a style sheet holds at most 26 element rules"}};
    EXPECT_EQ(errors, expected);
}

TEST(StyleSheetParser, ParsesWithoutACallbackAndAttributeKindsByName)
{
    Sheet sheet(pmh_parse_style_sheet("H1\ncolor: zz\nfoo\n\nNOPE\nx: 1\n\nH2\ncolor: 000000\n",
                                      nullptr, nullptr));
    EXPECT_EQ(sheet->element_styles[0], nullptr); // H1 kept no attribute but holds its place
    ASSERT_NE(sheet->element_styles[1], nullptr);
    EXPECT_EQ(sheet->element_styles[1]->lang_element_type, pmh_H2);
    Sheet empty(pmh_parse_style_sheet(nullptr, nullptr, nullptr));
    EXPECT_EQ(countEntries(empty.get()), 0);

    const std::pair<const char *, pmh_attr_kind> names[] = {
        {"color", pmh_attr_foreground_color}, {"foreground", pmh_attr_foreground_color},
        {"foreground-color", pmh_attr_foreground_color}, {"background", pmh_attr_background_color},
        {"background-color", pmh_attr_background_color}, {"caret", pmh_attr_caret_color},
        {"caret-color", pmh_attr_caret_color}, {"font-size", pmh_attr_font_size},
        {"font-family", pmh_attr_font_family}, {"font-style", pmh_attr_font_style},
        {"Color", pmh_attr_other}, {"", pmh_attr_other}};
    for (auto [name, kind] : names)
        EXPECT_EQ(pmh_attr_kind_by_name(name), kind) << name;
}

} // namespace
