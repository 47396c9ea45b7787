#include "librarydb/DatabaseCopy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace DatabaseCopy {

namespace {

struct BusyWait {
    int timeoutMs = 0;
    const std::atomic<bool> *cancel = nullptr;
    QElapsedTimer waited;
};

bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load();
}

// The library's busy timeout, cut short when the copy is given up.
int busyHandler(void *context, int attempt)
{
    auto *wait = static_cast<BusyWait *>(context);
    if (attempt == 0) {
        wait->waited.start();
    }
    if (cancelled(wait->cancel) || wait->waited.elapsed() >= wait->timeoutMs) {
        return 0;
    }
    QThread::msleep(10);
    return 1;
}

QString sqliteError(sqlite3 *db, int rc)
{
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

bool syncPath(const QString &path, bool directory, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const bool ok = ::fsync(fd) == 0 || (directory && errno == EINVAL);
    if (!ok) {
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    ::close(fd);
    return ok;
}

// Renames without replacing an existing target; false with errno EEXIST when there is one.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: a hard link never replaces either.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    return false;
}

QString runCheck(sqlite3 *db, bool full)
{
    sqlite3_stmt *stmt = nullptr;
    const char *sql = full ? "PRAGMA integrity_check" : "PRAGMA quick_check";
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        return sqliteError(db, rc);
    }
    QStringList rows;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        return sqliteError(db, rc);
    }
    return rows.isEmpty() ? QStringLiteral("no answer") : rows.join(QLatin1Char('\n'));
}

// The backup proper into the (empty) file `temp`; empty on success.
QString backupInto(const QString &source, const QString &temp, const Options &options)
{
    sqlite3 *src = nullptr;
    sqlite3 *dst = nullptr;
    QString error;
    BusyWait wait{options.busyTimeoutMs, options.cancel, {}};
    auto finish = [&](const QString &why) {
        if (dst) {
            sqlite3_close_v2(dst);
        }
        if (src) {
            sqlite3_close_v2(src);
        }
        return why;
    };

    int rc = sqlite3_open_v2(QFile::encodeName(source).constData(), &src, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        return finish(QStringLiteral("cannot open %1: %2").arg(source, sqliteError(src, rc)));
    }
    sqlite3_busy_handler(src, busyHandler, &wait);
    rc = sqlite3_open_v2(QFile::encodeName(temp).constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                         nullptr);
    if (rc != SQLITE_OK) {
        return finish(QStringLiteral("cannot open %1: %2").arg(temp, sqliteError(dst, rc)));
    }
    // The temporary file is thrown away on any failure and flushed before it is used, so it needs
    // no journal of its own.
    sqlite3_exec(dst, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);

    sqlite3_backup *backup = sqlite3_backup_init(dst, "main", src, "main");
    if (!backup) {
        return finish(QStringLiteral("cannot read %1: %2").arg(source, sqliteError(dst, SQLITE_ERROR)));
    }
    QElapsedTimer total;
    total.start();
    // All pages in one step: the copy is one snapshot of the committed database. While another
    // connection holds a write lock the step answers busy; it is retried until that ends.
    while (true) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
            break;
        }
        if (cancelled(options.cancel)) {
            error = QStringLiteral("stopped");
            break;
        }
        if (total.elapsed() >= options.maxWaitMs) {
            error = QStringLiteral("%1 stayed locked by another program").arg(source);
            break;
        }
        QThread::msleep(50);
    }
    const int finished = sqlite3_backup_finish(backup);
    if (error.isEmpty() && rc != SQLITE_DONE) {
        error = QStringLiteral("cannot read %1: %2").arg(source, QString::fromUtf8(sqlite3_errstr(rc)));
    }
    if (error.isEmpty() && finished != SQLITE_OK) {
        error = QStringLiteral("cannot write %1: %2").arg(temp, sqliteError(dst, finished));
    }
    sqlite3_close_v2(src);
    src = nullptr;
    if (error.isEmpty()) {
        const QString answer = runCheck(dst, false);
        if (answer != QLatin1String("ok")) {
            error = QStringLiteral("the copy of %1 failed its check: %2").arg(source, answer);
        }
    }
    if (sqlite3_close(dst) != SQLITE_OK && error.isEmpty()) {
        error = QStringLiteral("cannot close %1").arg(temp);
    }
    dst = nullptr;
    return error;
}

} // namespace

QString copy(const QString &source, const QString &target, const Options &options)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile()) {
        return QStringLiteral("%1 is no database file").arg(source);
    }
    const QFileInfo targetInfo(target);
    if (!options.replace && (targetInfo.exists() || targetInfo.isSymLink())) {
        return QStringLiteral("%1 already exists").arg(target);
    }
    const QString folder = targetInfo.absolutePath();
    QString temp;
    {
        QTemporaryFile file(folder + QStringLiteral("/.") + targetInfo.fileName() + QStringLiteral(".XXXXXX.part"));
        file.setAutoRemove(false);
        if (!file.open()) {
            return QStringLiteral("cannot write in %1: %2").arg(folder, file.errorString());
        }
        temp = file.fileName();
    }
    auto discard = [&](const QString &why) {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
        return why;
    };

    QString error = backupInto(source, temp, options);
    if (!error.isEmpty()) {
        return discard(error);
    }
    // The copy keeps the source's permissions (the temporary file starts private).
    QFile::setPermissions(temp, sourceInfo.permissions());
    if (!syncPath(temp, false, &error)) {
        return discard(QStringLiteral("cannot flush the copy: %1").arg(error));
    }
    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(targetInfo.absoluteFilePath());
    const bool renamed = options.replace ? ::rename(from.constData(), to.constData()) == 0 : renameNoReplace(from, to);
    if (!renamed) {
        const QString why = errno == EEXIST ? QStringLiteral("%1 already exists").arg(target)
                                            : QStringLiteral("cannot rename the copy to %1: %2")
                                                  .arg(target, QString::fromLocal8Bit(std::strerror(errno)));
        return discard(why);
    }
    if (!syncPath(folder, true, &error)) {
        return QStringLiteral("cannot flush %1: %2").arg(folder, error);
    }
    return {};
}

QString check(const QString &path, bool full)
{
    if (!QFileInfo(path).isFile()) {
        return QStringLiteral("%1 is no database file").arg(path);
    }
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const QString why = sqliteError(db, rc);
        sqlite3_close_v2(db);
        return why;
    }
    sqlite3_busy_timeout(db, SqlConnection::kDefaultBusyTimeoutMs);
    const QString answer = runCheck(db, full);
    sqlite3_close_v2(db);
    return answer;
}

} // namespace DatabaseCopy
