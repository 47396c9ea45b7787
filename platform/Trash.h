#pragma once

#include <QString>

// Moving files and folders to the desktop's trash (the home trash, or a volume's own).
//
// Qt's QFile::moveToTrash can answer true after moving the item into a "files" folder of the
// working folder when the home trash can't be made: here the trash folders are made first and
// only a place inside a trash counts. Nothing else in the program calls QFile::moveToTrash.
class Trash
{
public:
    // Moves the file or folder at `path` to a trash; false, with the reason, when it could not be
    // moved or would have landed anywhere but in a trash (it is then put back). `trashedPath`
    // (optional) gets where it landed.
    static bool moveToTrash(const QString &path, QString *reason = nullptr, QString *trashedPath = nullptr);
    // The home trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
    static QString homeTrashPath();
};
