#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// What the template language does with values: their text forms, their integer and truth values,
// and the elements a loop walks over.
namespace TQTemplateValue {

// The text a value writes into the output: a string as it is, a boolean "1" or "0", an integer in
// decimal, a double in its shortest round-trip form without exponent, a date in the pattern
// "yyyy-MM-dd'T'HH:mm:ssZZZZZ" (default locale and time zone), a colour "#rrggbb", a list or record
// as compact JSON of its elements' text forms (nested lists and records stay JSON arrays and
// objects); nothing gives an empty text.
QString textForm(const QVariant &value);

// The integer at the start of a text: leading white space, an optional sign, then decimal digits
// up to the first other character; 0 when there are none; saturated at the limits of qint64.
qint64 integerValueOfText(QStringView text);

// A string, a boolean or a number: values that have an integer value.
bool hasIntegerValue(const QVariant &value);
// A boolean or a number.
bool isNumber(const QVariant &value);
// A boolean or number that is not zero.
bool numberIsTrue(const QVariant &value);
// The integer value of a string, boolean or number (a string read as integerValueOfText reads
// it, a double truncated); 0 for anything else.
qint64 integerValue(const QVariant &value);

// The elements of a list, or the values of a record in key order. False for any other value.
bool elements(const QVariant &value, QVariantList *out);

// `date` written with an ICU date pattern in the default locale and time zone. False (and an
// empty text) when the pattern is not a valid pattern.
bool formatDate(const QDateTime &date, const QString &pattern, QString *out);

// A value from JSON: objects become records, arrays lists, strings strings, integers qint64,
// other numbers doubles, booleans booleans, null nothing; {"$date": "ISO-8601"} gives a date and
// {"$color": "#rrggbb"} a colour. An invalid date or colour sets `error`.
QVariant fromJson(const QJsonValue &json, QString *error);
// A record of variables from a JSON object's text; an empty record and `error` set when the text
// is not a JSON object or holds an invalid date or colour.
QVariantMap variablesFromJson(const QByteArray &json, QString *error);

} // namespace TQTemplateValue
