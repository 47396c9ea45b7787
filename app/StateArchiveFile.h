#pragma once

#include "platform/Archive.h"

#include <QString>
#include <QVariant>

#include <optional>

// The small state files of the Application Support folder (window states, view states, recent
// documents): one archived root object each.
namespace StateArchiveFile {

// The root object of the archive at `path`; nullopt when there is no file. A file that can't be
// read as an archive of `kind` counts as missing: it is moved aside to "<path>.unreadable"
// (replacing an older one) so that the next write does not destroy what may still be rescued.
std::optional<QVariant> read(const QString &path, Archive::Kind kind);
// Archives `root` as `kind` and replaces the file atomically. False (with a logged warning) when
// it can't be written.
bool write(const QString &path, const QVariant &root, Archive::Kind kind);

} // namespace StateArchiveFile
