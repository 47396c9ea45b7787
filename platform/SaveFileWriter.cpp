#include "platform/SaveFileWriter.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

bool writeFailed(QString *reason, const QString &why)
{
    if (reason) {
        *reason = why.isEmpty() ? QStringLiteral("the file could not be written") : why;
    }
    return false;
}

// Asks the system to put the file's bytes on the disk; a file system that reports the lack of
// space only now (network and some copy-on-write ones) says so here. File systems that can't sync
// a file at all pass.
bool syncFile(QSaveFile &file, QString *why)
{
    const int handle = file.handle();
    if (handle < 0) {
        return true;
    }
    if (::fdatasync(handle) == 0 || errno == EINVAL || errno == EROFS) {
        return true;
    }
    *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

bool SaveFileWriter::write(const QString &path, const QByteArray &data, QString *reason,
                           QFileDevice::Permissions permissions, const ReplaceCheck &mayReplace)
{
    return write(
        path, [&data](QIODevice &out) { return out.write(data) == data.size(); }, reason, permissions, mayReplace);
}

bool SaveFileWriter::write(const QString &path, const Producer &produce, QString *reason,
                           QFileDevice::Permissions permissions, const ReplaceCheck &mayReplace)
{
    if (path.isEmpty()) {
        return writeFailed(reason, QStringLiteral("no file name"));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return writeFailed(reason, file.errorString());
    }
    if (permissions && !file.setPermissions(permissions)) {
        const QString why = file.errorString();
        file.cancelWriting();
        return writeFailed(reason, why);
    }
    bool written = !produce || produce(file);
    // The buffered tail goes out here, while a failure can still keep the old file.
    written = written && file.flush() && file.error() == QFileDevice::NoError;
    QString why;
    if (!written) {
        why = file.error() != QFileDevice::NoError ? file.errorString() : QString();
    } else if (!syncFile(file, &why)) {
        written = false;
    }
    if (!written) {
        file.cancelWriting();
        return writeFailed(reason, why);
    }
    // The last look at the file before it is replaced: as late as can be, after the slow part.
    if (mayReplace && !mayReplace()) {
        file.cancelWriting();
        if (reason) {
            reason->clear();
        }
        return false;
    }
    if (!file.commit()) {
        return writeFailed(reason, file.errorString());
    }
    return true;
}
