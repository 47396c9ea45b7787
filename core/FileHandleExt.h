#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Operations on open files.
namespace FileHandleExt {

// From the device's current position, reads in chunks of 1024 bytes up to and including the first
// occurrence of the delimiter's ASCII bytes (matched byte-wise, also across chunk borders), or all
// remaining bytes when it does not occur. The position ends right behind the returned bytes.
// Empty when no byte is left (a returned line is never empty). The device must be seekable.
QByteArray readLineWithDelimiter(QIODevice &file, const QString &delimiter);

} // namespace FileHandleExt
