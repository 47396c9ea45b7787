#include "librarydb/LibrarySchema.h"

#include "librarydb/SqlConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

namespace LibrarySchema {

const char *batch()
{
    return "BEGIN;"
           "CREATE TABLE cat (id INTEGER primary key autoincrement, pid INTEGER, uuid INTEGER, "
           "name TEXT, docName TEXT, catType INTEGER, sort INTEGER, sortType INTEGER, siteURL TEXT, "
           "siteSkinName TEXT, siteLastBuildDate INTEGER, siteBuildPath TEXT, siteFavicon TEXT, "
           "siteLogo TEXT, siteDateFormat TEXT, sitePageSize INTEGER, siteListTextNum INTEGER, "
           "siteName TEXT, siteDes TEXT, siteShareCode TEXT, siteHeader TEXT, siteOther TEXT, "
           "siteMainMenuData TEXT, siteExtDef TEXT, siteExtValue TEXT, sitePostExtDef TEXT, "
           "siteEnableLaTeX INTEGER, siteEnableChart INTEGER);"
           "CREATE UNIQUE INDEX cat_uuid_idx ON cat (uuid);"
           "CREATE TABLE article (id INTEGER primary key autoincrement, uuid INTEGER, type INTEGER, "
           "state INTEGER, sort INTEGER, dateAdd INTEGER, dateModif INTEGER, dateArt INTEGER, "
           "docName TEXT, otherMedia TEXT, buildResource TEXT, postExtValue TEXT);"
           "CREATE UNIQUE INDEX article_uuid_idx ON article (uuid);"
           "CREATE TABLE cat_article (id INTEGER primary key autoincrement, rid INTEGER, aid INTEGER);"
           "CREATE TABLE tag (id INTEGER primary key autoincrement, name TEXT);"
           "CREATE TABLE tag_article (id INTEGER primary key autoincrement, rid INTEGER, aid INTEGER);"
           "COMMIT;";
}

bool createDatabase(const QString &dbPath)
{
    if (QFileInfo::exists(dbPath)) {
        qCWarning(lcLibraryDb, "not creating %s: the file exists", qPrintable(dbPath));
        return false;
    }
    bool ok = false;
    {
        SqlConnection connection(dbPath);
        ok = connection.openOrCreate() && connection.execBatch(batch());
    }
    if (!ok) {
        QFile::remove(dbPath);
    }
    return ok;
}

QString readProblem(const QString &dbPath)
{
    if (!QFileInfo(dbPath).isFile()) {
        return QStringLiteral("there is no such file");
    }
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    QString problem;
    QSet<QString> tables;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, SqlConnection::kDefaultBusyTimeoutMs);
        sqlite3_stmt *statement = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &statement, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
            tables.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
            rc = SQLITE_OK;
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            problem = QString::fromUtf8(sqlite3_errmsg(db));
        }
    } else {
        problem = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    }
    sqlite3_close_v2(db);
    if (problem.isEmpty()) {
        for (const char *table : {"cat", "article", "cat_article", "tag", "tag_article"}) {
            if (!tables.contains(QLatin1String(table))) {
                return QStringLiteral("it holds no library (the table \"%1\" is missing)").arg(QLatin1String(table));
            }
        }
    }
    return problem;
}

} // namespace LibrarySchema
