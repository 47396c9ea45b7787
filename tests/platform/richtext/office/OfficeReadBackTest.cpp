#include "platform/richtext/DocxWriter.h"
#include "platform/richtext/RichTextHtmlReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kWords = QString::fromUtf8("Plan Goals Details plain bold italic code link jump first second again one "
                                         "two mono cell1 cell2 cell3 cell4 quoted Grüße 日本語 😀");

// The fixture read by Qt's HTML reader, or (`ownReader`) by the program's own.
void makeFixture(QTextDocument &document, bool ownReader)
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("a.png")), png);
    const QByteArray html("<h1>Plan</h1><h2><a name=\"goals\"></a>Goals</h2><h3>Details</h3>"
                          "<p>plain <b>bold</b> <i>italic</i> <code>code</code> <a href=\"https://example.com\">link</a> "
                          "<a href=\"#goals\">jump</a></p>"
                          "<ol><li>first</li><li>second</li></ol><ol><li>again</li></ol><ul><li>one</li><li>two</li></ul>"
                          "<pre>mono</pre>"
                          "<table><tr><td>cell1</td><td>cell2</td></tr><tr><td>cell3</td><td>cell4</td></tr></table>"
                          "<blockquote>quoted</blockquote><p><img src=\"a.png\"></p><p>Grüße 日本語 😀</p>");
    if (ownReader)
        RichTextHtmlReader::read(document, "<html><body>" + html + "</body></html>", QStringLiteral("sans-serif"));
    else
        document.setHtml(QString::fromUtf8(html));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One LibreOffice run for a batch of files, each converted to `filter` next to the input.
bool convert(const QTemporaryDir &dir, const QStringList &files, const QString &filter)
{
    QProcess soffice;
    QStringList arguments{QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                          QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter,
                          QStringLiteral("--outdir"), dir.filePath(QStringLiteral("out"))};
    arguments += files;
    soffice.start(QStringLiteral("soffice"), arguments);
    return soffice.waitForFinished(240000) && soffice.exitCode() == 0;
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void expectWordsInOrder(const QString &text, const char *what)
{
    qsizetype from = 0;
    for (const QString &word : kWords.split(QLatin1Char(' '))) {
        const qsizetype at = text.indexOf(word, from);
        EXPECT_GE(at, 0) << what << ": " << word.toStdString();
        if (at >= 0)
            from = at + word.size();
    }
}

QJsonObject readDocx(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VORN_SOURCE_DIR "/tests/platform/richtext/office/read_docx.py"), path});
    python.waitForFinished(60000);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

TEST(OfficeReadBack, WordProcessorsReadTheWrittenFiles)
{
    QTemporaryDir dir;
    // The same page read by Qt's HTML reader and by the program's own gives the same files.
    const struct {
        const char *name;
        bool ownReader;
    } readers[] = {{"qt", false}, {"own", true}};
    QStringList written;
    QStringList rtfs;
    for (const auto &reader : readers) {
        QTextDocument document;
        makeFixture(document, reader.ownReader);
        const QString docx = dir.filePath(QStringLiteral("written-%1.docx").arg(QLatin1String(reader.name)));
        const QString rtf = dir.filePath(QStringLiteral("fromrtf-%1.rtf").arg(QLatin1String(reader.name)));
        ASSERT_TRUE(writeFile(docx, DocxWriter::write(document).bytes));
        ASSERT_TRUE(writeFile(rtf, RtfWriter::write(document).bytes));
        written << docx << rtf;
        rtfs << rtf;
    }
    ASSERT_TRUE(convert(dir, written, QStringLiteral("txt:Text (encoded):UTF8")));
    ASSERT_TRUE(convert(dir, rtfs, QStringLiteral("docx")));

    for (const auto &reader : readers) {
        SCOPED_TRACE(reader.name);
        const QString name = QLatin1String(reader.name);
        const QJsonObject found = readDocx(dir.filePath(QStringLiteral("written-%1.docx").arg(name)));
        const QJsonArray styles = found.value(QStringLiteral("styles")).toArray();
        for (const char *style : {"Heading 1", "Heading 2", "Heading 3"})
            EXPECT_TRUE(styles.contains(QString::fromLatin1(style))) << style;
        EXPECT_TRUE(found.value(QStringLiteral("bold")).toArray().contains(QStringLiteral("bold")));
        EXPECT_EQ(found.value(QStringLiteral("pictures")).toInt(), 1);
        EXPECT_EQ(found.value(QStringLiteral("tables")).toArray().size(), 1);
        EXPECT_EQ(found.value(QStringLiteral("numbered")).toArray().size(), 5);

        const QString docxText = readText(dir.filePath(QStringLiteral("out/written-%1.txt").arg(name)));
        const QString rtfText = readText(dir.filePath(QStringLiteral("out/fromrtf-%1.txt").arg(name)));
        expectWordsInOrder(docxText, "docx");
        expectWordsInOrder(rtfText, "rtf");
        // Each numbered list counts from 1.
        for (const QString &text : {docxText, rtfText}) {
            for (const char *item : {"1. first", "2. second", "1. again"})
                EXPECT_TRUE(text.contains(QLatin1String(item))) << item << "\n" << text.toStdString();
        }

        const QJsonObject fromRtf = readDocx(dir.filePath(QStringLiteral("out/fromrtf-%1.docx").arg(name)));
        EXPECT_TRUE(fromRtf.value(QStringLiteral("bold")).toArray().contains(QStringLiteral("bold")));
        EXPECT_EQ(fromRtf.value(QStringLiteral("pictures")).toInt(), 1);
        EXPECT_EQ(fromRtf.value(QStringLiteral("tables")).toArray().size(), 1);
        // Every cell keeps a single 0.5 pt line on each side.
        const QJsonArray cells = fromRtf.value(QStringLiteral("cell_borders")).toArray().at(0).toArray();
        EXPECT_EQ(cells.size(), 4);
        for (const QJsonValue &cell : cells)
            EXPECT_EQ(cell.toVariant().toStringList().join(QStringLiteral(", ")).toStdString(),
                      "bottom single 4, end single 4, start single 4, top single 4");
        // The bold of a heading and the monospace font of code end with their paragraphs.
        int monoRuns = 0;
        for (const QJsonValue &value : fromRtf.value(QStringLiteral("runs")).toArray()) {
            const QJsonArray run = value.toArray();
            const QString text = run.at(0).toString();
            const bool mono = run.at(2).toString() == QLatin1String("Courier New");
            if (text == QLatin1String("mono") && mono)
                ++monoRuns;
            for (const char *plain : {"plain", "cell", "quoted"}) {
                if (text.contains(QLatin1String(plain))) {
                    EXPECT_FALSE(run.at(1).toBool()) << "bold: " << text.toStdString();
                    EXPECT_FALSE(mono) << "monospace: " << text.toStdString();
                }
            }
        }
        EXPECT_EQ(monoRuns, 1);
        // The link into the document still jumps to its heading.
        for (const QJsonObject &read : {found, fromRtf}) {
            EXPECT_EQ(read.value(QStringLiteral("bookmarks")).toArray(), QJsonArray({QStringLiteral("goals")}));
            EXPECT_EQ(read.value(QStringLiteral("internal_links")).toArray(), QJsonArray({QStringLiteral("goals")}));
        }
    }
}
