#include "site/SiteXmlFilters.h"

#include "site/TQTemplateValue.h"

namespace {

const QString kEscapeFilter = QStringLiteral("xml_escape");
const QString kCdataFilter = QStringLiteral("xml_cdata");

bool isXmlCharacter(char16_t unit)
{
    return unit >= 0x20 ? unit != 0xfffe && unit != 0xffff : unit == u'\t' || unit == u'\n' || unit == u'\r';
}

} // namespace

QStringList SiteXmlFilters::filters() const
{
    return {kEscapeFilter, kCdataFilter};
}

QVariant SiteXmlFilters::filterInvoked(const QString &filter, const QStringList &, const QVariant &value)
{
    if (filter == kEscapeFilter) {
        return escaped(TQTemplateValue::textForm(value));
    }
    if (filter == kCdataFilter) {
        return cdata(TQTemplateValue::textForm(value));
    }
    return value;
}

QString SiteXmlFilters::xmlCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate()) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += ch;
                out += text.at(++i);
            }
            continue;
        }
        if (!ch.isLowSurrogate() && isXmlCharacter(ch.unicode())) {
            out += ch;
        }
    }
    return out;
}

QString SiteXmlFilters::escaped(const QString &text)
{
    const QString kept = xmlCharacters(text);
    QString out;
    out.reserve(kept.size());
    for (const QChar ch : kept) {
        switch (ch.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&apos;"); break;
        default: out += ch;
        }
    }
    return out;
}

QString SiteXmlFilters::cdata(const QString &text)
{
    QString body = xmlCharacters(text);
    body.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    return QLatin1String("<![CDATA[") + body + QLatin1String("]]>");
}
