#include "platform/richtext/RichTextDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>

#include <gtest/gtest.h>

namespace {

QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray page(const QString &body)
{
    return ("<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head><body>" + body + "</body></html>\n").toUtf8();
}

// The image sources the document could load, in text order.
QStringList loadedImages(RichTextDocument &document)
{
    QStringList loaded;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            if (document.resource(QTextDocument::ImageResource, QUrl(name)).isValid())
                loaded << name.left(20);
        }
    }
    return loaded;
}

} // namespace

TEST(RichTextDocument, LoadsPicturesOnlyFromDataUrlsAndImagesInsideTheRoot)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    ASSERT_TRUE(write(root + QStringLiteral("/docs/media/in.png"), pngBytes()));
    ASSERT_TRUE(write(root + QStringLiteral("/docs/media/text.png"), "not an image"));
    ASSERT_TRUE(write(dir.filePath(QStringLiteral("outside.png")), pngBytes()));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside.png")), root + QStringLiteral("/docs/media/link.png")));

    RichTextDocument document(root + QStringLiteral("/docs"), root);
    const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes().toBase64());
    document.readPage(page(QStringLiteral("<p><img src=\"media/in.png\"><img src=\"%1\">"
                                          "<img src=\"../../outside.png\"><img src=\"media/link.png\">"
                                          "<img src=\"media/text.png\"><img src=\"http://127.0.0.1:9/a.png\">"
                                          "<img src=\"%2\"></p>")
                                   .arg(data, dir.filePath(QStringLiteral("outside.png")))),
                      {QStringLiteral("sans-serif")});
    EXPECT_EQ(loadedImages(document), (QStringList{QStringLiteral("media/in.png"), data.left(20)}));

    // For HTML read elsewhere, a picture that loads is named by its full address; the others stay.
    document.useFullImageAddresses();
    QStringList names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                names << it.fragment().charFormat().toImageFormat().name();
        }
    }
    ASSERT_EQ(names.size(), 7);
    EXPECT_EQ(names[0], QUrl::fromLocalFile(root + QStringLiteral("/docs/media/in.png")).toString(QUrl::FullyEncoded));
    EXPECT_EQ(names.mid(1), (QStringList{data, QStringLiteral("../../outside.png"), QStringLiteral("media/link.png"),
                                         QStringLiteral("media/text.png"), QStringLiteral("http://127.0.0.1:9/a.png"),
                                         dir.filePath(QStringLiteral("outside.png"))}));
    EXPECT_TRUE(document.toHtml().contains(QStringLiteral("src=\"") + names[0] + QStringLiteral("\"")));
}

TEST(RichTextDocument, NoRootMeansNoLocalPictures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(write(dir.filePath(QStringLiteral("a.png")), pngBytes()));
    RichTextDocument document(dir.path(), QString());
    document.readPage(page(QStringLiteral("<p><img src=\"a.png\"></p>")), {QStringLiteral("sans-serif")});
    EXPECT_TRUE(loadedImages(document).isEmpty());
}

TEST(RichTextDocument, GivesHeadingsTheirSizesAndTheBodyItsSpacingAndFamily)
{
    RichTextDocument document{QString(), QString()};
    document.readPage(page(QStringLiteral("<h1>One</h1><h3>Three</h3><p>body <code>mono</code></p>")),
                      {QStringLiteral("No Such Family Anywhere"), QStringLiteral("sans-serif")});
    EXPECT_EQ(document.defaultFont().family(), QStringLiteral("sans-serif"));
    const struct {
        int block;
        double points;
        bool bold;
    } cases[] = {{0, 25.5, true}, {1, 19.0, true}, {2, 12.0, false}};
    for (const auto &c : cases) {
        const QTextBlock block = document.findBlockByNumber(c.block);
        const QTextCharFormat format = block.begin().fragment().charFormat();
        EXPECT_DOUBLE_EQ(format.fontPointSize(), c.points) << c.block;
        EXPECT_EQ(format.fontWeight() >= QFont::Bold, c.bold) << c.block;
        EXPECT_EQ(block.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight)) << c.block;
        EXPECT_DOUBLE_EQ(block.blockFormat().lineHeight(), 150.0) << c.block;
    }
    // Inline code keeps its monospace family; the rest takes the page's.
    const QTextBlock body = document.findBlockByNumber(2);
    QStringList families;
    for (auto it = body.begin(); !it.atEnd(); ++it)
        families << it.fragment().charFormat().fontFamilies().toStringList().value(0);
    EXPECT_EQ(families.first(), QStringLiteral("sans-serif"));
    EXPECT_NE(families.last(), QStringLiteral("sans-serif"));
}

TEST(RichTextDocument, ReadsTheTextABrowserShows)
{
    const struct {
        const char *body;
        const char *blocks; // the text of each block, joined by "|"
    } cases[] = {
        // White space between blocks adds nothing to either block.
        {"<p>Plain <b>bold</b>, then <i>it</i>.</p>\n\n<p>next</p>\n ", "Plain bold, then it.|next"},
        {"<p>last</p>\n", "last"},
        {"<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n\n<blockquote>\n<p>q</p>\n</blockquote>\n", "one|two|q"},
        // The line break that ends a code block's last line is no line of its own.
        {"<pre><code class=\"language-c\">int a;\n  int b;\n</code></pre>\n\n<p>after</p>\n", "int a;|  int b;|after"},
        {"<pre><code>kept blank\n\n</code></pre>\n", "kept blank|"},
        // A task's checkbox is a ballot box; other fields go.
        {"<ul>\n<li class=\"task-list-item\"><input disabled=\"disabled\" type=\"checkbox\" checked /> done</li>\n"
         "<li class=\"task-list-item\"><input disabled=\"disabled\" type=\"checkbox\" /> todo</li>\n"
         "<li><INPUT TYPE=CHECKBOX CHECKED>loud <input type=\"text\" value=\"checked\"></li>\n</ul>\n",
         "\u2611 done|\u2610 todo|\u2611loud "},
    };
    for (const auto &c : cases) {
        RichTextDocument document{QString(), QString()};
        document.readPage(page(QString::fromUtf8(c.body)), {QStringLiteral("sans-serif")});
        QStringList blocks;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            blocks << block.text();
        EXPECT_EQ(blocks.join(QLatin1Char('|')), QString::fromUtf8(c.blocks)) << c.body;
    }
}

TEST(RichTextDocument, DeletedTextIsStruckThrough)
{
    RichTextDocument document{QString(), QString()};
    document.readPage(page(QStringLiteral("<p>kept <del>gone</del> <DEL class=\"x\">too</DEL> <s>s</s></p>")),
                      {QStringLiteral("sans-serif")});
    QStringList struck;
    for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().fontStrikeOut())
            struck << it.fragment().text();
    }
    EXPECT_EQ(struck, (QStringList{QStringLiteral("gone"), QStringLiteral("too"), QStringLiteral("s")}));
}
