#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

// A PDF file opened for the few edits the export makes: its link annotations (their address and
// rectangle), removing them, turning them into jumps inside the file, and a new outline. Page
// coordinates are the PDF's own: origin at the lower left, y growing upwards, in points.
//
// Edits stay in memory until save(), which writes the whole file to a temporary file beside the
// target and then puts it in place, so a failed save leaves the old file as it was.
// One thread at a time.
class PdfDocument
{
public:
    // A jump to a point of a page.
    struct Destination {
        int page = -1; // 0-based; -1 = none
        QPointF point;
        bool isValid() const { return page >= 0; }
    };

    struct Link {
        int id = -1;        // names the annotation in removeLink() and setDestination()
        int page = -1;      // 0-based
        QString uri;        // the address of its URI action; empty when it has none
        QRectF rect;        // normalised
        Destination destination; // where it jumps inside the file, when it does
    };

    struct OutlineItem {
        QString title;
        Destination destination;
        QList<OutlineItem> children;
    };

    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    // Reads the file; false with `error` set when it is not a PDF that can be read.
    bool open(const QString &path, QString *error = nullptr);
    // The same for the bytes of a file; `name` names it in `error`.
    bool openData(const QByteArray &bytes, const QString &name, QString *error = nullptr);
    bool isOpen() const;

    int pageCount() const;
    // The page's media box size; empty for a page that is not there.
    QSizeF pageSize(int page) const;

    // The link annotations of a page, in the page's order (those removed are left out).
    QList<Link> links(int page) const;
    // Every link annotation of the file, page by page.
    QList<Link> allLinks() const;

    // Takes the annotation off its page.
    void removeLink(int id);
    // Makes the annotation jump to `destination` inside the file: a /Dest of the form
    // [page /XYZ x y null] takes the place of its action, so it keeps only the jump.
    void setDestination(int id, const Destination &destination);
    // Makes the annotation open `uri` (an address in ASCII, percent-encoded): a URI action takes
    // the place of its action or jump.
    void setURI(int id, const QByteArray &uri);

    // The outline: the top-level items with their children. Setting an empty list removes it.
    void setOutline(const QList<OutlineItem> &items);
    bool hasOutline() const;

    // The document's title in its information dictionary; an empty one removes it.
    void setTitle(const QString &title);
    QString title() const;
    QList<OutlineItem> outline() const;

    // Writes the file with the edits (see the class comment); false with `error` set on failure.
    bool save(const QString &path, QString *error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
