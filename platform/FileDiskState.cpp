#include "platform/FileDiskState.h"

#include "platform/RegularFileReader.h"

#include <QCryptographicHash>
#include <QFile>

#include <optional>

#include <sys/stat.h>

namespace {

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

bool FileDiskState::stat(const QString &path)
{
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        m_valid = false;
        return false;
    }
    m_valid = true;
    m_device = quint64(info.st_dev);
    m_inode = quint64(info.st_ino);
    m_size = qint64(info.st_size);
    m_mtimeNs = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    return true;
}

bool FileDiskState::sameStat(const FileDiskState &other) const
{
    return m_device == other.m_device && m_inode == other.m_inode && m_size == other.m_size
        && m_mtimeNs == other.m_mtimeNs;
}

FileDiskState FileDiskState::of(const QString &path, const QByteArray &bytes)
{
    FileDiskState state;
    if (state.stat(path)) {
        state.m_digest = digestOf(bytes);
    }
    return state;
}

std::optional<QByteArray> FileDiskState::digestOfFile(const QString &path)
{
    QFile file;
    if (!RegularFileReader::open(path, file)) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return hash.result();
}

FileDiskState FileDiskState::ofFile(const QString &path)
{
    FileDiskState state;
    if (!state.stat(path)) {
        return state;
    }
    std::optional<QByteArray> digest = digestOfFile(path);
    if (!digest) {
        return FileDiskState();
    }
    state.m_digest = std::move(*digest);
    return state;
}

FileDiskState::Comparison FileDiskState::compare(const QString &path, FileDiskState *now) const
{
    FileDiskState current;
    if (!current.stat(path)) {
        return Missing;
    }
    // Whatever its size and times: two writes within one tick of the clock that keep the size
    // leave the same times, so only the digest says whether the text on disk is still the one read.
    // Another size is other bytes: nothing needs to be read to know it, unless the new state is
    // wanted whole (and the file is no larger than any document may be).
    if (m_valid && current.m_size != m_size && (!now || current.m_size > RegularFileReader::kDocumentLimit)) {
        if (now) {
            *now = current;
        }
        return Changed;
    }
    std::optional<QByteArray> digest = digestOfFile(path);
    if (!digest) {
        return Missing;
    }
    current.m_digest = std::move(*digest);
    if (!m_valid || current.m_digest != m_digest) {
        if (now) {
            *now = current;
        }
        return Changed;
    }
    const bool same = sameStat(current);
    if (now) {
        *now = same ? *this : current;
    }
    return same ? Same : Touched;
}

FileDiskState FileDiskState::movedTo(const QString &path) const
{
    FileDiskState state;
    if (m_valid && state.stat(path)) {
        state.m_digest = m_digest;
    }
    return state;
}
