// Rendered page bodies become well-formed XHTML, and texts are escaped for XML once.
#include "tests/export/epub/EpubFixture.h"

#include "export/EpubXhtml.h"

using namespace EpubTest;

// Each pair holds the input and the exact string expected back, so attribute order, quoting and
// the space before "/>" belong to the contract and not only the structure. Every result is also
// parsed as XML, which catches an expected text that is itself malformed.
TEST(EpubXhtml, BodiesBecomeWellFormedXhtml)
{
    // An hr can't stand in a paragraph, so it closes the p and follows it, and the "</p>" left
    // over adds no empty paragraph. A mark that has a class keeps it after the new one: "big"
    // becomes "mark big". The form feed, U+0001 and "&#1;" are dropped because XML 1.0 has no way
    // to carry them, while the emoji, a surrogate pair in a QString, has to survive that same
    // filter.
    const QList<std::pair<QString, QString>> cases = {
        {"<p>a &copy; b&nbsp;c &amp; &lt;d&gt;</p>", "<p>a \u00a9 b\u00a0c &amp; &lt;d&gt;</p>"},
        {"<p>one<br>two<hr></p>", "<p>one<br />two</p><hr />"},
        {"<p>open <em>unclosed", "<p>open <em>unclosed</em></p>"},
        {"<img src=media/1/a%20b.png alt=x>", "<img src=\"media/1/a%20b.png\" alt=\"x\" />"},
        {"<p><mark>hi</mark> <mark class=\"big\">there</mark> <u>under</u></p>",
         "<p><span class=\"mark\">hi</span> <span class=\"mark big\">there</span> "
         "<span class=\"underline\">under</span></p>"},
        {"<p>a<!-- x -- y -->b<?php echo 1 ?></p>", "<p>ab</p>"},
        {"<p></p><div></div>", "<p></p><div></div>"},
        {"<table><tr><td>1</table>", "<table><tr><td>1</td></tr></table>"},
        // A page's body holds no style sheet.
        {"<style>p{}</style><p>s</p>", "<p>s</p>"},
        {"plain & text", "plain &amp; text"},
        {QStringLiteral("<p>form\ffeed\x01 &#1; \U0001F600</p>"), QStringLiteral("<p>formfeed  \U0001F600</p>")},
        {"", ""},
    };
    for (const auto &[html, xhtml] : cases) {
        // Names the input in the message of whichever check fails, as the loop's line number is
        // the same for all cases.
        SCOPED_TRACE(html.toStdString());
        const QString out = EpubXhtml::wellFormedBody(html);
        EXPECT_EQ(out, xhtml);
        bool ok = false;
        // A body may hold several top-level elements or bare text, but an XML document needs
        // exactly one root, so the div supplies it for the parse.
        elementsOf(("<div>" + out + "</div>").toUtf8(), &ok);
        EXPECT_TRUE(ok) << out.toStdString();
    }
}

