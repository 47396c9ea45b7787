#include "export/EpubXhtml.h"

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QSet>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cctype>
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

void linkBefore(xmlNode *before, xmlNode *node);
bool needsBlockPlace(const QByteArray &name);

// ---- XHTML 1.1 as EPUB 2 books take it -------------------------------------------------------

QByteArray bytesOf(const xmlChar *text)
{
    return text ? QByteArray(reinterpret_cast<const char *>(text)) : QByteArray();
}

QByteArray lowerName(const xmlNode *node)
{
    return bytesOf(node->name).toLower();
}

QByteArray propOf(const xmlNode *node, const char *name)
{
    xmlChar *value = xmlGetProp(node, BAD_CAST name);
    const QByteArray text = bytesOf(value);
    xmlFree(value);
    return text;
}

// The elements of XHTML 1.1 that a book's page may hold in its body.
bool isBookElement(const QByteArray &name)
{
    static const QSet<QByteArray> names{
        "a",     "abbr",  "acronym", "address", "area",  "b",     "bdo",   "big",   "blockquote", "br",
        "caption", "cite", "code",   "col",     "colgroup", "dd",  "del",   "dfn",   "div",   "dl",
        "dt",    "em",    "h1",      "h2",      "h3",    "h4",    "h5",    "h6",    "hr",    "i",
        "img",   "ins",   "kbd",     "li",      "map",   "noscript", "object", "ol", "p",     "param",
        "pre",   "q",     "samp",    "script",
        "small", "span",  "strong",  "style",   "sub",   "sup",   "table", "tbody", "td",    "tfoot",
        "th",    "thead", "tr",      "tt",      "ul",    "var"};
    return names.contains(name);
}

bool isBlockElement(const QByteArray &name)
{
    static const QSet<QByteArray> names{"address", "blockquote", "div", "dl", "fieldset", "form", "h1", "h2",
                                        "h3", "h4", "h5", "h6", "hr", "ol", "p", "pre", "table", "ul",
                                        // HTML's own blocks, before they are mended
                                        "article", "aside", "center", "details", "figure", "footer",
                                        "header", "main", "nav", "section", "summary", "figcaption"};
    return names.contains(name);
}

// Runs of text and inline elements that stand bare in an element that takes only blocks are
// wrapped in a `div` each.
void wrapBareInlines(xmlNode *element)
{
    xmlNode *run = nullptr;
    for (xmlNode *n = element->children, *next = nullptr; n; n = next) {
        next = n->next;
        const bool isBlock = n->type == XML_ELEMENT_NODE && (needsBlockPlace(lowerName(n)) ||
                                                             named(n, "script") || named(n, "noscript") ||
                                                             named(n, "ins") || named(n, "del"));
        const bool isBlank = n->type == XML_TEXT_NODE && QString::fromUtf8(bytesOf(n->content)).trimmed().isEmpty();
        if (isBlock || (isBlank && !run) || (n->type != XML_ELEMENT_NODE && n->type != XML_TEXT_NODE)) {
            run = nullptr;
            continue;
        }
        if (!run) {
            run = xmlNewDocNode(element->doc, nullptr, BAD_CAST "div", nullptr);
            linkBefore(n, run);
        }
        xmlUnlinkNode(n);
        xmlAddChild(run, n);
    }
}

// Whether the element may hold a `div` or `p` in XHTML 1.1.
bool acceptsBlocks(const xmlNode *element)
{
    static const QSet<QByteArray> names{"body", "div", "li", "dd", "td", "th", "blockquote", "noscript",
                                        "object", "ins", "del", "map"};
    return element && element->type == XML_ELEMENT_NODE && names.contains(lowerName(element));
}

bool holdsBlocks(const xmlNode *element)
{
    for (const xmlNode *n = element->children; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && isBlockElement(lowerName(n))) {
            return true;
        }
    }
    return false;
}

// The attributes an element of the book may carry besides the common ones (id, class, title, style,
// dir, lang, xml:lang and the event handlers); `br`, `param` and `script` take fewer.
bool isAllowedAttribute(const QByteArray &element, const QByteArray &attribute)
{
    static const QSet<QByteArray> common{"id", "class", "title", "style", "dir", "lang"};
    static const QHash<QByteArray, QSet<QByteArray>> extras{
        {"a", {"href", "hreflang", "charset", "type", "rel", "rev", "accesskey", "tabindex", "shape", "coords",
               "target"}},
        {"area", {"href", "shape", "coords", "alt", "nohref", "accesskey", "tabindex", "target"}},
        {"img", {"src", "alt", "longdesc", "height", "width", "usemap", "ismap"}},
        {"blockquote", {"cite"}},
        {"q", {"cite"}},
        {"del", {"cite", "datetime"}},
        {"ins", {"cite", "datetime"}},
        {"pre", {"xml:space"}},
        {"td", {"abbr", "axis", "colspan", "rowspan", "headers", "scope", "align", "char", "charoff", "valign"}},
        {"th", {"abbr", "axis", "colspan", "rowspan", "headers", "scope", "align", "char", "charoff", "valign"}},
        {"tr", {"align", "char", "charoff", "valign"}},
        {"thead", {"align", "char", "charoff", "valign"}},
        {"tbody", {"align", "char", "charoff", "valign"}},
        {"tfoot", {"align", "char", "charoff", "valign"}},
        {"col", {"span", "width", "align", "char", "charoff", "valign"}},
        {"colgroup", {"span", "width", "align", "char", "charoff", "valign"}},
        {"table", {"summary", "width", "border", "frame", "rules", "cellspacing", "cellpadding"}},
        {"object", {"declare", "classid", "codebase", "data", "type", "codetype", "archive", "standby", "height",
                    "width", "usemap", "name", "tabindex"}},
    };
    if (element == "br") {
        return attribute == "id" || attribute == "class" || attribute == "title" || attribute == "style";
    }
    if (element == "param") {
        return attribute == "id" || attribute == "name" || attribute == "value" || attribute == "valuetype" ||
               attribute == "type";
    }
    if (element == "script") {
        return attribute == "charset" || attribute == "type" || attribute == "src" || attribute == "defer";
    }
    // Event handlers are left out: a book runs no scripts.
    if (common.contains(attribute)) {
        return true;
    }
    return extras.value(element).contains(attribute);
}

