#include "site/SiteFiles.h"

#include "site/SitePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SiteFiles {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

bool removeAt(const QByteArray &path, const QString &display, QString *error)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        if (errno == ENOENT) {
            return true;
        }
        *error = display + QStringLiteral(": ") + systemError();
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.constData()) != 0) {
            *error = display + QStringLiteral(": ") + systemError();
            return false;
        }
        return true;
    }
    bool ok = true;
    const QString folder = QFile::decodeName(path);
    for (const QString &name : namesIn(folder)) {
        QString childError;
        if (!removeAt(QFile::encodeName(folder + QLatin1Char('/') + name), display + QLatin1Char('/') + name, &childError)) {
            if (ok) {
                *error = childError;
            }
            ok = false;
        }
    }
    if (::rmdir(path.constData()) != 0) {
        if (ok) {
            *error = display + QStringLiteral(": ") + systemError();
        }
        return false;
    }
    return ok;
}

// The names in a folder (without "." and ".."), sorted; nothing when it can't be read.
std::optional<QList<QByteArray>> rawNamesIn(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir) {
        return std::nullopt;
    }
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.append(QByteArray(entry->d_name));
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Copies the regular file `source` to the new file `target`. Anything else at `source` (a FIFO, a
// device, a socket put there meanwhile) is refused with EINVAL without waiting on it.
bool copyFileContents(const QByteArray &source, const QByteArray &target, mode_t mode)
{
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) {
        return false;
    }
    struct stat opened;
    if (::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(in);
        errno = EINVAL;
        return false;
    }
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) {
            break;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put < 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok) {
            break;
        }
    }
    const int savedErrno = errno;
    ::close(in);
    if (::close(out) != 0) {
        ok = false;
    }
    if (!ok) {
        ::unlink(target.constData());
        errno = savedErrno;
    }
    return ok;
}

// Gives the folder `target` the owner, group and permission bits of `st` (a folder's status), so far
// as the system allows, keeping it open to its owner. The mode given to mkdir passes through the
// umask and the group is the process's: a folder made anew would otherwise lose both.
void takeFolderAttributes(const QByteArray &target, const struct stat &st)
{
    if (::lchown(target.constData(), st.st_uid, st.st_gid) != 0) {
        (void)::lchown(target.constData(), uid_t(-1), st.st_gid);
    }
    (void)::chmod(target.constData(), (st.st_mode & 07777) | S_IRWXU);
}

