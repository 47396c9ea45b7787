// Whole documents rendered with the preview's settings, compared with reviewed HTML files.
#include "tests/hoedown/HoedownTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using hoedown_test::render;
using hoedown_test::RenderOptions;

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(Golden, PreviewSettingsDocument)
{
    const std::string dir = VORN_TEST_DATA_DIR;
    RenderOptions o;
    o.extensions = 0x237F;
    o.renderFlags = 0x1C;
    o.tocLevel = 6;
    const std::string markdown = readFile(dir + "/preview.md");
    ASSERT_FALSE(markdown.empty());
    EXPECT_EQ(render(markdown, o), readFile(dir + "/preview.html"));
    o.tocOnly = true;
    EXPECT_EQ(render(markdown, o), readFile(dir + "/preview.toc.html"));
}
