#include "platform/richtext/DocxWriter.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include <unzip.h>

#include <gtest/gtest.h>

namespace {

QByteArray imageBytes(const char *format, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

struct Package
{
    QStringList order;
    QMap<QString, QByteArray> parts;
    bool anyExtraField = false;
    // The date and time of each entry as the zip reader reads it.
    QList<QDateTime> dates;
};

Package unpack(const QByteArray &docx)
{
    Package package;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.docx"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(docx);
    file.close();
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    EXPECT_NE(zip, nullptr);
    if (!zip)
        return package;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        package.anyExtraField = package.anyExtraField || info.size_file_extra > 0;
        const tm_unz &d = info.tmu_date;
        package.dates << QDateTime(QDate(int(d.tm_year), int(d.tm_mon) + 1, int(d.tm_mday)),
                                   QTime(int(d.tm_hour), int(d.tm_min), int(d.tm_sec)));
        QByteArray bytes(static_cast<qsizetype>(info.uncompressed_size), '\0');
        unzOpenCurrentFile(zip);
        unzReadCurrentFile(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        unzCloseCurrentFile(zip);
        package.order << QString::fromUtf8(name);
        package.parts.insert(QString::fromUtf8(name), bytes);
    }
    unzClose(zip);
    return package;
}

// A fixed time, so the same document gives the same bytes.
const QDateTime kWritten(QDate(2024, 3, 5), QTime(14, 7, 22));

RichTextResult docxOfHtml(const QString &html, const QDateTime &when = kWritten)
{
    QTextDocument document;
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic.png")), imageBytes("PNG", 40, 20));
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic.jpg")), imageBytes("JPEG", 10, 10));
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic.bmp")), imageBytes("BMP", 10, 10));
    document.setHtml(html);
    return DocxWriter::write(document, when);
}

QStringList matches(const QByteArray &xml, const QString &pattern)
{
    QStringList out;
    auto it = QRegularExpression(pattern).globalMatch(QString::fromUtf8(xml));
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

} // namespace

TEST(DocxWriter, KeepsOnlyXmlCharactersAndEscapesMarkup)
{
    const struct {
        QString text;
        QByteArray xml;
    } cases[] = {
        {QStringLiteral("a<b>&c"), "a&lt;b&gt;&amp;c"},
        {QString::fromUtf8("Grüße 日本語 😀"), "Grüße 日本語 😀"},
        {QStringLiteral("x") + QChar(0x01) + QChar(0xfffe) + QStringLiteral("y"), "xy"},
        {QStringLiteral("lone") + QChar(0xd800) + QStringLiteral("high"), "lonehigh"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DocxWriter::xmlText(c.text), c.xml) << c.text.toStdString();
}

TEST(DocxWriter, WritesAPackageWordOpens)
{
    const RichTextResult result = docxOfHtml(QStringLiteral(
        "<h1>One</h1><h2>Two</h2><h3>Three</h3>"
        "<p>plain <b>bold</b> <a href=\"https://example.com/?a=1&amp;b=2\">web</a> <a href=\"#two\">jump</a></p>"
        "<ol><li>first</li><li>second</li></ol><p>between</p><ol><li>again</li></ol>"
        "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td></td></tr></table>"
        "<p><img src=\"pic.png\"> <img src=\"pic.jpg\"> <img src=\"pic.bmp\"> <img src=\"missing.png\"></p>"));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.images, 3);
    const Package package = unpack(result.bytes);
    ASSERT_FALSE(package.order.isEmpty());
    EXPECT_EQ(package.order.first(), QStringLiteral("[Content_Types].xml"));
    EXPECT_FALSE(package.anyExtraField);

    // Every part is typed, by its extension or by name.
    const QByteArray types = package.parts.value(QStringLiteral("[Content_Types].xml"));
    for (const QString &part : package.order) {
        if (part == QLatin1String("[Content_Types].xml"))
            continue;
        const QString extension = part.section(QLatin1Char('.'), -1);
        EXPECT_TRUE(types.contains(("PartName=\"/" + part + "\"").toUtf8())
                    || types.contains(("Extension=\"" + extension + "\"").toUtf8()))
            << part.toStdString();
    }
    EXPECT_TRUE(package.parts.contains(QStringLiteral("word/media/image1.png")));
    EXPECT_TRUE(package.parts.contains(QStringLiteral("word/media/image2.jpeg")));
    EXPECT_TRUE(package.parts.contains(QStringLiteral("word/media/image3.png"))); // BMP turned into PNG

    const QByteArray document = package.parts.value(QStringLiteral("word/document.xml"));
    const QByteArray relationships = package.parts.value(QStringLiteral("word/_rels/document.xml.rels"));
    for (const QString &id : matches(document, QStringLiteral("r:(?:id|embed)=\"([^\"]+)\"")))
        EXPECT_TRUE(relationships.contains(("Id=\"" + id + "\"").toUtf8())) << id.toStdString();
    EXPECT_TRUE(relationships.contains("Target=\"https://example.com/?a=1&amp;b=2\" TargetMode=\"External\""));
    EXPECT_TRUE(document.contains("<w:hyperlink w:anchor=\"two\">"));

    EXPECT_EQ(matches(document, QStringLiteral("<w:pStyle w:val=\"(Heading\\d)\"/>")),
              (QStringList{QStringLiteral("Heading1"), QStringLiteral("Heading2"), QStringLiteral("Heading3")}));
    EXPECT_TRUE(document.contains("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">bold</w:t></w:r>"));
    const QStringList docPrIds = matches(document, QStringLiteral("<wp:docPr id=\"(\\d+)\""));
    EXPECT_EQ(docPrIds.size(), 3);
    EXPECT_EQ(QSet<QString>(docPrIds.begin(), docPrIds.end()).size(), 3);

    // Two numbered lists with definitions of their own, both starting at 1.
    EXPECT_EQ(matches(document, QStringLiteral("<w:numId w:val=\"(\\d+)\"/>")),
              (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2")}));
    const QByteArray numbering = package.parts.value(QStringLiteral("word/numbering.xml"));
    EXPECT_EQ(numbering.count("<w:abstractNum "), 2);
    EXPECT_EQ(numbering.count("<w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"), 2);

    // The table has a grid and a paragraph in every cell, the empty one too.
    EXPECT_EQ(document.count("<w:gridCol "), 2);
    EXPECT_EQ(document.count("<w:tc>"), 4);
    EXPECT_EQ(matches(document, QStringLiteral("<w:tc>(.*?)</w:tc>")).filter(QStringLiteral("<w:p")).size(), 4);

    EXPECT_TRUE(document.endsWith("</w:sectPr></w:body></w:document>"));
    const QByteArray styles = package.parts.value(QStringLiteral("word/styles.xml"));
    EXPECT_TRUE(styles.contains("<w:name w:val=\"heading 1\"/>"));
    EXPECT_TRUE(styles.contains("<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"51\"/>"));
}

TEST(DocxWriter, EmptyTextIsOneEmptyParagraphAndBytesRepeat)
{
    const RichTextResult first = docxOfHtml(QString());
    ASSERT_TRUE(first.ok());
    const QByteArray document = unpack(first.bytes).parts.value(QStringLiteral("word/document.xml"));
    EXPECT_EQ(document.count("<w:p>") + document.count("<w:p/>"), 1);
    EXPECT_EQ(first.bytes, docxOfHtml(QString()).bytes);
}

// Every entry is dated with the time of the export as a valid DOS date (a day of 1 to 31, the
// years 1980 to 2107); a time outside those years takes the nearest one inside.
TEST(DocxWriter, EntriesAreDatedWithTheExportTime)
{
    const struct {
        QDateTime when;
        QDateTime dated;
    } cases[] = {
        {kWritten, kWritten},
        {QDateTime(QDate(2030, 12, 31), QTime(23, 59, 59)), QDateTime(QDate(2030, 12, 31), QTime(23, 59, 58))},
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0)), QDateTime(QDate(1980, 1, 1), QTime(0, 0))},
        {QDateTime(QDate(2200, 6, 1), QTime(12, 0)), QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58))},
    };
    for (const auto &c : cases) {
        const Package package = unpack(docxOfHtml(QStringLiteral("<p>a <img src=\"pic.png\"></p>"), c.when).bytes);
        ASSERT_EQ(package.dates.size(), package.order.size());
        ASSERT_GE(package.dates.size(), 7);
        for (const QDateTime &date : package.dates)
            EXPECT_EQ(date, c.dated) << c.when.toString(Qt::ISODate).toStdString();
    }
}

TEST(DocxWriter, AlignsParagraphsAndCellsAsTheTextDoes)
{
    const RichTextResult result = docxOfHtml(QStringLiteral("<table><tr><td>a</td><td align=\"center\">b</td>"
                                                            "<td align=\"right\">c</td></tr></table>"
                                                            "<p align=\"justify\">j</p><p>left</p>"));
    ASSERT_TRUE(result.ok());
    const QByteArray document = unpack(result.bytes).parts.value(QStringLiteral("word/document.xml"));
    EXPECT_EQ(matches(document, QStringLiteral("<w:jc w:val=\"(\\w+)\"/></w:pPr><w:r><w:t[^>]*>(\\w)<")),
              (QStringList{QStringLiteral("center"), QStringLiteral("right"), QStringLiteral("both")}));
    EXPECT_EQ(document.count("<w:jc "), 3); // nothing for text at the start of its lines
}
