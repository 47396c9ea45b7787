#pragma once

#include <QString>
#include <QStringList>

// File operations of a site build on folders it owns: removing an entry of a site's folder and
// copying a folder of resources or of a theme into it. Symbolic links are never followed out:
// a link is removed as a link, and a copy takes only what resolves inside the source's root.
namespace SiteFiles {

// Removes the file, symbolic link or folder (with everything in it) at `path`. A link is
// removed itself, never its target, also inside a removed folder. False (and `error` set) when
// something could not be removed.
bool removeEntry(const QString &path, QString *error);

// Copies the folder `source` to `target`, which must not exist yet, with everything in it.
// Entries (links included) are taken only when their canonical path lies inside `sourceRoot`;
// a link that leads elsewhere is skipped and noted. Each problem is appended to `errors` as
// "PATH: reason". False when `target` could not be made.
bool copyFolder(const QString &source, const QString &sourceRoot, const QString &target, QStringList *errors);

} // namespace SiteFiles
