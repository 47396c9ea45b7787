// Character positions, the input reader over span chains, mapping back to the text, sorting and
// the every-kind document.
#include "tests/highlight/HighlightParserTestUtil.h"

#include "highlight/pmh_parser_private.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using HighlightTest::format;
using HighlightTest::ofKind;
using HighlightTest::parse;

namespace {

std::string readData(const char *name)
{
    QFile f(QStringLiteral(VORN_TEST_DATA_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll().toStdString();
}

TEST(HighlightParserDocument, EveryKindDocumentGivesTheExpectedSpans)
{
    const std::string text = readData("every_kind.md");
    EXPECT_EQ(format(parse(text)), readData("every_kind.expected"));
    EXPECT_EQ(format(parse(text, pmh_EXTENSION_NOTES)), readData("every_kind_notes.expected"));
}

TEST(HighlightParserPositions, PositionsCountCharactersNotBytes)
{
    // e-acute takes two bytes but one position: the x is at 1.
    EXPECT_EQ(format(parse("\xC3\xA9*x*\n")), "EMPH 1 4\n");
    // A four-byte character is one position too.
    EXPECT_EQ(format(parse("\xF0\x9F\x98\x80 *x*\n")), "EMPH 2 5\n");
    // A byte-order mark takes none; a stray continuation byte takes none.
    EXPECT_EQ(format(parse("\xEF\xBB\xBF# h\n")), "H1 0 4\n");
    EXPECT_EQ(format(parse("\x80\xBF*x*\n")), "EMPH 0 3\n");
}

TEST(HighlightParserPositions, LabelsAndAddressesKeepTheirMultiByteCharacters)
{
    auto spans = parse("\xEF\xBB\xBF[l\xC3\xA9]: /\xC3\xBC\n\n[l\xC3\xA9] <http://\xE2\x82\xAC>\n");
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].kind, "REFERENCE");
    EXPECT_EQ(spans[0].label, "l\xC3\xA9");
    EXPECT_EQ(spans[0].address, "/\xC3\xBC");
    EXPECT_EQ(spans[1].kind, "LINK");
    EXPECT_EQ(spans[1].pos, 10u);
    EXPECT_EQ(spans[1].address, "/\xC3\xBC");
    EXPECT_EQ(spans[2].address, "http://\xE2\x82\xAC");
}

TEST(HighlightParserResult, SortingOrdersEveryListByStart)
{
    pmh_Element **result = nullptr;
    pmh_parse_markdown("> *a*\n\n*b* and *c*\n\n- *d*\n", 0, &result);
    // Before sorting the newest element comes first, and the nested runs add theirs last.
    ASSERT_NE(result[pmh_EMPH], nullptr);
    EXPECT_EQ(result[pmh_EMPH]->pos, 2u);
    pmh_sort_elements(result);
    std::vector<uint64_t> starts;
    for (pmh_Element *e = result[pmh_EMPH]; e; e = e->next)
        starts.push_back(e->pos);
    EXPECT_EQ(starts, (std::vector<uint64_t>{2, 7, 15, 22}));
    EXPECT_EQ(result[pmh_RAW_LIST], nullptr);
    EXPECT_EQ(result[pmh_RAW], nullptr);
    EXPECT_EQ(result[pmh_EXTRA_TEXT], nullptr);
    EXPECT_EQ(result[pmh_SEPARATOR], nullptr);
    EXPECT_EQ(result[pmh_NO_TYPE], nullptr);
    EXPECT_NE(result[pmh_ALL], nullptr);
    pmh_release_elements(result);
    pmh_release_elements(nullptr);
}

// ---- the reader and the mapping over hand-made chains ----

class ChainFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&state, 0, sizeof state);
        lists = pmh_new_result();
        state.result = lists;
    }
    void TearDown() override
    {
        pmh_release_elements(lists);
        free(state.pieces);
        for (pmh_Element *e : owned) {
            free(e->text);
            delete e;
        }
    }
    // Chain elements built by the test itself (not in the result's ALL list).
    pmh_Element *raw(uint64_t pos, uint64_t end)
    {
        auto *e = new pmh_Element{};
        e->type = pmh_RAW;
        e->pos = pos;
        e->end = end;
        owned.push_back(e);
        return e;
    }
    pmh_Element *extra(const char *text)
    {
        auto *e = new pmh_Element{};
        e->type = pmh_EXTRA_TEXT;
        e->text = strdup(text);
        owned.push_back(e);
        return e;
    }
    void chain(std::initializer_list<pmh_Element *> spans)
    {
        pmh_Element *prev = nullptr;
        for (pmh_Element *s : spans) {
            if (prev)
                prev->next = s;
            prev = s;
        }
        state.first = *spans.begin();
        state.current = state.first;
        state.offset = state.first->pos;
    }
    // One read of at most max characters: the characters, or "<end>".
    std::string read(int max = 64)
    {
        char buf[64];
        int n = pmh_read_input(&state, buf, max);
        return n ? std::string(buf, size_t(n)) : std::string("<end>");
    }
    pmh_parser_state state;
    pmh_Element **lists = nullptr;
    std::vector<pmh_Element *> owned;
};

