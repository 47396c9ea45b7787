#pragma once

#include <QString>

// The identity of a library: a random id kept in the file `metadata/library-id` of the library
// folder, made when it is first needed. A copy or a move of the library takes it along with its
// `metadata`, so a backup folder can name the library it belongs to.
//
// A library that can't hold the file (a read-only folder or disk) has its id kept in the data
// folder instead ("Library/Application Support/libraryIdentities", one file per library folder),
// and the library keeps that id: as soon as it can hold the file, the id moves into it.
class LibraryIdentity
{
public:
    // The library's id: its own, else the one kept for it in the data folder; empty when it has
    // none yet.
    static QString read(const QString &libraryFolder);
    // The library's id, made and written first when it has none. Empty, with `error` set, when it
    // can be written neither into the library nor into the data folder.
    static QString ensure(const QString &libraryFolder, QString *error = nullptr);
};
