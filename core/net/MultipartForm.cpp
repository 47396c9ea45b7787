#include "core/net/MultipartForm.h"

#include "core/StringExt.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

QByteArray quotedParameter(const QString &text)
{
    QByteArray out = text.toUtf8();
    out.replace('"', "%22");
    out.replace('\r', "%0D");
    out.replace('\n', "%0A");
    return out;
}

} // namespace

MultipartForm::MultipartForm()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    m_boundary = "VornFormBoundary";
    for (const quint32 w : words) {
        m_boundary += QByteArray::number(w, 16).rightJustified(8, '0');
    }
}

void MultipartForm::addField(const QString &name, const QString &value)
{
    m_parts.append({name, QString(), QByteArray(), value.toUtf8(), false});
}

void MultipartForm::addFile(const QString &name, const QString &fileName, const QByteArray &mimeType,
                            const QByteArray &data)
{
    QByteArray type = mimeType;
    type.replace('\r', "").replace('\n', "");
    m_parts.append({name, fileName, type.isEmpty() ? QByteArray("application/octet-stream") : type, data, true});
}

bool MultipartForm::addFileWithPath(const QString &name, const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        }
        return false;
    }
    const QFileInfo info(path);
    addFile(name, info.fileName(), StringExt::theMIMETypeByPathExtension(info.suffix()).toUtf8(), file.readAll());
    return true;
}

QByteArray MultipartForm::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary;
}

QByteArray MultipartForm::body() const
{
    QByteArray out;
    for (const bool files : {false, true}) {
        for (const Part &part : m_parts) {
            if (part.isFile != files) {
                continue;
            }
            out += "--" + m_boundary + "\r\n";
            out += "Content-Disposition: form-data; name=\"" + quotedParameter(part.name) + '"';
            if (part.isFile) {
                out += "; filename=\"" + quotedParameter(part.fileName) + "\"\r\n";
                out += "Content-Type: " + part.mimeType + "\r\n";
            } else {
                out += "\r\n";
            }
            out += "\r\n";
            out += part.data;
            out += "\r\n";
        }
    }
    out += "--" + m_boundary + "--\r\n";
    return out;
}