TEST_F(ChainFixture, ReaderEndsInputOnceAfterAnInsertedText)
{
    state.charbuf = "abcdef\n\n";
    chain({raw(0, 2), extra("XY"), raw(4, 6)});
    EXPECT_EQ(read(), "ab");
    EXPECT_EQ(read(1), "X");
    EXPECT_EQ(read(), "Y");
    EXPECT_EQ(read(), "<end>"); // the end of the inserted text, for this one read
    EXPECT_EQ(read(), "ef");    // the next read goes on with the next span
    EXPECT_EQ(read(), "<end>");
    EXPECT_EQ(read(), "<end>");
    EXPECT_EQ(state.transient_ends, 1u);
}

TEST_F(ChainFixture, ReaderStopsForGoodAtFFInInsertedTextAndAtNulInTheBuffer)
{
    state.charbuf = "ab\0cd";
    chain({raw(0, 5)});
    EXPECT_EQ(read(), "ab");
    EXPECT_EQ(read(), "<end>");
    EXPECT_EQ(read(), "<end>");

    chain({extra("a\xFF" "b"), raw(0, 2)});
    EXPECT_EQ(read(), "a");
    EXPECT_EQ(read(), "<end>");
    EXPECT_EQ(read(), "<end>");
}

TEST_F(ChainFixture, ElementAcrossSpansMapsToOnePiecePerSpanPart)
{
    // Run positions: "ab" = 0-1 (buffer 10-11), inserted "\n" = 2, "cde" = 3-5 (buffer 20-22).
    state.charbuf = "";
    chain({raw(10, 12), extra("\n"), raw(20, 23)});
    pmh_Element e{};
    e.type = pmh_EMPH;
    e.pos = 1;
    e.end = 5;
    pmh_add_element(&state, &e);
    std::vector<std::pair<uint64_t, uint64_t>> pieces;
    for (pmh_Element *p = lists[pmh_EMPH]; p; p = p->next)
        pieces.emplace_back(p->pos, p->end);
    EXPECT_EQ(pieces, (std::vector<std::pair<uint64_t, uint64_t>>{{11, 12}, {20, 22}}));
}

TEST_F(ChainFixture, RangeTextJoinsThePartsWithoutWhatLiesBetween)
{
    static const char text[] = "ab> cd\n";
    state.text = text;
    state.text_len = std::strlen(text);
    state.charbuf = text;
    chain({raw(0, 2), raw(4, 7)});
    char *joined = pmh_range_text(&state, 1, 4);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, "bcd");
    free(joined);
    EXPECT_EQ(pmh_range_text(&state, 3, 3), nullptr);
}

// ---- robustness ----

