// The PDF export's post-processing: the printed page keeps its links only as addresses, so the PDF
// render variant writes every heading, table-of-contents entry and footnote link with a "link://"
// address. Here those become jumps inside the file, the invisible heading markers go, the headings
// become the outline, and links to local files get addresses a reader can open.
#include "export/KPLSaveToPDFWindowController.h"

#include "core/StringExt.h"
#include "platform/pdf/PrintedPageLinks.h"
#include "platform/web/WebEngineContext.h"
#include "platform/web/WebPageSource.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kLinkScheme = QStringLiteral("link://");
const QString kMarkerPrefix = QStringLiteral("positionMark");
constexpr qreal kHeadingJumpAbove = 60;
constexpr qreal kFootnoteJumpAbove = 30;

struct FootnoteLink {
    PdfDocument::Destination origin;
    int id = -1;
};

PdfDocument::Destination above(const PdfDocument::Destination &origin, qreal distance)
{
    PdfDocument::Destination d = origin;
    d.point.ry() += distance;
    return d;
}

} // namespace

QString KPLSaveToPDFWindowController::pdfLinkFragmentByURL(const QString &url)
{
    // The address as written: a URL parser would lower-case the "host" ("positionMark-...").
    if (!url.startsWith(kLinkScheme)) {
        return {};
    }
    return url.mid(kLinkScheme.size());
}

QString KPLSaveToPDFWindowController::strippingHTMLWithString(const QString &string)
{
    return StringExt::stringByStrippingHTML(string);
}

