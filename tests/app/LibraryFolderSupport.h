#pragma once

#include "librarydb/DatabaseCopy.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/KPLLibraryTypes.h"
#include "librarydb/LibrarySchema.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QString>

// A small real library on disk for the backup and library-move tests: `count` documents with their
// files, a media folder and a metadata file.
inline bool makeLibraryFolder(const QString &lib, int count = 3)
{
    if (!QDir().mkpath(lib + QStringLiteral("/docs")) || !LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db"))) {
        return false;
    }
    KPLDBManager db(lib + QStringLiteral("/mainlib.db"));
    for (int i = 0; i < count; ++i) {
        const qint64 id = 17000000000001 + i;
        KPLDBArticle article;
        article.setUuid(id);
        article.setSort(id);
        article.setState(KPLArticleStateNormal);
        article.setDateAdd(id / 10000);
        if (!db.insertItemDBArticle(article)
            || !VornTest::writeFile(lib + QStringLiteral("/docs/%1.md").arg(id), "# Document " + QByteArray::number(i) + "\n")) {
            return false;
        }
    }
    return VornTest::writeFile(lib + QStringLiteral("/docs/media/17000000000001/a.png"), QByteArray(300, 'p'))
           && VornTest::writeFile(lib + QStringLiteral("/metadata/ImgUpload-1.data"), "record");
}

// Every file below `folder` (relative path -> contents).
inline QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), VornTest::readFile(path));
    }
    return files;
}

inline qint64 articleCount(const QString &db)
{
    bool ok = false;
    const qint64 n = KPLDBManager(db).getAllItemsDBArticleCount(&ok);
    return ok ? n : -1;
}

inline QString integrity(const QString &db)
{
    return DatabaseCopy::check(db, true);
}
