#include "librarydb/SqlConnection.h"

#include <atomic>
#include <utility>

#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcLibraryDb, "vorn.librarydb")

SqlConnection::SqlConnection(const QString &path, int busyTimeoutMs)
    : m_path(path), m_busyTimeoutMs(busyTimeoutMs)
{
}

SqlConnection::~SqlConnection()
{
    close();
}

bool SqlConnection::open()
{
    return openWithFlags(SQLITE_OPEN_READWRITE);
}

bool SqlConnection::openOrCreate()
{
    return openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool SqlConnection::openWithFlags(int flags)
{
    if (m_db) {
        return true;
    }
    const QByteArray file = m_path.toUtf8();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(file.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        qCWarning(lcLibraryDb, "cannot open database %s: %s", file.constData(),
                  db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, m_busyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    m_db = db;
    return true;
}

void SqlConnection::close()
{
    if (!m_db) {
        return;
    }
    if (!sqlite3_get_autocommit(m_db)) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (sqlite3_close(m_db) != SQLITE_OK) {
        // A statement was left unfinalised: close as soon as it is.
        qCWarning(lcLibraryDb, "database %s closed with open statements", qPrintable(m_path));
        sqlite3_close_v2(m_db);
    }
    m_db = nullptr;
}

bool SqlConnection::execBatch(const char *sql)
{
    if (!m_db) {
        qCWarning(lcLibraryDb, "database %s is not open", qPrintable(m_path));
        return false;
    }
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        qCWarning(lcLibraryDb, "statement failed on %s: %s", qPrintable(m_path),
                  error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        return false;
    }
    return true;
}

namespace {
std::atomic<qint64> s_writeCommits{0};
}

bool SqlConnection::beginImmediate()
{
    m_isWriting = execBatch("BEGIN IMMEDIATE");
    return m_isWriting;
}

qint64 SqlConnection::committedWriteTransactions()
{
    return s_writeCommits.load();
}

bool SqlConnection::beginDeferred()
{
    return execBatch("BEGIN DEFERRED");
}

bool SqlConnection::commit()
{
    const bool writing = std::exchange(m_isWriting, false);
    if (execBatch("COMMIT")) {
        if (writing) {
            ++s_writeCommits;
        }
        return true;
    }
    rollback();
    return false;
}

void SqlConnection::rollback()
{
    m_isWriting = false;
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

bool SqlConnection::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

qint64 SqlConnection::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int SqlConnection::lastErrorCode() const
{
    return m_db ? sqlite3_extended_errcode(m_db) : SQLITE_CANTOPEN;
}

QString SqlConnection::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("database is not open");
}