TEST(HighlightParserRobustness, AnyBytesParseWithoutCrashing)
{
    std::mt19937 rng(7);
    const std::string alphabet = "*_`~=[]()<>!#$&\\'\"-+.:;/ \t\n\r>aZ09\xC3\xA9\x80\xFF\xEF\xBB\xBF";
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const size_t len = rng() % 400;
        for (size_t i = 0; i < len; ++i)
            text += (round % 2) ? char(rng() % 255 + 1) : alphabet[rng() % alphabet.size()];
        for (int ext : {0, 1}) {
            pmh_Element **result = nullptr;
            pmh_parse_markdown(text.c_str(), ext, &result);
            pmh_sort_elements(result);
            const uint64_t limit = text.size() + 2;
            for (int k = 0; k < pmh_NUM_LANG_TYPES; ++k)
                for (pmh_Element *e = result[k]; e; e = e->next) {
                    EXPECT_LE(e->pos, e->end);
                    EXPECT_LE(e->end, limit);
                }
            pmh_release_elements(result);
        }
    }
}

TEST(HighlightParserRobustness, TextEndsAtItsFirstNul)
{
    const char text[] = "*a*\0*b*";
    EXPECT_EQ(format(parse(std::string(text, sizeof text - 1))), "EMPH 0 3\n");
}

TEST(HighlightParserRobustness, HugeLinesAndDeepNestingFinish)
{
    // A 1 MB line of openers, deep parentheses in a link, and deep quotes and lists.
    std::string line;
    while (line.size() < 1000 * 1000)
        line += "[*_`(<~~==$a ";
    for (const auto &span : parse(line))
        EXPECT_LE(span.end, line.size() + 2);
    EXPECT_TRUE(ofKind(parse("[a](" + std::string(200000, '(') + "\n"), "LINK").empty());
    EXPECT_EQ(ofKind(parse("[a](" + std::string(30, '(') + std::string(30, ')') + ")\n"), "LINK").size(), 1u);
    // Quotes and list items nest only as deep as runs go.
    std::string quotes(3000, '>');
    EXPECT_EQ(ofKind(parse(quotes + " x\n"), "BLOCKQUOTE").size(), size_t(PMH_MAX_RUN_DEPTH));
    std::string lists;
    for (int i = 0; i < 300; ++i)
        lists += std::string(size_t(4 * i), ' ') + "- x\n";
    EXPECT_EQ(ofKind(parse(lists), "LIST_BULLET").size(), size_t(PMH_MAX_RUN_DEPTH));
}

TEST(HighlightParserRobustness, NestingWithinTheDepthBoundGivesWhatUnboundedRunsGive)
{
    // Random documents of quotes, lists, indentation, headings and inlines, nested less deeply than
    // the bound, parse to the same elements with the bound and without it.
    const char *const pieces[] = {"> ", "> ", "- ", "* ", "+ ", "1. ", "    ", "  ", "# ", "### ", "*a*", "`c`",
                                  "[l](u)", "x y", "\n", "\n", "\n\n", "---", "***", "===", " ##", "<b>", "> > "};
    std::mt19937 rng(21);
    auto spansOf = [](const std::string &text, int extensions, int depth) {
        pmh_Element **result = nullptr;
        pmh_parse_markdown_to_depth(text.c_str(), extensions, depth, &result);
        pmh_sort_elements(result);
        std::string out;
        for (int k = 0; k < pmh_NUM_LANG_TYPES; ++k)
            for (pmh_Element *e = result[k]; e; e = e->next)
                out += std::to_string(k) + ' ' + std::to_string(e->pos) + ' ' + std::to_string(e->end) + '\n';
        pmh_release_elements(result);
        return out;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (size_t n = rng() % 40; n > 0; --n)
            text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        for (int ext : {0, 1})
            ASSERT_EQ(spansOf(text, ext, PMH_MAX_RUN_DEPTH), spansOf(text, ext, 1 << 30)) << text;
    }
    // Exactly at the bound nothing is lost yet.
    std::string atBound;
    for (int i = 0; i < PMH_MAX_RUN_DEPTH / 2; ++i)
        atBound += "> - ";
    atBound += "*x* [l](u)\n";
    EXPECT_EQ(spansOf(atBound, 0, PMH_MAX_RUN_DEPTH), spansOf(atBound, 0, 1 << 30));
}

} // namespace
