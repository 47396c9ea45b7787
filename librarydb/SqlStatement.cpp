#include "librarydb/SqlStatement.h"

#include "librarydb/SqlConnection.h"

#include <sqlite3.h>

SqlStatement::SqlStatement(SqlConnection &connection, const char *sql) : m_connection(connection)
{
    prepare(connection, sql, -1);
}

SqlStatement::SqlStatement(SqlConnection &connection, const QByteArray &sql) : m_connection(connection)
{
    prepare(connection, sql.constData(), int(sql.size()));
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqlStatement::prepare(SqlConnection &connection, const char *sql, int length)
{
    if (!connection.isOpen()) {
        m_failed = true;
        qCWarning(lcLibraryDb, "database %s is not open", qPrintable(connection.path()));
        return;
    }
    const int rc = sqlite3_prepare_v2(connection.handle(), sql, length, &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        fail("prepare", rc);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

void SqlStatement::fail(const char *what, int rc)
{
    if (m_failed) {
        return;
    }
    m_failed = true;
    const char *sql = m_stmt ? sqlite3_sql(m_stmt) : "";
    m_error = QString::fromUtf8(m_connection.isOpen() ? sqlite3_errmsg(m_connection.handle()) : sqlite3_errstr(rc));
    qCWarning(lcLibraryDb, "%s failed on %s: %s (%d) in \"%.200s\"", what, qPrintable(m_connection.path()),
              qPrintable(m_error), rc, sql ? sql : "");
}

int SqlStatement::parameterIndex(const char *name)
{
    const int index = m_stmt ? sqlite3_bind_parameter_index(m_stmt, name) : 0;
    if (index == 0 && m_stmt) {
        fail("bind", SQLITE_RANGE);
    }
    return index;
}

SqlStatement &SqlStatement::bind(int index, qint64 value)
{
    if (m_stmt) {
        const int rc = sqlite3_bind_int64(m_stmt, index, value);
        if (rc != SQLITE_OK) {
            fail("bind", rc);
        }
    }
    return *this;
}

SqlStatement &SqlStatement::bind(int index, const QString &value)
{
    if (m_stmt) {
        const QByteArray utf8 = value.toUtf8();
        // A null QString is written as the empty string, never as NULL.
        const int rc = sqlite3_bind_text(m_stmt, index, utf8.constData() ? utf8.constData() : "",
                                         int(utf8.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) {
            fail("bind", rc);
        }
    }
    return *this;
}

SqlStatement &SqlStatement::bind(const char *name, qint64 value)
{
    if (const int index = parameterIndex(name)) {
        bind(index, value);
    }
    return *this;
}

SqlStatement &SqlStatement::bind(const char *name, const QString &value)
{
    if (const int index = parameterIndex(name)) {
        bind(index, value);
    }
    return *this;
}

bool SqlStatement::next()
{
    if (!m_stmt || m_failed || m_done) {
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    m_done = true;
    if (rc != SQLITE_DONE) {
        fail("step", rc);
    }
    return false;
}

bool SqlStatement::exec()
{
    while (next()) {
    }
    return m_stmt && !m_failed;
}

void SqlStatement::reset()
{
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    m_done = false;
}

int SqlStatement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

int SqlStatement::columnIndex(std::string_view name) const
{
    if (!m_stmt) {
        return -1;
    }
    if (m_columns.empty()) {
        const int count = sqlite3_column_count(m_stmt);
        m_columns.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            const char *n = sqlite3_column_name(m_stmt, i);
            m_columns.emplace_back(n ? std::string_view(n) : std::string_view(), i);
        }
    }
    for (const auto &[n, i] : m_columns) {
        if (n == name) {
            return i;
        }
    }
    return -1;
}

qint64 SqlStatement::int64(int column) const
{
    return (m_stmt && column >= 0) ? sqlite3_column_int64(m_stmt, column) : 0;
}

int SqlStatement::int32(int column) const
{
    return (m_stmt && column >= 0) ? sqlite3_column_int(m_stmt, column) : 0;
}

bool SqlStatement::boolean(int column) const
{
    return int64(column) != 0;
}

QString SqlStatement::text(int column) const
{
    if (!m_stmt || column < 0 || sqlite3_column_type(m_stmt, column) == SQLITE_NULL) {
        return QString();
    }
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column));
}
