#include "export/EpubXhtml.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// libxml2 sets up its globals on first use; that must happen once before threads share it.
void initLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

struct DocDeleter {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
struct BufferDeleter {
    void operator()(xmlBuffer *buffer) const { xmlBufferFree(buffer); }
};

bool named(const xmlNode *node, const char *name)
{
    return node && node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST name) == 0;
}

xmlNode *child(xmlNode *parent, const char *name)
{
    for (xmlNode *n = parent ? parent->children : nullptr; n; n = n->next) {
        if (named(n, name)) {
            return n;
        }
    }
    return nullptr;
}

// Visits every element below `first` and its siblings, in document order. A loop, not recursion:
// a document may nest its elements any number of levels deep.
void forEachElement(xmlNode *first, const std::function<void(xmlNode *)> &visit)
{
    std::vector<xmlNode *> resume;
    xmlNode *n = first;
    while (n || !resume.empty()) {
        if (!n) {
            n = resume.back();
            resume.pop_back();
            continue;
        }
        if (n->type == XML_ELEMENT_NODE) {
            visit(n);
            if (n->children) {
                resume.push_back(n->next);
                n = n->children;
                continue;
            }
        }
        n = n->next;
    }
}

void mendSiblings(xmlNode *node, std::vector<xmlNode *> &pending);

// Renames the elements XHTML 1.1 lacks to spans that keep their meaning as a class, and removes
// comments (one holding "--" is no XML) and processing instructions. A loop, not recursion: a
// document may nest its elements any number of levels deep.
void mendElements(xmlNode *first)
{
    std::vector<xmlNode *> pending{first};
    while (!pending.empty()) {
        xmlNode *node = pending.back();
        pending.pop_back();
        mendSiblings(node, pending);
    }
}

void mendSiblings(xmlNode *node, std::vector<xmlNode *> &pending)
{
    for (xmlNode *n = node, *next = nullptr; n; n = next) {
        next = n->next;
        if (n->type == XML_COMMENT_NODE || n->type == XML_PI_NODE) {
            xmlUnlinkNode(n);
            xmlFreeNode(n);
            continue;
        }
        if (n->type == XML_ELEMENT_NODE) {
            // Highlighted (==text==) and underlined (_text_) text.
            const char *asClass = named(n, "mark") ? "mark" : named(n, "u") ? "underline" : nullptr;
            if (asClass) {
                xmlNodeSetName(n, BAD_CAST "span");
                xmlChar *existing = xmlGetProp(n, BAD_CAST "class");
                QByteArray cls = asClass;
                if (existing && *existing) {
                    cls += QByteArray(" ") + reinterpret_cast<const char *>(existing);
                }
                xmlFree(existing);
                xmlSetProp(n, BAD_CAST "class", BAD_CAST cls.constData());
            }
            if (n->children) {
                pending.push_back(n->children);
            }
        }
    }
}

// Characters XML 1.0 does not allow anywhere (control characters but tab and line ends,
// U+FFFE, U+FFFF, unpaired surrogates): a document that holds one is not XML at all.
QString withoutNonXmlCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
            continue;
        }
        const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u < 0xD800) || (u > 0xDFFF && u < 0xFFFE);
        if (allowed) {
            out += text.at(i);
        }
    }
    return out;
}

using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

// The body fragment read with the HTML parser, as a browser reads it; `body` is null when the page
// has none.
DocPtr parsedBody(const QString &html, xmlNode **body)
{
    initLibxml();
    // An explicit body keeps everything of the fragment in it (a leading <style> or <meta> too).
    const QByteArray source = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" +
                              withoutNonXmlCharacters(html).toUtf8() + "</body></html>";
    // Told to take deep bodies: past its default depth (256 elements) the parser would end the
    // document there, and every word after it would be lost.
    DocPtr doc(htmlReadMemory(source.constData(), int(source.size()), nullptr, "UTF-8",
                              HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NODEFDTD |
                                  XML_PARSE_HUGE));
    *body = doc ? child(xmlDocGetRootElement(doc.get()), "body") : nullptr;
    return doc;
}

