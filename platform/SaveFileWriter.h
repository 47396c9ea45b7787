#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

#include <sys/types.h>

class QIODevice;

// Replaces a file in one step: the bytes go to a temporary file beside it, which takes the file's
// place only once every byte of it is known to be on the disk. When anything fails (a full disk,
// a quota, a folder that can't be written) the temporary file is removed, the file that was there
// stays whole, and the reason is handed back. Every write of a whole file goes through here: Qt's
// QSaveFile keeps up to 16 KB in its buffer and its commit() puts the temporary file in place even
// when writing that buffer out failed, which turns a small file on a full disk into an empty one.
// Any thread.
class SaveFileWriter
{
public:
    // Writes into the open temporary file; false when it could not write all it meant to.
    using Producer = std::function<bool(QIODevice &out)>;
    // Asked once the temporary file is complete on the disk, immediately before it takes the
    // file's place: false keeps the file as it is (nothing is replaced, `reason` is left empty).
    // A save uses it to make sure that the file it replaces is still the one it read.
    using ReplaceCheck = std::function<bool()>;

    // Writes `data` as the file `path`. An existing file keeps its permissions unless
    // `permissions` sets them (before a byte is written). False with `reason` (the system's words)
    // when the file was left as it was.
    static bool write(const QString &path, const QByteArray &data, QString *reason = nullptr,
                      QFileDevice::Permissions permissions = {}, const ReplaceCheck &mayReplace = {});
    // The same for what `produce` writes.
    static bool write(const QString &path, const Producer &produce, QString *reason = nullptr,
                      QFileDevice::Permissions permissions = {}, const ReplaceCheck &mayReplace = {});
    // The same for a file of the program's own inside a folder the user keeps, moves and shares (a
    // library, a backup folder, a watched folder): a symbolic link at `path` is replaced by the
    // file and never written through, so that a link put there can't turn the program's write
    // into one of a file elsewhere (a document, a shell profile). Links of the folders above it
    // are followed as everywhere.
    static bool writeOwnFile(const QString &path, const QByteArray &data, QString *reason = nullptr,
                             QFileDevice::Permissions permissions = {});

    // A producer that copies what is left to read of `in` (an open file), in pieces; false when
    // writing failed or `in` could not be read to its end.
    static Producer copying(QIODevice &in);
    // The process's file-creation mask, read without changing it (umask(2) can only be read by
    // setting it, which would give files made meanwhile by other threads the wrong mode); 022
    // when the kernel does not report it.
    static mode_t processUmask();

private:
    // Writes the file `target` itself: a link there is replaced.
    static bool replace(const QString &target, const Producer &produce, QString *reason,
                        QFileDevice::Permissions permissions, const ReplaceCheck &mayReplace);
};
