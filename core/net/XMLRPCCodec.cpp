#include "core/net/XMLRPCCodec.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

namespace {

// ---- Writing ----

bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Escapes text for element content; false when it holds a character XML can't carry.
bool escapeText(const QString &text, QByteArray *out, QString *error)
{
    QString escaped;
    escaped.reserve(text.size());
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t c = it->unicode();
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            escaped += *it;
            escaped += *++it;
            continue;
        }
        if (it->isSurrogate() || !isXmlCharacter(c)) {
            if (error) {
                *error = QStringLiteral("The text holds a character XML cannot carry (U+%1).")
                             .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
            }
            return false;
        }
        switch (c) {
        case '&': escaped += QLatin1String("&amp;"); break;
        case '<': escaped += QLatin1String("&lt;"); break;
        case '>': escaped += QLatin1String("&gt;"); break;
        case '\r': escaped += QLatin1String("&#13;"); break;
        default: escaped += *it;
        }
    }
    *out += escaped.toUtf8();
    return true;
}

bool writeValue(const QVariant &value, QByteArray *out, int depth, QString *error)
{
    if (depth > XMLRPCCodec::kMaxDepth) {
        if (error) {
            *error = QStringLiteral("Values are nested deeper than %1.").arg(XMLRPCCodec::kMaxDepth);
        }
        return false;
    }
    *out += "<value>";
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        *out += "<nil/>";
        break;
    case QMetaType::Bool:
        *out += value.toBool() ? "<boolean>1</boolean>" : "<boolean>0</boolean>";
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const int id = value.metaType().id();
        if ((id == QMetaType::ULongLong || id == QMetaType::ULong)
            && value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
            if (error) {
                *error = QStringLiteral("The number %1 is too large for XML-RPC.").arg(value.toULongLong());
            }
            return false;
        }
        const qint64 n = value.toLongLong();
        const bool fits = n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
        *out += fits ? "<int>" : "<i8>";
        *out += QByteArray::number(n);
        *out += fits ? "</int>" : "</i8>";
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d)) {
            if (error) {
                *error = QStringLiteral("XML-RPC has no form for infinite numbers or NaN.");
            }
            return false;
        }
        *out += "<double>" + QByteArray::number(d, 'g', QLocale::FloatingPointShortest) + "</double>";
        break;
    }
    case QMetaType::QString:
        *out += "<string>";
        if (!escapeText(value.toString(), out, error)) {
            return false;
        }
        *out += "</string>";
        break;
    case QMetaType::QByteArray:
        *out += "<base64>" + value.toByteArray().toBase64() + "</base64>";
        break;
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid()) {
            if (error) {
                *error = QStringLiteral("An invalid date can't be sent.");
            }
            return false;
        }
        *out += "<dateTime.iso8601>" + date.toString(QStringLiteral("yyyyMMdd'T'HH:mm:ss")).toLatin1()
            + "</dateTime.iso8601>";
        break;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        *out += "<struct>";
        const QVariantMap map = value.metaType().id() == QMetaType::QVariantMap ? value.toMap() : [&] {
            QVariantMap m;
            const QVariantHash hash = value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
                m.insert(it.key(), it.value());
            }
            return m;
        }();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            *out += "<member><name>";
            if (!escapeText(it.key(), out, error)) {
                return false;
            }
            *out += "</name>";
            if (!writeValue(it.value(), out, depth + 1, error)) {
                return false;
            }
            *out += "</member>";
        }
        *out += "</struct>";
        break;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        *out += "<array><data>";
        for (const QVariant &item : value.toList()) {
            if (!writeValue(item, out, depth + 1, error)) {
                return false;
            }
        }
        *out += "</data></array>";
        break;
    }
    default:
        if (error) {
            *error = QStringLiteral("XML-RPC can't carry a value of type %1.").arg(QString::fromLatin1(value.typeName()));
        }
        return false;
    }
    *out += "</value>";
    return true;
}

// ---- Reading ----

class Reader
{
public:
    explicit Reader(const QByteArray &xml) : m_xml(xml) {}

    QString error() const { return m_error; }

