#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a file on disk was when a document last read or wrote it: which file it was (device and
// inode), its size, its modification time to the nanosecond and a digest of its bytes. Held
// against the file as it is now, it tells a change made by someone else (written in place,
// replaced by a new file, deleted and made again) from the document's own write, and a touch
// that left the bytes alone from a real change.
class FileDiskState
{
public:
    // How the file at a path compares with a recorded state.
    enum Comparison {
        Same,    // the same file, size and time
        Touched, // another file, size or time, but the same bytes
        Changed, // other bytes
        Missing, // nothing readable at the path
    };

    // Nothing recorded: never compares as changed.
    FileDiskState() = default;
    // The state of the file at `path` (symbolic links followed) that holds `bytes`, just read from
    // or written to it; the file is not read again. Invalid when nothing is at the path.
    static FileDiskState of(const QString &path, const QByteArray &bytes);

    // The state of the file at `path` as it is now, its bytes read (in pieces: a file of any size
    // takes little memory). Invalid when nothing readable is there.
    static FileDiskState ofFile(const QString &path);

    bool isValid() const { return m_valid; }
    qint64 size() const { return m_size; }
    qint64 modificationTimeNs() const { return m_mtimeNs; }

    // Compares the file at `path` now with this state. The bytes are always read (in pieces): two
    // writes of the same size within one tick of the file system's clock leave the same size and
    // time.
    // `now` (optional) gets the file's current state when it is readable; for Same and Touched it
    // is this state brought up to date.
    Comparison compare(const QString &path, FileDiskState *now = nullptr) const;
    // This state for the same bytes after the file moved to `path` (a rename keeps the bytes).
    FileDiskState movedTo(const QString &path) const;

private:
    // Fills the identity, size and time of `path`; false when nothing is there.
    bool stat(const QString &path);
    bool sameStat(const FileDiskState &other) const;
    // The digest of the file's bytes read in pieces; nothing when it can't be read.
    static std::optional<QByteArray> digestOfFile(const QString &path);

    bool m_valid = false;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_size = 0;
    qint64 m_mtimeNs = 0;
    QByteArray m_digest;
};