QList<KPLSaveToPDFWindowController::HeadingRecord> KPLSaveToPDFWindowController::headingRecordsWithHTML(
    const QString &html)
{
    // A start tag ends at its own ">": a heading typed as HTML over several lines (no marker, so
    // not in the outline) must not run on into the text and the headings after it.
    static const QRegularExpression heading(
        QStringLiteral("(<h[123456]\\s[^>]*>(.*?)</h[123456]>)+?"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // The target stays inside its own quotes: a footnote reference in the heading is a "link://"
    // anchor too, and comes before the marker.
    static const QRegularExpression marker(
        QStringLiteral("<a href=\"link://([^\"]*)\" style=\"text-decoration: none;\""));

    QList<HeadingRecord> records;
    QRegularExpressionMatchIterator it = heading.globalMatch(html);
    while (it.hasNext()) {
        const QString matched = it.next().captured(0);
        const QRegularExpressionMatch anchor = marker.match(matched);
        if (!anchor.hasMatch()) {
            continue;
        }
        HeadingRecord record;
        record.mark = anchor.captured(1);
        record.title = StringExt::stringByDecodingCharacterReferences(strippingHTMLWithString(matched)).trimmed();
        if (record.title.startsWith(u'/')) {
            record.title.prepend(u' ');
        }
        const QChar digit = matched.size() > 2 ? matched.at(2) : QChar();
        record.level = digit >= u'2' && digit <= u'6' ? digit.digitValue() : 1;
        records.append(record);
    }
    return records;
}

QList<PdfDocument::OutlineItem> KPLSaveToPDFWindowController::outlineWithHeadingRecords(
    const QList<HeadingRecord> &records, const QHash<QString, PdfDocument::Destination> &markers)
{
    // Items are built flat with their parent's index, then assembled from the leaves up.
    struct Flat {
        PdfDocument::OutlineItem item;
        int level = 1;
        int parent = -1;
    };
    QList<Flat> flat;
    QList<int> open; // indexes of the items that may still take children, levels rising
    for (const HeadingRecord &record : records) {
        Flat f;
        f.item.title = record.title;
        f.level = record.level;
        if (record.mark.startsWith(kMarkerPrefix)) {
            const QString key = record.mark.mid(record.mark.lastIndexOf(u'-') + 1);
            const auto marker = markers.constFind(key);
            if (marker != markers.constEnd() && marker->isValid()) {
                f.item.destination = above(*marker, kHeadingJumpAbove);
            }
        }
        while (!open.isEmpty() && flat[open.last()].level >= f.level) {
            open.removeLast();
        }
        f.parent = open.isEmpty() ? -1 : open.last();
        open.append(int(flat.size()));
        flat.append(f);
    }
    for (qsizetype i = flat.size() - 1; i >= 0; --i) {
        if (flat[i].parent >= 0) {
            flat[flat[i].parent].item.children.prepend(flat[i].item);
        }
    }
    QList<PdfDocument::OutlineItem> top;
    for (const Flat &f : std::as_const(flat)) {
        if (f.parent < 0) {
            top.append(f.item);
        }
    }
    return top;
}

bool KPLSaveToPDFWindowController::fixPDFLinksWithURL(const QString &path, bool isAddTOC, const QString &html,
                                                      QString *error, const QString &title)
{
    PdfDocument pdf;
    if (!pdf.open(path, error)) {
        return false;
    }
    if (!title.isEmpty()) {
        pdf.setTitle(title);
    }

    // Links to files through the page's scheme become file: addresses, or text when there is no
    // such file; links to library notes become text.
    PrintedPageLinks::prepareForReaders(pdf, WebEngineContext::schemeName(), WebPageSource::pageFileName());

    // 1. Scan: markers by heading id, footnote links by target, every other link in page order.
    QHash<QString, PdfDocument::Destination> markers;
    QHash<QString, FootnoteLink> footnotes;
    QList<PdfDocument::Link> links;
    for (int page = 0; page < pdf.pageCount(); ++page) {
        for (const PdfDocument::Link &link : pdf.links(page)) {
            const QString target = pdfLinkFragmentByURL(link.uri);
            // The lower left corner of the link (page coordinates grow upwards).
            const PdfDocument::Destination origin{page, link.rect.topLeft()};
            if (target.startsWith(kMarkerPrefix) && target.contains(u'-')) {
                markers.insert(target.mid(target.lastIndexOf(u'-') + 1), origin);
                pdf.removeLink(link.id);
                continue;
            }
            if (target.startsWith(QLatin1String("fn"))) {
                footnotes.insert(target, FootnoteLink{origin, link.id});
            }
            links.append(link);
        }
    }

    // 2. The outline of the headings that are laid out (a heading in a hidden part of the page
    // prints no marker).
    if (isAddTOC && !html.isNull()) {
        QList<HeadingRecord> records = headingRecordsWithHTML(html);
        records.removeIf([&markers](const HeadingRecord &record) {
            return !record.mark.startsWith(kMarkerPrefix)
                   || !markers.contains(record.mark.mid(record.mark.lastIndexOf(u'-') + 1));
        });
        const QList<PdfDocument::OutlineItem> outline = outlineWithHeadingRecords(records, markers);
        if (!outline.isEmpty()) {
            pdf.setOutline(outline);
        }
    }

    // 3. A footnote reference and its back-reference jump to each other.
    static const QString refSuffix = QStringLiteral("_ref");
    QSet<int> jumps;
    for (auto it = footnotes.constBegin(); it != footnotes.constEnd(); ++it) {
        if (!it.key().endsWith(refSuffix)) {
            continue;
        }
        const auto reference = footnotes.constFind(it.key().chopped(refSuffix.size()));
        if (reference == footnotes.constEnd()) {
            continue;
        }
        pdf.setDestination(it->id, above(reference->origin, kFootnoteJumpAbove));
        pdf.setDestination(reference->id, above(it->origin, kFootnoteJumpAbove));
        jumps.insert(it->id);
        jumps.insert(reference->id);
    }

    // 4. Table-of-contents entries and links to a heading by its place jump to their heading.
    // A "link://" address that names nothing printed is no address a reader could open: text.
    for (const PdfDocument::Link &link : std::as_const(links)) {
        const auto marker = markers.constFind(pdfLinkFragmentByURL(link.uri));
        if (marker != markers.constEnd() && marker->isValid()) {
            pdf.setDestination(link.id, above(*marker, kHeadingJumpAbove));
        } else if (link.uri.startsWith(kLinkScheme) && !jumps.contains(link.id)) {
            pdf.removeLink(link.id);
        }
    }

    return pdf.save(path, error);
}
