#include "platform/DirectoryWalk.h"

#include <QFile>
#include <QQueue>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <utility>

namespace {

qint64 milliseconds(const struct statx_timestamp &t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Fills the attributes of `name` inside the open folder `dirFd` (or of an absolute path with
// AT_FDCWD), following links.
void readAttributes(int dirFd, const QByteArray &name, DirectoryWalk::Entry &entry)
{
    struct statx st;
    if (statx(dirFd, name.constData(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        entry.exists = false;
        return;
    }
    entry.exists = true;
    entry.isDirectory = S_ISDIR(st.stx_mode);
    entry.device = quint64(makedev(st.stx_dev_major, st.stx_dev_minor));
    entry.inode = st.stx_ino;
    entry.size = qint64(st.stx_size);
    entry.modificationTimeMs = milliseconds(st.stx_mtime);
    entry.birthTimeMs = (st.stx_mask & STATX_BTIME) ? milliseconds(st.stx_btime) : -1;
}

struct DirCloser {
    DIR *dir;
    ~DirCloser()
    {
        if (dir) {
            closedir(dir);
        }
    }
};

struct FolderId {
    quint64 device;
    quint64 inode;
    bool operator==(const FolderId &o) const { return device == o.device && inode == o.inode; }
};

size_t qHash(const FolderId &id, size_t seed = 0)
{
    return qHashMulti(seed, id.device, id.inode);
}

} // namespace

QString DirectoryWalk::childPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/'))) {
        return folder + name;
    }
    return folder + QLatin1Char('/') + name;
}

DirectoryWalk::Entry DirectoryWalk::attributes(const QString &path)
{
    Entry entry;
    const QByteArray encoded = QFile::encodeName(path);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    entry.name = slash >= 0 ? path.mid(slash + 1) : path;
    readAttributes(AT_FDCWD, encoded, entry);
    struct stat lst;
    entry.isSymbolicLink = lstat(encoded.constData(), &lst) == 0 && S_ISLNK(lst.st_mode);
    return entry;
}

QList<DirectoryWalk::Entry> DirectoryWalk::entries(const QString &folder, bool withAttributes, bool *ok)
{
    QList<Entry> result;
    if (ok) {
        *ok = false;
    }
    DirCloser closer{opendir(QFile::encodeName(folder).constData())};
    if (!closer.dir) {
        return result;
    }
    const int fd = dirfd(closer.dir);
    while (struct dirent *d = readdir(closer.dir)) {
        const char *raw = d->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) {
            continue;
        }
        Entry entry;
        const QByteArray name(raw);
        entry.name = QFile::decodeName(name);
        if (withAttributes) {
            entry.isSymbolicLink = d->d_type == DT_LNK;
            readAttributes(fd, name, entry);
            if (d->d_type == DT_UNKNOWN && entry.exists) {
                struct stat lst;
                entry.isSymbolicLink = fstatat(fd, raw, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode);
            }
        }
        result.append(std::move(entry));
    }
    if (ok) {
        *ok = true;
    }
    return result;
}

int DirectoryWalk::walk(const QString &root, const Visitor &visitor)
{
    const Entry top = attributes(root);
    if (!top.exists || !top.isDirectory || !visitor.enterFolder) {
        return 0;
    }
    QSet<FolderId> seen;
    seen.insert({top.device, top.inode});
    QQueue<QString> queue;
    queue.enqueue(root);
    int entered = 0;
    while (!queue.isEmpty()) {
        const QString folder = queue.dequeue();
        const Step step = visitor.enterFolder(folder);
        if (step == Step::Stop) {
            break;
        }
        ++entered;
        if (step == Step::Skip) {
            continue;
        }
        DirCloser closer{opendir(QFile::encodeName(folder).constData())};
        if (!closer.dir) {
            continue;
        }
        const int fd = dirfd(closer.dir);
        QStringList names;
        while (struct dirent *d = readdir(closer.dir)) {
            const char *raw = d->d_name;
            if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) {
                continue;
            }
            const QString name = QFile::decodeName(QByteArray(raw));
            if (visitor.listedFolder) {
                names.append(name);
            }
            // Hidden folders are never shown, so never walked; plain files need no look.
            if (raw[0] == '.' || (d->d_type != DT_DIR && d->d_type != DT_LNK && d->d_type != DT_UNKNOWN)) {
                continue;
            }
            struct stat st;
            if (fstatat(fd, raw, &st, 0) != 0 || !S_ISDIR(st.st_mode)) {
                continue;
            }
            const FolderId id{quint64(st.st_dev), quint64(st.st_ino)};
            if (seen.contains(id)) {
                continue;
            }
            seen.insert(id);
            queue.enqueue(childPath(folder, name));
        }
        if (visitor.listedFolder) {
            visitor.listedFolder(folder, names);
        }
    }
    return entered;
}