    // The root element's name after the prolog; refuses DTDs.
    bool readRoot(QString *name)
    {
        while (next()) {
            if (m_xml.isStartElement()) {
                *name = m_xml.name().toString();
                return true;
            }
        }
        return fail(QStringLiteral("The reply holds no XML element."));
    }

    // Moves to the next start element inside the current one; false at its end (or on an error).
    bool nextChild()
    {
        while (next()) {
            if (m_xml.isStartElement()) {
                return true;
            }
            if (m_xml.isEndElement()) {
                return false;
            }
            if (m_xml.isCharacters() && !m_xml.isWhitespace()) {
                fail(QStringLiteral("Unexpected text \"%1\".").arg(m_xml.text().left(40)));
                return false;
            }
        }
        return false;
    }

    bool expectChild(const QString &name)
    {
        if (!nextChild()) {
            return m_error.isEmpty() ? fail(QStringLiteral("<%1> is missing.").arg(name)) : false;
        }
        if (m_xml.name() != name) {
            return fail(QStringLiteral("<%1> found where <%2> belongs.").arg(m_xml.name().toString(), name));
        }
        return true;
    }

    bool expectEnd()
    {
        if (nextChild()) {
            return fail(QStringLiteral("Unexpected element <%1>.").arg(m_xml.name().toString()));
        }
        return m_error.isEmpty();
    }

    // The text of the current element, which must hold text only.
    bool readText(QString *text)
    {
        text->clear();
        while (next()) {
            if (m_xml.isCharacters()) {
                *text += m_xml.text();
            } else if (m_xml.isEndElement()) {
                return true;
            } else if (m_xml.isStartElement()) {
                return fail(QStringLiteral("Unexpected element <%1>.").arg(m_xml.name().toString()));
            }
        }
        return false;
    }

    // At a <value> start element: its value, through its end.
    bool readValue(QVariant *value, int depth)
    {
        if (depth > XMLRPCCodec::kMaxDepth) {
            return fail(QStringLiteral("Values are nested deeper than %1.").arg(XMLRPCCodec::kMaxDepth));
        }
        QString text;
        bool typed = false;
        while (next()) {
            if (m_xml.isCharacters()) {
                text += m_xml.text();
                continue;
            }
            if (m_xml.isEndElement()) {
                if (!typed) {
                    *value = text; // a value without a type is a string
                }
                return true;
            }
            if (!m_xml.isStartElement()) {
                continue;
            }
            if (typed) {
                return fail(QStringLiteral("A value holds two types."));
            }
            typed = true;
            if (!readTyped(value, depth)) {
                return false;
            }
            text.clear();
        }
        return false;
    }

    QString name() const { return m_xml.name().toString(); }

    // After the root element's end: nothing but comments, processing instructions and space.
    bool expectDocumentEnd()
    {
        while (next()) {
            if (m_xml.isStartElement() || (m_xml.isCharacters() && !m_xml.isWhitespace())) {
                return fail(QStringLiteral("Content after the document's end."));
            }
        }
        return m_error.isEmpty();
    }

    bool failed() const { return !m_error.isEmpty(); }
    bool fail(const QString &message)
    {
        if (m_error.isEmpty()) {
            m_error = message;
        }
        return false;
    }

private:
    bool next()
    {
        if (!m_error.isEmpty()) {
            return false;
        }
        m_xml.readNext();
        if (m_xml.tokenType() == QXmlStreamReader::DTD) {
            return fail(QStringLiteral("Document type declarations are refused."));
        }
        if (m_xml.tokenType() == QXmlStreamReader::EntityReference) {
            return fail(QStringLiteral("Entity references are refused."));
        }
        if (m_xml.hasError()) {
            return fail(QStringLiteral("The reply is not well-formed XML: %1 (line %2).")
                            .arg(m_xml.errorString())
                            .arg(m_xml.lineNumber()));
        }
        return !m_xml.atEnd();
    }

