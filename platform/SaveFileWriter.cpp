#include "platform/SaveFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSaveFile, "vorn.platform.save")

namespace {

bool saveWriteFailed(QString *reason, const QString &why)
{
    if (reason) {
        *reason = why.isEmpty() ? QStringLiteral("the file could not be written") : why;
    }
    return false;
}

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a save to `path` replaces: a symbolic link is followed to its target (the link stays a
// link), also when the target does not exist yet.
QString savedFilePath(const QString &path)
{
    QFileInfo file(path);
    int depth = 128;
    while (--depth > 0 && file.isSymLink()) {
        const QString target = file.symLinkTarget();
        if (target.isEmpty()) {
            break;
        }
        file.setFile(target);
    }
    return depth > 0 ? file.filePath() : path;
}

// Asks the system to put the file's bytes on the disk; a file system that reports the lack of
// space only now (network and some copy-on-write ones) says so here. File systems that can't sync
// a file at all pass.
bool syncSavedFile(int handle, QString *why)
{
    if (handle < 0 || ::fdatasync(handle) == 0 || errno == EINVAL || errno == EROFS) {
        return true;
    }
    *why = systemWords(errno);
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
        return saveWriteFailed(reason, QStringLiteral("no file name"));
    }
    return replace(savedFilePath(path), produce, reason, permissions, mayReplace);
}

bool SaveFileWriter::writeOwnFile(const QString &path, const QByteArray &data, QString *reason,
                                  QFileDevice::Permissions permissions)
{
    if (path.isEmpty()) {
        return saveWriteFailed(reason, QStringLiteral("no file name"));
    }
    const QFileInfo before(path);
    const QString linkedTo = before.isSymLink() ? before.symLinkTarget() : QString();
    const bool written = replace(
        path, [&data](QIODevice &out) { return out.write(data) == data.size(); }, reason, permissions, {});
    if (written && before.isSymLink()) {
        qCWarning(lcSaveFile, "%s was a link to %s; the link is replaced by the file, which is not written through it",
                  qPrintable(path), qPrintable(linkedTo));
    }
    return written;
}

bool SaveFileWriter::replace(const QString &target, const Producer &produce, QString *reason,
                             QFileDevice::Permissions permissions, const ReplaceCheck &mayReplace)
{
    // The new bytes go to a file of their own beside the target, which takes its place by one
    // rename once every byte is on the disk.
    QTemporaryFile file(target + QStringLiteral(".XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open()) {
        return saveWriteFailed(reason, file.errorString());
    }
    const QString temporary = file.fileName();
    auto discard = [&](const QString &why) {
        file.close();
        QFile::remove(temporary);
        return saveWriteFailed(reason, why);
    };
    // The new file has the permissions asked for, else those of the file it replaces, else those
    // a new file gets: set before a byte is written, so a private file is never readable.
    struct stat existing;
    if (permissions) {
        if (!file.setPermissions(permissions)) {
            return discard(file.errorString());
        }
    } else if (::lstat(QFile::encodeName(target).constData(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        if (::fchmod(file.handle(), existing.st_mode & 07777) != 0) {
            return discard(systemWords(errno));
        }
    } else {
        if (::fchmod(file.handle(), 0666 & ~processUmask()) != 0) {
            return discard(systemWords(errno));
        }
    }
    bool written = !produce || produce(file);
    // The buffered tail goes out here, while a failure can still keep the old file.
    written = written && file.flush() && file.error() == QFileDevice::NoError;
    QString why;
    if (!written) {
        return discard(file.error() != QFileDevice::NoError ? file.errorString() : QString());
    }
    if (!syncSavedFile(file.handle(), &why)) {
        return discard(why);
    }
    file.close();
    // The last look at the file before it is replaced: after every slow step, and followed by
    // nothing but the rename, so an outside write can't slip in unseen.
    if (mayReplace && !mayReplace()) {
        QFile::remove(temporary);
        if (reason) {
            reason->clear();
        }
        return false;
    }
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        QFile::remove(temporary);
        return saveWriteFailed(reason, systemWords(error));
    }
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

SaveFileWriter::Producer SaveFileWriter::copying(QIODevice &in)
{
    return [&in](QIODevice &out) {
        QByteArray chunk;
        while (!(chunk = in.read(1 << 20)).isEmpty()) {
            if (out.write(chunk) != chunk.size()) {
                return false;
            }
        }
        auto *file = qobject_cast<QFileDevice *>(&in);
        return !file || file->error() == QFileDevice::NoError;
    };
}

mode_t SaveFileWriter::processUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) {
                    return mode_t(mask & 0777);
                }
            }
        }
    }
    return 022;
}