// Whether a value is one XHTML 1.1 takes for the attribute (most attributes take any text).
bool isAllowedValue(const QByteArray &attribute, const QByteArray &value)
{
    static const QHash<QByteArray, QSet<QByteArray>> choices{
        {"align", {"left", "center", "right", "justify", "char"}},
        {"valign", {"top", "middle", "bottom", "baseline"}},
        {"dir", {"ltr", "rtl"}},
        {"scope", {"row", "col", "rowgroup", "colgroup"}},
        {"shape", {"rect", "circle", "poly", "default"}},
        {"frame", {"void", "above", "below", "hsides", "lhs", "rhs", "vsides", "box", "border"}},
        {"rules", {"none", "groups", "rows", "cols", "all"}},
        {"valuetype", {"data", "ref", "object"}},
        {"ismap", {"ismap"}},
        {"nohref", {"nohref"}},
        {"declare", {"declare"}},
        {"defer", {"defer"}},
    };
    if (const auto it = choices.constFind(attribute); it != choices.constEnd()) {
        return it->contains(value);
    }
    if (attribute == "lang" || attribute == "hreflang") {
        static const QRegularExpression language(QStringLiteral("^[A-Za-z]{1,8}(-[A-Za-z0-9]{1,8})*$"));
        return language.match(QString::fromUtf8(value)).hasMatch();
    }
    if (attribute == "rel" || attribute == "rev") {
        static const QRegularExpression tokens(QStringLiteral("^\\s*([\\w.:-]+\\s*)*$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
        return tokens.match(QString::fromUtf8(value)).hasMatch();
    }
    return true;
}

// The declarations of an element's style that a style sheet reader can read ("name: value", quotes
// and brackets closed), in order; the others go.
QByteArray readableStyle(const QByteArray &style)
{
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*-?[A-Za-z_][-A-Za-z0-9_]*\\s*:\\s*[^\\s{}<>\\\\][^{}<>\\\\]*$"));
    QList<QByteArray> kept;
    QByteArray current;
    char quote = 0;
    int depth = 0;
    bool balanced = true;
    const auto flush = [&] {
        if (balanced && quote == 0 && depth == 0 && declaration.match(QString::fromUtf8(current)).hasMatch()) {
            kept.append(current.trimmed());
        }
        current.clear();
        quote = 0;
        depth = 0;
        balanced = true;
    };
    for (const char c : style) {
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            balanced = balanced && depth > 0;
            depth = std::max(0, depth - 1);
        } else if (c == ';' && depth == 0) {
            flush();
            continue;
        }
        current += c;
    }
    flush();
    return kept.join("; ");
}

// Whether `id` is an XML name without colons, as an id of XHTML must be.
bool isXmlId(const QString &id)
{
    if (id.isEmpty() || !(id.at(0).isLetter() || id.at(0) == QLatin1Char('_'))) {
        return false;
    }
    for (const QChar c : id) {
        if (!(c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
              c == QLatin1Char('.'))) {
            return false;
        }
    }
    return true;
}

// An address as a URI may write it: a second "#", white space and the characters URIs never hold
// are percent-encoded, and so is a "%" that starts no escape.
QByteArray uriOf(const QByteArray &address)
{
    static const QByteArray never("\"<>\\^`{|}");
    const QByteArray text = address.trimmed();
    QByteArray out;
    bool fragment = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text.at(i));
        const bool escapes = c == '%' && i + 2 < text.size() && isxdigit(static_cast<unsigned char>(text.at(i + 1))) &&
                             isxdigit(static_cast<unsigned char>(text.at(i + 2)));
        if ((c == '#' && fragment) || c <= 0x20 || c == 0x7F || never.contains(char(c)) ||
            (c == '%' && !escapes)) {
            out += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
            continue;
        }
        fragment = fragment || c == '#';
        out += char(c);
    }
    return out;
}

// A pixel count written as a number ("120") gets its unit; other lengths stay as written.
QByteArray cssLength(const QByteArray &value)
{
    const QByteArray v = value.trimmed();
    bool isNumber = false;
    v.toDouble(&isNumber);
    return isNumber ? v + "px" : v;
}

// The CSS that says what a presentational attribute of HTML said, or nothing.
QByteArray cssOfAttribute(const QByteArray &element, const QByteArray &attribute, const QByteArray &rawValue)
{
    const QByteArray value = rawValue.trimmed().toLower();
    if (value.isEmpty() || value.contains(';') || value.contains('"')) {
        return {};
    }
    const bool isPicture = element == "img" || element == "object" || element == "iframe";
    if (attribute == "align") {
        if (isPicture || element == "table") {
            if (value == "left" || value == "right") {
                return "float: " + value;
            }
            if (element == "table" && value == "center") {
                return "margin-left: auto; margin-right: auto";
            }
            static const QHash<QByteArray, QByteArray> vertical{{"top", "top"},         {"middle", "middle"},
                                                                {"bottom", "bottom"},   {"baseline", "baseline"},
                                                                {"texttop", "text-top"}, {"absmiddle", "middle"},
                                                                {"absbottom", "bottom"}};
            return vertical.contains(value) ? "vertical-align: " + vertical.value(value) : QByteArray();
        }
        if (value == "left" || value == "right" || value == "center" || value == "justify") {
            return "text-align: " + value;
        }
        return {};
    }
    if (attribute == "valign") {
        return "vertical-align: " + value;
    }
    if (attribute == "bgcolor") {
        return "background-color: " + rawValue.trimmed();
    }
    if (attribute == "color") {
        return "color: " + rawValue.trimmed();
    }
    if (attribute == "face") {
        return "font-family: " + rawValue.trimmed();
    }
    if (attribute == "size" && element == "font") {
        static const QHash<QByteArray, QByteArray> sizes{{"1", "x-small"}, {"2", "small"},   {"3", "medium"},
                                                         {"4", "large"},   {"5", "x-large"}, {"6", "xx-large"},
                                                         {"7", "xx-large"}};
        if (value.startsWith('+')) {
            return "font-size: larger";
        }
        if (value.startsWith('-')) {
            return "font-size: smaller";
        }
        return sizes.contains(value) ? "font-size: " + sizes.value(value) : QByteArray();
    }
    if (attribute == "width" || attribute == "height") {
        return attribute + ": " + cssLength(rawValue);
    }
    if (attribute == "nowrap") {
        return "white-space: nowrap";
    }
    if (attribute == "border" && element == "img") {
        return "border: " + cssLength(rawValue) + " solid";
    }
    return {};
}

