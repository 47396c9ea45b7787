#pragma once

#include <QString>

// The database of a new library: five tables and two unique indexes, created in one batch.
namespace LibrarySchema {

// The batch of statements, wrapped in one transaction.
const char *batch();

// Creates `dbPath` and runs the batch on it. Refuses (false) when the file already exists, so an
// existing library is never touched; on failure the partly made file is removed again.
bool createDatabase(const QString &dbPath);

// Why the library database at `dbPath` can't be read (opened read-only, nothing is written): it
// can't be opened, it is no database, or it holds no library tables. Empty when it can be read.
QString readProblem(const QString &dbPath);

} // namespace LibrarySchema