// What XHTML 1.1 lacks becomes what it has, keeping every word; HTML it has stays as it was.
TEST(EpubXhtml, HtmlThatXhtmlLacksBecomesWhatItHasWithItsContent)
{
    const QList<std::pair<QString, QString>> cases = {
        {"<a name=\"install\"></a><a name=\"x\" id=\"y\">t</a>", "<a id=\"install\"></a><a id=\"y\">t</a>"},
        {"<p align=\"center\" style=\"color: red\">c</p><h1 align=right>h</h1>",
         "<p style=\"text-align: center; color: red\">c</p><h1 style=\"text-align: right\">h</h1>"},
        {"<p><img src=\"a.png\" align=\"right\" width=\"20\" border=\"0\"></p>",
         "<p><img src=\"a.png\" width=\"20\" style=\"float: right; border: 0px solid\" alt=\"\" /></p>"},
        {"<p><s>old</s> <strike>older</strike></p>", "<p><del>old</del> <del>older</del></p>"},
        {"<center><font color=\"red\" size=\"5\">big</font></center>",
         "<div style=\"text-align: center\" class=\"center\"><span style=\"color: red; font-size: x-large\">big</span></div>"},
        {"<details open><summary>More</summary><p>text</p></details>",
         "<div class=\"details\"><p class=\"summary\">More</p><p>text</p></div>"},
        {"<p><details>\n<summary><h3>Asked</h3></summary></details></p>",
         "<div class=\"details\">\n<div class=\"summary\"><h3>Asked</h3></div></div>"},
        {"<figure><img src=\"f.png\" alt=\"F\"><figcaption>Cap</figcaption></figure>",
         "<div class=\"figure\"><img src=\"f.png\" alt=\"F\" /><p class=\"figcaption\">Cap</p></div>"},
        {"<section id=\"s\"><p>in</p></section>", "<div id=\"s\" class=\"section\"><p>in</p></div>"},
        {"<video src=\"v.mp4\" controls>No <a href=\"v.mp4\">video</a>.</video>", "No <a href=\"v.mp4\">video</a>."},
        {"<p><video src=\"https://e.org/v.webm\"></video></p>",
         "<p><a href=\"https://e.org/v.webm\">https://e.org/v.webm</a></p>"},
        {"<picture><source srcset=\"d.png\"><img src=\"l.png\" alt=\"Logo\"></picture>",
         "<img src=\"l.png\" alt=\"Logo\" />"},
        {"<p><img alt=\"no address\"> <img src=\"x.png\" loading=\"lazy\" data-x=\"1\"></p>",
         "<p>no address <img src=\"x.png\" alt=\"\" /></p>"},
        {"<h2 id=\"2\">Two</h2><p><a href=\"#2\">to two</a></p><p id=\"2\">again</p>",
         "<h2 id=\"id-2\">Two</h2><p><a href=\"#id-2\">to two</a></p><p>again</p>"},
        {"<p dir=\"auto\" role=\"note\" aria-hidden=\"true\" onclick=\"x()\"><a href=\"https://m.to/#/#r:s\" "
         "target=\"_blank\">r</a></p>",
         "<p><a href=\"https://m.to/#/%23r:s\" target=\"_blank\">r</a></p>"},
        {"<table align=\"center\"><tr><td align=\"CENTER\" width=\"50%\" bgcolor=\"#eee\">c</td></tr></table>",
         "<table style=\"margin-left: auto; margin-right: auto\"><tr><td align=\"center\" "
         "style=\"width: 50%; background-color: #eee\">c</td></tr></table>"},
        {"<blockquote>bare <em>words</em></blockquote>", "<blockquote><div>bare <em>words</em></div></blockquote>"},
        {"<p><a href=\"u\"><h3>in a link</h3></a></p>", "<p><a href=\"u\"><span class=\"h3\">in a link</span></a></p>"},
        {"<p><a href=\"https://e.org\" hreflang=\"en_US\">l</a> <a href=\"https://e.org\" hreflang=\"en-US\">m</a></p>",
         "<p><a href=\"https://e.org\">l</a> <a href=\"https://e.org\" hreflang=\"en-US\">m</a></p>"},
        {"<p><bdo>b</bdo> <bdo dir=\"up\">u</bdo> <bdo dir=\"rtl\">r</bdo></p>",
         "<p><span>b</span> <span>u</span> <bdo dir=\"rtl\">r</bdo></p>"},
        {"<map name=\"m\"><area href=\"#x\"></map>", "<map id=\"m\"><area href=\"#x\" alt=\"\" /></map>"},
        {"<p style=\"x; color: red;; background: url(a;b.png); font: 'open; {a}\">s</p>",
         "<p style=\"color: red; background: url(a;b.png)\">s</p>"},
        {"<p style=\"nothing readable\">s</p>", "<p>s</p>"},
        {"<p>a <script>x()</script>b</p><script type=\"text/javascript\">y()</script>", "<p>a b</p>"},
        // Already XHTML 1.1: unchanged.
        {"<h2 id=\"toc_0\">T</h2><p><a href=\"#toc_0\" title=\"t\">x</a> <del>d</del> <kbd>k</kbd></p>",
         "<h2 id=\"toc_0\">T</h2><p><a href=\"#toc_0\" title=\"t\">x</a> <del>d</del> <kbd>k</kbd></p>"},
    };
    for (const auto &[html, xhtml] : cases) {
        SCOPED_TRACE(html.toStdString());
        // Compared as text, so the last case also proves that markup needing no change comes
        // through character for character.
        EXPECT_EQ(EpubXhtml::wellFormedBody(html), xhtml);
    }
}

