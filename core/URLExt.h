#pragma once

#include <QString>

class QUrl;

// Paths of URLs.
namespace URLExt {

// The file-system path a URL names: the local file of a file URL, otherwise the URL's path.
QString localPath(const QUrl &url);

// The same path cleaned (no "." or ".." parts, no trailing separator), so that two URLs of one
// folder give one key.
QString folderKey(const QUrl &url);

} // namespace URLExt
