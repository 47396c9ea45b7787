#pragma once

#include <QDateTime>
#include <QString>

// Dates as text in the pattern "yyyy-MM-dd'T'HH:mm:ss.SSS" (ICU/TR35), in the default time zone and
// locale (the user's current ones).
namespace DateExt {

QString stringFormDate(const QDateTime &date);
// An invalid QDateTime when the text does not match the pattern in full.
QDateTime dateFormString(const QString &text);

} // namespace DateExt
