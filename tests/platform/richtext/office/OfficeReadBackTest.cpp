#include "DocxWriter.h"
#include "RtfWriter.h"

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

const QString kWords = QString::fromUtf8("Plan Goals Details plain bold italic code link first second again one two "
                                         "cell1 cell2 cell3 cell4 quoted Grüße 日本語 😀");

void makeFixture(QTextDocument &document)
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("a.png")), png);
    document.setHtml(QString::fromUtf8(
        "<h1>Plan</h1><h2>Goals</h2><h3>Details</h3>"
        "<p>plain <b>bold</b> <i>italic</i> <code>code</code> <a href=\"https://example.com\">link</a></p>"
        "<ol><li>first</li><li>second</li></ol><ol><li>again</li></ol><ul><li>one</li><li>two</li></ul>"
        "<table><tr><td>cell1</td><td>cell2</td></tr><tr><td>cell3</td><td>cell4</td></tr></table>"
        "<blockquote>quoted</blockquote><p><img src=\"a.png\"></p><p>Grüße 日本語 😀</p>"));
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
    QTextDocument document;
    makeFixture(document);
    QTemporaryDir dir;
    const QString docx = dir.filePath(QStringLiteral("written.docx"));
    const QString rtf = dir.filePath(QStringLiteral("fromrtf.rtf"));
    ASSERT_TRUE(writeFile(docx, DocxWriter::write(document).bytes));
    ASSERT_TRUE(writeFile(rtf, RtfWriter::write(document).bytes));

    const QJsonObject found = readDocx(docx);
    const QJsonArray styles = found.value(QStringLiteral("styles")).toArray();
    for (const char *style : {"Heading 1", "Heading 2", "Heading 3"})
        EXPECT_TRUE(styles.contains(QString::fromLatin1(style))) << style;
    EXPECT_TRUE(found.value(QStringLiteral("bold")).toArray().contains(QStringLiteral("bold")));
    EXPECT_EQ(found.value(QStringLiteral("pictures")).toInt(), 1);
    EXPECT_EQ(found.value(QStringLiteral("tables")).toArray().size(), 1);
    EXPECT_EQ(found.value(QStringLiteral("numbered")).toArray().size(), 5);

    ASSERT_TRUE(convert(dir, {docx, rtf}, QStringLiteral("txt:Text (encoded):UTF8")));
    expectWordsInOrder(readText(dir.filePath(QStringLiteral("out/written.txt"))), "docx");
    expectWordsInOrder(readText(dir.filePath(QStringLiteral("out/fromrtf.txt"))), "rtf");

    ASSERT_TRUE(convert(dir, {rtf}, QStringLiteral("docx")));
    const QJsonObject fromRtf = readDocx(dir.filePath(QStringLiteral("out/fromrtf.docx")));
    EXPECT_TRUE(fromRtf.value(QStringLiteral("bold")).toArray().contains(QStringLiteral("bold")));
    EXPECT_EQ(fromRtf.value(QStringLiteral("pictures")).toInt(), 1);
    EXPECT_EQ(fromRtf.value(QStringLiteral("tables")).toArray().size(), 1);
}
