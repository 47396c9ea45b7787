#pragma once

#include "librarydb/SqlConnection.h"

#include <QString>

#include <atomic>

// A consistent copy of a library database, safe while the program or another process writes to
// it: the source is opened read-only and read through SQLite's online backup, so the copy holds
// exactly the committed state of one moment (never a byte copy of a file in mid-write). The copy
// is written to a temporary file beside the target, checked with `PRAGMA quick_check`, flushed to
// the disk and only then renamed to the target, so the target is always either the old file or a
// complete, checked new one.
namespace DatabaseCopy {

struct Options {
    // How long one read waits for another connection's lock (the library's own busy timeout).
    int busyTimeoutMs = SqlConnection::kDefaultBusyTimeoutMs;
    // How long, in all, the copy keeps retrying while the source stays locked.
    int maxWaitMs = 60000;
    // Replace an existing target; when false an existing target is an error and is kept.
    bool replace = true;
    // Set (from any thread) to give up: the copy stops at its next wait and reports so.
    const std::atomic<bool> *cancel = nullptr;
};

// Copies the database `source` to `target`. An empty string on success, else what failed; on a
// failure the target is unchanged and no temporary file is left behind.
QString copy(const QString &source, const QString &target, const Options &options = {});

// The answer of `PRAGMA quick_check` (or `integrity_check` with `full`): "ok" for a sound database,
// else SQLite's findings or the reason the file could not be checked.
QString check(const QString &path, bool full = false);

} // namespace DatabaseCopy
