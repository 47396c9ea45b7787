#pragma once

#include <QString>
#include <QStringList>

// Zips a folder into one archive file (minizip): the entries named first are stored uncompressed,
// in the given order; then every other file below the folder follows under its path relative to
// the folder, in sorted path order, deflated at the default level. Entries carry no extra field
// and no password; names are UTF-8. Symbolic links and empty folders are left out. Files are
// compressed on several threads and written in their order. Any thread.
class ZipFolderWriter
{
public:
    // Writes the archive `zipPath` (replacing a file there). False with `error` set when a file
    // could not be read or the archive written; the archive is then incomplete.
    static bool writeFolder(const QString &folder, const QString &zipPath, const QStringList &storedFirst,
                            QString *error = nullptr);

    // The paths, relative to `folder`, of the files below it that writeFolder packs after the
    // stored ones, in their order.
    static QStringList filesInOrder(const QString &folder, const QStringList &except = {});
};
