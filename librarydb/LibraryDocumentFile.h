#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The Markdown file of a library document, "<library>/docs/<id>.md", as every reader of it takes
// it: the editor opening the row, the list's titles and summaries, the search, the exports of
// rows, a site build and the backups. A library on a shared or synced folder can hold a symbolic
// link in a document's place; one that leads out of the library would have the program show,
// export or publish a file that is not the library's. Such a link is refused here, the one place
// that decides it, and every reader says why with refusalReason().
//
// A link to another file inside the library (or inside its documents folder, wherever that
// folder lies) is read as the file it names. Any thread.
class LibraryDocumentFile
{
public:
    // The library that the document file `path` lies in: the folder above its "docs" folder.
    static QString libraryFolderOf(const QString &path);

    // True when the file at `path`, a document file of the library `libraryFolder`, leads out of
    // the library. A missing file or a dangling link is not refused here: reading it fails on
    // its own.
    static bool isRefused(const QString &path, const QString &libraryFolder);
    static bool isRefused(const QString &path) { return isRefused(path, libraryFolderOf(path)); }

    // Why such a file is not read, localised: "it is a link to a file outside the library".
    static QString refusalReason();

    // The bytes of the document file `path` of its library (regular files only, at most
    // RegularFileReader::kDocumentLimit); nothing, with `error` set to the localised reason, when
    // it is refused or can't be read.
    static std::optional<QByteArray> read(const QString &path, QString *error = nullptr);
};