void addStyle(xmlNode *element, const QByteArray &css)
{
    if (css.isEmpty()) {
        return;
    }
    const QByteArray existing = propOf(element, "style").trimmed();
    // What the element's own style says comes last and wins.
    const QByteArray style = existing.isEmpty() ? css : css + "; " + existing;
    xmlSetProp(element, BAD_CAST "style", BAD_CAST style.constData());
}

void addClass(xmlNode *element, const QByteArray &cls)
{
    const QByteArray existing = propOf(element, "class").trimmed();
    const QByteArray classes = existing.isEmpty() ? cls : cls + ' ' + existing;
    xmlSetProp(element, BAD_CAST "class", BAD_CAST classes.constData());
}

// The ids of one body: each given once, each an XML name; a fragment link follows an id that had to
// be renamed.
struct BodyIds {
    QSet<QString> taken;
    QHash<QString, QString> renamed;
};

// Gives the element the id its `id` (or, without one, its `name`) asks for, when XHTML can hold it.
void mendId(xmlNode *element, BodyIds &ids)
{
    QString id = QString::fromUtf8(propOf(element, "id"));
    const QString name = QString::fromUtf8(propOf(element, "name"));
    if (xmlAttr *attr = xmlHasProp(element, BAD_CAST "name"); attr && !named(element, "object") &&
                                                              !named(element, "param")) {
        xmlRemoveProp(attr);
    }
    if (id.isEmpty() && !named(element, "object") && !named(element, "param")) {
        id = name;
    }
    if (id.isEmpty()) {
        if (xmlAttr *attr = xmlHasProp(element, BAD_CAST "id")) {
            xmlRemoveProp(attr);
        }
        return;
    }
    QString given = id;
    if (!isXmlId(given) && ids.renamed.contains(id)) {
        // The id again: links lead to the first element that has it.
        given = ids.renamed.value(id);
    } else if (!isXmlId(given)) {
        QString mended = QStringLiteral("id-");
        for (const QChar c : id) {
            mended += (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.')) ? c : QLatin1Char('_');
        }
        given = mended;
        for (int n = 2; ids.taken.contains(given); ++n) {
            given = mended + QLatin1Char('-') + QString::number(n);
        }
        ids.renamed.insert(id, given);
    }
    if (ids.taken.contains(given)) {
        // A second element of the same id: links lead to the first.
        if (xmlAttr *attr = xmlHasProp(element, BAD_CAST "id")) {
            xmlRemoveProp(attr);
        }
        return;
    }
    ids.taken.insert(given);
    xmlSetProp(element, BAD_CAST "id", BAD_CAST given.toUtf8().constData());
}

// Keeps the attributes XHTML 1.1 allows the element; what the others said about its looks goes to
// its style.
void mendAttributes(xmlNode *element, const QByteArray &originalName, BodyIds &ids)
{
    const QByteArray name = lowerName(element);
    QByteArray css;
    for (xmlAttr *attr = element->properties, *next = nullptr; attr; attr = next) {
        next = attr->next;
        if (attr->ns) {
            continue;
        }
        const QByteArray attribute = bytesOf(attr->name).toLower();
        if (attribute == "id" || attribute == "name") {
            continue;
        }
        xmlChar *raw = xmlNodeListGetString(element->doc, attr->children, 1);
        QByteArray value = bytesOf(raw);
        xmlFree(raw);
        if (isAllowedAttribute(name, attribute)) {
            if (attribute == "align" || attribute == "valign" || attribute == "dir" || attribute == "scope" ||
                attribute == "shape") {
                value = value.trimmed().toLower();
                xmlSetProp(element, attr->name, BAD_CAST value.constData());
            } else if (attribute == "style") {
                value = readableStyle(value);
                if (value.isEmpty()) {
                    xmlRemoveProp(attr);
                    continue;
                }
                xmlSetProp(element, attr->name, BAD_CAST value.constData());
            } else if (attribute == "href" || attribute == "src" || attribute == "cite" || attribute == "longdesc") {
                if (const QByteArray uri = uriOf(value); uri != value) {
                    xmlSetProp(element, attr->name, BAD_CAST uri.constData());
                }
            }
            if (isAllowedValue(attribute, value)) {
                continue;
            }
        }
        const QByteArray declaration = cssOfAttribute(originalName, attribute, value);
        if (!declaration.isEmpty()) {
            css += (css.isEmpty() ? "" : "; ") + declaration;
        }
        xmlRemoveProp(attr);
    }
    addStyle(element, css);
    mendId(element, ids);
    if ((name == "img" || name == "area") && !xmlHasProp(element, BAD_CAST "alt")) {
        xmlSetProp(element, BAD_CAST "alt", BAD_CAST "");
    }
    // Text whose direction is overridden says which; without that it is plain text.
    if (name == "bdo" && !xmlHasProp(element, BAD_CAST "dir")) {
        xmlNodeSetName(element, BAD_CAST "span");
    }
}

// The address of a video, sound, frame or object: its own or that of its first source.
QByteArray mediaSource(const xmlNode *element)
{
    QByteArray src = propOf(element, "src").trimmed();
    if (src.isEmpty()) {
        src = propOf(element, named(element, "applet") ? "code" : "data").trimmed();
    }
    for (const xmlNode *n = element->children; src.isEmpty() && n; n = n->next) {
        if (named(n, "source")) {
            src = propOf(n, "src").trimmed();
        }
    }
    return src;
}

bool hasContent(const xmlNode *element)
{
    for (const xmlNode *n = element->children; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) {
            return true;
        }
        if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) &&
            !QString::fromUtf8(bytesOf(n->content)).trimmed().isEmpty()) {
            return true;
        }
    }
    return false;
}

