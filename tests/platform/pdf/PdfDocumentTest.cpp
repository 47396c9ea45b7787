// Reading the link annotations of a printed PDF, turning them into jumps, removing them, writing an
// outline, and saving all of it in place.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "platform/pdf/PdfDocument.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

const QString kFixture = QStringLiteral(VORN_SOURCE_DIR "/tests/export/data/headings.pdf");

QString copyOfFixture()
{
    const QString path = QDir(VornTest::homePath()).filePath("page.pdf");
    QFile::remove(path);
    QFile::copy(kFixture, path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

TEST(PdfDocumentTest, ReadsTheLinkAnnotationsOfAPrintedPage)
{
    PdfDocument pdf;
    ASSERT_TRUE(pdf.open(kFixture));
    EXPECT_EQ(pdf.pageCount(), 1);
    EXPECT_NEAR(pdf.pageSize(0).width(), 595, 1);
    EXPECT_NEAR(pdf.pageSize(0).height(), 842, 1);
    const QList<PdfDocument::Link> links = pdf.links(0);
    ASSERT_EQ(links.size(), 10);
    EXPECT_EQ(links[0].uri, "link://p1_toc_0");
    EXPECT_EQ(links[4].uri, "link://positionMark-1-1-p1_toc_0");
    for (const PdfDocument::Link &link : links) {
        EXPECT_GT(link.rect.width(), 0);
        EXPECT_GT(link.rect.height(), 0);
        EXPECT_FALSE(link.destination.isValid());
    }
    EXPECT_FALSE(pdf.hasOutline());
}

TEST(PdfDocumentTest, JumpsRemovalsAndAUnicodeOutlineSurviveASave)
{
    const QString path = copyOfFixture();
    {
        PdfDocument pdf;
        ASSERT_TRUE(pdf.open(path));
        const QList<PdfDocument::Link> links = pdf.links(0);
        pdf.setDestination(links[0].id, {0, QPointF(36.5, 700)});
        pdf.removeLink(links[4].id);
        pdf.removeLink(links[6].id);
        PdfDocument::OutlineItem child{QString::fromUtf8("Ünïcödé ✓ 見出し"), {0, QPointF(10, 20)}, {}};
        PdfDocument::OutlineItem top{"Top", {0, QPointF(1, 2)}, {child}};
        pdf.setOutline({top, PdfDocument::OutlineItem{"No jump", {}, {}}});
        QString error;
        ASSERT_TRUE(pdf.save(path, &error)) << error.toStdString();
    }
    PdfDocument pdf;
    ASSERT_TRUE(pdf.open(path));
    const QList<PdfDocument::Link> links = pdf.links(0);
    ASSERT_EQ(links.size(), 8);
    // The jump takes the place of the address: a link keeps only one of them.
    EXPECT_TRUE(links[0].uri.isEmpty());
    EXPECT_EQ(links[0].destination.page, 0);
    EXPECT_EQ(links[0].destination.point, QPointF(36.5, 700));
    for (const PdfDocument::Link &link : links) {
        EXPECT_FALSE(link.uri.startsWith("link://positionMark-1-1")) << link.uri.toStdString();
    }
    const QList<PdfDocument::OutlineItem> outline = pdf.outline();
    ASSERT_EQ(outline.size(), 2);
    EXPECT_EQ(outline[0].title, "Top");
    EXPECT_EQ(outline[0].destination.point, QPointF(1, 2));
    ASSERT_EQ(outline[0].children.size(), 1);
    EXPECT_EQ(outline[0].children[0].title, QString::fromUtf8("Ünïcödé ✓ 見出し"));
    EXPECT_FALSE(outline[1].destination.isValid());

    QProcess qpdf;
    qpdf.start("qpdf", {"--check", path});
    ASSERT_TRUE(qpdf.waitForFinished(30000)) << "qpdf is installed by tools/setup.sh";
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAll().toStdString();

    // An empty outline takes the old one away.
    pdf.setOutline({});
    ASSERT_TRUE(pdf.save(path));
    PdfDocument again;
    ASSERT_TRUE(again.open(path));
    EXPECT_FALSE(again.hasOutline());
}

TEST(PdfDocumentTest, AnAddressTakesThePlaceOfALinksActionAndReadersSeeIt)
{
    const QString path = copyOfFixture();
    const QByteArray address = "file:///home/writer/notes/other%20doc.md";
    {
        PdfDocument pdf;
        ASSERT_TRUE(pdf.open(path));
        const QList<PdfDocument::Link> links = pdf.links(0);
        pdf.setDestination(links[1].id, {0, QPointF(1, 2)});
        pdf.setURI(links[1].id, address);
        pdf.setURI(links[2].id, address);
        ASSERT_TRUE(pdf.save(path));
    }
    PdfDocument pdf;
    ASSERT_TRUE(pdf.open(path));
    const QList<PdfDocument::Link> links = pdf.links(0);
    ASSERT_EQ(links.size(), 10);
    for (int i : {1, 2}) {
        EXPECT_EQ(links[i].uri, QString::fromLatin1(address));
        EXPECT_FALSE(links[i].destination.isValid());
    }
    EXPECT_EQ(links[3].uri, "link://p1_toc_3");

    QProcess pdfinfo;
    pdfinfo.start("pdfinfo", {"-url", path});
    ASSERT_TRUE(pdfinfo.waitForFinished(30000)) << "pdfinfo (poppler-utils) is installed by tools/setup.sh";
    EXPECT_EQ(QString::fromUtf8(pdfinfo.readAllStandardOutput()).count(QString::fromLatin1(address)), 2);
    QProcess qpdf;
    qpdf.start("qpdf", {"--check", path});
    ASSERT_TRUE(qpdf.waitForFinished(30000));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAll().toStdString();
}

TEST(PdfDocumentTest, UnreadableFilesAndFailedSavesAreReported)
{
    const QString notPdf = QDir(VornTest::homePath()).filePath("notes.pdf");
    ASSERT_TRUE(VornTest::writeFile(notPdf, "plain text"));
    for (const QString &path : {notPdf, QDir(VornTest::homePath()).filePath("missing.pdf")}) {
        PdfDocument pdf;
        QString error;
        EXPECT_FALSE(pdf.open(path, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(pdf.isOpen());
        EXPECT_TRUE(pdf.links(0).isEmpty());
    }

    const QString path = copyOfFixture();
    PdfDocument pdf;
    ASSERT_TRUE(pdf.open(path));
    pdf.removeLink(pdf.links(0)[0].id);
    QString error;
    EXPECT_FALSE(pdf.save(QDir(VornTest::homePath()).filePath("no/such/folder/page.pdf"), &error));
    EXPECT_TRUE(error.contains("no/such/folder")) << error.toStdString();
    EXPECT_EQ(VornTest::readFile(path), VornTest::readFile(kFixture));
}

} // namespace
