#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>
#include <utility>
#include <vector>

struct sqlite3_stmt;
class SqlConnection;

// One prepared statement on an open connection. Values are always bound, never spliced into the
// text. Any failure (prepare, bind or step) is logged once and makes the statement `failed()`;
// a failed query simply yields no more rows.
class SqlStatement
{
public:
    SqlStatement(SqlConnection &connection, const char *sql);
    SqlStatement(SqlConnection &connection, const QByteArray &sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    bool failed() const { return m_failed; }
    // SQLite's message for the failure, empty while none.
    const QString &errorMessage() const { return m_error; }

    // Positional parameters count from 1; named ones are given with their prefix (":uuid").
    SqlStatement &bind(int index, qint64 value);
    SqlStatement &bind(int index, const QString &value);
    SqlStatement &bind(const char *name, qint64 value);
    SqlStatement &bind(const char *name, const QString &value);

    // Steps to the next row: true while there is one.
    bool next();
    // Runs the statement to its end: true when it completed without error.
    bool exec();
    // Runs the statement again with new bindings.
    void reset();

    int columnCount() const;
    // Index of the result column of that name, -1 when there is none.
    int columnIndex(std::string_view name) const;

    qint64 int64(int column) const;
    int int32(int column) const;
    bool boolean(int column) const;
    // NULL reads as a null QString.
    QString text(int column) const;

    // A result column named in the text, for reading by name.
    struct Column {
        Column(const char *n) : name(n) {}
        std::string_view name;
    };
    qint64 int64(Column column) const { return int64(columnIndex(column.name)); }
    int int32(Column column) const { return int32(columnIndex(column.name)); }
    bool boolean(Column column) const { return boolean(columnIndex(column.name)); }
    QString text(Column column) const { return text(columnIndex(column.name)); }

private:
    void prepare(SqlConnection &connection, const char *sql, int length);
    int parameterIndex(const char *name);
    void fail(const char *what, int rc);

    SqlConnection &m_connection;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_failed = false;
    QString m_error;
    bool m_done = false;
    mutable std::vector<std::pair<std::string_view, int>> m_columns;
};
