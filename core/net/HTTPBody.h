#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

class MultipartForm;

// The body of an HTTP request: its bytes and their content type.
class HTTPBody
{
public:
    using Fields = QList<QPair<QString, QString>>;

    // No body.
    HTTPBody() = default;

    // "application/x-www-form-urlencoded; charset=utf-8": name=value pairs in the given order,
    // both percent-encoded (see percentEncode), joined with "&".
    static HTTPBody form(const Fields &fields);
    // "application/json": the value as compact JSON text.
    static HTTPBody json(const QJsonValue &value);
    // "multipart/form-data" with the form's boundary: its fields first, then its files.
    static HTTPBody multipart(const MultipartForm &form);
    // Bytes as they are, with the given content type (may be empty).
    static HTTPBody raw(const QByteArray &bytes, const QByteArray &contentType);

    // UTF-8, then every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) as %XX in upper-case hex:
    // the encoding that form bodies and OAuth 1.0a signatures share.
    static QString percentEncode(const QString &text);

    bool isEmpty() const { return m_bytes.isEmpty() && m_contentType.isEmpty(); }
    const QByteArray &bytes() const { return m_bytes; }
    const QByteArray &contentType() const { return m_contentType; }
    // The fields of a form body (OAuth 1.0a signs them); empty for other bodies.
    bool isForm() const { return m_isForm; }
    const Fields &formFields() const { return m_formFields; }

private:
    QByteArray m_bytes;
    QByteArray m_contentType;
    bool m_isForm = false;
    Fields m_formFields;
};
