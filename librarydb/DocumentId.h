#pragma once

#include <QString>

// Document ids: the seconds since 1970 times 10000, rounded up. They name articles
// (`docs/<id>.md`), categories and pasted images.
namespace DocumentId {

// The id of a moment: ceil(seconds × 10000) as a signed 64-bit integer.
qint64 fromSeconds(double secondsSince1970);

// A new id, never equal to an earlier one of this process: max(id of now, last + 1). When
// `libraryFolder` is given, an id whose `docs/<id>.md` exists there is skipped. Thread-safe.
qint64 mint(const QString &libraryFolder = QString());

} // namespace DocumentId
