#include "export/KPLPDFPaperSize.h"

namespace {

constexpr qreal kPaperMargin = 18;

KPLPDFPaperSize paper(const char *name, QPageSize::PageSizeId id)
{
    const QPageSize size(id);
    return KPLPDFPaperSize{QString::fromLatin1(name), id, size.size(QPageSize::Point),
                           QMarginsF(kPaperMargin, kPaperMargin, kPaperMargin, kPaperMargin)};
}

} // namespace

const QList<KPLPDFPaperSize> &KPLPDFPaperSize::paperList()
{
    // Executive is the US paper of 7.25 x 10.5 inches.
    static const QList<KPLPDFPaperSize> list{
        paper("A4", QPageSize::A4),
        paper("A3", QPageSize::A3),
        paper("A5", QPageSize::A5),
        paper("B5", QPageSize::B5),
        paper("Letter", QPageSize::Letter),
        paper("Legal", QPageSize::Legal),
        paper("Executive", QPageSize::ExecutiveStandard),
        paper("Tabloid", QPageSize::Tabloid),
    };
    return list;
}

bool KPLPDFPaperSize::isValidIndex(qint64 index)
{
    return index >= 0 && index < paperList().size();
}

const KPLPDFPaperSize &KPLPDFPaperSize::paperAt(qint64 index)
{
    return paperList().at(isValidIndex(index) ? qsizetype(index) : 0);
}

QPageLayout KPLPDFPaperSize::pageLayout(qint64 paperIndex, qint64 layoutType, qint64 marginsType)
{
    const KPLPDFPaperSize &chosen = paperAt(paperIndex);
    QMarginsF margins = chosen.margins;
    if (marginsType > 0) {
        const qreal all = marginsType == 2 ? 40 : marginsType == 3 ? 50 : 30;
        margins = QMarginsF(all, all, all, all);
    }
    return QPageLayout(QPageSize(chosen.id), layoutType == 0 ? QPageLayout::Portrait : QPageLayout::Landscape,
                       margins, QPageLayout::Point);
}
