#pragma once

#include <QDateTime>
#include <QString>

// Dates as text in the pattern "yyyy-MM-dd'T'HH:mm:ss.SSS" (ICU/TR35), in the default time zone and
// locale (the user's current ones).
namespace DateExt {

QString stringFormDate(const QDateTime &date);
// The date in an ICU/TR35 pattern of the caller's; empty for an invalid date or an empty pattern.
// One formatter is kept per pattern (and thread).
QString stringFormDate(const QDateTime &date, const QString &pattern);
// An invalid QDateTime when the text does not match the pattern in full.
QDateTime dateFormString(const QString &text);

} // namespace DateExt