// Puts the children of `element` in its place and removes it; the first of them, or what followed
// the element when it had none, is returned so the mending goes on there.
xmlNode *unwrap(xmlNode *element)
{
    xmlNode *first = element->children;
    xmlNode *after = element->next;
    for (xmlNode *n = element->children, *next = nullptr; n; n = next) {
        next = n->next;
        xmlUnlinkNode(n);
        linkBefore(element, n);
    }
    xmlUnlinkNode(element);
    xmlFreeNode(element);
    return first ? first : after;
}

// Removes the children of `element` that are named `names` (empty elements of HTML the parser
// doesn't know): what the parser put inside them stays in their place.
void removeChildren(xmlNode *element, std::initializer_list<const char *> names)
{
    for (xmlNode *n = element->children, *next = nullptr; n; n = next) {
        next = n->next;
        for (const char *name : names) {
            if (named(n, name)) {
                next = unwrap(n);
                break;
            }
        }
    }
}

// What a book shows of a video, sound, frame or embedded object: the fallback it holds, else a link
// to its address (the link stays only when the book can follow it), else nothing.
xmlNode *replaceMedia(xmlNode *element)
{
    removeChildren(element, {"source", "track", "param"});
    if (named(element, "iframe") || !hasContent(element)) {
        const QByteArray src = mediaSource(element);
        for (xmlNode *n = element->children, *next = nullptr; n; n = next) {
            next = n->next;
            xmlUnlinkNode(n);
            xmlFreeNode(n);
        }
        if (!src.isEmpty()) {
            xmlNode *link = xmlNewDocNode(element->doc, nullptr, BAD_CAST "a", nullptr);
            xmlSetProp(link, BAD_CAST "href", BAD_CAST src.constData());
            xmlAddChild(link, xmlNewDocText(element->doc, BAD_CAST src.constData()));
            xmlAddChild(element, link);
        }
    }
    return unwrap(element);
}

// A picture the page can't show: its alternative text takes its place.
xmlNode *pictureAsText(xmlNode *img)
{
    const QByteArray alt = propOf(img, "alt");
    xmlNode *next = img->next;
    xmlNode *text = alt.isEmpty() ? nullptr : xmlNewDocText(img->doc, BAD_CAST alt.constData());
    if (text) {
        linkBefore(img, text);
    }
    xmlUnlinkNode(img);
    xmlFreeNode(img);
    return text ? text : next;
}

xmlNode *taskMark(xmlNode *input)
{
    const bool checked = xmlHasProp(input, BAD_CAST "checked") != nullptr;
    xmlNode *mark = xmlNewDocText(input->doc, BAD_CAST(checked ? "\u2611" : "\u2610"));
    linkBefore(input, mark);
    xmlUnlinkNode(input);
    xmlFreeNode(input);
    return mark;
}

// One element made one that XHTML 1.1 has, keeping its content: HTML's sections become `div`s and
// their captions `p`s (a `div` when they hold blocks), each with its HTML name as class; struck text
// `del`; highlighted and underlined text, `font` and other unknown inline elements `span`s; videos
// and frames their fallback or a link. Returns the node the mending goes on with: the element
// itself, or what took its place (null when nothing did and nothing followed).
xmlNode *mendElement(xmlNode *n, BodyIds &ids, bool *descend)
{
    *descend = false;
    const QByteArray name = lowerName(n);
    if (name == "source" || name == "track" || name == "wbr") {
        // Empty in HTML, but unknown to the parser, which puts what follows inside them.
        return unwrap(n);
    }
    if (name == "template" || name == "link" || name == "meta" || name == "base" || name == "style" ||
        name == "script") {
        xmlNode *next = n->next;
        xmlUnlinkNode(n);
        xmlFreeNode(n);
        return next;
    }
    if (name == "video" || name == "audio" || name == "iframe" || name == "embed" || name == "canvas" ||
        name == "object" || name == "applet") {
        return replaceMedia(n);
    }
    if (name == "picture") {
        removeChildren(n, {"source"});
        return unwrap(n);
    }
    if (name == "img" && propOf(n, "src").trimmed().isEmpty()) {
        return pictureAsText(n);
    }
    if (name == "input") {
        const QByteArray type = propOf(n, "type").toLower();
        if (type == "checkbox" || type == "radio") {
            return taskMark(n);
        }
    }
    if (!isBookElement(name)) {
        static const QSet<QByteArray> sections{"article", "aside", "details", "dialog", "figure", "footer",
                                               "header", "hgroup", "main", "nav", "section", "center", "fieldset",
                                               "form", "legend"};
        static const QSet<QByteArray> captions{"summary", "figcaption", "legend"};
        QByteArray to = "span";
        QByteArray cls = name;
        if (name == "s" || name == "strike") {
            to = "del";
            cls.clear();
        } else if (name == "mark") {
            cls = "mark";
        } else if (name == "u") {
            cls = "underline";
        } else if (!acceptsBlocks(n->parent)) {
            to = "span";
        } else if (captions.contains(name)) {
            to = holdsBlocks(n) ? "div" : "p";
        } else if (sections.contains(name) || holdsBlocks(n)) {
            to = "div";
        }
        if (name == "center") {
            addStyle(n, "text-align: center");
        }
        xmlNodeSetName(n, BAD_CAST to.constData());
        if (!cls.isEmpty() && name != "font") {
            addClass(n, cls);
        }
    } else if (name != bytesOf(n->name)) {
        xmlNodeSetName(n, BAD_CAST name.constData());
    }
    mendAttributes(n, name, ids);
    *descend = true;
    return n;
}

