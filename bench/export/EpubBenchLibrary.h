#pragma once

#include "export/KPLEpubBookBuilder.h"
#include "librarydb/DocumentId.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/ResourceFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// What the EPUB benchmarks share: libraries made in the run's home folder, their documents, and the
// options the export sheet gives the book builder for them.
namespace EpubBenchLibrary {

// The run's home folder; set by main before any benchmark runs.
inline QTemporaryDir *&home()
{
    static QTemporaryDir *dir = nullptr;
    return dir;
}

inline QString homePath(const QString &relative)
{
    return QDir(home()->path()).filePath(relative);
}

inline bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Library {
    QString path;
    std::shared_ptr<KPLDBManager> manager;
};

// A new, empty library named `name` in the run's home.
inline Library newLibrary(const QString &name)
{
    Library lib;
    lib.path = homePath(name);
    QDir().mkpath(lib.path + QStringLiteral("/docs"));
    const QString db = lib.path + QStringLiteral("/mainlib.db");
    LibrarySchema::createDatabase(db);
    lib.manager = std::make_shared<KPLDBManager>(db);
    return lib;
}

// Lists the `n`th document of the library in its database; its id.
inline qint64 addDocument(const Library &lib, int n)
{
    KPLDBArticle art;
    art.setUuid(DocumentId::mint());
    art.setState(KPLArticleStateNormal);
    art.setSort(n);
    art.setDateArt(1700000000 + n);
    art.setDateAdd(art.dateArt());
    art.setDateModif(art.dateArt());
    lib.manager->insertItemDBArticle(art);
    return art.uuid();
}

// Writes the file of the library's document `id`.
inline bool writeDocument(const Library &lib, qint64 id, const QByteArray &text)
{
    return write(QStringLiteral("%1/docs/%2.md").arg(lib.path).arg(id), text);
}

// The builder's options for a book of `lib` written to book.epub in the run's home, math on; the
// caller names what goes in the book and how formulas are typeset.
inline KPLEpubBookBuilder::Options bookOptions(const Library &lib)
{
    KPLEpubBookBuilder::Options options;
    options.dbManager = lib.manager;
    options.libraryDocsPath = lib.path + QStringLiteral("/docs");
    options.workFolder = homePath(QStringLiteral("epubExport"));
    options.bookPath = homePath(QStringLiteral("book.epub"));
    options.styleSheetPath = ResourceFolder::filePath(QStringLiteral("epub.css"));
    options.isEnableMath = true;
    return options;
}

} // namespace EpubBenchLibrary
