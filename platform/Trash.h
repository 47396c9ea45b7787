#pragma once

#include <QString>

// Moving files and folders to the desktop's trash (the home trash, or a volume's own), as the
// freedesktop.org Trash layout has it: each item gets an info file naming where it was, so that
// the file manager can put it back. A name the trash already holds gets "-0001", "-0002", ...
// before its extension. Nothing in the program calls QFile::moveToTrash, which numbers after the
// extension ("letter.md-0001") and can answer true after moving the item into a "files" folder of
// the working folder.
class Trash
{
public:
    // Moves the file or folder at `path` (a link itself, not what it points to) to the trash of
    // its volume; false, with the reason, when it could not be moved (it then stays where it is).
    // `trashedPath` (optional) gets where it landed.
    static bool moveToTrash(const QString &path, QString *reason = nullptr, QString *trashedPath = nullptr);
    // Puts a copy of the regular file `source` (a link to one is followed) in the home trash, as if
    // `originalPath` had been trashed, with the source's permissions: the source stays as it is.
    // A name taken in the trash gets "-0001", "-0002", ... before its extension. False, with the
    // reason, when no whole copy could be made (nothing is left in the trash then). `trashedPath`
    // (optional) gets where the copy is.
    static bool keepCopy(const QString &source, const QString &originalPath, QString *reason = nullptr,
                         QString *trashedPath = nullptr);
    // The name of the `n`th copy of `fileName` in a trash: the name itself for 0, else "-NNNN"
    // before the extension ("letter.md" → "letter-0001.md").
    static QString numberedName(const QString &fileName, int n);
    // The home trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
    static QString homeTrashPath();
};
