/*
 * Checks, on fixed strings, how HTML is reduced to the XML a note may hold and how the sheet's
 * static helpers make the pieces around it. Neither a window nor a server is needed. The pieces
 * meet in the note: data images are decoded to bytes, a media element names such bytes by their
 * hash, the sanitizer lets that element through, and the body is wrapped in the declared document.
 * The sanitizer table therefore includes the helper's own spelling of the media element, with a
 * space before the equals sign.
 */
#include "publish/ENMLSanitizer.h"
#include "publish/KPLPublishingToEvernoteWindowController.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

namespace {

using Sheet = KPLPublishingToEvernoteWindowController;

// Results are compared as whole strings, so attribute order, quoting and the closing of empty
// elements are fixed too.
TEST(ENMLSanitizer, KeepsTheMarkupElementsAndDropsTheRest)
{
    // What is missing decides what goes. A link with a refused address loses only its href and
    // keeps its text, while an image without a web address disappears altogether. A media element
    // without a type is dropped, but a to-do without a checked attribute stays.
    const struct {
        const char *html;
        const char *xml;
    } cases[] = {
        {"<p align=\"center\" class=\"c\" id=\"i\" onclick=\"x()\" style=\"color:red\">Hi</p>",
         "<p align=\"center\" style=\"color:red\">Hi</p>"},
        // Elements the service refuses go with their content.
        {"a<script>alert(1)</script>b<style>p{}</style>c", "abc"},
        {"<iframe src=\"https://x.example/\">in</iframe><form action=\"/x\"><button>go</button>"
         "<select><option>o</option></select><textarea>t</textarea></form>ok",
         "ok"},
        {"<object data=\"x\"><embed src=\"y\"></object><noscript>n</noscript><applet>a</applet>z", "z"},
        // Unknown elements leave their children.
        {"<article><section><em>kept</em></section></article>", "<em>kept</em>"},
        // Links: http, https, mailto only (also through white space or case).
        {"<a href=\"https://a.example/?q=1&amp;r=2\">a</a>", "<a href=\"https://a.example/?q=1&amp;r=2\">a</a>"},
        {"<a href=\"javascript:alert(1)\">j</a><a href=\" JaVa\tscript:x\">k</a><a href=\"mailto:me@x.example\">m</a>",
         "<a>j</a><a>k</a><a href=\"mailto:me@x.example\">m</a>"},
        {"<a href=\"file:///etc/passwd\" name=\"n\">f</a>", "<a name=\"n\">f</a>"},
        // Images only from the web.
        {"<img src=\"https://i.example/a.png\" alt=\"a\" onerror=\"x\">", "<img src=\"https://i.example/a.png\" alt=\"a\"/>"},
        {"<img src=\"/home/me/a.png\"><img src=\"data:image/png;base64,AAAA\"><img>", ""},
        // The note's own elements stay empty, with their attributes.
        {"<en-media type =\"image/png\" hash=\"0123\" style=\"width:5px\" onclick=\"x\"/>tail",
         "<en-media type=\"image/png\" hash=\"0123\" style=\"width:5px\"/>tail"},
        {"<en-media hash=\"0123\"/>x", "x"},
        {"<en-todo checked=\"true\"/><en-todo checked=\"false\"/><en-todo/>",
         "<en-todo checked=\"true\"/><en-todo checked=\"false\"/><en-todo/>"},
        // Check boxes become to-dos.
        {"<li><input type=\"checkbox\" checked disabled> done</li><li><input type=\"CHECKBOX\"> open</li>",
         "<li><en-todo checked=\"true\"/> done</li><li><en-todo/> open</li>"},
        // Text and attribute values come out escaped; comments go.
        {"<p title='a\"b&lt;'>1 &lt; 2 &amp; 3<!-- secret --></p>", "<p title=\"a&quot;b&lt;\">1 &lt; 2 &amp; 3</p>"},
        {"&nbsp;x<br>y<hr>", "\u00a0x<br/>y<hr/>"},
        // Unclosed and misnested markup still gives well-formed XML.
        {"<b><i>x</b>y", "<b><i>x</i></b>y"},
        {"<table><tr><td colspan=\"2\" class=\"c\">t</td></tr></table>",
         "<table><tr><td colspan=\"2\">t</td></tr></table>"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ENMLSanitizer::sanitizedBody(QString::fromUtf8(c.html)).toStdString(), std::string(c.xml)) << c.html;
    }
}

// With 600 nested levels, the innermost text must survive and the paragraph after them must stay
// outside.
TEST(ENMLSanitizer, DeepNestingKeepsItsText)
{
    QString html;
    for (int i = 0; i < 600; ++i) {
        html += QStringLiteral("<div>");
    }
    html += QStringLiteral("deep");
    for (int i = 0; i < 600; ++i) {
        html += QStringLiteral("</div>");
    }
    html += QStringLiteral("<p>after</p>");
    const QString xml = ENMLSanitizer::sanitizedBody(html);
    EXPECT_TRUE(xml.contains(QStringLiteral("deep")));
    EXPECT_TRUE(xml.endsWith(QStringLiteral("<p>after</p>")));
    // The number of levels kept is not fixed here; only the balance of opening and closing tags
    // is.
    EXPECT_EQ(xml.count(QStringLiteral("<div>")), xml.count(QStringLiteral("</div>")));
}

// The declared type picks the extension: svg+xml gives "svg", jpeg gives "jpg", and an unknown
// type falls back to "jpg". The bytes come from base64 or from percent-encoded text, as the header
// says; "AAEC" decodes to 00 01 02.
TEST(EvernoteSheetPieces, DataImagesDecodeAsTheyDeclare)
{
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\"><rect/></svg>";
    const struct {
        QString source;
        QByteArray bytes;
        const char *extension;
    } cases[] = {
        {QStringLiteral("data:image/png;base64,") + QString::fromLatin1(QByteArray("PNGDATA").toBase64()), "PNGDATA", "png"},
        // Characters outside the alphabet (line breaks) are skipped.
        {QStringLiteral("data:image/gif;base64,R0lG\nODlh"), QByteArray::fromBase64("R0lGODlh"), "gif"},
        {QStringLiteral("data:image/svg+xml;charset=utf8,") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(svg))),
         svg, "svg"},
        {QStringLiteral("data:image/svg+xml;utf8,%3Csvg%3E%3C/svg%3E"), "<svg></svg>", "svg"},
        {QStringLiteral("data:image/jpeg;base64,AAEC"), QByteArray::fromHex("000102"), "jpg"},
        {QStringLiteral("data:image/x-unknown;base64,AAEC"), QByteArray::fromHex("000102"), "jpg"},
    };
    for (const auto &c : cases) {
        // Declared anew for each case, so an extension that was not set can't pass on the value of
        // the case before.
        QString extension;
        EXPECT_EQ(Sheet::decodeDataImage(c.source, &extension), c.bytes) << c.source.toStdString();
        EXPECT_EQ(extension.toStdString(), c.extension) << c.source.toStdString();
    }
    QString extension;
    // Without a comma there is no data part, and a web address is no data image; both give empty
    // bytes.
    EXPECT_TRUE(Sheet::decodeDataImage(QStringLiteral("data:image/png;base64"), &extension).isEmpty());
    EXPECT_TRUE(Sheet::decodeDataImage(QStringLiteral("https://x.example/a.png"), &extension).isEmpty());
}