    bool readTyped(QVariant *value, int depth)
    {
        const QString type = m_xml.name().toString();
        if (type == QLatin1String("struct")) {
            QVariantMap map;
            while (nextChild()) {
                if (m_xml.name() != QLatin1String("member")) {
                    return fail(QStringLiteral("<%1> found inside <struct>.").arg(m_xml.name().toString()));
                }
                QString name;
                if (!expectChild(QStringLiteral("name")) || !readText(&name) || !expectChild(QStringLiteral("value"))) {
                    return false;
                }
                QVariant member;
                if (!readValue(&member, depth + 1) || !expectEnd()) {
                    return false;
                }
                map.insert(name, member);
            }
            *value = map;
            return !failed();
        }
        if (type == QLatin1String("array")) {
            if (!expectChild(QStringLiteral("data"))) {
                return false;
            }
            QVariantList list;
            while (nextChild()) {
                if (m_xml.name() != QLatin1String("value")) {
                    return fail(QStringLiteral("<%1> found inside <data>.").arg(m_xml.name().toString()));
                }
                QVariant item;
                if (!readValue(&item, depth + 1)) {
                    return false;
                }
                list.append(item);
            }
            if (failed() || !expectEnd()) {
                return false;
            }
            *value = list;
            return true;
        }
        if (type == QLatin1String("nil")) {
            *value = QVariant();
            return expectEnd();
        }
        QString text;
        if (!readText(&text)) {
            return false;
        }
        if (type == QLatin1String("string")) {
            *value = text;
            return true;
        }
        const QString trimmed = text.trimmed();
        if (type == QLatin1String("int") || type == QLatin1String("i4") || type == QLatin1String("i8")) {
            bool ok = false;
            const qint64 n = trimmed.toLongLong(&ok);
            if (!ok) {
                return fail(QStringLiteral("\"%1\" is not an integer.").arg(trimmed.left(40)));
            }
            *value = n;
            return true;
        }
        if (type == QLatin1String("boolean")) {
            if (trimmed == QLatin1String("1") || trimmed == QLatin1String("0")) {
                *value = trimmed == QLatin1String("1");
                return true;
            }
            return fail(QStringLiteral("\"%1\" is not a boolean.").arg(trimmed.left(40)));
        }
        if (type == QLatin1String("double")) {
            bool ok = false;
            const double d = trimmed.toDouble(&ok);
            if (!ok) {
                return fail(QStringLiteral("\"%1\" is not a number.").arg(trimmed.left(40)));
            }
            *value = d;
            return true;
        }
        if (type == QLatin1String("base64")) {
            QByteArray compact = trimmed.toLatin1();
            compact.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
            const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                return fail(QStringLiteral("The base64 text does not decode."));
            }
            *value = *decoded;
            return true;
        }
        if (type == QLatin1String("dateTime.iso8601")) {
            const QDateTime date = parseDate(trimmed);
            if (!date.isValid()) {
                return fail(QStringLiteral("\"%1\" is not a date.").arg(trimmed.left(40)));
            }
            *value = date;
            return true;
        }
        return fail(QStringLiteral("Unknown value type <%1>.").arg(type));
    }

    static QDateTime parseDate(const QString &text)
    {
        static const QRegularExpression pattern(QStringLiteral(
            "^(\\d{4})-?(\\d{2})-?(\\d{2})T(\\d{2}):?(\\d{2}):?(\\d{2})(?:\\.\\d+)?(?:Z|[+-]\\d{2}(?::?\\d{2})?)?$"));
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch()) {
            return {};
        }
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (!date.isValid() || !time.isValid()) {
            return {};
        }
        return QDateTime(date, time, Qt::LocalTime);
    }

    QXmlStreamReader m_xml;
    QString m_error;
};

QByteArray header()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

} // namespace

QByteArray XMLRPCCodec::encodeCall(const QString &method, const QVariantList &params, QString *error)
{
    QByteArray out = header() + "<methodCall><methodName>";
    if (!escapeText(method, &out, error)) {
        return {};
    }
    out += "</methodName><params>";
    for (const QVariant &param : params) {
        out += "<param>";
        if (!writeValue(param, &out, 1, error)) {
            return {};
        }
        out += "</param>";
    }
    out += "</params></methodCall>\n";
    return out;
}

QByteArray XMLRPCCodec::encodeResponse(const QVariant &value, QString *error)
{
    QByteArray out = header() + "<methodResponse><params><param>";
    if (!writeValue(value, &out, 1, error)) {
        return {};
    }
    out += "</param></params></methodResponse>\n";
    return out;
}

