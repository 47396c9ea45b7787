/*
 * Goes through the link annotations of a PDF twice: the first pass turns links of one scheme into
 * file: addresses or removes them, the second removes the note links. Both loop over the list that
 * allLinks() returned by value, so edits made on the way do not disturb the loop.
 */
#include "platform/pdf/PrintedPageLinks.h"

#include "platform/pdf/PdfDocument.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// The file: address a printed scheme link stands for (its path is a file-system path), or nothing.
QByteArray fileAddressOf(const QUrl &link, const QString &pageFileName)
{
    const QString path = link.path();
    // Each of these gives an empty address, which makes replaceSchemeLinks() remove the link.
    if (path.isEmpty() || QFileInfo(path).fileName() == pageFileName || !QFileInfo::exists(path)) {
        return {};
    }
    QUrl file = QUrl::fromLocalFile(path);
    if (link.hasFragment()) {
        // Taken encoded and parsed as encoded: DecodedMode would encode its percent signs a second
        // time.
        file.setFragment(link.fragment(QUrl::FullyEncoded), QUrl::TolerantMode);
    }
    return file.toEncoded();
}

} // namespace

int PrintedPageLinks::replaceSchemeLinks(PdfDocument &pdf, const QString &scheme, const QString &pageFileName)
{
    int changed = 0;
    for (const PdfDocument::Link &link : pdf.allLinks()) {
        const QUrl url(link.uri);
        if (link.uri.isEmpty() || url.scheme().compare(scheme, Qt::CaseInsensitive) != 0) {
            continue;
        }
        const QByteArray address = fileAddressOf(url, pageFileName);
        if (address.isEmpty()) {
            pdf.removeLink(link.id);
        } else {
            pdf.setURI(link.id, address);
        }
        ++changed;
    }
    return changed;
}

int PrintedPageLinks::removeNoteLinks(PdfDocument &pdf)
{
    static const QString noteScheme = QStringLiteral("vornlib:");
    int removed = 0;
    for (const PdfDocument::Link &link : pdf.allLinks()) {
        if (link.uri.trimmed().startsWith(noteScheme, Qt::CaseInsensitive)) {
            pdf.removeLink(link.id);
            ++removed;
        }
    }
    return removed;
}

void PrintedPageLinks::prepareForReaders(PdfDocument &pdf, const QString &scheme, const QString &pageFileName)
{
    replaceSchemeLinks(pdf, scheme, pageFileName);
    removeNoteLinks(pdf);
}