QString textOf(const xmlNode *node)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(node->content));
}

// Elements whose text MathJax leaves alone.
bool keepsItsTex(const xmlNode *element)
{
    for (const char *name : {"pre", "code", "script", "noscript", "style", "textarea"}) {
        if (named(element, name)) {
            return true;
        }
    }
    xmlChar *cls = xmlGetProp(element, BAD_CAST "class");
    const bool ignored = cls && QString::fromUtf8(reinterpret_cast<const char *>(cls))
                                    .split(QLatin1Char(' '))
                                    .contains(QLatin1String("tex2jax_ignore"));
    xmlFree(cls);
    return ignored;
}

// A loop, not recursion, as for mending: a page may nest its elements any number of levels deep.
void collectMathTextNodes(xmlNode *first, QList<xmlNode *> &out)
{
    std::vector<xmlNode *> resume;
    xmlNode *n = first;
    while (n || !resume.empty()) {
        if (!n) {
            n = resume.back();
            resume.pop_back();
        } else if (n->type == XML_TEXT_NODE) {
            out.append(n);
            n = n->next;
        } else if (n->type == XML_ELEMENT_NODE && n->children && !keepsItsTex(n)) {
            resume.push_back(n->next);
            n = n->children;
        } else {
            n = n->next;
        }
    }
}

struct FoundFormula {
    qsizetype start = 0;
    qsizetype end = 0;
    EpubXhtml::Formula formula;
};

// "\(...\)" and "\[...\]" in one text, in order; an opening without its closing is text.
QList<FoundFormula> formulasInText(const QString &text)
{
    QList<FoundFormula> found;
    qsizetype from = 0;
    while (true) {
        const qsizetype inlineAt = text.indexOf(QLatin1String("\\("), from);
        const qsizetype displayAt = text.indexOf(QLatin1String("\\["), from);
        if (inlineAt < 0 && displayAt < 0) {
            break;
        }
        const bool display = inlineAt < 0 || (displayAt >= 0 && displayAt < inlineAt);
        const qsizetype start = display ? displayAt : inlineAt;
        const qsizetype close = text.indexOf(display ? QLatin1String("\\]") : QLatin1String("\\)"), start + 2);
        if (close < 0) {
            break;
        }
        found.append({start, close + 2, {text.mid(start + 2, close - start - 2), display}});
        from = close + 2;
    }
    return found;
}

// Whether the last formula opened in `text` is not closed in it.
bool endsInOpenFormula(const QString &text)
{
    const QList<FoundFormula> found = formulasInText(text);
    const qsizetype from = found.isEmpty() ? 0 : found.constLast().end;
    return text.indexOf(QLatin1String("\\("), from) >= 0 || text.indexOf(QLatin1String("\\["), from) >= 0;
}

// MathJax reads a formula on over the line breaks and comments between the texts of one element (a
// break as a blank), as in a displayed formula written over several lines with newlines shown as
// breaks: the texts that such a formula spans are joined into the first, so that it is found whole.
void joinFormulasAcrossBreaks(QList<xmlNode *> &nodes)
{
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        xmlNode *first = nodes[i];
        QString text = textOf(first);
        while (endsInOpenFormula(text)) {
            const qsizetype before = formulasInText(text).size();
            QString joined = text;
            QList<xmlNode *> taken;
            qsizetype texts = 0;
            bool closed = false;
            for (xmlNode *n = first->next; n && !closed; n = n->next) {
                if (named(n, "br")) {
                    joined += QLatin1Char('\n');
                } else if (n->type == XML_TEXT_NODE) {
                    joined += textOf(n);
                    ++texts;
                    closed = formulasInText(joined).size() > before;
                } else if (n->type != XML_COMMENT_NODE) {
                    break;
                }
                taken.append(n);
            }
            if (!closed) {
                break;
            }
            for (xmlNode *n : std::as_const(taken)) {
                xmlUnlinkNode(n);
                xmlFreeNode(n);
            }
            nodes.remove(i + 1, texts);
            xmlNodeSetContent(first, nullptr);
            xmlNodeAddContent(first, BAD_CAST joined.toUtf8().constData());
            text = joined;
        }
    }
}

