// A preview page taken apart for updating a shown page in place: which bodies cut into top-level
// blocks, where the cuts fall, and what an edit changes.
#include <gtest/gtest.h>

#include "render/PreviewPage.h"

namespace {

QStringList blockTexts(QStringView content, const QVector<PreviewPage::Block> &blocks)
{
    QStringList texts;
    for (const PreviewPage::Block &block : blocks) {
        texts << content.mid(block.start, block.length).toString();
    }
    return texts;
}

TEST(PreviewPageBlocksTest, ContentCutsAfterEachTopLevelElement)
{
    struct Case {
        const char *content;
        QStringList blocks;
        QVector<int> nodes;
    };
    const Case cases[] = {
        {"\n<h2 id=\"toc_0\">A</h2>\n<p>x <em>y</em></p>\n<ul>\n<li>a<ul><li>b</li></ul></li>\n</ul>\n",
         {"\n<h2 id=\"toc_0\">A</h2>", "\n<p>x <em>y</em></p>", "\n<ul>\n<li>a<ul><li>b</li></ul></li>\n</ul>", "\n"},
         {2, 2, 2, 1}},
        {"<hr><!-- note --><p>a</p><br /><BR>", {"<hr>", "<!-- note --><p>a</p>", "<br />", "<BR>"}, {1, 2, 1, 1}},
        // Markup inside raw text and quoted attributes does not count.
        {"<pre><code>&lt;div&gt;</code></pre><style>p > a {}</style><textarea></div></TEXTAREA ><p title=\"a>b\" x=y>1 < 2</p>",
         {"<pre><code>&lt;div&gt;</code></pre>", "<style>p > a {}</style>", "<textarea></div></TEXTAREA >",
          "<p title=\"a>b\" x=y>1 < 2</p>"},
         {1, 1, 1, 1}},
        {"<table><thead><tr><th>a</th></tr></thead>\n<tbody><tr><td>b</td></tr></tbody></table><svg><circle r=\"1\"/></svg>x",
         {"<table><thead><tr><th>a</th></tr></thead>\n<tbody><tr><td>b</td></tr></tbody></table>",
          "<svg><circle r=\"1\"/></svg>", "x"},
         {1, 1, 1}},
        {"", {}, {}},
    };
    for (const Case &c : cases) {
        const QString content = QString::fromUtf8(c.content);
        SCOPED_TRACE(c.content);
        const auto blocks = PreviewPage::cutIntoBlocks(content);
        ASSERT_TRUE(blocks.has_value());
        EXPECT_EQ(blockTexts(content, *blocks), c.blocks);
        QVector<int> nodes;
        for (const PreviewPage::Block &block : *blocks) {
            nodes << block.nodes;
        }
        EXPECT_EQ(nodes, c.nodes);
    }
}

TEST(PreviewPageBlocksTest, ContentTheParserWouldRearrangeIsNotCut)
{
    const char *const cases[] = {
        "<p>a</p></div><p>b</p>",                     // ends the container early
        "<p><b>a</p></b>",                            // misnested
        "<div>a",                                     // left open
        "<p><div>a</div></p>",                        // a block closes the paragraph
        "<table>x<tr><td>a</td></tr></table>",        // text moved out of the table
        "<tr><td>a</td></tr>",                        // a row outside a table
        "<ul><li>a<li>b</li></li></ul>",              // an item closes the open item
        "<a href=x><a href=y>b</a></a>",              // nested links
        "<h1><h2>a</h2></h1>",                        // nested headings
        "<svg><p>a</p></svg>",                        // HTML inside SVG
        "<!DOCTYPE html><p>a</p>",
        "<?php x ?>",
        "<!-- open",
        "<p title=\"a>b",
        "<template><p>a</p></template>",
        "<body class=x><p>a</p>",
        "<script type=\"text/plain\"><!-- <script></script> --></script>",
    };
    for (const char *content : cases) {
        SCOPED_TRACE(content);
        EXPECT_FALSE(PreviewPage::cutIntoBlocks(QString::fromUtf8(content)).has_value());
    }
    // The parser drops NUL characters.
    EXPECT_FALSE(PreviewPage::cutIntoBlocks(QStringLiteral("<p>a") + QChar(0) + QStringLiteral("b</p>")).has_value());
}

QString page(const QString &head, const QString &content)
{
    return QStringLiteral("<!DOCTYPE html><html><head>") + head
           + QStringLiteral("</head><body><div class=\"markdown-body\">\n") + content
           + QStringLiteral("\n</div></body>\n\n</html>\n");
}

TEST(PreviewPageBlocksTest, AnEditChangesOnlyItsOwnBlock)
{
    QString content;
    for (int i = 0; i < 50; ++i) {
        content += QStringLiteral("<h2 id=\"toc_%1\">Heading %1</h2>\n<p>Words %1.</p>\n").arg(i);
    }
    const auto before = PreviewPage::make(page(QStringLiteral("<title>t</title>"), content));
    ASSERT_TRUE(before->hasBlocks());
    EXPECT_EQ(before->containerSelector(), QStringLiteral("body > div.markdown-body"));
    EXPECT_EQ(before->blocks().size(), 101);
    EXPECT_EQ(before->nodeCount(), 201);
    EXPECT_TRUE(before->head().endsWith(QLatin1String("<body>")));
    EXPECT_EQ(before->bodyUtf8(), (before->body().toString() + QStringLiteral("</body>\n\n</html>\n")).toUtf8());

    const auto after = PreviewPage::make(page(QStringLiteral("<title>t</title>"),
                                              QString(content).replace(QStringLiteral("Words 25."), QStringLiteral("Words 25, edited."))));
    ASSERT_EQ(after->blocks().size(), before->blocks().size());
    EXPECT_EQ(after->frameHash(), before->frameHash());
    QList<int> changed;
    for (int i = 0; i < after->blocks().size(); ++i) {
        if (after->blocks()[i].hash != before->blocks()[i].hash) {
            changed << i;
        }
    }
    EXPECT_EQ(changed, QList<int>{51});
    EXPECT_EQ(after->blockText(51), QStringLiteral("\n<p>Words 25, edited.</p>"));
}

TEST(PreviewPageBlocksTest, PagesThatCannotBeUpdatedInPlaceSaySo)
{
    const auto scripted = PreviewPage::make(page(QString(), QStringLiteral("<p>a</p><script>go()</script>")));
    EXPECT_TRUE(scripted->hasBody());
    EXPECT_TRUE(scripted->bodyRunsScripts());
    EXPECT_FALSE(scripted->hasBlocks());

    EXPECT_TRUE(PreviewPage::make(page(QString(), QStringLiteral("<script type=\"text/jscript\">go()</script>")))->bodyRunsScripts());
    const auto inert = PreviewPage::make(page(QString(), QStringLiteral("<script type=\"text/plain\">x</script>")));
    EXPECT_FALSE(inert->bodyRunsScripts());
    EXPECT_TRUE(inert->hasBlocks());

    const auto unbalanced = PreviewPage::make(page(QString(), QStringLiteral("<div>open")));
    EXPECT_TRUE(unbalanced->hasBody());
    EXPECT_FALSE(unbalanced->hasBlocks());

    EXPECT_FALSE(PreviewPage::make(QStringLiteral("<html><p>no body</p></html>"))->hasBody());
    // A container without a class could not be told from other elements of the page.
    EXPECT_FALSE(PreviewPage::make(QStringLiteral("<html><body><div><p>a</p></div></body></html>"))->hasBlocks());
}

} // namespace