// Tables, lists and ruby hold only what XHTML 1.1 lets them hold, in its order; their parts
// stand only inside them. Every word stays.
TEST(EpubXhtml, TablesListsAndRubyHoldWhatXhtmlLetsThemHold)
{
    // XHTML 1.1 wants caption, columns, head, foot and bodies in that order, so a tfoot moves
    // ahead of the tbody and a second thead becomes one more tbody. Empty rows and empty tables or
    // lists are dropped, since the DTD asks for at least one child. A ruby text gets parentheses
    // only where the input has no rp of its own. Loose content in a ul is wrapped in an li with no
    // marker, in a dl in a dd. Cells without a table leave their words: "cell" and "s" join to
    // "cells".
    const QList<std::pair<QString, QString>> cases = {
        {"<table><thead><tr><th>h</th></tr></thead><tr><td>1</td></tr><tr><td>2</td></tr></table>",
         "<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>1</td></tr><tr><td>2</td></tr></tbody></table>"},
        {"<table><tbody><tr><td>b</td></tr></tbody><tfoot><tr><td>f</td></tr></tfoot><caption>c</caption></table>",
         "<table><caption>c</caption><tfoot><tr><td>f</td></tr></tfoot><tbody><tr><td>b</td></tr></tbody></table>"},
        {"<table><tr><td>late</td></tr><thead><tr><th>h</th></tr></thead><thead><tr><th>again</th></tr></thead></table>",
         "<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>late</td></tr></tbody>"
         "<tbody><tr><th>again</th></tr></tbody></table>"},
        {"<table><col width=\"10\"><colgroup><col></colgroup><tr><td>c</td></tr></table>",
         "<table><colgroup><col width=\"10\" /></colgroup><colgroup><col /></colgroup><tr><td>c</td></tr></table>"},
        {"<table><tr></tr><tr><td>x</td></tr><tbody></tbody></table>", "<table><tbody><tr><td>x</td></tr></tbody></table>"},
        {"<table></table><ul></ul><ol> </ol><dl></dl><p>x</p>", "<p>x</p>"},
        {"<table><caption>Only a caption</caption></table>", "<div class=\"caption\">Only a caption</div>"},
        {"<p><ruby>漢<rt>kan</rt>字<rt>ji</rt></ruby> <ruby><rb>東</rb><rp>(</rp><rt>to</rt><rp>)</rp></ruby></p>",
         "<p><span class=\"ruby\">漢(<span class=\"rt\">kan</span>)字(<span class=\"rt\">ji</span>)</span> "
         "<span class=\"ruby\"><span class=\"rb\">東</span><span class=\"rp\">(</span><span class=\"rt\">to</span>"
         "<span class=\"rp\">)</span></span></p>"},
        {"<dl><div><dt>t</dt><dd>d</dd></div>loose <b>words</b></dl>", "<dl><dt>t</dt><dd>d</dd><dd>loose <b>words</b></dd></dl>"},
        {"<ul>loose<li>i</li><div>block</div></ul>",
         "<ul><li style=\"list-style-type: none\">loose</li><li>i</li>"
         "<li style=\"list-style-type: none\"><div>block</div></li></ul>"},
        {"<div><li>a</li> <li>b</li></div><div><dt>t</dt><dd>d</dd></div>",
         "<div> <ul><li>a</li><li>b</li></ul></div><div><dl><dt>t</dt><dd>d</dd></dl></div>"},
        {"<div>a <tr><td>cell</td><td>s</td></tr> b</div>", "<div>a cells b</div>"},
        {"<object data=\"demo.swf\"><param name=\"q\" value=\"h\">Can't play <b>it</b>.</object>",
         "Can't play <b>it</b>."},
        {"<p><object data=\"https://e.org/a.swf\"></object></p>",
         "<p><a href=\"https://e.org/a.swf\">https://e.org/a.swf</a></p>"},
    };
    for (const auto &[html, xhtml] : cases) {
        SCOPED_TRACE(html.toStdString());
        // Exact comparison matters here because the order of the parts is what is being tested; a
        // check for contained words would pass with a tfoot left at the end.
        EXPECT_EQ(EpubXhtml::wellFormedBody(html), xhtml);
    }
}