// The text nodes in which formulas are looked for, in reading order.
QList<xmlNode *> mathTextNodes(xmlNode *body)
{
    QList<xmlNode *> out;
    collectMathTextNodes(body->children, out);
    joinFormulasAcrossBreaks(out);
    return out;
}

// Links `node` in front of `before`, as it is: unlike xmlAddPrevSibling, text is never merged
// into a neighbour.
void linkBefore(xmlNode *before, xmlNode *node)
{
    node->parent = before->parent;
    node->doc = before->doc;
    node->prev = before->prev;
    node->next = before;
    if (before->prev) {
        before->prev->next = node;
    } else if (before->parent) {
        before->parent->children = node;
    }
    before->prev = node;
}

xmlNode *formulaNode(xmlDoc *doc, const EpubXhtml::Formula &formula, const EpubXhtml::FormulaImage &image)
{
    xmlNode *img = xmlNewDocNode(doc, nullptr, BAD_CAST "img", nullptr);
    xmlSetProp(img, BAD_CAST "src", BAD_CAST image.src.toUtf8().constData());
    xmlSetProp(img, BAD_CAST "alt", BAD_CAST withoutNonXmlCharacters(formula.tex).toUtf8().constData());
    xmlSetProp(img, BAD_CAST "class", BAD_CAST "math");
    if (!image.style.isEmpty()) {
        xmlSetProp(img, BAD_CAST "style", BAD_CAST image.style.toUtf8().constData());
    }
    if (!formula.display) {
        return img;
    }
    xmlNode *span = xmlNewDocNode(doc, nullptr, BAD_CAST "span", nullptr);
    xmlSetProp(span, BAD_CAST "class", BAD_CAST "math-display");
    xmlAddChild(span, img);
    return span;
}

// Every formula with a picture becomes that picture; the text around it stays.
void showFormulas(xmlDoc *doc, xmlNode *body, const QList<EpubXhtml::FormulaImage> &images)
{
    qsizetype index = 0;
    for (xmlNode *textNode : mathTextNodes(body)) {
        const QString text = textOf(textNode);
        qsizetype copied = 0;
        for (const FoundFormula &found : formulasInText(text)) {
            const EpubXhtml::FormulaImage image = images.value(index++);
            if (image.src.isEmpty()) {
                continue;
            }
            if (found.start > copied) {
                linkBefore(textNode, xmlNewDocText(doc, BAD_CAST text.mid(copied, found.start - copied).toUtf8().constData()));
            }
            linkBefore(textNode, formulaNode(doc, found.formula, image));
            copied = found.end;
        }
        if (copied == 0) {
            continue;
        }
        xmlNodeSetContent(textNode, nullptr);
        if (copied < text.size()) {
            xmlNodeAddContent(textNode, BAD_CAST text.mid(copied).toUtf8().constData());
        } else {
            xmlUnlinkNode(textNode);
            xmlFreeNode(textNode);
        }
    }
}

// ---- Standalone SVG --------------------------------------------------------------------------

const char kSvgNamespace[] = "http://www.w3.org/2000/svg";
const char kXlinkNamespace[] = "http://www.w3.org/1999/xlink";

// The SVG 1.1 elements a typeset formula is drawn with.
bool isDrawingElement(const xmlChar *name)
{
    static const QSet<QByteArray> names{"svg",  "g",    "defs",    "use",      "symbol", "path",  "rect",
                                        "line", "circle", "ellipse", "polyline", "polygon", "text", "tspan",
                                        "title", "desc"};
    return names.contains(QByteArray(reinterpret_cast<const char *>(name)));
}

