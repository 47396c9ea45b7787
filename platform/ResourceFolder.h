#pragma once

#include <QString>

// The folder of the program's own resources (style sheets, themes, templates, string tables,
// preview assets): share/vorn beside the bin folder that holds the executable. A build run from its
// build tree without copied resources falls back to the source tree's resources folder.
namespace ResourceFolder {

// The resource folder; empty when none is found.
QString path();

// Path of a resource relative to the resource folder (not checked for existence).
QString filePath(const QString &relative);

} // namespace ResourceFolder
