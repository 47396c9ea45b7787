// Preview pages taken apart into blocks, checked against the web engine's own HTML parser: parsing
// the blocks one by one inside the container makes the nodes the whole body makes.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "tests/platform/web/WebTestHelpers.h"

#include "platform/web/WebPage.h"
#include "platform/web/WebPageSource.h"
#include "render/MarkdownWrap.h"
#include "render/PreviewPage.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

using WebTest::evaluate;

namespace {

// Rebuilds the container from the blocks, each parsed in it, and tells whether the result is the
// body as loaded: [same HTML, top-level nodes as loaded, top-level nodes rebuilt].
const char kRebuild[] = R"JS(
(function (selector, blocks) {
    var box = document.querySelector(selector);
    var whole = box.innerHTML, count = box.childNodes.length;
    var range = document.createRange();
    range.selectNodeContents(box);
    while (box.firstChild) { box.removeChild(box.firstChild); }
    blocks.forEach(function (b) { box.appendChild(range.createContextualFragment(b)); });
    return [whole === box.innerHTML, count, box.childNodes.length];
}).apply(null, %1)
)JS";

TEST(PreviewPageWebTest, BlocksParsedOneByOneMakeTheWholeBody)
{
    const QString markdown = QStringLiteral(
        "# Title\n\nA paragraph with *emphasis*, `code`, a [link](x.html) and 1 < 2 & 3 > 2.\n\n"
        "- item\n    - nested\n- [ ] task\n\n1. one\n2. two\n\n> quote\n> > nested\n\n"
        "| a | b |\n|:--|--:|\n| 1 | 2 |\n\n```c\nint x = 1 < 2;\n```\n\n    indented code\n\n---\n\n"
        "<div class=\"note\">\n<p>raw html</p>\n</div>\n\n<!-- a comment -->\n\n"
        "Term with footnote[^1].\n\n[^1]: The note.\n\n<table><tr><td>raw table</td></tr></table>\n\n"
        "<svg width=\"10\" height=\"10\"><circle r=\"4\"/></svg>\n");
    const QStringList contents = {
        MarkdownWrap::markdownToHtml(markdown),
        QStringLiteral("<hr><!-- c --><p>a</p>text<br /><BR>tail"),
        QStringLiteral("<pre><code>&lt;div&gt;</code></pre><style>p > a {}</style><textarea>\n</div></textarea>"
                       "<p title=\"a>b\" x=y>1 < 2</p><select><option>a</option><optgroup label=\"g\"><option>b</option></optgroup></select>"),
        QStringLiteral("<p>one</p>\n\n<p>two</p>\n<ul><li>a</li><li>b<ol><li>c</li></ol></li></ul><dl><dt>t</dt><dd>d</dd></dl>"),
        QStringLiteral("<math><mi>x</mi></math><h2 id=\"toc_0\">h</h2><a href=\"#\">top-level link</a> and text"),
    };
    const QString root = VornTest::homePath() + QStringLiteral("/blocks");
    QDir().mkpath(root);
    for (const QString &content : contents) {
        SCOPED_TRACE(content.toStdString());
        const auto page = PreviewPage::make(
            QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head>"
                           "<body><div class=\"markdown-body\">\n")
            + content + QStringLiteral("\n</div></body>\n\n</html>\n"));
        ASSERT_TRUE(page->hasBlocks());
        QJsonArray blocks;
        for (qsizetype i = 0; i < page->blocks().size(); ++i) {
            blocks.append(page->blockText(i).toString());
        }
        WebPage web(WebPage::Kind::Preview);
        WebPageSource source;
        source.html = page->html();
        source.baseFolder = root;
        source.documentRoot = root;
        ASSERT_TRUE(WebTest::loadAndWait(web, source));
        const QJsonArray arguments{page->containerSelector(), blocks};
        const QVariantList result = evaluate(web, QString::fromLatin1(kRebuild).arg(
            QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)))).toList();
        ASSERT_EQ(result.size(), 3);
        EXPECT_TRUE(result[0].toBool());
        EXPECT_EQ(result[1].toInt(), page->nodeCount());
        EXPECT_EQ(result[2].toInt(), page->nodeCount());
    }
}

} // namespace
