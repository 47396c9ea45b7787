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
// The date in the caller's pattern with its time of day in the default locale's own form: the
// hour, minutes and seconds of the pattern (with its day period, as in "H:m aa") are replaced by
// the locale's time with minutes (and seconds when the pattern has them), "7:03 PM" or "19:03".
// A pattern without an hour is used as it is.
QString stringFormDateInLocaleTime(const QDateTime &date, const QString &pattern);
// `pattern` with its time fields replaced as stringFormDateInLocaleTime does.
QString patternWithLocaleTime(const QString &pattern);
// An invalid QDateTime when the text does not match the pattern in full.
QDateTime dateFormString(const QString &text);

} // namespace DateExt
