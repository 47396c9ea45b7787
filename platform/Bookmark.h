#pragma once

#include <QByteArray>
#include <QString>

// Remembering folders the user chose: the bookmark data of a folder is its absolute path in UTF-8,
// and a bookmark resolves while that path exists.
namespace Bookmark {

// Bookmark data for a folder or file path; empty for an empty path.
QByteArray dataForPath(const QString &path);

// The path the data names when it still exists; empty otherwise.
QString resolve(const QByteArray &data);

// The absolute path the data names, whether or not anything is there now (a removable disk may
// come back); empty for data that names no absolute path.
QString path(const QByteArray &data);

} // namespace Bookmark
