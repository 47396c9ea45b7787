#include "core/FileHandleExt.h"

#include <QIODevice>

namespace FileHandleExt {

QByteArray readLineWithDelimiter(QIODevice &file, const QString &delimiter)
{
    constexpr qint64 chunkSize = 1024;
    const QByteArray needle = delimiter.toLatin1();
    const qint64 start = file.pos();
    QByteArray buffer;
    qsizetype searchFrom = 0;
    while (true) {
        const QByteArray chunk = file.read(chunkSize);
        if (chunk.isEmpty()) {
            break; // end of file (or a read error): what was read is the line
        }
        buffer += chunk;
        if (!needle.isEmpty()) {
            const qsizetype found = buffer.indexOf(needle, searchFrom);
            if (found >= 0) {
                buffer.truncate(found + needle.size());
                break;
            }
            // A match may begin in the tail of this chunk and end in the next one.
            searchFrom = std::max<qsizetype>(0, buffer.size() - needle.size() + 1);
        }
    }
    file.seek(start + buffer.size());
    return buffer;
}

} // namespace FileHandleExt