// The input is plain text and not markup, so an "&amp;" in it is five characters to be shown as
// they are, and its ampersand is escaped like any other, giving "&amp;amp;". A caller that passes
// text already escaped would therefore show the entity to the reader.
TEST(EpubXhtml, EscapingCoversEveryMarkupCharacterOnce)
{
    EXPECT_EQ(EpubXhtml::escape("Tom & <Jerry> \"q\" 'a' &amp;"),
              "Tom &amp; &lt;Jerry&gt; &quot;q&quot; &#39;a&#39; &amp;amp;");
    EXPECT_EQ(EpubXhtml::escape(QString()), "");
    // Characters outside ASCII need no entity, as the output is Unicode text.
    EXPECT_EQ(EpubXhtml::escape("\u4e2d\u6587"), "\u4e2d\u6587");
    // U+0002, U+FFFF and a high surrogate without its partner are no XML characters and are
    // removed, while the tab is allowed and stays. The literal is split after "\x02" because the
    // "b" that follows is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(EpubXhtml::escape(QStringLiteral("a\x02" "b\tc") + QChar(0xFFFF) + QChar(0xD800)), "ab\tc");
}

// A formula is its TeX without the delimiters, plus a flag that is true for the displayed form
// "\[...\]" and false for the inline "\(...\)". The list follows document order, which
// wellFormedBody relies on to pair formulas with pictures.
TEST(EpubXhtml, FormulasAreFoundWhereMathJaxLooksForThem)
{
    using F = EpubXhtml::Formula;
    // The TeX is the decoded text, so "x &lt; 1" is found as "x < 1". A br counts as a newline and
    // a comment as nothing, which makes "y<!-- c -->z" into "yz". A formula can't cross an
    // element's end, so "\[a" in one paragraph and "c\]" in the next stay text. An unclosed "\["
    // also takes the text after it: the complete "\(this\)" behind it isn't found.
    const QList<std::pair<QString, QList<F>>> cases = {
        {"<p>a \\(x &lt; 1\\) b \\[\\sum_i i\\]</p>", {{"x < 1", false}, {"\\sum_i i", true}}},
        {"<p>\\(one\\)</p><ul><li><em>\\[two\\]</em></li></ul>", {{"one", false}, {"two", true}}},
        // Code, preformatted text, scripts, styles, text areas and ignored parts keep their TeX.
        {"<p><code>\\(c\\)</code></p><pre>\\[p\\]</pre><script>var s = '\\(s\\)';</script>"
         "<textarea>\\(t\\)</textarea><div class=\"x tex2jax_ignore\">\\(i\\)</div>",
         {}},
        // An opening without its closing is text.
        {"<p>\\(open only</p><p>\\[and \\(this\\)</p>", {}},
        {"<p>\\(\\)</p>", {{"", false}}},
        // A formula goes on over the breaks and comments between the texts of one element, as a
        // displayed formula written over lines does with newlines shown as breaks.
        {"<p>a<br />\\[<br />\\int x<br />\\]<br />b \\(y<!-- c -->z\\)</p>",
         {{"\n\\int x\n", true}, {"yz", false}}},
        {"<p>\\[a<br />b</p><p>c\\]</p>", {}},
    };
    for (const auto &[html, formulas] : cases) {
        // Whole lists are compared, so a formula too many, one missing or a wrong order fails as
        // well.
        EXPECT_EQ(EpubXhtml::formulasOf(html), formulas) << html.toStdString();
    }
}

