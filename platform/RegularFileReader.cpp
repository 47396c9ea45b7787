#include "platform/RegularFileReader.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void setError(QString *error, const QString &reason)
{
    if (error) {
        *error = reason;
    }
}

// A descriptor open for reading on the regular file `path`, blocking reads restored; -1 with
// `error` set otherwise.
int openRegular(const QString &path, QString *error, struct stat *info)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        setError(error, systemReason(errno));
        return -1;
    }
    if (::fstat(fd, info) != 0) {
        setError(error, systemReason(errno));
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info->st_mode)) {
        setError(error, S_ISDIR(info->st_mode) ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file"));
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

} // namespace

bool RegularFileReader::open(const QString &path, QFile &file, QString *error)
{
    struct stat info;
    const int fd = openRegular(path, error, &info);
    if (fd < 0) {
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        setError(error, file.errorString());
        ::close(fd);
        return false;
    }
    return true;
}

std::optional<QByteArray> RegularFileReader::read(const QString &path, qint64 limit, QString *error)
{
    struct stat info;
    const int fd = openRegular(path, error, &info);
    if (fd < 0) {
        return std::nullopt;
    }
    auto fail = [&](const QString &reason) -> std::optional<QByteArray> {
        setError(error, reason);
        ::close(fd);
        return std::nullopt;
    };
    if (info.st_size > limit) {
        return fail(tooLargeReason(limit));
    }
    // The size the file has, and one byte more to see that it ended there; a file that grew
    // meanwhile is read on in steps up to one byte past the limit.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > limit) {
                return fail(tooLargeReason(limit));
            }
            const qint64 grown = qint64(got) + 64 * 1024;
            bytes.resize(qsizetype(grown > limit ? limit + 1 : grown));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(systemReason(errno));
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    ::close(fd);
    if (got > limit) {
        setError(error, tooLargeReason(limit));
        return std::nullopt;
    }
    bytes.truncate(got);
    return bytes;
}

QString RegularFileReader::tooLargeReason(qint64 limit)
{
    if (limit >= 1024 * 1024) {
        return QStringLiteral("it is larger than %1 MB").arg(limit / (1024 * 1024));
    }
    if (limit >= 1024) {
        return QStringLiteral("it is larger than %1 KB").arg(limit / 1024);
    }
    return QStringLiteral("it is larger than %1 bytes").arg(limit);
}
