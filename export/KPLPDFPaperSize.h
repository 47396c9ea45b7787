#pragma once

#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QString>

// The papers of the PDF export, a fixed list in a fixed order so that a stored index always picks
// the same paper (never the installed printers' list): A4 (index 0), A3, A5, B5, Letter, Legal,
// Executive and Tabloid, each with the printer margins of 18 points used when the user keeps the
// paper's own margins.
struct KPLPDFPaperSize {
    QString name;           // shown in the paper menu
    QPageSize::PageSizeId id;
    QSizeF size;            // points, portrait
    QMarginsF margins;      // points: left, top, right, bottom

    static const QList<KPLPDFPaperSize> &paperList();
    // The paper at `index`; A4 for an index outside the list.
    static const KPLPDFPaperSize &paperAt(qint64 index);
    static bool isValidIndex(qint64 index);

    // The layout a page is printed with: the paper at `paperIndex` (A4 outside the list), portrait
    // for layout type 0 and landscape for any other, and margins by type: 0 (or below) the paper's
    // own, 2 40 points, 3 50 points, any other positive type 30 points.
    static QPageLayout pageLayout(qint64 paperIndex, qint64 layoutType, qint64 marginsType);
};