bool isHtmlSection(const QByteArray &name)
{
    static const QSet<QByteArray> names{"article", "aside",  "details", "dialog", "figure",     "footer",
                                        "header",  "hgroup", "main",    "nav",    "section",    "center",
                                        "summary", "figcaption"};
    return names.contains(name);
}

// A paragraph that holds nothing but one of HTML's sections (a tag on a line of its own among
// text) gives way to it, so that the section can become a block.
void unwrapParagraphsOfSections(xmlNode *first)
{
    QList<xmlNode *> paragraphs;
    forEachElement(first, [&paragraphs](xmlNode *element) {
        if (!named(element, "p")) {
            return;
        }
        int sections = 0;
        for (const xmlNode *n = element->children; n; n = n->next) {
            if (n->type == XML_ELEMENT_NODE && isHtmlSection(lowerName(n))) {
                ++sections;
            } else if (n->type == XML_ELEMENT_NODE || (n->type == XML_TEXT_NODE &&
                                                       !QString::fromUtf8(bytesOf(n->content)).trimmed().isEmpty())) {
                return;
            }
        }
        if (sections == 1) {
            paragraphs.append(element);
        }
    });
    for (xmlNode *p : std::as_const(paragraphs)) {
        unwrap(p);
    }
}

// Elements that XHTML 1.1 places only where blocks may stand.
bool needsBlockPlace(const QByteArray &name)
{
    static const QSet<QByteArray> names{"address", "blockquote", "div",   "dl",    "dt",    "dd",    "h1",
                                        "h2",      "h3",         "h4",    "h5",    "h6",    "hr",    "ol",
                                        "ul",      "li",         "p",     "pre",   "table", "caption", "thead",
                                        "tbody",   "tfoot",      "tr",    "td",    "th",    "col",   "colgroup"};
    return names.contains(name);
}

// Whether an element of the book takes only text and inline elements.
bool takesOnlyInlines(const QByteArray &name)
{
    static const QSet<QByteArray> flow{"div", "li", "dd", "td", "th", "blockquote", "noscript", "object",
                                       "ins", "del", "map", "body", "ul", "ol", "dl", "table", "thead",
                                       "tbody", "tfoot", "tr", "colgroup"};
    return !flow.contains(name);
}

// A block inside an element that takes only inlines (a heading inside a link, a list inside a
// paragraph) becomes a `span` with its name as class; the text of a quotation that stands bare
// in it gets a `div`. Every word stays. A loop, not recursion.
void mendPlaces(xmlNode *body)
{
    struct Place {
        xmlNode *node;
        bool inlineOnly;
    };
    std::vector<Place> pending{{body->children, false}};
    while (!pending.empty()) {
        auto [n, inlineOnly] = pending.back();
        pending.pop_back();
        for (; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) {
                continue;
            }
            QByteArray name = lowerName(n);
            if (inlineOnly && needsBlockPlace(name)) {
                xmlNodeSetName(n, BAD_CAST "span");
                for (xmlAttr *attr = n->properties, *next = nullptr; attr; attr = next) {
                    next = attr->next;
                    if (!attr->ns && !isAllowedAttribute("span", bytesOf(attr->name).toLower())) {
                        xmlRemoveProp(attr);
                    }
                }
                addClass(n, name);
                name = "span";
            }
            if (name == "blockquote" || name == "noscript") {
                wrapBareInlines(n);
            }
            if (n->children) {
                pending.push_back({n->children, inlineOnly || takesOnlyInlines(name)});
            }
        }
    }
}

// ---- Content models ----------------------------------------------------------------------------

bool isBlankText(const xmlNode *n)
{
    return (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) &&
           QString::fromUtf8(bytesOf(n->content)).trimmed().isEmpty();
}

// Ruby annotations, which a book's page lacks, read as text: each annotation in parentheses after
// its base, as a browser without ruby shows it ("漢(kan)"); the parentheses a page gives itself
// (`rp`) are kept and none are added. The elements become spans with their names as classes.
void readableRuby(xmlNode *first)
{
    QList<xmlNode *> annotations;
    forEachElement(first, [&annotations](xmlNode *element) {
        if (named(element, "rt")) {
            annotations.append(element);
        }
    });
    for (xmlNode *rt : std::as_const(annotations)) {
        const auto isParenthesis = [](const xmlNode *n) {
            while (n && isBlankText(n)) {
                n = n->next;
            }
            return named(n, "rp");
        };
        const auto previous = [](xmlNode *n) {
            for (n = n->prev; n && isBlankText(n); n = n->prev) {
            }
            return n;
        };
        if (!named(previous(rt), "rp") && !isParenthesis(rt->next)) {
            linkBefore(rt, xmlNewDocText(rt->doc, BAD_CAST "("));
            xmlNode *close = xmlNewDocText(rt->doc, BAD_CAST ")");
            if (rt->next) {
                linkBefore(rt->next, close);
            } else {
                xmlAddChild(rt->parent, close);
            }
        }
    }
}

// A new element `name` in place of the nodes from `from` to `to` (siblings, inclusive), holding them.
xmlNode *wrapRun(xmlNode *from, xmlNode *to, const char *name)
{
    xmlNode *wrapper = xmlNewDocNode(from->doc, nullptr, BAD_CAST name, nullptr);
    linkBefore(from, wrapper);
    for (xmlNode *n = from, *next = nullptr; n; n = next) {
        next = n->next;
        const bool last = n == to;
        xmlUnlinkNode(n);
        xmlAddChild(wrapper, n);
        if (last) {
            break;
        }
    }
    return wrapper;
}