// An inline formula becomes a bare img and a displayed one gets a span of class "math-display"
// around it. The TeX goes into the alt text; its newlines are written "&#10;", since an XML parser
// turns a literal line break in an attribute into a space.
TEST(EpubXhtml, TypesetFormulasBecomePicturesAndTheRestStaysText)
{
    const QString html = QStringLiteral("<p>a \\(x &lt; 1\\) b \\(y\\)</p><p>\\[z\\] c</p>");
    // Pictures are matched to formulas by position, so a formula that couldn't be typeset needs
    // its empty entry. Without the one in the middle, the picture meant for z would land on y.
    const QList<EpubXhtml::FormulaImage> images = {
        {QStringLiteral("math/formula-1.svg"), QStringLiteral("width: 2ex")},
        {}, // not typeset
        {QStringLiteral("math/formula-2.svg"), QString()},
    };
    // The empty entry leaves "\(y\)" in the text with its delimiters, and the third picture, which
    // has no style of its own, gets no style attribute at all.
    EXPECT_EQ(EpubXhtml::wellFormedBody(html, images),
              "<p>a <img src=\"math/formula-1.svg\" alt=\"x &lt; 1\" class=\"math\" style=\"width: 2ex\" /> b \\(y\\)</p>"
              "<p><span class=\"math-display\"><img src=\"math/formula-2.svg\" alt=\"z\" class=\"math\" /></span> c</p>");
    // A formula over breaks becomes one picture; the breaks outside it stay.
    EXPECT_EQ(EpubXhtml::wellFormedBody(QStringLiteral("<p>a<br />\\[<br />z<br />\\]<br />b</p>"),
                                        {{QStringLiteral("math/formula-1.svg"), QString()}}),
              "<p>a<br /><span class=\"math-display\"><img src=\"math/formula-1.svg\" alt=\"&#10;z&#10;\" "
              "class=\"math\" /></span><br />b</p>");
    // Without pictures the body is as before.
    EXPECT_EQ(EpubXhtml::wellFormedBody(html, {}), EpubXhtml::wellFormedBody(html));
}

