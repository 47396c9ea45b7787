// The printed PDF's "link://" anchors become jumps inside the file, the heading markers go, and the
// headings become a nested outline.
#include <gtest/gtest.h>

#include "tests/export/pdf/PdfFixtures.h"
#include "export/KPLSaveToPDFWindowController.h"
#include "platform/pdf/PdfDocument.h"

namespace {

using Controller = KPLSaveToPDFWindowController;

// The outline as text: "A(B(C),D)".
QString shape(const QList<PdfDocument::OutlineItem> &items)
{
    QStringList parts;
    for (const PdfDocument::OutlineItem &item : items) {
        parts << item.title + (item.children.isEmpty() ? QString() : "(" + shape(item.children) + ")");
    }
    return parts.join(",");
}

QHash<QString, PdfDocument::Link> linksByAddress(const QString &path)
{
    PdfDocument pdf;
    EXPECT_TRUE(pdf.open(path));
    QHash<QString, PdfDocument::Link> out;
    for (const PdfDocument::Link &link : pdf.allLinks()) {
        out.insert(link.uri, link);
    }
    return out;
}

TEST(PdfLinksAndOutlineTest, HeadingsNestInTheOutlineAndEveryAnchorJumpsInsideTheFile)
{
    const QString path = PdfFixtures::copyOf("headings");
    const QHash<QString, PdfDocument::Link> before = linksByAddress(path);
    ASSERT_EQ(before.size(), 10);

    QString error;
    ASSERT_TRUE(Controller::fixPDFLinksWithURL(path, true, PdfFixtures::markup("headings"), &error))
        << error.toStdString();
    EXPECT_EQ(PdfFixtures::qpdfCheckProblems(path), QString());

    PdfDocument pdf;
    ASSERT_TRUE(pdf.open(path));
    const QList<PdfDocument::OutlineItem> outline = pdf.outline();
    EXPECT_EQ(shape(outline), "A(B(C),D & /slash)");

    // Markers are gone; the [TOC] entries and the footnote links keep only a jump.
    const QList<PdfDocument::Link> links = pdf.allLinks();
    ASSERT_EQ(links.size(), 6);
    for (const PdfDocument::Link &link : links) {
        EXPECT_TRUE(link.uri.isEmpty()) << link.uri.toStdString();
        EXPECT_TRUE(link.destination.isValid());
    }
    // A [TOC] entry and its outline item jump 60 pt above the heading's marker.
    const QPointF markerA = before.value("link://positionMark-1-1-p1_toc_0").rect.topLeft();
    const QPointF expected(markerA.x(), markerA.y() + 60);
    EXPECT_NEAR(links[0].destination.point.x(), expected.x(), 0.01);
    EXPECT_NEAR(links[0].destination.point.y(), expected.y(), 0.01);
    EXPECT_NEAR(outline[0].destination.point.y(), expected.y(), 0.01);
    // The footnote reference and its back-reference jump 30 pt above each other.
    const QPointF reference = before.value("link://fn1_p1").rect.topLeft();
    const QPointF back = before.value("link://fn1_p1_ref").rect.topLeft();
    QList<qreal> footnoteTargets;
    for (const PdfDocument::Link &link : links) {
        if (link.rect.topLeft() == reference) {
            EXPECT_NEAR(link.destination.point.y(), back.y() + 30, 0.01);
            footnoteTargets << link.destination.point.y();
        } else if (link.rect.topLeft() == back) {
            EXPECT_NEAR(link.destination.point.y(), reference.y() + 30, 0.01);
            footnoteTargets << link.destination.point.y();
        }
    }
    EXPECT_EQ(footnoteTargets.size(), 2);
}

TEST(PdfLinksAndOutlineTest, WithoutTheOutlineMarkersStillGoAndJumpsStay)
{
    const QString path = PdfFixtures::copyOf("headings");
    ASSERT_TRUE(Controller::fixPDFLinksWithURL(path, false, PdfFixtures::markup("headings")));
    PdfDocument pdf;
    ASSERT_TRUE(pdf.open(path));
    EXPECT_FALSE(pdf.hasOutline());
    const QList<PdfDocument::Link> links = pdf.allLinks();
    EXPECT_EQ(links.size(), 6);
    for (const PdfDocument::Link &link : links) {
        EXPECT_TRUE(link.destination.isValid());
    }
    // The flag on without markup: no outline either.
    const QString again = PdfFixtures::copyOf("headings");
    ASSERT_TRUE(Controller::fixPDFLinksWithURL(again, true, QString()));
    PdfDocument other;
    ASSERT_TRUE(other.open(again));
    EXPECT_FALSE(other.hasOutline());
}

TEST(PdfLinksAndOutlineTest, JumpsReachAcrossPages)
{
    const QString path = PdfFixtures::copyOf("two-pages");
    const QHash<QString, PdfDocument::Link> before = linksByAddress(path);
    ASSERT_EQ(before.value("link://fn1_p1").page, 0);
    ASSERT_EQ(before.value("link://fn1_p1_ref").page, 1);
    ASSERT_TRUE(Controller::fixPDFLinksWithURL(path, true, PdfFixtures::markup("two-pages")));
    EXPECT_EQ(PdfFixtures::qpdfCheckProblems(path), QString());

    PdfDocument pdf;
    ASSERT_TRUE(pdf.open(path));
    QList<int> targets; // page of each link's jump, page by page
    for (int page = 0; page < pdf.pageCount(); ++page) {
        for (const PdfDocument::Link &link : pdf.links(page)) {
            targets << link.destination.page;
        }
    }
    // Page 1: [TOC] First -> 1, [TOC] Second -> 2, reference -> 2; page 2: back-reference -> 1.
    EXPECT_EQ(targets, (QList<int>{0, 1, 1, 0}));
    const QList<PdfDocument::OutlineItem> outline = pdf.outline();
    ASSERT_EQ(shape(outline), "First(Second)");
    EXPECT_EQ(outline[0].destination.page, 0);
    EXPECT_EQ(outline[0].children[0].destination.page, 1);
}

TEST(PdfLinksAndOutlineTest, NestingFollowsTheNearestEarlierHeadingOfALowerLevel)
{
    struct Case {
        QList<int> levels;
        const char *outline;
    } cases[] = {
        {{1, 2, 3, 2}, "A(B(C),D)"},
        {{1, 3, 2}, "A(B,C)"},        // h2 after h3 goes back under h1
        {{2, 4, 3}, "A(B,C)"},
        {{3}, "A"},                   // a first h3 goes to the top level
        {{3, 1, 2}, "A,B(C)"},
        {{1, 1, 2, 2}, "A,B(C,D)"},
        {{2, 3, 4, 1, 2}, "A(B(C)),D(E)"},
        {{6, 5, 4}, "A,B,C"},
        {{}, ""},
    };
    for (const Case &c : cases) {
        QList<Controller::HeadingRecord> records;
        for (int level : c.levels) {
            records.append({QString(QChar(char16_t(u'A' + records.size()))), QString(), level});
        }
        EXPECT_EQ(shape(Controller::outlineWithHeadingRecords(records, {})), c.outline);
    }
}

TEST(PdfLinksAndOutlineTest, HeadingRecordsComeFromMarkedHeadingsWithPlainTitles)
{
    const QString html = QStringLiteral(
        "<h1 id=\"p1_toc_0\">Tom &amp; Jerry <em>&copy;</em> &#8364;&#x41;<a href=\"link://positionMark-1-1-p1_toc_0\" "
        "style=\"text-decoration: none;\">&nbsp;</a></h1>\n"
        "<h2>no attributes<a href=\"link://positionMark-2-2-p1_toc_1\" style=\"text-decoration: none;\">&nbsp;</a></h2>\n"
        "<h3 id=\"x\">no marker</h3>\n"
        "<H4 class=\"c\">/usr/bin &bogus;<a href=\"link://positionMark-3-4-p1_toc_2\" style=\"text-decoration: none;\">"
        "&nbsp;</a></H4>");
    const QList<Controller::HeadingRecord> records = Controller::headingRecordsWithHTML(html);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].title, QString::fromUtf8("Tom & Jerry © €A"));
    EXPECT_EQ(records[0].mark, "positionMark-1-1-p1_toc_0");
    EXPECT_EQ(records[0].level, 1);
    EXPECT_EQ(records[1].title, " /usr/bin &bogus;");
    EXPECT_EQ(records[1].level, 4);

    EXPECT_EQ(Controller::pdfLinkFragmentByURL("link://positionMark-1-1-p1_toc_0"), "positionMark-1-1-p1_toc_0");
    EXPECT_TRUE(Controller::pdfLinkFragmentByURL("https://example.org").isNull());
}

