// Delimiter scans answered from their memo find what the plain scans find: the parser as built,
// with the memo from the first scan on, and without any memo give the same HTML.
#include "tests/hoedown/HoedownTestSupport.h"
#include "tests/hoedown/ParserVariants.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using NewFn = hoedown_document *(*)(const hoedown_renderer_callbacks *, hoedown_extension_flags, size_t);
using RenderFn = void (*)(hoedown_document *, hoedown_buffer *, const uint8_t *, size_t);
using DestroyFn = void (*)(hoedown_document *);

struct Parser {
    NewFn create;
    RenderFn render;
    DestroyFn destroy;
};

const Parser kShipped{hoedown_document_new, hoedown_document_render, hoedown_document_destroy};
const Parser kMemoAlways{memo_always_document_new, memo_always_document_render, memo_always_document_destroy};
const Parser kMemoNever{memo_never_document_new, memo_never_document_render, memo_never_document_destroy};

std::string renderWith(const Parser &p, const std::string &markdown, unsigned int extensions)
{
    hoedown_renderer_callbacks *renderer = hoedown_html_renderer_create(0x1C, 6);
    hoedown_document *doc = p.create(renderer, extensions, 16);
    hoedown_buffer *out = hoedown_buffer_create(64);
    p.render(doc, out, reinterpret_cast<const uint8_t *>(markdown.data()), markdown.size());
    std::string html = hoedown_test::str(out);
    hoedown_buffer_free(out);
    p.destroy(doc);
    hoedown_html_renderer_destroy(renderer);
    return html;
}

constexpr unsigned int kExtensionSets[] = {0, 0x237F, 0x7BFF};

// Every parser renders `markdown` as the one without a memo does.
void expectSameEverywhere(const std::string &markdown)
{
    for (unsigned int ext : kExtensionSets) {
        const std::string plain = renderWith(kMemoNever, markdown, ext);
        ASSERT_EQ(renderWith(kMemoAlways, markdown, ext), plain) << "extensions " << ext << ": " << markdown;
        ASSERT_EQ(renderWith(kShipped, markdown, ext), plain) << "extensions " << ext << ": " << markdown;
    }
}

std::string repeatText(const std::string &s, size_t n)
{
    std::string r;
    for (size_t i = 0; i < n; ++i)
        r += s;
    return r;
}

} // namespace

TEST(DelimiterMemo, RandomTextsOfBracketsEmphasisAndCodeRenderAlike)
{
    // Dense in what the scans stop at or jump over, including backslashes before stops.
    const std::string alphabet = "[[]]()**__~~==``\\\\\"^!  \n\naab";
    std::mt19937 rng(12);
    for (int round = 0; round < 1500; ++round) {
        std::string text(rng() % 160, ' ');
        for (char &c : text)
            c = alphabet[rng() % alphabet.size()];
        expectSameEverywhere(text);
        if (HasFatalFailure())
            return;
    }
}

TEST(DelimiterMemo, RepeatedOpenersRenderAlike)
{
    // Long enough for the shipped parser to build its memo, short enough for the plain scans.
    for (const std::string unit : {"[a][", "*[a][", "_[a][ ", "~~[a][", "==[a][", "^([a][", "\"[a][", "[a]`[",
                                   "\\[a][", "[a\\][", "*[a](", "[`a][", "*a [b]("}) {
        SCOPED_TRACE(unit);
        expectSameEverywhere(repeatText(unit, 1000));
        expectSameEverywhere(repeatText(unit, 500) + "]" + repeatText(unit, 500) + "*)");
    }
}
