// vorn-dev prefs: prints and writes the program's settings.
//   prefs dump           every key that has a value, sorted, as key=value
//   prefs set KEY VALUE  writes one setting, typed by the settings table
// Values: bool true/false, integers in decimal, strings as they are, data as Base64, dictionaries
// and lists as compact JSON, dates as ISO 8601.
#include "tests/kit/DevCommand.h"
#include "tests/kit/PrefsText.h"

#include "core/MyPreferences.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace CmdPrefs {

namespace {

using Type = MyPreferences::ValueType;

// Converts to UTC first, so the text does not depend on the machine's time zone: 12:00:00 at
// +02:00 prints as T10:00:00Z. Milliseconds appear when they are not zero, as in T10:00:00.250Z.
// An invalid date gives an empty string.
QString formatDate(const QDateTime &date)
{
    const QDateTime utc = date.toUTC();
    return utc.toString(utc.time().msec() ? Qt::ISODateWithMs : Qt::ISODate);
}

// Picks the text form from the type the variant holds, not from the settings table. Types without
// a case of their own go through toString(), which is empty for a type that has no string
// conversion.
QString formatVariant(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toBase64());
    case QMetaType::QDateTime:
        return formatDate(v.toDateTime());
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(v.toMap())).toJson(QJsonDocument::Compact));
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(v.toList())).toJson(QJsonDocument::Compact));
    default:
        return v.toString();
    }
}

// Keys in the settings table are read through the getter of their declared type, so they print in
// that form however the value is stored. Other keys fall back to the stored variant and its own
// type.
QString formatValue(const MyPreferences &prefs, const QString &key)
{
    const auto type = MyPreferences::typeOfKey(key);
    if (!type) {
        return formatVariant(prefs.objectForKey(key));
    }
    // There is no default case, so a compiler that checks enum switches can point out a new
    // ValueType that lacks a branch.
    switch (*type) {
    case Type::Bool:
        return prefs.boolForKey(key) ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Int:
        return QString::number(prefs.integerForKey(key));
    case Type::String:
        return prefs.stringForKey(key);
    case Type::Data:
        return QString::fromLatin1(prefs.dataForKey(key).toBase64());
    case Type::Dict:
        return formatVariant(prefs.dictionaryForKey(key));
    case Type::List:
        return formatVariant(prefs.stringListForKey(key));
    case Type::Date:
        return formatDate(prefs.dateForKey(key));
    }
    return {};
}

int runPrefs(int argc, char **argv, const QStringList &args)
{
    const QString usage = QStringLiteral("usage: vorn-dev prefs dump | prefs set KEY VALUE");
    const bool dump = args.size() == 1 && args[0] == QLatin1String("dump");
    const bool set = args.size() == 3 && args[0] == QLatin1String("set");
    if (!dump && !set) {
        return DevCommand::fail(usage);
    }

    // Both are filled when set is true, which is what lets the store step below dereference them
    // unchecked.
    std::optional<QVariant> value;
    std::optional<Type> type;
    if (set) {
        const QString &key = args[1];
        if (key == QLatin1String("editorFont")) {
            return DevCommand::fail(QStringLiteral("prefs set: editorFont is made from editorFontInfo; set that"));
        }
        type = MyPreferences::typeOfKey(key);
        if (!type) {
            return DevCommand::fail(QStringLiteral("prefs set: unknown setting '%1'").arg(key));
        }
        QString error;
        // The error text lands between the key and the rejected value, so it has to read as the
        // middle of a sentence.
        value = preferenceValueFromText(*type, args[2], &error);
        if (!value) {
            return DevCommand::fail(QStringLiteral("prefs set: %1 %2, not '%3'").arg(key, error, args[2]));
        }
    }

    // Arguments are settled by now, so bad use ends without an application. Qt derives its default
    // settings and data locations from these names, hence they are set before the shared
    // preferences are asked for.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
    MyPreferences *prefs = MyPreferences::sharedInstance();

    if (set) {
        if (!storePreference(*prefs, args[1], *type, *value)) {
            // The message names the settings file, since a failure here concerns the saving and
            // not the value, which has already been parsed.
            std::fprintf(stderr, "vorn-dev: prefs set: could not save %s to %s\n", qPrintable(args[1]),
                         qPrintable(prefs->fileName()));
            return 1;
        }
        return 0;
    }
    QString text;
    // Nothing is sorted here; the lines follow the order of allKeys().
    for (const QString &key : prefs->allKeys()) {
        text += key + QLatin1Char('=') + formatValue(*prefs, key) + QLatin1Char('\n');
    }
    DevCommand::out(text);
    return 0;
}

DevCommand prefsCommand("prefs", "prefs dump | prefs set KEY VALUE", runPrefs);

} // namespace

} // namespace CmdPrefs
