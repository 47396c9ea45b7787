#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Reading folders of the disk without a file-info object per entry: one level (`entries`) or a
// whole tree breadth first (`walk`). Safe from any thread.
class DirectoryWalk
{
public:
    // One entry of a folder, its attributes read through symbolic links.
    struct Entry {
        QString name;
        // False when the entry is gone or is a link whose target is missing; the other fields
        // are then unset.
        bool exists = false;
        bool isDirectory = false;
        bool isSymbolicLink = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        // Milliseconds since 1970; the birth time is -1 where the file system does not record it.
        qint64 birthTimeMs = -1;
        qint64 modificationTimeMs = 0;
    };

    // The entries of the folder (never "." and ".."), in the order the folder lists them. Each
    // entry is examined only when `withAttributes` is true; otherwise just its name is set. An
    // empty list and `ok` false when the folder can't be listed.
    static QList<Entry> entries(const QString &folder, bool withAttributes = true, bool *ok = nullptr);

    // Attributes of one path, read through links; `exists` false when there is nothing there.
    static Entry attributes(const QString &path);

    enum class Step { Descend, Skip, Stop };

    struct Visitor {
        // Called for every folder before it is listed; Skip leaves its entries out, Stop ends
        // the walk. Required.
        std::function<Step(const QString &folder)> enterFolder;
        // Called after a folder was listed with the names of all its entries (hidden ones too).
        // Optional.
        std::function<void(const QString &folder, const QStringList &names)> listedFolder;
    };

    // Visits `root` (when it is a folder) and the folders below it, breadth first: every folder
    // of one level before the next level. Folders whose name begins with "." are left out (the
    // root itself excepted); links to folders are followed, but a folder (device, inode) that was
    // visited before is never entered again, so link loops end. Returns the number of folders
    // entered.
    static int walk(const QString &root, const Visitor &visitor);

    // `folder` + "/" + `name`, without doubling the separator of "/".
    static QString childPath(const QString &folder, const QString &name);
};
