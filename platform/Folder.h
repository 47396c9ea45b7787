#pragma once

#include <QString>

// Small helpers for folders on disk.
class Folder
{
public:
    // Makes the folder at `path` with its parents when nothing (not even a dangling link) is
    // there; true when it was made. A failure is logged, nothing more.
    static bool makeIfMissing(const QString &path);
};
