// The paper list of the PDF export and the page layout a print gets from the stored choices.
#include <gtest/gtest.h>

#include "export/KPLPDFPaperSize.h"

#include <QRect>

namespace {

TEST(KPLPDFPaperSizeTest, TheListIsFixedWithA4First)
{
    const QList<KPLPDFPaperSize> &papers = KPLPDFPaperSize::paperList();
    QStringList names;
    for (const KPLPDFPaperSize &p : papers) {
        names << p.name;
        EXPECT_EQ(p.margins, QMarginsF(18, 18, 18, 18)) << p.name.toStdString();
    }
    EXPECT_EQ(names, (QStringList{"A4", "A3", "A5", "B5", "Letter", "Legal", "Executive", "Tabloid"}));
    EXPECT_EQ(papers[0].size.toSize(), QSize(595, 842));
    EXPECT_EQ(papers[4].size.toSize(), QSize(612, 792));
    EXPECT_EQ(papers[6].size.toSize(), QSize(522, 756));
}

TEST(KPLPDFPaperSizeTest, StoredChoicesMakeThePageLayout)
{
    struct Case {
        qint64 paper, layout, margins;
        QSize page;      // points, as printed
        qreal margin;    // on every side
    } cases[] = {
        {0, 0, 0, {595, 842}, 18},   // first use: A4 portrait with the paper's margins
        {-1, 0, 0, {595, 842}, 18},  // outside the list: A4
        {8, 0, 0, {595, 842}, 18},
        {4, 1, 0, {792, 612}, 18},   // Letter landscape
        {4, 7, 0, {792, 612}, 18},   // any layout but 0 is landscape
        {1, 0, 1, {842, 1191}, 30},
        {1, 0, 2, {842, 1191}, 40},
        {7, 0, 3, {792, 1224}, 50},  // "big" on any paper
        {0, 0, 9, {595, 842}, 30},   // any other positive type: small
        {0, 0, -2, {595, 842}, 18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.paper << "/" << c.layout << "/" << c.margins);
        const QPageLayout layout = KPLPDFPaperSize::pageLayout(c.paper, c.layout, c.margins);
        EXPECT_EQ(layout.fullRectPoints().size(), c.page);
        EXPECT_EQ(layout.margins(QPageLayout::Point), QMarginsF(c.margin, c.margin, c.margin, c.margin));
    }
}

} // namespace
