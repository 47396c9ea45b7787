#include "site/SiteXmlCheck.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>
#include <mutex>

namespace {

// libxml2 sets up its globals on first use; that must happen once before threads share it.
void initLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

struct ContextDeleter {
    void operator()(xmlParserCtxt *context) const { xmlFreeParserCtxt(context); }
};
struct DocDeleter {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};

} // namespace

QString SiteXmlCheck::problemOf(const QByteArray &xml)
{
    if (xml.size() > INT_MAX) {
        return QStringLiteral("the file is too large to be read");
    }
    initLibxml();
    std::unique_ptr<xmlParserCtxt, ContextDeleter> context(xmlNewParserCtxt());
    if (!context) {
        return QStringLiteral("the file could not be read");
    }
    std::unique_ptr<xmlDoc, DocDeleter> doc(xmlCtxtReadMemory(context.get(), xml.constData(), int(xml.size()), nullptr,
                                                              nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR
                                                                           | XML_PARSE_NOWARNING));
    if (doc && context->wellFormed) {
        return QString();
    }
    const xmlError *error = xmlCtxtGetLastError(context.get());
    if (!error || !error->message) {
        return QStringLiteral("the file is not well-formed XML");
    }
    return QStringLiteral("line %1: %2").arg(error->line).arg(QString::fromUtf8(error->message).trimmed());
}
