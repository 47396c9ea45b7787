#pragma once

#include <QString>
#include <QStringList>

// The `article.otherMedia` column: the library images an article borrows from outside its own
// media folder, as paths relative to `<lib>/docs`. Stored as the Base64 text, in lines of 64
// characters, of a plain archive of the list of paths; the empty string when there is none.
namespace OtherMedia {

QString encode(const QStringList &paths);
// The paths of a stored value; empty for the empty string or a value that is not such an archive.
QStringList decode(const QString &stored);

} // namespace OtherMedia