bool isDrawingAttribute(const xmlChar *name)
{
    static const QSet<QByteArray> names{
        "id",          "width",        "height",         "x",             "y",           "x1",
        "y1",          "x2",           "y2",             "cx",            "cy",          "r",
        "rx",          "ry",           "d",              "points",        "transform",   "viewBox",
        "preserveAspectRatio",         "fill",           "fill-opacity",  "fill-rule",   "stroke",
        "stroke-width", "stroke-opacity", "stroke-linecap", "stroke-linejoin", "stroke-miterlimit",
        "opacity",     "font-family",  "font-size",      "font-style",    "font-weight", "text-anchor",
        "dx",          "dy"};
    return names.contains(QByteArray(reinterpret_cast<const char *>(name)));
}

bool isSvgElement(const xmlNode *node)
{
    return node->type == XML_ELEMENT_NODE
           && (!node->ns || xmlStrEqual(node->ns->href, BAD_CAST kSvgNamespace));
}

QString attributeOf(const xmlNode *node, const char *name)
{
    xmlChar *value = xmlGetNoNsProp(node, BAD_CAST name);
    const QString text = value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
    xmlFree(value);
    return text;
}

// Copies the drawing of `from` into `to`: the elements and attributes SVG 1.1 draws with; links
// (`a`) give way to what they hold; references lead only into the file.
void copyDrawing(const xmlNode *from, xmlNode *to, xmlNs *svgNs, xmlNs *xlinkNs)
{
    for (xmlAttr *attr = from->properties; attr; attr = attr->next) {
        xmlChar *value = xmlNodeListGetString(from->doc, attr->children, 1);
        const QByteArray text = value ? QByteArray(reinterpret_cast<const char *>(value)) : QByteArray();
        xmlFree(value);
        const bool isHref = xmlStrEqual(attr->name, BAD_CAST "href");
        if (isHref && (!attr->ns || xmlStrEqual(attr->ns->href, BAD_CAST kXlinkNamespace))) {
            if (text.startsWith('#') && named(from, "use")) {
                xmlNewNsProp(to, xlinkNs, BAD_CAST "href", BAD_CAST text.constData());
            }
        } else if (!attr->ns && isDrawingAttribute(attr->name)) {
            xmlNewProp(to, attr->name, BAD_CAST text.constData());
        }
    }
    for (const xmlNode *n = from->children; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            xmlAddChild(to, xmlNewText(n->content));
        } else if (isSvgElement(n) && named(n, "a")) {
            copyDrawing(n, to, svgNs, xlinkNs);
        } else if (isSvgElement(n) && isDrawingElement(n->name)) {
            xmlNode *copy = xmlNewNode(svgNs, n->name);
            xmlAddChild(to, copy);
            copyDrawing(n, copy, svgNs, xlinkNs);
        }
    }
}

// A length CSS can take as it stands.
bool isCssLength(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]*\\.?[0-9]+(ex|em|px|pt)$"));
    return pattern.match(text).hasMatch();
}

// The body's nodes written as XHTML; `source` escaped as text when that can't be done.
QString savedBody(xmlNode *body, const QString &source)
{
    std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
    xmlSaveCtxt *save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_XHTML | XML_SAVE_NO_DECL);
    if (!save) {
        return EpubXhtml::escape(source);
    }
    for (xmlNode *n = body->children; n; n = n->next) {
        xmlSaveTree(save, n);
    }
    xmlSaveClose(save);
    return QString::fromUtf8(reinterpret_cast<const char *>(xmlBufferContent(buffer.get())),
                             qsizetype(xmlBufferLength(buffer.get())));
}

} // namespace

