#include "render/RichTextPage.h"

#include <gtest/gtest.h>

TEST(RichTextPage, WrapsTheBodyInThePageWithItsStyleSheet)
{
    const QByteArray expected =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n<style>\n"
        "body{font-family:\"SF UI Display\",\".PingFang SC\",\"PingFang SC\",\"Neue Haas Grotesk Text Pro\","
        "\"Arial Nova\",\"Segoe UI\",\"Microsoft YaHei\",\"Microsoft JhengHei\",\"Helvetica Neue\","
        "\"Source Han Sans SC\",\"Noto Sans CJK SC\",\"Source Han Sans CN\",\"Noto Sans SC\",\"Source Han Sans TC\","
        "\"Noto Sans CJK TC\",\"Hiragino Sans GB\",sans-serif;font-size:12px;line-height:1.5em;}\n"
        "h1,h2,h3,h4,h5,h6{font-family:\"PT Sans\",\"SF UI Display\",\".PingFang SC\",\"PingFang SC\","
        "\"Neue Haas Grotesk Text Pro\",\"Arial Nova\",\"Segoe UI\",\"Microsoft YaHei\",\"Microsoft JhengHei\","
        "\"Helvetica Neue\",\"Source Han Sans SC\",\"Noto Sans CJK SC\",\"Source Han Sans CN\",\"Noto Sans SC\","
        "\"Source Han Sans TC\",\"Noto Sans CJK TC\",\"Hiragino Sans GB\",sans-serif;}\n"
        "h1{font-size:1.6rem;}\nh2{font-size:1.4rem;}\nh3{font-size:1.2rem;}\nh4,h5,h6{font-size:1.0rem;}\n"
        "ul,dl,dd{margin-left:16px;padding-left:0;}\nli{margin-left:4px;}\n"
        "</style>\n</head>\n<body> <p>Gr\xc3\xbc\xc3\x9f" "e</p> </body>\n</html>\n";
    EXPECT_EQ(RichTextPage::wrap(QString::fromUtf8("<p>Grüße</p>")), expected);
}

TEST(RichTextPage, AbsoluteImageSourcesBecomeRelativeOnlyForAbsoluteFolders)
{
    const struct {
        const char *markdown;
        int folderType;
        const char *contains;
    } cases[] = {
        {"![a](/media/a.png)", 11, "src=\"media/a.png\""},
        {"![a](/media/a.png)", 10, "src=\"/media/a.png\""},
        {"![a](/media/a.png)", 0, "src=\"/media/a.png\""},
        {"![a](media/a.png) ![b](/b.png)", 11, "src=\"media/a.png\""},
    };
    for (const auto &c : cases) {
        const QByteArray page = RichTextPage::pageWithMarkdown(QString::fromUtf8(c.markdown), c.folderType);
        EXPECT_TRUE(page.contains(c.contains)) << c.markdown << " " << c.folderType << "\n" << page.toStdString();
    }
    EXPECT_EQ(RichTextPage::absoluteSourcesToRelative(QStringLiteral("<img src=\"/x.png\"><img src=\"/y.png\">")),
              QStringLiteral("<img src=\"x.png\"><img src=\"y.png\">"));
}