// A footnote reference inside a heading is a "link://" anchor too, written before the heading's
// marker: the outline entry still takes the marker, so it jumps to its heading.
TEST(PdfLinksAndOutlineTest, HeadingsHoldingFootnoteReferencesKeepTheirMarker)
{
    const QString footnote1 = QStringLiteral(
        "<sup id=\"fn1_p7_ref\"><a href=\"link://fn1_p7\" rel=\"footnote\">1</a></sup>");
    const QString footnote2 = QStringLiteral(
        "<sup id=\"fn2_p7_ref\"><a href=\"link://fn2_p7\" rel=\"footnote\">2</a></sup>");
    const QString kMarker =
        QStringLiteral("<a href=\"link://positionMark-4-1-p7_toc_0\" style=\"text-decoration: none;\">&nbsp;</a>");
    const struct {
        QString heading;
        QString title;
    } cases[] = {
        {"<h1 id=\"p7_toc_0\">Results" + footnote1 + kMarker + "</h1>", "Results1"},
        {"<h2 id=\"p7_toc_0\">A" + footnote1 + " and B" + footnote2 + kMarker + "</h2>", "A1 and B2"},
        {"<h3 id=\"p7_toc_0\">" + footnote1 + " first" + kMarker + "</h3>", "1 first"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.heading.toStdString());
        const QString html = c.heading + "\n<p>text</p>";
        const QList<Controller::HeadingRecord> records = Controller::headingRecordsWithHTML(html);
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].mark, "positionMark-4-1-p7_toc_0");
        EXPECT_EQ(records[0].title, c.title);

        const QHash<QString, PdfDocument::Destination> markers{{"p7_toc_0", {0, QPointF(40, 500)}}};
        const QList<PdfDocument::OutlineItem> outline = Controller::outlineWithHeadingRecords(records, markers);
        ASSERT_EQ(outline.size(), 1);
        EXPECT_EQ(outline[0].destination.page, 0);
        EXPECT_EQ(outline[0].destination.point, QPointF(40, 560));
    }
}