QByteArray EpubXhtml::standaloneSvg(const QString &svg, QString *style)
{
    initLibxml();
    const QByteArray source = withoutNonXmlCharacters(svg).toUtf8();
    DocPtr doc(xmlReadMemory(source.constData(), int(source.size()), nullptr, "UTF-8",
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    const xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root || !isSvgElement(root) || !named(root, "svg")) {
        return {};
    }
    DocPtr out(xmlNewDoc(BAD_CAST "1.0"));
    xmlNode *clean = xmlNewNode(nullptr, BAD_CAST "svg");
    xmlDocSetRootElement(out.get(), clean);
    xmlNs *svgNs = xmlNewNs(clean, BAD_CAST kSvgNamespace, nullptr);
    xmlNs *xlinkNs = xmlNewNs(clean, BAD_CAST kXlinkNamespace, BAD_CAST "xlink");
    xmlSetNs(clean, svgNs);
    xmlNewProp(clean, BAD_CAST "version", BAD_CAST "1.1");
    copyDrawing(root, clean, svgNs, xlinkNs);

    if (style) {
        QStringList css;
        for (const char *name : {"width", "height"}) {
            const QString value = attributeOf(root, name).trimmed();
            if (isCssLength(value)) {
                css << QStringLiteral("%1: %2").arg(QLatin1String(name), value);
            }
        }
        static const QRegularExpression align(QStringLiteral("vertical-align:\\s*([^;]+)"));
        const QString alignment = align.match(attributeOf(root, "style")).captured(1).trimmed();
        if (isCssLength(alignment)) {
            css << QStringLiteral("vertical-align: %1").arg(alignment);
        }
        *style = css.join(QLatin1String("; "));
    }

    xmlChar *bytes = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(out.get(), &bytes, &size, "UTF-8");
    const QByteArray file(reinterpret_cast<const char *>(bytes), size);
    xmlFree(bytes);
    return file;
}

QString EpubXhtml::escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : withoutNonXmlCharacters(text)) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString EpubXhtml::wellFormedBody(const QString &html)
{
    return wellFormedBody(html, {});
}

QList<EpubXhtml::Formula> EpubXhtml::formulasOf(const QString &html)
{
    QList<Formula> formulas;
    xmlNode *body = nullptr;
    const DocPtr doc = parsedBody(html, &body);
    if (!body) {
        return formulas;
    }
    for (xmlNode *text : mathTextNodes(body)) {
        for (const FoundFormula &found : formulasInText(textOf(text))) {
            formulas.append(found.formula);
        }
    }
    return formulas;
}

QString EpubXhtml::wellFormedBody(const QString &html, const QList<FormulaImage> &images)
{
    xmlNode *body = nullptr;
    const DocPtr doc = parsedBody(html, &body);
    if (!doc) {
        return EpubXhtml::escape(html);
    }
    if (!body) {
        return QString();
    }
    if (!images.isEmpty()) {
        showFormulas(doc.get(), body, images);
    }
    mendElements(body->children);
    return savedBody(body, html);
}

EpubXhtml::Anchors EpubXhtml::anchorsOf(const QString &body)
{
    Anchors anchors;
    xmlNode *root = nullptr;
    const DocPtr doc = parsedBody(body, &root);
    if (!root) {
        return anchors;
    }
    forEachElement(root->children, [&anchors](xmlNode *element) {
        const QString id = attributeOf(element, "id");
        if (!id.isEmpty()) {
            anchors.ids.insert(id);
        }
        if (named(element, "a") && xmlHasProp(element, BAD_CAST "href")) {
            anchors.hrefs.append(attributeOf(element, "href"));
        }
    });
    return anchors;
}

QString EpubXhtml::withLinksOnlyTo(const QString &body, const std::function<bool(const QString &)> &keeps)
{
    xmlNode *root = nullptr;
    const DocPtr doc = parsedBody(body, &root);
    if (!root) {
        return body;
    }
    forEachElement(root->children, [&keeps](xmlNode *element) {
        if (!named(element, "a")) {
            return;
        }
        if (xmlAttr *href = xmlHasProp(element, BAD_CAST "href"); href && !keeps(attributeOf(element, "href"))) {
            xmlRemoveProp(href);
        }
    });
    return savedBody(root, body);
}
