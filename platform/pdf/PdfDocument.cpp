#include "platform/pdf/PdfDocument.h"

#include "platform/SaveFileWriter.h"

#include <QFile>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <vector>

namespace {

// Outline trees deeper than this are written flat below it (headings go six deep).
constexpr int kMaxOutlineDepth = 64;
// Loops in a damaged outline end here when it is read back.
constexpr int kMaxOutlineItems = 1000000;

QString fromUtf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toUtf8(const QString &s)
{
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

double number(QPDFObjectHandle h)
{
    return h.isNumber() ? h.getNumericValue() : 0.0;
}

} // namespace

struct PdfDocument::Private {
    struct Annotation {
        QPDFObjectHandle object;
        int page = -1;
        int arrayIndex = -1; // its place in the page's /Annots at open
        bool removed = false;
    };

    QByteArray bytes; // the file, read at once: the parser seeks a lot
    QPDF pdf;
    bool open = false;
    std::vector<QPDFObjectHandle> pages;
    std::vector<Annotation> annotations; // the link annotations found at open
    std::vector<std::vector<int>> annotationsOfPage; // their ids, page by page, in the page's order
    std::vector<bool> pageTouched;

    int pageIndexOf(QPDFObjectHandle ref) const
    {
        if (!ref.isIndirect()) {
            return -1;
        }
        const QPDFObjGen og = ref.getObjGen();
        for (size_t i = 0; i < pages.size(); ++i) {
            if (pages[i].getObjGen() == og) {
                return int(i);
            }
        }
        return -1;
    }

    Destination destinationOf(QPDFObjectHandle dest) const
    {
        Destination out;
        if (!dest.isArray() || dest.getArrayNItems() < 1) {
            return out;
        }
        out.page = pageIndexOf(dest.getArrayItem(0));
        if (out.page < 0) {
            return out;
        }
        if (dest.getArrayNItems() >= 4 && dest.getArrayItem(1).isName() && dest.getArrayItem(1).getName() == "/XYZ") {
            out.point = QPointF(number(dest.getArrayItem(2)), number(dest.getArrayItem(3)));
        }
        return out;
    }

    QPDFObjectHandle destinationObject(const Destination &destination) const
    {
        return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
            pages[size_t(destination.page)], QPDFObjectHandle::newName("/XYZ"),
            QPDFObjectHandle::newReal(destination.point.x(), 2), QPDFObjectHandle::newReal(destination.point.y(), 2),
            QPDFObjectHandle::newNull()});
    }

    Link linkOf(int id) const
    {
        const Annotation &a = annotations[size_t(id)];
        QPDFObjectHandle object = a.object;
        Link link;
        link.id = id;
        link.page = a.page;
        QPDFObjectHandle action = object.getKey("/A");
        if (action.isDictionary()) {
            QPDFObjectHandle uri = action.getKey("/URI");
            if (uri.isString()) {
                link.uri = fromUtf8(uri.getUTF8Value());
            }
        }
        QPDFObjectHandle rect = object.getKey("/Rect");
        if (rect.isArray() && rect.getArrayNItems() == 4) {
            const double x1 = number(rect.getArrayItem(0));
            const double y1 = number(rect.getArrayItem(1));
            const double x2 = number(rect.getArrayItem(2));
            const double y2 = number(rect.getArrayItem(3));
            link.rect = QRectF(QPointF(qMin(x1, x2), qMin(y1, y2)), QPointF(qMax(x1, x2), qMax(y1, y2)));
        }
        link.destination = destinationOf(object.getKey("/Dest"));
        return link;
    }

    // Writes `items` below `parent` and answers the number of items they make visible (each item
    // is written closed, so only the items themselves count).
    int writeOutlineLevel(QPDFObjectHandle parent, const QList<OutlineItem> &items, int depth)
    {
        std::vector<QPDFObjectHandle> made;
        for (const OutlineItem &item : items) {
            QPDFObjectHandle dict = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            dict.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(toUtf8(item.title)));
            dict.replaceKey("/Parent", parent);
            if (item.destination.isValid() && item.destination.page < int(pages.size())) {
                dict.replaceKey("/Dest", destinationObject(item.destination));
            }
            made.push_back(dict);
        }
        for (size_t i = 0; i < made.size(); ++i) {
            if (i > 0) {
                made[i].replaceKey("/Prev", made[i - 1]);
            }
            if (i + 1 < made.size()) {
                made[i].replaceKey("/Next", made[i + 1]);
            }
        }
        if (!made.empty()) {
            parent.replaceKey("/First", made.front());
            parent.replaceKey("/Last", made.back());
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QList<OutlineItem> &children = items[i].children;
            if (children.isEmpty()) {
                continue;
            }
            if (depth >= kMaxOutlineDepth) {
                continue;
            }
            const int visible = writeOutlineLevel(made[size_t(i)], children, depth + 1);
            // A closed item gives the count of the descendants it would show, negated.
            made[size_t(i)].replaceKey("/Count", QPDFObjectHandle::newInteger(-visible));
        }
        return int(made.size());
    }

    QList<OutlineItem> readOutlineLevel(QPDFObjectHandle first, int depth, int *budget) const
    {
        QList<OutlineItem> out;
        QPDFObjectHandle current = first;
        while (current.isDictionary() && *budget > 0 && depth < kMaxOutlineDepth) {
            --*budget;
            OutlineItem item;
            QPDFObjectHandle title = current.getKey("/Title");
            if (title.isString()) {
                item.title = fromUtf8(title.getUTF8Value());
            }
            item.destination = destinationOf(current.getKey("/Dest"));
            item.children = readOutlineLevel(current.getKey("/First"), depth + 1, budget);
            out.append(item);
            current = current.getKey("/Next");
        }
        return out;
    }
};

