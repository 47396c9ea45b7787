#include "publish/ENMLSanitizer.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

namespace {

// Past this depth only the text of a subtree is kept, which keeps the walk bounded.
constexpr int kMaximumDepth = 200;

QSet<QString> setOf(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *name : names) {
        set.insert(QString::fromLatin1(name));
    }
    return set;
}

const QSet<QString> &allowedElements()
{
    static const QSet<QString> set = setOf({
        "a",     "abbr",  "acronym", "address", "area",     "b",      "bdo",   "big",     "blockquote", "br",
        "caption", "center", "cite", "code",    "col",      "colgroup", "dd",  "del",     "dfn",        "div",
        "dl",    "dt",    "em",      "en-media", "en-todo", "font",   "h1",    "h2",      "h3",         "h4",
        "h5",    "h6",    "hr",      "i",       "img",      "ins",    "kbd",   "li",      "map",        "ol",
        "p",     "pre",   "q",       "s",       "samp",     "small",  "span",  "strike",  "strong",     "sub",
        "sup",   "table", "tbody",   "td",      "tfoot",    "th",     "thead", "tr",      "tt",         "u",
        "ul",    "var",   "xmp",
    });
    return set;
}

const QSet<QString> &droppedWithContent()
{
    static const QSet<QString> set = setOf({"script", "style", "head", "object", "embed", "iframe", "frameset",
                                            "form", "input", "button", "select", "textarea", "applet", "noscript",
                                            "title", "meta", "link", "base", "frame", "template", "svg", "math"});
    return set;
}

const QSet<QString> &emptyElements()
{
    static const QSet<QString> set = setOf({"br", "hr", "img", "area", "col", "en-media", "en-todo"});
    return set;
}

// The attributes the markup's DTD allows, per element.
const QHash<QString, QSet<QString>> &allowedAttributes()
{
    static const QHash<QString, QSet<QString>> table = [] {
        const QStringList common{QStringLiteral("style"), QStringLiteral("title"), QStringLiteral("lang"),
                                 QStringLiteral("xml:lang"), QStringLiteral("dir")};
        QHash<QString, QSet<QString>> t;
        auto add = [&t, &common](std::initializer_list<const char *> elements, std::initializer_list<const char *> own,
                                 bool withCommon = true) {
            for (const char *element : elements) {
                QSet<QString> set = setOf(own);
                if (withCommon) {
                    for (const QString &name : common) {
                        set.insert(name);
                    }
                }
                t.insert(QString::fromLatin1(element), set);
            }
        };
        add({"abbr", "acronym", "address", "b", "bdo", "big", "cite", "code", "dd", "dfn", "dt", "em", "i", "kbd",
             "s", "samp", "small", "span", "strike", "strong", "sub", "sup", "tt", "u", "var", "xmp"},
            {});
        add({"a"}, {"charset", "type", "name", "href", "hreflang", "rel", "rev", "shape", "coords", "target"});
        add({"area"}, {"shape", "coords", "href", "nohref", "alt", "target"});
        add({"blockquote", "q"}, {"cite"});
        add({"br"}, {"clear"});
        add({"caption", "center", "div", "p", "h1", "h2", "h3", "h4", "h5", "h6"}, {"align"});
        add({"col", "colgroup"}, {"span", "width", "align", "char", "charoff", "valign"});
        add({"del", "ins"}, {"cite", "datetime"});
        add({"dl"}, {"compact"});
        add({"font"}, {"size", "color", "face"});
        add({"hr"}, {"align", "noshade", "size", "width"});
        add({"img"}, {"src", "alt", "name", "longdesc", "height", "width", "usemap", "ismap", "align", "border",
                      "hspace", "vspace"});
        add({"li"}, {"type", "value"});
        add({"map"}, {"name"});
        add({"ol"}, {"type", "compact", "start"});
        add({"pre"}, {"width", "xml:space"});
        add({"table"}, {"summary", "width", "border", "frame", "rules", "cellspacing", "cellpadding", "align",
                        "bgcolor"});
        add({"tbody", "thead", "tfoot"}, {"align", "char", "charoff", "valign"});
        add({"tr"}, {"align", "char", "charoff", "valign", "bgcolor"});
        add({"td", "th"}, {"abbr", "axis", "headers", "scope", "rowspan", "colspan", "align", "char", "charoff",
                           "valign", "nowrap", "bgcolor", "width", "height"});
        add({"ul"}, {"type", "compact"});
        add({"en-media"}, {"type", "hash", "height", "width", "usemap", "align", "border", "hspace", "vspace",
                           "longdesc", "alt"});
        add({"en-todo"}, {"checked"}, false);
        return t;
    }();
    return table;
}

bool isLinkAttribute(const QString &name)
{
    return name == QLatin1String("href") || name == QLatin1String("cite") || name == QLatin1String("longdesc");
}

bool isXMLCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

void appendEscaped(QString &out, const QString &text, bool attribute)
{
    const QList<uint> codes = text.toUcs4();
    for (uint code : codes) {
        if (!isXMLCharacter(code)) {
            continue;
        }
        switch (code) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"':
            if (attribute) {
                out += QLatin1String("&quot;");
                break;
            }
            out += QLatin1Char('"');
            break;
        default: {
            const char32_t c = code;
            out += QString::fromUcs4(&c, 1);
        }
        }
    }
}

