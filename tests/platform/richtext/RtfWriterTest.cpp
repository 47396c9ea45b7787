#include "platform/richtext/RtfWriter.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Group depth never drops below zero and ends at zero, escaped braces aside.
bool bracesBalance(const QByteArray &rtf)
{
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}' && --depth < 0)
            return false;
    }
    return depth == 0;
}

QByteArray rtfOfHtml(const QString &html, int *images = nullptr)
{
    QTextDocument document;
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic.png")), pngBytes(40, 20));
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("wide.png")), pngBytes(2000, 100));
    document.setHtml(html);
    const RichTextResult result = RtfWriter::write(document);
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    if (images)
        *images = result.images;
    return result.bytes;
}

} // namespace

TEST(RtfWriter, EscapesSpecialCharactersAndWritesUtf16UnitsSigned)
{
    const struct {
        QString text;
        QByteArray rtf;
    } cases[] = {
        {QStringLiteral("a\\b{c}"), "a\\\\b\\{c\\}"},
        {QStringLiteral("x\ty"), "x\\tab y"},
        {QString::fromUtf8("Grüße"), "Gr\\u252?\\u223?e"},
        {QString::fromUtf8("日本"), "\\u26085?\\u26412?"},
        {QString::fromUtf8("😀"), "\\u-10179?\\u-8704?"},
        {QString::fromUtf8("a\u2028b"), "a\\line b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RtfWriter::escape(c.text), c.rtf) << c.text.toStdString();
}

TEST(RtfWriter, WritesHeadingsListsTablesLinksAndPictures)
{
    int images = 0;
    const QByteArray rtf = rtfOfHtml(QStringLiteral(
        "<h1>One</h1><h2>Two</h2><h3>Three</h3>"
        "<p>plain <b>bold</b> <i>it</i> <code>code</code> <a href=\"https://example.com/?q=&quot;x\">web</a>"
        " <a href=\"#two\">jump</a></p>"
        "<ol><li>first</li><li>second</li></ol><p>between</p><ol><li>again</li></ol>"
        "<ul><li>dot</li></ul><p>after</p><ul><li>dot again</li></ul>"
        "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"
        "<blockquote>quoted</blockquote>"
        "<p><img src=\"pic.png\"> <img src=\"missing.png\"></p>"),
        &images);

    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"));
    EXPECT_TRUE(bracesBalance(rtf));
    for (int level = 1; level <= 3; ++level)
        EXPECT_TRUE(rtf.contains("\\s" + QByteArray::number(level) + "\\outlinelevel" + QByteArray::number(level - 1)));
    EXPECT_TRUE(rtf.contains("\\fs51"));  // heading 1 at 25.5 pt
    EXPECT_TRUE(rtf.contains("{\\b bold}"));
    EXPECT_TRUE(rtf.contains("{\\i it}"));
    EXPECT_TRUE(rtf.contains("\\f1 code}"));
    EXPECT_TRUE(rtf.contains("HYPERLINK \"https://example.com/?q=%22x\""));
    EXPECT_TRUE(rtf.contains("HYPERLINK \\\\l \"two\""));
    // Each numbered list is a list of its own, so the second starts again at 1; bullet lists share one.
    EXPECT_EQ(rtf.count("\\listoverride\\listid"), 3);
    EXPECT_EQ(rtf.count("\\levelnfc0"), 2);
    EXPECT_EQ(rtf.count("\\levelnfc23"), 1);
    EXPECT_EQ(rtf.count("\\levelstartat1{\\leveltext\\'02"), 2);
    EXPECT_TRUE(rtf.contains("\\ls2\n{\\listtext 1.\\tab}again\\par"));
    EXPECT_EQ(rtf.count("\\ls3"), 3); // the override and both bullet lists
    EXPECT_EQ(rtf.count("{\\listtext\\'95\\tab}"), 2);
    // A row definition starts each row; the cells' paragraph properties carry on from the first.
    EXPECT_EQ(rtf.count("\\trowd"), 2);
    EXPECT_EQ(rtf.count("\\intbl"), 1);
    EXPECT_EQ(rtf.count("\\row\n"), 2);
    EXPECT_EQ(rtf.count("\\cell\n"), 4);
    EXPECT_TRUE(rtf.contains("\\s8"));
    EXPECT_EQ(images, 1); // a picture that cannot be loaded is left out
    EXPECT_EQ(rtf.count("\\pngblip"), 1);
    EXPECT_TRUE(rtf.contains("\\picwgoal800\\pichgoal400"));
}

TEST(RtfWriter, AlignsParagraphsAndCellsAsTheTextDoes)
{
    const QByteArray rtf = rtfOfHtml(QStringLiteral("<table><tr><td>a</td><td align=\"center\">b</td>"
                                                    "<td align=\"right\">c</td></tr></table>"
                                                    "<p align=\"justify\">j</p><p>left</p>"));
    EXPECT_TRUE(bracesBalance(rtf));
    EXPECT_TRUE(rtf.contains("\\qc\nb\\cell")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\qr\nc\\cell"));
    EXPECT_TRUE(rtf.contains("\\qj\nj\\par"));
    EXPECT_EQ(rtf.count("\\q"), 3); // nothing for text at the start of its lines
}

TEST(RtfWriter, ScalesWidePicturesToTheTextWidthAndIsDeterministic)
{
    const QString html = QStringLiteral("<p><img src=\"wide.png\"></p>");
    const QByteArray rtf = rtfOfHtml(html);
    EXPECT_TRUE(rtf.contains("\\picwgoal" + QByteArray::number(RtfWriter::kTextWidthTwips) + "\\pichgoal482"));
    EXPECT_EQ(rtf, rtfOfHtml(html));
}

TEST(RtfWriter, EmptyDocumentIsOneEmptyParagraph)
{
    const QByteArray rtf = rtfOfHtml(QString());
    EXPECT_TRUE(bracesBalance(rtf));
    EXPECT_EQ(rtf.count("\\par\n"), 1);
}

TEST(RtfWriter, TextRunsAndCodeLinesHoldOnlyTheirText)
{
    const QByteArray rtf = rtfOfHtml(QStringLiteral("<p>Plain <b>bold</b>, then <i>it</i>. <s>gone</s></p>"
                                                    "<pre>x = 1\n  y</pre>"));
    // A space ends a control word; a run in the paragraph's own format is its text alone.
    EXPECT_TRUE(rtf.contains("\nPlain {\\b bold}, then {\\i it}. {\\strike gone}\\par\n")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\nx = 1\\par\n")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\n  y\\par\n")) << rtf.constData();
}

TEST(RtfWriter, KeepsOnlyBookmarksThatLinksJumpToAndFormatsOneRunLinksInTheirResult)
{
    const QByteArray rtf = rtfOfHtml(QStringLiteral(
        "<p><a href=\"#later\">forward</a> <a href=\"https://a.example\">one</a><a href=\"https://b.example\">two "
        "<b>bold</b></a></p><h2><a name=\"later\"></a>Later</h2><h2><a name=\"unused\"></a>Unused</h2>"));
    EXPECT_TRUE(bracesBalance(rtf));
    EXPECT_EQ(rtf.count("{\\*\\bkmkstart later}{\\*\\bkmkend later}"), 1) << rtf.constData();
    EXPECT_FALSE(rtf.contains("unused}")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("HYPERLINK \\\\l \"later\"}{\\fldrslt\\ul\\cf1 forward}}")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("HYPERLINK \"https://a.example\"}{\\fldrslt\\ul\\cf1 one}}")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("HYPERLINK \"https://b.example\"}{\\fldrslt {\\ul\\cf1 two }{\\b\\ul\\cf1 bold}}}"))
        << rtf.constData();
    // A heading's runs are bold through the paragraph alone.
    EXPECT_TRUE(rtf.contains("\nUnused\\par")) << rtf.constData();
}