PdfDocument::PdfDocument() : d(std::make_unique<Private>()) {}

PdfDocument::~PdfDocument() = default;

bool PdfDocument::open(const QString &path, QString *error)
{
    d = std::make_unique<Private>();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = QStringLiteral("cannot read the PDF %1: %2").arg(path, file.errorString());
        }
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    return openData(bytes, path, error);
}

bool PdfDocument::openData(const QByteArray &bytes, const QString &name, QString *error)
{
    d = std::make_unique<Private>();
    d->bytes = bytes;
    try {
        d->pdf.setSuppressWarnings(true);
        d->pdf.processMemoryFile(QFile::encodeName(name).constData(), d->bytes.constData(), size_t(d->bytes.size()));
        QPDFPageDocumentHelper helper(d->pdf);
        for (QPDFPageObjectHelper &page : helper.getAllPages()) {
            d->pages.push_back(page.getObjectHandle());
        }
        d->pageTouched.assign(d->pages.size(), false);
        d->annotationsOfPage.assign(d->pages.size(), {});
        for (size_t p = 0; p < d->pages.size(); ++p) {
            QPDFObjectHandle annots = d->pages[p].getKey("/Annots");
            if (!annots.isArray()) {
                continue;
            }
            const int n = annots.getArrayNItems();
            for (int i = 0; i < n; ++i) {
                QPDFObjectHandle annot = annots.getArrayItem(i);
                if (!annot.isDictionary()) {
                    continue;
                }
                QPDFObjectHandle subtype = annot.getKey("/Subtype");
                if (subtype.isName() && subtype.getName() == "/Link") {
                    d->annotationsOfPage[p].push_back(int(d->annotations.size()));
                    d->annotations.push_back({annot, int(p), i, false});
                }
            }
        }
    } catch (const std::exception &e) {
        if (error) {
            *error = QStringLiteral("cannot read the PDF %1: %2").arg(name, QString::fromLocal8Bit(e.what()));
        }
        d = std::make_unique<Private>();
        return false;
    }
    d->open = true;
    return true;
}

bool PdfDocument::isOpen() const
{
    return d->open;
}

int PdfDocument::pageCount() const
{
    return int(d->pages.size());
}

QSizeF PdfDocument::pageSize(int page) const
{
    if (page < 0 || page >= pageCount()) {
        return {};
    }
    try {
        QPDFObjectHandle box = QPDFPageObjectHelper(d->pages[size_t(page)]).getMediaBox();
        if (box.isArray() && box.getArrayNItems() == 4) {
            return QSizeF(qAbs(number(box.getArrayItem(2)) - number(box.getArrayItem(0))),
                          qAbs(number(box.getArrayItem(3)) - number(box.getArrayItem(1))));
        }
    } catch (const std::exception &) {
    }
    return {};
}

QList<PdfDocument::Link> PdfDocument::links(int page) const
{
    QList<Link> out;
    if (page < 0 || size_t(page) >= d->annotationsOfPage.size()) {
        return out;
    }
    for (const int id : d->annotationsOfPage[size_t(page)]) {
        if (!d->annotations[size_t(id)].removed) {
            out.append(d->linkOf(id));
        }
    }
    return out;
}

QList<PdfDocument::Link> PdfDocument::allLinks() const
{
    QList<Link> out;
    for (size_t i = 0; i < d->annotations.size(); ++i) {
        if (!d->annotations[i].removed) {
            out.append(d->linkOf(int(i)));
        }
    }
    return out;
}

