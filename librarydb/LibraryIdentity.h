#pragma once

#include <QString>

// The identity of a library: a random id kept in the file `metadata/library-id` of the library
// folder, made when it is first needed. A copy or a move of the library takes it along with its
// `metadata`, so a backup folder can name the library it belongs to.
class LibraryIdentity
{
public:
    // The library's id; empty when it has none yet or the file holds no id.
    static QString read(const QString &libraryFolder);
    // The library's id, made and written first when it has none. Empty, with `error` set, when it
    // can't be written.
    static QString ensure(const QString &libraryFolder, QString *error = nullptr);
};