// Wraps each run of the children of `parent` that `belongs` refuses (blank text between them
// included, blank text around them left out) in a new element `name`.
void wrapStrayChildren(xmlNode *parent, const std::function<bool(const xmlNode *)> &belongs, const char *name,
                       const std::function<void(xmlNode *)> &made = {})
{
    xmlNode *start = nullptr;
    xmlNode *end = nullptr;
    const auto flush = [&] {
        if (start) {
            xmlNode *wrapper = wrapRun(start, end, name);
            if (made) {
                made(wrapper);
            }
        }
        start = end = nullptr;
    };
    for (xmlNode *n = parent->children, *next = nullptr; n; n = next) {
        next = n->next;
        if (n->type == XML_COMMENT_NODE || n->type == XML_PI_NODE) {
            continue;
        }
        if (isBlankText(n)) {
            continue;
        }
        if (n->type == XML_ELEMENT_NODE && belongs(n)) {
            flush();
            continue;
        }
        if (!start) {
            start = n;
        }
        end = n;
    }
    flush();
}

// Moves `node` in front of `before`, as a browser moves what a table holds outside its cells.
void moveBefore(xmlNode *before, xmlNode *node)
{
    xmlUnlinkNode(node);
    linkBefore(before, node);
}

bool isCell(const xmlNode *n)
{
    return named(n, "td") || named(n, "th");
}

bool isRowGroup(const xmlNode *n)
{
    return named(n, "thead") || named(n, "tbody") || named(n, "tfoot");
}

// Elements that stand only inside a table (or inside its parts).
bool isTablePart(const xmlNode *n)
{
    return isCell(n) || isRowGroup(n) || named(n, "tr") || named(n, "col") || named(n, "colgroup") ||
           named(n, "caption");
}

// A row holds cells only: other content moves in front of the table, a run of it between cells
// would be lost to the row's look. Returns whether the row holds a cell.
bool mendRow(xmlNode *row, xmlNode *table)
{
    bool cells = false;
    for (xmlNode *n = row->children, *next = nullptr; n; n = next) {
        next = n->next;
        if (isCell(n)) {
            cells = true;
        } else if (n->type == XML_ELEMENT_NODE || (n->type == XML_TEXT_NODE && !isBlankText(n))) {
            moveBefore(table, n);
        }
    }
    return cells;
}

// A row group holds rows: cells standing in it become a row, rows without cells go. Returns
// whether the group holds a row.
bool mendRowGroup(xmlNode *group, xmlNode *table)
{
    wrapStrayChildren(group, [](const xmlNode *n) { return !isCell(n); }, "tr");
    bool rows = false;
    for (xmlNode *n = group->children, *next = nullptr; n; n = next) {
        next = n->next;
        if (named(n, "tr")) {
            if (mendRow(n, table)) {
                rows = true;
            } else {
                xmlUnlinkNode(n);
                xmlFreeNode(n);
            }
        } else if (n->type == XML_ELEMENT_NODE || (n->type == XML_TEXT_NODE && !isBlankText(n))) {
            moveBefore(table, n);
        }
    }
    return rows;
}

// A table in the order XHTML 1.1 gives its parts: its caption, its columns, one head, one foot,
// then its bodies (rows after a head or foot in a body of their own); whatever else it holds is
// put in front of it, as a browser shows it. A table without a row gives way to its caption.
void mendTable(xmlNode *table)
{
    // Cells straight in the table make a row; rows and cells are looked at first.
    wrapStrayChildren(table, [](const xmlNode *n) { return !isCell(n); }, "tr");
    xmlNode *caption = nullptr;
    QList<xmlNode *> columns;
    xmlNode *head = nullptr;
    xmlNode *foot = nullptr;
    QList<xmlNode *> bodies; // row groups and bare rows, in order
    bool anyGroup = false;
    for (xmlNode *n = table->children, *next = nullptr; n; n = next) {
        next = n->next;
        if (named(n, "caption") && !caption) {
            caption = n;
        } else if (named(n, "col") || named(n, "colgroup")) {
            columns.append(n);
        } else if (isRowGroup(n)) {
            anyGroup = true;
            if (!mendRowGroup(n, table)) {
                xmlUnlinkNode(n);
                xmlFreeNode(n);
            } else if (named(n, "thead") && !head) {
                head = n;
            } else if (named(n, "tfoot") && !foot) {
                foot = n;
            } else {
                xmlNodeSetName(n, BAD_CAST "tbody");
                bodies.append(n);
            }
        } else if (named(n, "tr")) {
            if (mendRow(n, table)) {
                bodies.append(n);
            } else {
                xmlUnlinkNode(n);
                xmlFreeNode(n);
            }
        } else if (named(n, "caption")) {
            xmlNodeSetName(n, BAD_CAST "div");
            addClass(n, "caption");
            moveBefore(table, n);
        } else if (n->type == XML_ELEMENT_NODE || (n->type == XML_TEXT_NODE && !isBlankText(n))) {
            moveBefore(table, n);
        }
    }
    if (bodies.isEmpty() && !head && !foot) {
        if (caption) {
            xmlNodeSetName(caption, BAD_CAST "div");
            addClass(caption, "caption");
            moveBefore(table, caption);
        }
        xmlUnlinkNode(table);
        xmlFreeNode(table);
        return;
    }
    // Columns are all `col`s or all `colgroup`s.
    const bool groups = std::any_of(columns.cbegin(), columns.cend(), [](const xmlNode *n) { return named(n, "colgroup"); });
    QList<xmlNode *> parts;
    if (caption) {
        parts.append(caption);
    }
    for (xmlNode *column : std::as_const(columns)) {
        if (groups && named(column, "col")) {
            column = wrapRun(column, column, "colgroup");
        }
        parts.append(column);
    }
    if (head) {
        parts.append(head);
    }
    if (foot) {
        parts.append(foot);
    }
    // Bare rows with a head, a foot or a body beside them go into bodies of their own.
    const bool bareRowsAlone = !anyGroup;
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        if (bareRowsAlone || !named(bodies[i], "tr")) {
            parts.append(bodies[i]);
            continue;
        }
        qsizetype last = i;
        while (last + 1 < bodies.size() && named(bodies[last + 1], "tr")) {
            ++last;
        }
        xmlNode *body = xmlNewDocNode(table->doc, nullptr, BAD_CAST "tbody", nullptr);
        for (qsizetype k = i; k <= last; ++k) {
            xmlUnlinkNode(bodies[k]);
            xmlAddChild(body, bodies[k]);
        }
        parts.append(body);
        i = last;
    }
    for (xmlNode *part : std::as_const(parts)) {
        xmlUnlinkNode(part);
    }
    // What is left (blank text) goes; the parts come back in their order.
    for (xmlNode *n = table->children, *next = nullptr; n; n = next) {
        next = n->next;
        xmlUnlinkNode(n);
        xmlFreeNode(n);
    }
    for (xmlNode *part : std::as_const(parts)) {
        xmlAddChild(table, part);
    }
}

