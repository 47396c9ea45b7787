#pragma once

#include <QString>

// File operations of the external sidebar's commands, none of which ever replaces what is on the
// disk.
namespace ExternalFileOps {

// Whether a typed name stays inside its folder: not empty, not "." or "..", no NUL; with
// `allowNested` false no "/" at all, with it a relative path whose every part is such a name.
bool isAcceptableName(const QString &name, bool allowNested);

// Renames `from` to `to` in one step that fails when anything exists at `to` (also a file or
// folder made meanwhile). False with the reason when it could not.
bool renameNoReplace(const QString &from, const QString &to, QString *error = nullptr);

// The new document's path in `folder` for the typed `name`: the text after the last dot is the
// extension (else `defaultExtension`, with its dot); a taken name gets "-1", "-2", ... before the
// extension.
QString uniqueDocumentPath(const QString &folder, const QString &name, const QString &defaultExtension);
// The new folder's path: `name` inside `folder`, "-1", "-2", ... appended while taken.
QString uniqueFolderPath(const QString &folder, const QString &name);

// Creates the file with `contents`; false when anything is already there or it can't be written.
bool createNewFile(const QString &path, const QByteArray &contents);

} // namespace ExternalFileOps