QByteArray XMLRPCCodec::encodeFault(qint64 faultCode, const QString &faultString)
{
    QVariantMap fault{{QStringLiteral("faultCode"), faultCode}, {QStringLiteral("faultString"), faultString}};
    QByteArray out = header() + "<methodResponse><fault>";
    QString error;
    if (!writeValue(fault, &out, 1, &error)) {
        // A fault text XML can't carry: send the code alone.
        out = header() + "<methodResponse><fault>";
        writeValue(QVariantMap{{QStringLiteral("faultCode"), faultCode}, {QStringLiteral("faultString"), QString()}},
                   &out, 1, nullptr);
    }
    out += "</fault></methodResponse>\n";
    return out;
}

XMLRPCCodec::Response XMLRPCCodec::decodeResponse(const QByteArray &xml)
{
    Response response;
    Reader reader(xml);
    QString root;
    if (!reader.readRoot(&root)) {
        response.error = reader.error();
        return response;
    }
    if (root != QLatin1String("methodResponse")) {
        response.error = QStringLiteral("The reply is <%1>, not an XML-RPC response.").arg(root);
        return response;
    }
    if (!reader.nextChild()) {
        response.error = reader.failed() ? reader.error() : QStringLiteral("The response is empty.");
        return response;
    }
    QVariant value;
    if (reader.name() == QLatin1String("params")) {
        if (!reader.expectChild(QStringLiteral("param")) || !reader.expectChild(QStringLiteral("value"))
            || !reader.readValue(&value, 1) || !reader.expectEnd() || !reader.expectEnd() || !reader.expectEnd()
            || !reader.expectDocumentEnd()) {
            response.error = reader.error();
            return response;
        }
        response.ok = true;
        response.value = value;
        return response;
    }
    if (reader.name() == QLatin1String("fault")) {
        if (!reader.expectChild(QStringLiteral("value")) || !reader.readValue(&value, 1) || !reader.expectEnd()
            || !reader.expectEnd() || !reader.expectDocumentEnd()) {
            response.error = reader.error();
            return response;
        }
        const QVariantMap fault = value.toMap();
        const QVariant code = fault.value(QStringLiteral("faultCode"));
        if (value.metaType().id() != QMetaType::QVariantMap || code.metaType().id() != QMetaType::LongLong) {
            response.error = QStringLiteral("The fault has no integer faultCode.");
            return response;
        }
        response.ok = true;
        response.isFault = true;
        response.faultCode = code.toLongLong();
        response.faultString = fault.value(QStringLiteral("faultString")).toString();
        return response;
    }
    response.error = QStringLiteral("<%1> found where <params> or <fault> belongs.").arg(reader.name());
    return response;
}

bool XMLRPCCodec::decodeCall(const QByteArray &xml, QString *method, QVariantList *params, QString *error)
{
    auto failWith = [&](const QString &message) {
        if (error) {
            *error = message;
        }
        return false;
    };
    Reader reader(xml);
    QString root;
    if (!reader.readRoot(&root)) {
        return failWith(reader.error());
    }
    if (root != QLatin1String("methodCall")) {
        return failWith(QStringLiteral("The document is <%1>, not an XML-RPC call.").arg(root));
    }
    QString name;
    if (!reader.expectChild(QStringLiteral("methodName")) || !reader.readText(&name)) {
        return failWith(reader.error());
    }
    QVariantList list;
    if (reader.nextChild()) {
        if (reader.name() != QLatin1String("params")) {
            return failWith(QStringLiteral("<%1> found where <params> belongs.").arg(reader.name()));
        }
        while (reader.nextChild()) {
            QVariant value;
            if (reader.name() != QLatin1String("param") || !reader.expectChild(QStringLiteral("value"))
                || !reader.readValue(&value, 1) || !reader.expectEnd()) {
                return failWith(reader.failed() ? reader.error() : QStringLiteral("<params> holds more than params."));
            }
            list.append(value);
        }
        if (reader.failed() || !reader.expectEnd()) {
            return failWith(reader.error());
        }
    }
    if (reader.failed() || !reader.expectDocumentEnd()) {
        return failWith(reader.error());
    }
    *method = name.trimmed();
    *params = list;
    return true;
}