// A part of a table that stands outside any table (a row pasted alone) shows its text only, as a
// browser shows it: it and the table parts it holds (rows in a body, cells in a row) give way to
// what they hold. Only those parts are looked into: the content of a cell was mended before.
void unwrapTablePart(xmlNode *part)
{
    std::vector<xmlNode *> parts{part};
    for (size_t i = 0; i < parts.size(); ++i) {
        for (xmlNode *n = parts[i]->children; n; n = n->next) {
            if (isTablePart(n) && !named(n, "caption")) {
                parts.push_back(n);
            }
        }
    }
    // Innermost first: each gives way to what it holds.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        unwrap(*it);
    }
}

// Lists, definition lists and tables hold only what XHTML 1.1 lets them hold, and their parts
// stand only inside them; every word stays. What a browser shows without a marker (text or a
// block among list items) becomes an item without one; a `div` grouping terms and definitions
// gives way to them; list items, terms and definitions outside a list get one; an empty list or
// table goes. A loop over the elements, innermost last in document order first.
void mendContentModels(xmlNode *body)
{
    std::vector<xmlNode *> elements;
    forEachElement(body->children, [&elements](xmlNode *n) { elements.push_back(n); });
    QSet<const xmlNode *> madeLists;
    const auto joinStrays = [&madeLists](xmlNode *n, const char *listName) {
        // A run of stray items shares one list: the one made for the items after it, if any.
        xmlNode *after = n->next;
        while (after && isBlankText(after)) {
            after = after->next;
        }
        if (after && madeLists.contains(after) && named(after, listName)) {
            xmlUnlinkNode(n);
            if (after->children) {
                linkBefore(after->children, n);
            } else {
                xmlAddChild(after, n);
            }
            return;
        }
        madeLists.insert(wrapRun(n, n, listName));
    };
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        xmlNode *n = *it;
        xmlNode *parent = n->parent;
        if (named(n, "ul") || named(n, "ol")) {
            wrapStrayChildren(n, [](const xmlNode *c) { return named(c, "li"); }, "li",
                              [](xmlNode *item) { addStyle(item, "list-style-type: none"); });
            if (!child(n, "li")) {
                xmlUnlinkNode(n);
                xmlFreeNode(n);
            }
        } else if (named(n, "dl")) {
            removeChildren(n, {"div"});
            wrapStrayChildren(n, [](const xmlNode *c) { return named(c, "dt") || named(c, "dd"); }, "dd");
            if (!child(n, "dt") && !child(n, "dd")) {
                xmlUnlinkNode(n);
                xmlFreeNode(n);
            }
        } else if (named(n, "table")) {
            mendTable(n);
        } else if (named(n, "li") && !named(parent, "ul") && !named(parent, "ol")) {
            joinStrays(n, "ul");
        } else if (named(n, "dt") || named(n, "dd")) {
            // The `div` of a definition list gives way to its terms when the list is mended.
            if (!named(parent, "dl") && !(named(parent, "div") && named(parent->parent, "dl"))) {
                joinStrays(n, "dl");
            }
        } else if (named(n, "caption") && !named(parent, "table")) {
            xmlNodeSetName(n, BAD_CAST "div");
            addClass(n, "caption");
        } else if (isTablePart(n) && !named(n, "caption")) {
            const bool placed = (isCell(n) && (named(parent, "tr") || isRowGroup(parent) || named(parent, "table"))) ||
                                (named(n, "tr") && (isRowGroup(parent) || named(parent, "table"))) ||
                                ((isRowGroup(n) || named(n, "colgroup")) && named(parent, "table")) ||
                                (named(n, "col") && (named(parent, "table") || named(parent, "colgroup")));
            if (!placed) {
                unwrapTablePart(n);
            }
        }
    }
}

