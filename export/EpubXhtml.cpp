#include "EpubXhtml.h"

#include <QByteArray>

#include <libxml/HTMLparser.h>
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

} // namespace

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
    initLibxml();
    // An explicit body keeps everything of the fragment in it (a leading <style> or <meta> too).
    const QByteArray source = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" +
                              withoutNonXmlCharacters(html).toUtf8() +
                              "</body></html>";
    // Told to take deep bodies: past its default depth (256 elements) the parser would end the
    // document there, and every word after it would be lost.
    std::unique_ptr<xmlDoc, DocDeleter> doc(htmlReadMemory(
        source.constData(), int(source.size()), nullptr, "UTF-8",
        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NODEFDTD | XML_PARSE_HUGE));
    if (!doc) {
        return EpubXhtml::escape(html);
    }
    xmlNode *body = child(xmlDocGetRootElement(doc.get()), "body");
    if (!body) {
        return QString();
    }
    mendElements(body->children);

    std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
    xmlSaveCtxt *save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_XHTML | XML_SAVE_NO_DECL);
    if (!save) {
        return EpubXhtml::escape(html);
    }
    for (xmlNode *n = body->children; n; n = n->next) {
        xmlSaveTree(save, n);
    }
    xmlSaveClose(save);
    return QString::fromUtf8(reinterpret_cast<const char *>(xmlBufferContent(buffer.get())),
                             qsizetype(xmlBufferLength(buffer.get())));
}
