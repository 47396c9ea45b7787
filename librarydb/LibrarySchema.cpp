#include "LibrarySchema.h"

#include "SqlConnection.h"

#include <QFile>
#include <QFileInfo>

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

} // namespace LibrarySchema
