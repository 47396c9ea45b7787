#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A multipart/form-data body being put together: text fields and files, sent fields first, then
// files, each group in the order added. Names and file names are written into quoted header
// parameters with '"', CR and LF percent-encoded, so no part can break out of its header.
class MultipartForm
{
public:
    // A form with a random boundary.
    MultipartForm();

    void addField(const QString &name, const QString &value);
    // A file part; an empty MIME type is sent as "application/octet-stream".
    void addFile(const QString &name, const QString &fileName, const QByteArray &mimeType, const QByteArray &data);
    // The file at `path` (read now) under its own name and the MIME type of its extension; false
    // with `error` set when it can't be read.
    bool addFileWithPath(const QString &name, const QString &path, QString *error = nullptr);

    const QByteArray &boundary() const { return m_boundary; }
    // "multipart/form-data; boundary=..."
    QByteArray contentType() const;
    QByteArray body() const;

private:
    struct Part {
        QString name;
        QString fileName;
        QByteArray mimeType;
        QByteArray data;
        bool isFile = false;
    };

    QByteArray m_boundary;
    QList<Part> m_parts;
};
