// Growable buffers and pointer stacks.
#include "tests/hoedown/HoedownTestSupport.h"

#include "hoedown/stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using hoedown_test::str;

TEST(Buffer, GrowsLinearlyInStepsOfTheUnit)
{
    hoedown_buffer *b = hoedown_buffer_create(64);
    const std::string text(130, 'x');
    hoedown_buffer_put(b, reinterpret_cast<const uint8_t *>(text.data()), 1);
    EXPECT_EQ(b->asize, 64u);
    hoedown_buffer_put(b, reinterpret_cast<const uint8_t *>(text.data()), 64);
    EXPECT_EQ(b->asize, 128u);
    hoedown_buffer_put(b, reinterpret_cast<const uint8_t *>(text.data()), 65);
    EXPECT_EQ(b->size, 130u);
    EXPECT_EQ(b->asize, 192u);
    hoedown_buffer_free(b);
}

TEST(Buffer, PutOfNothingOntoAFreshBufferAllocatesNothing)
{
    hoedown_buffer *b = hoedown_buffer_create(64);
    hoedown_buffer_put(b, reinterpret_cast<const uint8_t *>(""), 0);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(b->asize, 0u);
    hoedown_buffer_free(b);
    hoedown_buffer_free(nullptr);
}

TEST(Buffer, CstrTerminatesOutsideTheContentsAndGrowsOnce)
{
    hoedown_buffer *b = hoedown_buffer_create(64);
    const char *s = hoedown_buffer_cstr(b);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(b->asize, 64u);
    EXPECT_EQ(b->size, 0u);
    const uint8_t *before = b->data;
    hoedown_buffer_cstr(b);
    EXPECT_EQ(b->data, before);
    EXPECT_EQ(b->asize, 64u);
    hoedown_buffer_put_cstring(b, "abc");
    EXPECT_STREQ(hoedown_buffer_cstr(b), "abc");
    EXPECT_EQ(b->size, 3u);
    hoedown_buffer_free(b);
}

TEST(Buffer, PrintfLongerThanTheFreeSpaceEqualsOnePut)
{
    hoedown_buffer *b = hoedown_buffer_create(8);
    hoedown_buffer_putc(b, '>');
    const std::string longText(300, 'y');
    hoedown_buffer_printf(b, "%s-%d", longText.c_str(), 42);
    EXPECT_EQ(str(b), ">" + longText + "-42");
    hoedown_buffer_printf(b, "%s", "");
    EXPECT_EQ(b->size, 1u + 300u + 3u);
    hoedown_buffer_free(b);
}

TEST(Buffer, HasPrefixReportsTheFirstDifference)
{
    struct Case {
        const char *contents;
        int expected;
    } cases[] = {
        {"mailto:a@b.c", 0},
        {"mail", 0},
        {"http://x", 'h' - 'm'},
        {"", 0},
    };
    for (const Case &c : cases) {
        hoedown_buffer *b = hoedown_buffer_create(16);
        hoedown_buffer_put_cstring(b, c.contents);
        EXPECT_EQ(hoedown_buffer_has_prefix(b, "mailto:"), c.expected) << c.contents;
        hoedown_buffer_free(b);
    }
}

TEST(Stack, StartsAtEightAndDoublesWhenFull)
{
    hoedown_stack st;
    hoedown_stack_init(&st, 0);
    EXPECT_EQ(st.asize, 8u);
    int items[9];
    for (int &i : items)
        hoedown_stack_push(&st, &i);
    EXPECT_EQ(st.size, 9u);
    EXPECT_EQ(st.asize, 16u);
    EXPECT_EQ(st.item[8], &items[8]);
    EXPECT_EQ(st.item[9], nullptr);
    hoedown_stack_uninit(&st);
}

TEST(BufferDeathTest, WritingToABorrowedViewStops)
{
    hoedown_buffer view;
    std::memset(&view, 0, sizeof view);
    EXPECT_DEATH(hoedown_buffer_putc(&view, 'x'), "buf && buf->unit");
}

TEST(Buffer, LargeBuffersGrowByAQuarterAtLeast)
{
    hoedown_buffer *b = hoedown_buffer_create(64);
    hoedown_buffer_grow(b, 64 * 1024);
    EXPECT_EQ(b->asize, 64u * 1024u);
    hoedown_buffer_grow(b, 64 * 1024 + 1);
    EXPECT_EQ(b->asize, 80u * 1024u);
    hoedown_buffer_free(b);
}
