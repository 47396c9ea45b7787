#pragma once

#include <QLoggingCategory>
#include <QString>

struct sqlite3;

Q_DECLARE_LOGGING_CATEGORY(lcLibraryDb)

// One SQLite connection on one database file. A connection belongs to the thread that uses it:
// never hand an open connection to another thread while it is in use. Every connection gets a
// busy timeout, so a write that meets another connection's lock waits for it instead of failing
// at once.
class SqlConnection
{
public:
    static constexpr int kDefaultBusyTimeoutMs = 5000;

    explicit SqlConnection(const QString &path, int busyTimeoutMs = kDefaultBusyTimeoutMs);
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    // Opens the existing database file for reading and writing (read-only when the file or its
    // folder does not allow writing). A missing file is an error, never created here.
    bool open();
    // Opens the file, creating it when missing (used only to create a new library's database).
    bool openOrCreate();
    void close();
    bool isOpen() const { return m_db != nullptr; }

    const QString &path() const { return m_path; }
    int busyTimeoutMs() const { return m_busyTimeoutMs; }
    sqlite3 *handle() const { return m_db; }

    // Runs a batch of statements separated by semicolons; false (and logged) on the first error.
    bool execBatch(const char *sql);

    bool beginImmediate();
    // A read transaction: every read until `commit` sees the file as it was at the first read.
    // It locks nothing until that read; keep it short, as a write of another connection can't
    // commit while it is open (it waits, up to its busy timeout).
    bool beginDeferred();
    bool commit();
    // Write transactions (begun with beginImmediate) committed by any connection of the process.
    static qint64 committedWriteTransactions();
    // Undoes an open transaction; does nothing when none is open.
    void rollback();
    bool inTransaction() const;

    qint64 lastInsertRowId() const;
    int lastErrorCode() const;
    QString lastError() const;

private:
    bool openWithFlags(int flags);

    QString m_path;
    int m_busyTimeoutMs;
    sqlite3 *m_db = nullptr;
    bool m_isWriting = false;
};
