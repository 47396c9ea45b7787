#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

// Reads a file that someone else named: an import chosen in a panel, a draft left by an earlier
// run, a document of a library on a shared folder. Only regular files are taken (a symbolic link
// to one included): the file is opened without waiting, so a FIFO never blocks the reader, and
// checked on the open handle before a byte is read, so a device such as /dev/zero is refused and
// nothing can be swapped in between the check and the read. A whole read stops at a limit, so a
// file that keeps growing can't take all memory. Any thread.
//
// Reasons are short English texts ("it is not a regular file", "it is a folder", "it is larger
// than 16 MB", or the system's words), for a message such as "The file “x” could not be read: %1";
// callers pass the fixed ones through the localisation.
class RegularFileReader
{
public:
    // Limits of the callers that read whole files.
    // A text document: a Markdown import, a draft reopened at start.
    static constexpr qint64 kDocumentLimit = 256LL * 1024 * 1024;
    // A settings-like file a person chose to import (extension fields, service accounts).
    static constexpr qint64 kSettingsFileLimit = 16LL * 1024 * 1024;

    // Opens `path` for reading in `file` when it is a regular file. False with `error` set
    // otherwise (nothing is left open).
    static bool open(const QString &path, QFile &file, QString *error = nullptr);

    // The bytes of the regular file `path` when it holds at most `limit` bytes; nothing, with
    // `error` set, when it can't be opened or read, is no regular file, or is (or grows while it is
    // read) larger than `limit`.
    static std::optional<QByteArray> read(const QString &path, qint64 limit, QString *error = nullptr);

    // "it is larger than N MB" (or KB, or bytes) for `limit`.
    static QString tooLargeReason(qint64 limit);
};
