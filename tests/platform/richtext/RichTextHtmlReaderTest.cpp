#include "platform/richtext/RichTextBlockStyle.h"
#include "platform/richtext/RichTextHtmlReader.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

// One line per block: its kind as the writers see it ("h2", "p", "code", "q1", "rule", "cell",
// "cell=center" for a cell aligned other than to the left,
// "ul1#0" for an item of the first list at indent 1), then its runs, each formatted run as
// {attributes:text} (b bold, i italic, m monospace, s struck, u underlined, ^ super, _ sub,
// @href, #anchor name) and a picture as {img:name}.
QString dump(const QTextDocument &document)
{
    QStringList lines;
    QList<QTextList *> lists;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const RichTextBlockStyle style = RichTextBlockStyle::of(block);
        QString kind;
        if (QTextCursor(block).currentTable()) {
            kind = QStringLiteral("cell");
            const Qt::Alignment alignment = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
            if (block.blockFormat().hasProperty(QTextFormat::BlockAlignment) && alignment != Qt::AlignLeft)
                kind += alignment == Qt::AlignHCenter ? QStringLiteral("=center")
                        : alignment == Qt::AlignRight ? QStringLiteral("=right")
                                                      : QStringLiteral("=other");
        } else if (QTextList *list = block.textList()) {
            if (!lists.contains(list))
                lists.append(list);
            kind = QLatin1String(list->format().style() <= QTextListFormat::ListDecimal ? "ol" : "ul")
                   + QString::number(list->format().indent()) + QLatin1Char('#') + QString::number(lists.indexOf(list));
        } else if (style.kind == RichTextBlockStyle::Kind::Heading) {
            kind = QStringLiteral("h%1").arg(style.headingLevel);
        } else if (style.kind == RichTextBlockStyle::Kind::Code) {
            kind = QStringLiteral("code");
        } else if (style.kind == RichTextBlockStyle::Kind::Quote) {
            kind = QStringLiteral("q%1").arg(style.quoteLevel);
        } else {
            kind = style.rule ? QStringLiteral("rule") : QStringLiteral("p");
        }
        QString runs;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                runs += QStringLiteral("{img:%1}").arg(f.toImageFormat().name());
                continue;
            }
            QString attributes;
            if (f.fontWeight() >= QFont::DemiBold)
                attributes += QLatin1Char('b');
            if (f.fontItalic())
                attributes += QLatin1Char('i');
            if (f.fontFixedPitch())
                attributes += QLatin1Char('m');
            if (f.fontStrikeOut())
                attributes += QLatin1Char('s');
            if (f.fontUnderline())
                attributes += QLatin1Char('u');
            if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
                attributes += QLatin1Char('^');
            if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
                attributes += QLatin1Char('_');
            if (f.isAnchor())
                attributes += QLatin1Char('@') + f.anchorHref();
            for (const QString &name : f.anchorNames())
                attributes += QLatin1Char('#') + name;
            const QString text = it.fragment().text();
            runs += attributes.isEmpty() ? text : QStringLiteral("{%1:%2}").arg(attributes, text);
        }
        lines << kind + QLatin1Char('|') + runs;
    }
    return lines.join(QLatin1Char('\n'));
}

QString read(const char *body)
{
    QTextDocument document;
    RichTextHtmlReader::read(document,
                             QByteArray("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n<style>\np{color:red}\n"
                                        "</style>\n</head>\n<body> ")
                                 + body + " </body>\n</html>\n",
                             QStringLiteral("sans-serif"));
    return dump(document);
}

} // namespace