bool linkAt(const QByteArray &source, const QByteArray &target, QString *error)
{
    struct stat st;
    if (::lstat(source.constData(), &st) != 0) {
        *error = QFile::decodeName(source) + QStringLiteral(": ") + systemError();
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        QByteArray text(qsizetype(st.st_size) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(source.constData(), text.data(), size_t(text.size()));
        if (length < 0 || ::symlink(text.left(length).constData(), target.constData()) != 0) {
            *error = QFile::decodeName(target) + QStringLiteral(": ") + systemError();
            return false;
        }
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        const std::optional<QList<QByteArray>> names = rawNamesIn(source);
        if (!names || ::mkdir(target.constData(), (st.st_mode & 07777) | S_IRWXU) != 0) {
            *error = QFile::decodeName(names ? target : source) + QStringLiteral(": ") + systemError();
            return false;
        }
        takeFolderAttributes(target, st);
        for (const QByteArray &name : *names) {
            if (!linkAt(source + '/' + name, target + '/' + name, error)) {
                return false;
            }
        }
        return true;
    }
    if (::link(source.constData(), target.constData()) == 0) {
        return true;
    }
    // A file system without hard links (or a file that may not be linked): a copy will do.
    if (!S_ISREG(st.st_mode) || !copyFileContents(source, target, st.st_mode)) {
        *error = QFile::decodeName(target) + QStringLiteral(": ") + systemError();
        return false;
    }
    return true;
}

bool isCurrentCopyAt(const QByteArray &source, const QByteArray &copy)
{
    struct stat from;
    struct stat to;
    if (::lstat(source.constData(), &from) != 0 || ::lstat(copy.constData(), &to) != 0) {
        return false;
    }
    if (S_ISDIR(from.st_mode) && S_ISDIR(to.st_mode)) {
        const std::optional<QList<QByteArray>> names = rawNamesIn(source);
        if (!names || names != rawNamesIn(copy)) {
            return false;
        }
        for (const QByteArray &name : *names) {
            if (!isCurrentCopyAt(source + '/' + name, copy + '/' + name)) {
                return false;
            }
        }
        return true;
    }
    if (!S_ISREG(from.st_mode) || !S_ISREG(to.st_mode) || from.st_size != to.st_size) {
        return false;
    }
    // The change time moves with every write, rename or replacement of the source, and can't be
    // set back; a copy written in a later clock tick than that is current.
    const auto later = [](const timespec &a, const timespec &b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
    };
    return later(to.st_mtim, from.st_ctim) && later(to.st_mtim, from.st_mtim);
}

class Copier
{
public:
    Copier(const QString &root, QStringList *errors, int *unwritten)
        : m_root(root)
        , m_errors(errors)
        , m_unwritten(unwritten)
    {
    }

    bool copyFolder(const QString &realSource, const QString &target)
    {
        if (!QDir().mkdir(target)) {
            m_errors->append(target + QStringLiteral(": the folder could not be created"));
            ++*m_unwritten;
            return false;
        }
        m_visited.insert(realSource);
        for (const QString &name : namesIn(realSource)) {
            copyEntry(realSource + QLatin1Char('/') + name, target + QLatin1Char('/') + name);
        }
        m_visited.remove(realSource);
        return true;
    }

private:
    void copyEntry(const QString &source, const QString &target)
    {
        const QFileInfo info(source);
        const QString real = info.canonicalFilePath();
        if (real.isEmpty()) {
            return; // a dangling link: nothing to copy
        }
        if (!SitePaths::isInside(real, m_root)) {
            m_errors->append(source + QStringLiteral(": it leads outside its folder"));
            return;
        }
        const QFileInfo realInfo(real);
        if (realInfo.isDir()) {
            if (m_visited.contains(real)) {
                m_errors->append(source + QStringLiteral(": it leads back into a folder being copied"));
                return;
            }
            copyFolder(real, target);
            return;
        }
        // Regular files only: a FIFO would hold the build for ever, a device would never end.
        struct stat st;
        if (::stat(QFile::encodeName(real).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
            m_errors->append(source + QStringLiteral(": it is not a regular file"));
            return;
        }
        if (!copyFileContents(QFile::encodeName(real), QFile::encodeName(target), st.st_mode)) {
            if (errno == EINVAL) {
                m_errors->append(source + QStringLiteral(": it is not a regular file"));
                return;
            }
            m_errors->append(target + QStringLiteral(": ") + systemError());
            ++*m_unwritten;
        }
    }

    QString m_root;
    QStringList *m_errors;
    int *m_unwritten;
    QSet<QString> m_visited;
};

} // namespace

bool removeEntry(const QString &path, QString *error)
{
    QString ignored;
    return removeAt(QFile::encodeName(path), path, error ? error : &ignored);
}

bool copyFolder(const QString &source, const QString &sourceRoot, const QString &target, QStringList *errors,
                int *unwritten)
{
    int ignored = 0;
    const QString root = QFileInfo(sourceRoot).canonicalFilePath();
    const QString real = QFileInfo(source).canonicalFilePath();
    if (root.isEmpty() || real.isEmpty() || !QFileInfo(real).isDir()) {
        errors->append(source + QStringLiteral(": the folder does not exist"));
        return false;
    }
    if (!SitePaths::isInside(real, root)) {
        errors->append(source + QStringLiteral(": it leads outside its folder"));
        return false;
    }
    Copier copier(root, errors, unwritten ? unwritten : &ignored);
    return copier.copyFolder(real, target);
}

bool linkTree(const QString &source, const QString &target, QString *error)
{
    QString ignored;
    return linkAt(QFile::encodeName(source), QFile::encodeName(target), error ? error : &ignored);
}

void takeFolderAttributes(const QString &source, const QString &target)
{
    struct stat st;
    if (::lstat(QFile::encodeName(source).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        takeFolderAttributes(QFile::encodeName(target), st);
    }
}

bool isCurrentCopy(const QString &source, const QString &copy)
{
    return isCurrentCopyAt(QFile::encodeName(source), QFile::encodeName(copy));
}

bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
        *error = systemError();
        return false;
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *error = systemError();
        return false;
    }
    bool ok = ::fchmod(fd, 0644) == 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        ok = put >= 0;
        done += ok ? put : 0;
    }
    if (!ok) {
        *error = systemError();
    }
    if (::close(fd) != 0 && ok) {
        *error = systemError();
        ok = false;
    }
    return ok;
}

bool replaceFolder(const QString &replacement, const QString &target, QString *previous, QString *error)
{
    const QByteArray from = QFile::encodeName(replacement);
    const QByteArray to = QFile::encodeName(target);
    previous->clear();
    struct stat st;
    if (::lstat(to.constData(), &st) != 0) {
        if (errno != ENOENT || ::rename(from.constData(), to.constData()) != 0) {
            *error = systemError();
            return false;
        }
        return true;
    }
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        *previous = replacement;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        *error = systemError();
        return false;
    }
    const QByteArray aside = from + ".old";
    if (::rename(to.constData(), aside.constData()) != 0) {
        *error = systemError();
        return false;
    }
    if (::rename(from.constData(), to.constData()) != 0) {
        *error = systemError();
        ::rename(aside.constData(), to.constData());
        return false;
    }
    *previous = QFile::decodeName(aside);
    return true;
}

} // namespace SiteFiles