// Makes every element below `first` and its siblings one that XHTML 1.1 has, with the attributes
// it allows, and removes comments (one holding "--" is no XML) and processing instructions. A
// loop, not recursion: a document may nest its elements any number of levels deep.
void mendElements(xmlNode *first)
{
    BodyIds ids;
    std::vector<xmlNode *> links;
    std::vector<xmlNode *> resume;
    xmlNode *n = first;
    while (n || !resume.empty()) {
        if (!n) {
            n = resume.back();
            resume.pop_back();
            continue;
        }
        if (n->type == XML_COMMENT_NODE || n->type == XML_PI_NODE) {
            xmlNode *next = n->next;
            xmlUnlinkNode(n);
            xmlFreeNode(n);
            n = next;
            continue;
        }
        if (n->type != XML_ELEMENT_NODE) {
            n = n->next;
            continue;
        }
        bool descend = false;
        xmlNode *at = mendElement(n, ids, &descend);
        if (!descend) {
            n = at;
            continue;
        }
        if (named(at, "a")) {
            links.push_back(at);
        }
        if (at->children) {
            resume.push_back(at->next);
            n = at->children;
        } else {
            n = at->next;
        }
    }
    // Fragment links follow the ids that had to be renamed.
    for (xmlNode *link : links) {
        const QByteArray href = propOf(link, "href");
        if (href.startsWith('#')) {
            const QString fragment = QUrl::fromPercentEncoding(href.mid(1));
            if (const auto it = ids.renamed.constFind(fragment); it != ids.renamed.constEnd()) {
                xmlSetProp(link, BAD_CAST "href", BAD_CAST("#" + it->toUtf8()).constData());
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

// An id as an XML name without colons (an equation's label such as "eq:sum" makes MathJax ids that
// are none): each character a name can't hold becomes "_", and one that can't start a name gets
// "_" before it. Empty when even that is no name.
QByteArray xmlNameOf(const QByteArray &id)
{
    if (xmlValidateNCName(BAD_CAST id.constData(), 0) == 0) {
        return id;
    }
    QString name;
    for (const QChar c : QString::fromUtf8(id)) {
        name += c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_' ? c : QChar(u'_');
    }
    if (name.isEmpty() || !(name.at(0).isLetter() || name.at(0) == u'_')) {
        name.prepend(u'_');
    }
    const QByteArray bytes = name.toUtf8();
    return xmlValidateNCName(BAD_CAST bytes.constData(), 0) == 0 ? bytes : QByteArray();
}

// Copies the drawing of `from` into `to`: the elements and attributes SVG 1.1 draws with; links
// (`a`) give way to what they hold; references lead only into the file; ids are XML names.
void copyDrawing(const xmlNode *from, xmlNode *to, xmlNs *svgNs, xmlNs *xlinkNs)
{
    for (xmlAttr *attr = from->properties; attr; attr = attr->next) {
        xmlChar *value = xmlNodeListGetString(from->doc, attr->children, 1);
        const QByteArray text = value ? QByteArray(reinterpret_cast<const char *>(value)) : QByteArray();
        xmlFree(value);
        const bool isHref = xmlStrEqual(attr->name, BAD_CAST "href");
        if (isHref && (!attr->ns || xmlStrEqual(attr->ns->href, BAD_CAST kXlinkNamespace))) {
            const QByteArray target = text.startsWith('#') ? xmlNameOf(text.mid(1)) : QByteArray();
            if (!target.isEmpty() && named(from, "use")) {
                xmlNewNsProp(to, xlinkNs, BAD_CAST "href", BAD_CAST('#' + target).constData());
            }
        } else if (!attr->ns && xmlStrEqual(attr->name, BAD_CAST "id")) {
            const QByteArray id = xmlNameOf(text);
            if (!id.isEmpty()) {
                xmlNewProp(to, attr->name, BAD_CAST id.constData());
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
    unwrapParagraphsOfSections(body->children);
    readableRuby(body->children);
    mendElements(body->children);
    mendContentModels(body);
    mendPlaces(body);
    return savedBody(body, html);
}

QString EpubXhtml::plainTextOf(const QString &html, bool formulas)
{
    xmlNode *body = nullptr;
    const DocPtr doc = parsedBody(html, &body);
    if (!body) {
        return QString();
    }
    QSet<xmlNode *> formulaTexts;
    if (formulas) {
        const QList<xmlNode *> nodes = mathTextNodes(body);
        formulaTexts = QSet<xmlNode *>(nodes.cbegin(), nodes.cend());
    }
    QString text;
    // A loop, not recursion, as for mending.
    std::vector<xmlNode *> resume;
    xmlNode *n = body->children;
    while (n || !resume.empty()) {
        if (!n) {
            n = resume.back();
            resume.pop_back();
            continue;
        }
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            const QString part = textOf(n);
            qsizetype copied = 0;
            if (formulaTexts.contains(n)) {
                for (const FoundFormula &found : formulasInText(part)) {
                    text += QStringView(part).mid(copied, found.start - copied);
                    text += found.formula.tex;
                    copied = found.end;
                }
            }
            text += QStringView(part).mid(copied);
        } else if (named(n, "img")) {
            text += QString::fromUtf8(propOf(n, "alt"));
        } else if (named(n, "br")) {
            text += QLatin1Char(' ');
        } else if (n->type == XML_ELEMENT_NODE && n->children &&
                   !(named(n, "script") || named(n, "style") || named(n, "template"))) {
            resume.push_back(n->next);
            n = n->children;
            continue;
        }
        n = n->next;
    }
    return text.simplified();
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
        if (named(element, "img")) {
            anchors.pictures.append(attributeOf(element, "src"));
        }
    });
    return anchors;
}

QString EpubXhtml::withLinksOnlyTo(const QString &body, const std::function<bool(const QString &)> &keeps,
                                   const std::function<bool(const QString &)> &keepsPicture)
{
    xmlNode *root = nullptr;
    const DocPtr doc = parsedBody(body, &root);
    if (!root) {
        return body;
    }
    QList<xmlNode *> refused;
    forEachElement(root->children, [&](xmlNode *element) {
        if (named(element, "img") && !keepsPicture(attributeOf(element, "src"))) {
            refused.append(element);
            return;
        }
        if (!named(element, "a")) {
            return;
        }
        if (xmlAttr *href = xmlHasProp(element, BAD_CAST "href"); href && !keeps(attributeOf(element, "href"))) {
            xmlRemoveProp(href);
        }
    });
    for (xmlNode *img : std::as_const(refused)) {
        pictureAsText(img);
    }
    return savedBody(root, body);
}