TEST(RichTextHtmlReader, MapsEveryElementOfThePageToTheWritersModel)
{
    const struct {
        const char *body;
        const char *blocks;
    } cases[] = {
        {"<h2 id=\"top\">Title <em>here</em></h2>\n<p>Some <strong>bold</strong>, <em>it</em>, <code>x&lt;y</code>, "
         "<del>gone</del>, <a href=\"https://e.org/?a=1&amp;b\">link</a>, x<sup>2</sup>H<sub>2</sub>.</p>\n",
         "h2|{b#top:Title }{bi:here}\n"
         "p|Some {b:bold}, {i:it}, {m:x<y}, {s:gone}, {u@https://e.org/?a=1&b:link}, x{^:2}H{_:2}."},
        // Lists: one list per element, nested ones indented, loose items' paragraphs the items.
        {"<ul>\n<li>one</li>\n<li>two\n<ol>\n<li>inner</li>\n</ol>\n</li>\n"
         "<li class=\"task-list-item\"><input type=\"checkbox\" disabled checked> done</li>\n</ul>\n"
         "<ol>\n<li><p>loose</p>\n</li>\n<li><p>second</p>\n<p>more</p>\n</li>\n</ol>\n<ol>\n<li>again</li>\n</ol>\n",
         "ul1#0|one\nul1#0|two\nol2#1|inner\nul1#0|\u2611 done\nol1#2|loose\nol1#2|second\np|more\nol1#3|again"},
        // A code block: one block per line, spaces kept, the last line break dropped.
        {"<pre><code class=\"language-c\">a  b\n  c &amp; d\n</code></pre>\n<p>after</p>\n",
         "code|{m:a  b}\ncode|{m:  c & d}\np|after"},
        {"<blockquote>\n<p>quoted</p>\n<blockquote>\n<p>deeper</p>\n</blockquote>\n</blockquote>\n<p>out</p>\n"
         "<blockquote>bare</blockquote>",
         "q1|quoted\nq2|deeper\np|out\nq1|bare"},
        {"<p>before</p>\n<hr>\n<table>\n<thead>\n<tr><th>H1</th><th>H2</th></tr>\n</thead>\n<tbody>\n"
         "<tr><td>c1</td><td><em>c2</em></td></tr>\n</tbody>\n</table>\n<p>line<br>\nbreak <img src=\"a.png\" alt=\"x\"> end</p>\n",
         "p|before\nrule|\ncell|{b:H1}\ncell|{b:H2}\ncell|c1\ncell|{i:c2}\np|line\u2028break {img:a.png} end"},
        // Columns aligned by style or attribute; an empty cell keeps its column's alignment.
        {"<p>before</p>\n<table>\n<tr><th style=\"text-align: left\">L</th><th style=\"text-align: center\">C</th>"
         "<td align=\"right\">R</td></tr>\n<tr><td style=\"text-align: left\">l</td>"
         "<td style=\"color: red; text-align: center\"></td><td style=\"text-align:right\">r</td></tr>\n</table>\n<p>out</p>",
         "p|before\ncell|{b:L}\ncell=center|{b:C}\ncell=right|R\ncell|l\ncell=center|\ncell=right|r\np|out"},
        // Any element's id is a place links jump to, such as the text a footnote refers back to.
        {"<p>claim<sup id=\"fnref1\"><a href=\"#fn1\" rel=\"footnote\">1</a></sup></p>\n<ol>\n<li id=\"fn1\">"
         "<p>note <a href=\"#fnref1\" rev=\"footnote\">&#8617;</a></p>\n</li>\n</ol>\n",
         "p|claim{u^@#fn1#fnref1:1}\nol1#0|{#fn1:note }{u@#fnref1:\u21a9}"},
        // Scripts and style sheets are no text; white space at a block's end shows nothing.
        {"<p>text\n</p><script>var x = 1;</script>\n<div>loose <b>inline</b>\n</div>", "p|text\np|loose {b:inline}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.body).toStdString(), c.blocks) << c.body;
}

TEST(RichTextHtmlReader, AnEmptyOrBrokenPageReadsAsWhatItHolds)
{
    EXPECT_EQ(read(""), QStringLiteral("p|"));
    EXPECT_EQ(read("<p>open <b>never closed<li>stray"), QStringLiteral("p|open {b:never closed}\np|{b:stray}"));
}
