#pragma once

#include <QStringList>

// vorn-dev lib move OLD NEW: moves the library OLD into the folder NEW as "Move to other location"
// of the Library and Backup preferences does once NEW is chosen (its checks, the copy, the old
// entries to the Trash), without switching any library. Prints "moved" (exit 0; then a line per
// old entry that could not go to the Trash), "unchanged" (NEW is OLD; exit 0), "refused KEY" (the
// alert's localisation key; exit 1) or "failed" and the error lines (exit 1).
int runLibMove(int argc, char **argv, const QStringList &args);
