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
// a link that leads elsewhere is skipped and noted, and so is anything that is neither a folder nor
// a regular file (a FIFO, a device, a socket), which is never opened for reading. Each problem is appended to `errors` as
// "PATH: reason"; `unwritten` (when given) counts the folders and files that could not be made at
// the target. False when `target` could not be made.
bool copyFolder(const QString &source, const QString &sourceRoot, const QString &target, QStringList *errors,
                int *unwritten = nullptr);

// Makes `target`, which must not exist, hold what `source` holds without copying file contents:
// folders are made anew with the owner, group and mode of theirs, files hard-linked (copied where
// the file system can't link them) and symbolic links made again with the same text, never
// followed. False, with `error` set to "PATH: reason", at the first entry that could not be made.
bool linkTree(const QString &source, const QString &target, QString *error);

// Gives the folder `target` the owner, group and permission bits of the folder `source`, so far as
// the system allows, keeping it open to its owner; nothing when `source` is no folder.
void takeFolderAttributes(const QString &source, const QString &target);

// True when `copy` is still what copying `source` would give: the same kind of entry (no symbolic
// link on either side), folders with the same names, and files of the same size each written
// after its source last changed.
bool isCurrentCopy(const QString &source, const QString &copy);

// Writes `bytes` as a new file at `path` (mode 0644), first removing a file or link there, so that
// a file sharing its contents with another folder through a hard link is replaced, never written
// through. False, with `error` set to the reason, on failure.
bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error);

// Makes the folder `replacement` take the place of `target` in one step: the two are exchanged,
// so that `target` never names a mix of both. Where the file system can't exchange them, `target`
// is first renamed to `replacement` + ".old". `previous` is set to where the folder that was
// `target` now is (empty when there was none), for the caller to remove. False, with `error` set
// to the reason, when nothing was changed.
bool replaceFolder(const QString &replacement, const QString &target, QString *previous, QString *error);

} // namespace SiteFiles