TEST(EvernoteSheetPieces, MediaElementsCarryTypeHashAndStyle)
{
    // The helper takes the raw 16-byte digest and writes it as 32 hex digits itself.
    const QByteArray hash = QCryptographicHash::hash("bytes", QCryptographicHash::Md5);
    const QString hex = QString::fromLatin1(hash.toHex());
    EXPECT_EQ(Sheet::mediaTagWithDataHash(hash, QStringLiteral("image/png"), QString()),
              QStringLiteral("<en-media type =\"image/png\" hash=\"%1\"/>").arg(hex));
    // An empty type falls back to the general binary one. With a style, a space also stands before
    // the closing slash, which the exact comparison pins down.
    EXPECT_EQ(Sheet::mediaTagWithDataHash(hash, QString(), QStringLiteral("width: 50%")),
              QStringLiteral("<en-media type =\"application/octet-stream\" hash=\"%1\" style=\"width: 50%\" />").arg(hex));
    // Element and attribute names match in either case. An image without a style gives an empty
    // string, which the media helper above takes as no style.
    EXPECT_EQ(Sheet::theImgStyleWithHtml(QStringLiteral("<IMG src=\"a.png\" STYLE=\"zoom: 2\">")), QStringLiteral("zoom: 2"));
    EXPECT_EQ(Sheet::theImgStyleWithHtml(QStringLiteral("<img src=\"a.png\">")), QString());
}

TEST(EvernoteSheetPieces, NoteContentIsTheDeclaredDocument)
{
    const QString content = Sheet::noteContentWithBody(QStringLiteral("<p>x</p>"));
    // Only the two ends are compared, so the list of fonts between them may change. The body goes
    // in as markup and is not escaped.
    EXPECT_TRUE(content.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE en-note SYSTEM "
                                                  "\"http://xml.evernote.com/pub/enml2.dtd\"><en-note><div style=\"font-family: ")));
    EXPECT_TRUE(content.endsWith(QStringLiteral("sans-serif;\"><p>x</p></div></en-note>")));
}

} // namespace
