#include "highlight/pmh_parser.h"

#include <gtest/gtest.h>

TEST(HighlightParserKind, KindByNameMatchesExactNames)
{
    EXPECT_EQ(pmh_element_kind_by_name("LINK"), pmh_LINK);
    EXPECT_EQ(pmh_element_kind_by_name("STRIKE"), pmh_STRIKE);
    EXPECT_EQ(int(pmh_element_kind_by_name("STRIKE")), 25);
    EXPECT_EQ(int(pmh_element_kind_by_name("NOTE")), 24);
    EXPECT_EQ(pmh_element_kind_by_name("H6"), pmh_H6);
    EXPECT_EQ(pmh_element_kind_by_name("strike"), pmh_NO_TYPE);
    EXPECT_EQ(pmh_element_kind_by_name(""), pmh_NO_TYPE);
    EXPECT_EQ(pmh_element_kind_by_name("RAW"), pmh_NO_TYPE);
    EXPECT_EQ(pmh_element_kind_by_name("H1 "), pmh_NO_TYPE);
    EXPECT_EQ(int(pmh_NO_TYPE), 30);
}

TEST(HighlightParserKind, EveryLanguageKindNameRoundTrips)
{
    for (int k = 0; k < pmh_NUM_LANG_TYPES; ++k) {
        const char *name = pmh_element_kind_name(pmh_element_kind(k));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(int(pmh_element_kind_by_name(name)), k) << name;
    }
    EXPECT_EQ(pmh_element_kind_name(pmh_RAW_LIST), nullptr);
}
