#pragma once

#include <QStringList>

// vorn-dev lib tree-data DIR: the sidebar tree data of a library, DIR taken as the main library
// for this run only.
int runLibTreeData(int argc, char **argv, const QStringList &args);

// Says that the library in DIR can't be read; returns the bad-use exit code.
int failUnreadableLibrary(const QString &dir);