// A heading the writer typed as HTML over several lines (as READMEs centre their title) has no
// marker and is left out; it must not swallow the text and the marked heading after it.
TEST(PdfLinksAndOutlineTest, AHeadingWrittenAsHtmlOverSeveralLinesLeavesTheNextHeadingsAlone)
{
    const auto marked = [](int level, int n, const QString &title) {
        return QStringLiteral("<h%1 id=\"p2_toc_%2\">%3<a href=\"link://positionMark-%2-%1-p2_toc_%2\" "
                              "style=\"text-decoration: none;\">&nbsp;</a></h%1>\n")
            .arg(level)
            .arg(n)
            .arg(title);
    };
    const QString html = "<h1 align=\"center\">\n  My Project\n</h1>\n\n<p>Some intro.</p>\n" +
                         marked(2, 0, "Install") + "<p>Steps.</p>\n" + marked(2, 1, "Usage") +
                         "<h3 class=\"x\">Typed\nover lines</h3>\n" + marked(3, 2, "Options");
    const QList<Controller::HeadingRecord> records = Controller::headingRecordsWithHTML(html);
    ASSERT_EQ(records.size(), 3);
    const QStringList titles{records[0].title, records[1].title, records[2].title};
    EXPECT_EQ(titles, QStringList({"Install", "Usage", "Options"}));
    EXPECT_EQ(records[0].level, 2);
    EXPECT_EQ(records[2].level, 3);
    EXPECT_EQ(records[2].mark, "positionMark-2-3-p2_toc_2");
    EXPECT_EQ(shape(Controller::outlineWithHeadingRecords(records, {})), "Install,Usage(Options)");
}

TEST(PdfLinksAndOutlineTest, AFileThatIsNoPdfIsReportedAndLeftAsItWas)
{
    const QString path = QDir(VornTest::homePath()).filePath("broken.pdf");
    ASSERT_TRUE(VornTest::writeFile(path, "%PDF-1.4 not really"));
    QString error;
    EXPECT_FALSE(Controller::fixPDFLinksWithURL(path, true, PdfFixtures::markup("headings"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(VornTest::readFile(path), "%PDF-1.4 not really");
}

} // namespace
