#include "core/net/HTTPBody.h"

#include "core/net/MultipartForm.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString HTTPBody::percentEncode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~') {
            out.append(c);
        } else {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 15]);
        }
    }
    return QString::fromLatin1(out);
}

HTTPBody HTTPBody::form(const Fields &fields)
{
    HTTPBody body;
    QStringList pairs;
    for (const auto &[name, value] : fields) {
        pairs << percentEncode(name) + QLatin1Char('=') + percentEncode(value);
    }
    body.m_bytes = pairs.join(QLatin1Char('&')).toLatin1();
    body.m_contentType = "application/x-www-form-urlencoded; charset=utf-8";
    body.m_isForm = true;
    body.m_formFields = fields;
    return body;
}

HTTPBody HTTPBody::json(const QJsonValue &value)
{
    HTTPBody body;
    if (value.isObject()) {
        body.m_bytes = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    } else if (value.isArray()) {
        body.m_bytes = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    } else {
        // A scalar: written inside an array, then unwrapped.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        body.m_bytes = wrapped.mid(1, wrapped.size() - 2);
    }
    body.m_contentType = "application/json";
    return body;
}

HTTPBody HTTPBody::multipart(const MultipartForm &form)
{
    HTTPBody body;
    body.m_bytes = form.body();
    body.m_contentType = form.contentType();
    return body;
}

HTTPBody HTTPBody::raw(const QByteArray &bytes, const QByteArray &contentType)
{
    HTTPBody body;
    body.m_bytes = bytes;
    body.m_contentType = contentType;
    return body;
}
