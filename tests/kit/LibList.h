#pragma once

#include <QStringList>

// vorn-dev lib list DIR (--item N | --cat UUID | --tag ID [--within ID]): the rows a library window
// builds for a tree item or tag, DIR taken as the main library for this run only.
int runLibList(int argc, char **argv, const QStringList &args);
