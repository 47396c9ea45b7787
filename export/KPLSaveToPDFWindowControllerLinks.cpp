// The PDF export's post-processing: the printed page keeps its links only as addresses, so the PDF
// render variant writes every heading, table-of-contents entry and footnote link with a "link://"
// address. Here those become jumps inside the file, the invisible heading markers go, and the
// headings become the outline.
#include "KPLSaveToPDFWindowController.h"

#include "core/StringExt.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextDocumentFragment>

namespace {

const QString kLinkScheme = QStringLiteral("link://");
const QString kMarkerPrefix = QStringLiteral("positionMark");
constexpr qreal kHeadingJumpAbove = 60;
constexpr qreal kFootnoteJumpAbove = 30;

struct FootnoteLink {
    PdfDocument::Destination origin;
    int id = -1;
};

// The references the Markdown engine writes itself, decoded without the HTML parser.
const QHash<QString, QString> &commonReferences()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0xA0))},
    };
    return table;
}

// Decodes the character references of a text: numeric ones ("&#38;", "&#x26;") and the named ones
// the HTML parser of the text system knows ("&amp;", "&copy;", ...). Unknown names stay as written.
QString decodeCharacterReferences(const QString &text)
{
    if (!text.contains(u'&')) {
        return text;
    }
    static const QRegularExpression reference(QStringLiteral("&(#[0-9]{1,8}|#[xX][0-9a-fA-F]{1,8}|[A-Za-z][A-Za-z0-9]{1,31});"));
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        QString decoded;
        if (name.startsWith(u'#')) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
            const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            const char32_t c = ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)
                                   ? char32_t(code) : char32_t(0xFFFD);
            decoded = QString::fromUcs4(&c, 1);
        } else if (const auto common = commonReferences().constFind(name); common != commonReferences().constEnd()) {
            decoded = *common;
        } else {
            decoded = QTextDocumentFragment::fromHtml(m.captured(0)).toPlainText();
            if (decoded.isEmpty() || decoded == m.captured(0)) {
                decoded = m.captured(0);
            }
        }
        out += decoded;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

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
    static const QRegularExpression heading(
        QStringLiteral("(<h[123456]\\s[\\s\\S]*?>(.*?)</h[123456]>)+?"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression marker(QStringLiteral("<a href=\"link://(.*?)\" style=\"text-decoration: none;\""));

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
        record.title = decodeCharacterReferences(strippingHTMLWithString(matched)).trimmed();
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
                                                      QString *error)
{
    PdfDocument pdf;
    if (!pdf.open(path, error)) {
        return false;
    }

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

    // 2. The outline of the headings.
    if (isAddTOC && !html.isNull()) {
        const QList<PdfDocument::OutlineItem> outline = outlineWithHeadingRecords(headingRecordsWithHTML(html), markers);
        if (!outline.isEmpty()) {
            pdf.setOutline(outline);
        }
    }

    // 3. A footnote reference and its back-reference jump to each other.
    static const QString refSuffix = QStringLiteral("_ref");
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
    }

    // 4. Table-of-contents entries jump to their heading.
    for (const PdfDocument::Link &link : std::as_const(links)) {
        const auto marker = markers.constFind(pdfLinkFragmentByURL(link.uri));
        if (marker != markers.constEnd() && marker->isValid()) {
            pdf.setDestination(link.id, above(*marker, kHeadingJumpAbove));
        }
    }

    return pdf.save(path, error);
}