QString fromXml(const xmlChar *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

QString attributeValue(xmlAttrPtr attr)
{
    xmlChar *value = xmlNodeListGetString(attr->doc, attr->children, 1);
    const QString text = fromXml(value);
    xmlFree(value);
    return text;
}

QString nodeText(xmlNodePtr node)
{
    xmlChar *content = xmlNodeGetContent(node);
    const QString text = fromXml(content);
    xmlFree(content);
    return text;
}

QString elementName(xmlNodePtr node)
{
    return fromXml(node->name).toLower();
}

QString propertyOf(xmlNodePtr node, const char *name)
{
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        if (fromXml(attr->name).toLower() == QLatin1String(name)) {
            return attributeValue(attr);
        }
    }
    return {};
}

bool hasProperty(xmlNodePtr node, const char *name)
{
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        if (fromXml(attr->name).toLower() == QLatin1String(name)) {
            return true;
        }
    }
    return false;
}

void writeNode(QString &out, xmlNodePtr node, int depth);

void writeChildren(QString &out, xmlNodePtr node, int depth)
{
    for (xmlNodePtr child = node->children; child; child = child->next) {
        writeNode(out, child, depth);
    }
}

void writeElement(QString &out, xmlNodePtr node, const QString &name, int depth)
{
    if (name == QLatin1String("img") && !ENMLSanitizer::isAllowedLink(propertyOf(node, "src"), false)) {
        return;
    }
    if (name == QLatin1String("en-media") && (propertyOf(node, "type").isEmpty() || propertyOf(node, "hash").isEmpty())) {
        return;
    }
    out += QLatin1Char('<') + name;
    QSet<QString> written;
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        const QString attribute = fromXml(attr->name).toLower();
        if (written.contains(attribute) || !ENMLSanitizer::isAllowedAttribute(name, attribute)) {
            continue;
        }
        QString value = attributeValue(attr);
        if (isLinkAttribute(attribute) && !ENMLSanitizer::isAllowedLink(value)) {
            continue;
        }
        if (name == QLatin1String("en-todo")) {
            value = value.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ? QStringLiteral("false")
                                                                                               : QStringLiteral("true");
        }
        written.insert(attribute);
        out += QLatin1Char(' ') + attribute + QLatin1String("=\"");
        appendEscaped(out, value, true);
        out += QLatin1Char('"');
    }
    if (emptyElements().contains(name)) {
        out += QLatin1String("/>");
        return;
    }
    out += QLatin1Char('>');
    writeChildren(out, node, depth + 1);
    out += QLatin1String("</") + name + QLatin1Char('>');
}

void writeNode(QString &out, xmlNodePtr node, int depth)
{
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        appendEscaped(out, fromXml(node->content), false);
        return;
    case XML_ELEMENT_NODE:
        break;
    default:
        return; // comments, processing instructions, ...
    }
    const QString name = elementName(node);
    if (name == QLatin1String("input")
        && propertyOf(node, "type").trimmed().compare(QLatin1String("checkbox"), Qt::CaseInsensitive) == 0) {
        out += hasProperty(node, "checked") ? QLatin1String("<en-todo checked=\"true\"/>") : QLatin1String("<en-todo/>");
        return;
    }
    if (droppedWithContent().contains(name)) {
        return;
    }
    if (depth > kMaximumDepth) {
        appendEscaped(out, nodeText(node), false);
        return;
    }
    if (!allowedElements().contains(name)) {
        writeChildren(out, node, depth + 1);
        return;
    }
    writeElement(out, node, name, depth);
}

xmlNodePtr findBody(xmlNodePtr node)
{
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (elementName(node) == QLatin1String("body")) {
            return node;
        }
        if (xmlNodePtr inner = findBody(node->children)) {
            return inner;
        }
    }
    return nullptr;
}

} // namespace

bool ENMLSanitizer::isAllowedElement(const QString &name)
{
    return allowedElements().contains(name);
}

bool ENMLSanitizer::isAllowedAttribute(const QString &element, const QString &attribute)
{
    return allowedAttributes().value(element).contains(attribute);
}

bool ENMLSanitizer::isAllowedLink(const QString &address, bool allowMail)
{
    // Browsers drop white space and control characters inside a scheme ("java\tscript:").
    QString scheme;
    for (const QChar c : address) {
        if (c == QLatin1Char(':')) {
            break;
        }
        if (c.unicode() <= 0x20) {
            continue;
        }
        scheme += c.toLower();
    }
    if (!address.contains(QLatin1Char(':'))) {
        return false;
    }
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || (allowMail && scheme == QLatin1String("mailto"));
}

QString ENMLSanitizer::sanitizedBody(const QString &html)
{
    const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + html.toUtf8()
        + "</body></html>";
    // The parser is told to take deep and large bodies: past its default depth it would end the
    // document there without a word.
    htmlParserCtxtPtr context = htmlCreateMemoryParserCtxt(page.constData(), int(page.size()));
    htmlDocPtr document = nullptr;
    if (context) {
        htmlCtxtUseOptions(context, HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
        context->options |= XML_PARSE_HUGE;
        xmlSwitchEncoding(context, XML_CHAR_ENCODING_UTF8);
        htmlParseDocument(context);
        document = context->myDoc;
        context->myDoc = nullptr;
        htmlFreeParserCtxt(context);
    }
    if (!document) {
        QString text;
        appendEscaped(text, html, false);
        return text;
    }
    QString out;
    if (xmlNodePtr body = findBody(xmlDocGetRootElement(document))) {
        writeChildren(out, body, 0);
    }
    xmlFreeDoc(document);
    return out;
}