void PdfDocument::removeLink(int id)
{
    if (id < 0 || size_t(id) >= d->annotations.size() || d->annotations[size_t(id)].removed) {
        return;
    }
    Private::Annotation &a = d->annotations[size_t(id)];
    a.removed = true;
    d->pageTouched[size_t(a.page)] = true;
}

void PdfDocument::setDestination(int id, const Destination &destination)
{
    if (id < 0 || size_t(id) >= d->annotations.size() || !destination.isValid() ||
        destination.page >= pageCount()) {
        return;
    }
    QPDFObjectHandle object = d->annotations[size_t(id)].object;
    object.removeKey("/A");
    object.replaceKey("/Dest", d->destinationObject(destination));
}

void PdfDocument::setURI(int id, const QByteArray &uri)
{
    if (id < 0 || size_t(id) >= d->annotations.size() || d->annotations[size_t(id)].removed) {
        return;
    }
    QPDFObjectHandle object = d->annotations[size_t(id)].object;
    QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
    action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
    action.replaceKey("/URI", QPDFObjectHandle::newString(std::string(uri.constData(), size_t(uri.size()))));
    object.removeKey("/Dest");
    object.replaceKey("/A", action);
}

void PdfDocument::setOutline(const QList<OutlineItem> &items)
{
    if (!d->open) {
        return;
    }
    QPDFObjectHandle root = d->pdf.getRoot();
    if (items.isEmpty()) {
        root.removeKey("/Outlines");
        return;
    }
    QPDFObjectHandle outlines = d->pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    const int visible = d->writeOutlineLevel(outlines, items, 1);
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(visible));
    root.replaceKey("/Outlines", outlines);
}

void PdfDocument::setTitle(const QString &title)
{
    if (!d->open) {
        return;
    }
    QPDFObjectHandle trailer = d->pdf.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (!info.isDictionary()) {
        info = d->pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    if (title.isEmpty()) {
        info.removeKey("/Title");
    } else {
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(toUtf8(title)));
    }
}

QString PdfDocument::title() const
{
    if (!d->open) {
        return {};
    }
    QPDFObjectHandle info = d->pdf.getTrailer().getKey("/Info");
    QPDFObjectHandle title = info.isDictionary() ? info.getKey("/Title") : QPDFObjectHandle::newNull();
    return title.isString() ? fromUtf8(title.getUTF8Value()) : QString();
}

bool PdfDocument::hasOutline() const
{
    return d->open && d->pdf.getRoot().getKey("/Outlines").isDictionary();
}

QList<PdfDocument::OutlineItem> PdfDocument::outline() const
{
    if (!hasOutline()) {
        return {};
    }
    int budget = kMaxOutlineItems;
    return d->readOutlineLevel(d->pdf.getRoot().getKey("/Outlines").getKey("/First"), 0, &budget);
}

bool PdfDocument::save(const QString &path, QString *error)
{
    if (!d->open) {
        if (error) {
            *error = QStringLiteral("no PDF is open");
        }
        return false;
    }
    std::shared_ptr<Buffer> buffer;
    try {
        // Take removed annotations off their pages.
        for (size_t p = 0; p < d->pages.size(); ++p) {
            if (!d->pageTouched[p]) {
                continue;
            }
            QPDFObjectHandle annots = d->pages[p].getKey("/Annots");
            if (!annots.isArray()) {
                continue;
            }
            std::vector<bool> drop(size_t(annots.getArrayNItems()), false);
            for (const int id : d->annotationsOfPage[p]) {
                const Private::Annotation &a = d->annotations[size_t(id)];
                if (a.removed && size_t(a.arrayIndex) < drop.size()) {
                    drop[size_t(a.arrayIndex)] = true;
                }
            }
            std::vector<QPDFObjectHandle> kept;
            for (size_t i = 0; i < drop.size(); ++i) {
                if (!drop[i]) {
                    kept.push_back(annots.getArrayItem(int(i)));
                }
            }
            if (kept.empty()) {
                d->pages[p].removeKey("/Annots");
            } else {
                d->pages[p].replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
            }
            d->pageTouched[p] = false;
        }
        QPDFWriter writer(d->pdf);
        writer.setOutputMemory();
        writer.write();
        buffer = writer.getBufferSharedPointer();
    } catch (const std::exception &e) {
        if (error) {
            *error = QStringLiteral("cannot write the PDF: %1").arg(QString::fromLocal8Bit(e.what()));
        }
        return false;
    }
    QString reason;
    const bool written = SaveFileWriter::write(
        path,
        [&buffer](QIODevice &out) {
            const qint64 size = qint64(buffer->getSize());
            return out.write(reinterpret_cast<const char *>(buffer->getBuffer()), size) == size;
        },
        &reason);
    if (!written) {
        if (error) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
        }
        return false;
    }
    return true;
}