// Elements and attributes are kept by what they are. Script, style and foreignObject go with their
// content, while the link goes but the rect inside it stays. A use keeps a reference within the
// picture, "#E1", and loses one to another address, which leaves an empty "<use/>". The event
// handler and the role, focus, aria and data attributes go too.
TEST(EpubXhtml, AStandaloneSvgKeepsOnlyWhatDraws)
{
    // Markup as MathJax puts it into a page, mixed with parts that must not reach a picture file:
    // a handler, a script, a link, an outside reference and embedded HTML.
    const QString mathJax = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"6.019ex\" "
        "height=\"2.843ex\" style=\"vertical-align: -0.838ex; color: red\" viewBox=\"0 -863.1 2591.5 1223.9\" "
        "role=\"img\" focusable=\"false\" aria-labelledby=\"MathJax-SVG-1-Title\" onload=\"alert(1)\">"
        "<title id=\"MathJax-SVG-1-Title\">x^2</title><defs aria-hidden=\"true\"><path id=\"E1\" d=\"M1 2\"/></defs>"
        "<g stroke=\"currentColor\" fill=\"currentColor\" transform=\"matrix(1 0 0 -1 0 0)\" data-mml-node=\"math\">"
        "<use xlink:href=\"#E1\"/><use href=\"https://example.org/x.svg#a\"/><a xlink:href=\"https://example.org\">"
        "<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\"/></a><script>alert(1)</script><style>*{}</style>"
        "<foreignObject><p xmlns=\"http://www.w3.org/1999/xhtml\">html</p></foreignObject>"
        "<text font-family=\"serif\">\u00e9</text></g></svg>");
    QString style;
    const QByteArray svg = EpubXhtml::standaloneSvg(mathJax, &style);
    // Size and baseline are returned apart from the picture because they belong on the element
    // that shows it: vertical-align has no effect inside the file, and ex units are to follow the
    // font of the surrounding text. Only those three properties are taken, so "color: red" is left
    // behind.
    EXPECT_EQ(style, "width: 6.019ex; height: 2.843ex; vertical-align: -0.838ex");
    // Compared as bytes because the declaration promises UTF-8: the "é" must be written as C3 A9.
    EXPECT_EQ(svg, QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" "
        "width=\"6.019ex\" height=\"2.843ex\" viewBox=\"0 -863.1 2591.5 1223.9\"><title id=\"MathJax-SVG-1-Title\">x^2</title>"
        "<defs><path id=\"E1\" d=\"M1 2\"/></defs><g stroke=\"currentColor\" fill=\"currentColor\" "
        "transform=\"matrix(1 0 0 -1 0 0)\"><use xlink:href=\"#E1\"/><use/><rect x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>"
        "<text font-family=\"serif\">\xc3\xa9</text></g></svg>\n"));

    // Ids are XML names without colons (an equation's label makes MathJax ids such as "mjx-eqn-eq:1"),
    // and the references to them follow.
    EXPECT_EQ(EpubXhtml::standaloneSvg(
                  QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                                 "<g id=\"mjx-eqn-eq:1\"><path id=\"1 b\" d=\"M1 2\"/><use xlink:href=\"#1 b\"/>"
                                 "<path id=\"ok.id\" d=\"M1 2\"/></g></svg>"),
                  &style),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\">"
                         "<g id=\"mjx-eqn-eq_1\"><path id=\"_1_b\" d=\"M1 2\"/><use xlink:href=\"#_1_b\"/>"
                         "<path id=\"ok.id\" d=\"M1 2\"/></g></svg>\n"));

    // Lengths CSS can't take, and what is no SVG at all, give nothing.
    EXPECT_FALSE(EpubXhtml::standaloneSvg(
                     QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" height=\"1ex; x\"/>"), &style)
                     .isEmpty());
    EXPECT_EQ(style, "");
    // The last entry has a root named svg but in the XHTML namespace, so the namespace has to be
    // checked along with the name; "<svg" is a tag that never ends.
    for (const char *notSvg : {"", "<p>x</p>", "<svg", "<html:svg xmlns:html=\"http://www.w3.org/1999/xhtml\"/>"}) {
        EXPECT_TRUE(EpubXhtml::standaloneSvg(QString::fromUtf8(notSvg), &style).isEmpty()) << notSvg;
    }
}

// Depth must cost neither content nor structure, which a parser's nesting limit or a recursion per
// level could both do.
TEST(EpubXhtml, TextPastHundredsOfNestedElementsIsKept)
{
    for (const int depth : {300, 5000}) {
        const QString html = QStringLiteral("<div>").repeated(depth) + QStringLiteral("deep <mark>m</mark>")
                             + QStringLiteral("</div>").repeated(depth) + QStringLiteral("<p>after</p>");
        const QString out = EpubXhtml::wellFormedBody(html);
        // The mark sits at the innermost level, so finding its span shows that elements are still
        // converted there and not merely copied as text.
        EXPECT_TRUE(out.contains(QStringLiteral("deep <span class=\"mark\">m</span>"))) << depth;
        EXPECT_TRUE(out.endsWith(QStringLiteral("<p>after</p>"))) << depth;
        // These divs carry no attributes, so the count equals the depth only if no level was
        // dropped, merged or added.
        EXPECT_EQ(out.count(QStringLiteral("<div>")), depth);
    }
    // Parts of tables and lists nested deep outside any table or list.
    for (const char *part : {"<tr>", "<li>", "<dd>", "<tbody>", "<ul>"}) {
        // The tags are never closed, and each part stands without the parent it needs, so repairs
        // are due at every level. What shape results differs by part; only the survival of the
        // text is checked.
        const QString html = QString::fromLatin1(part).repeated(5000) + QStringLiteral("deep");
        EXPECT_TRUE(EpubXhtml::wellFormedBody(html).contains(QStringLiteral("deep"))) << part;
    }
}
