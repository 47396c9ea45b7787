// vorn-dev prefs: prints and writes the program's settings.
//   prefs dump           every key that has a value, sorted, as key=value
//   prefs set KEY VALUE  writes one setting, typed by the settings table
// Values: bool true/false, integers in decimal, strings as they are, data as Base64, dictionaries
// and lists as compact JSON, dates as ISO 8601.
#include "DevCommand.h"
#include "PrefsText.h"

#include "core/MyPreferences.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace {

using Type = MyPreferences::ValueType;

QString formatDate(const QDateTime &date)
{
    const QDateTime utc = date.toUTC();
    return utc.toString(utc.time().msec() ? Qt::ISODateWithMs : Qt::ISODate);
}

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

QString formatValue(const MyPreferences &prefs, const QString &key)
{
    const auto type = MyPreferences::typeOfKey(key);
    if (!type) {
        return formatVariant(prefs.objectForKey(key));
    }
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

// Parses `text` as a value of `type`; an empty optional and `error` set when it is not one.
std::optional<QVariant> parseValue(Type type, const QString &text, QString *error)
{
    switch (type) {
    case Type::Bool: {
        const QString t = text.toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes")) {
            return QVariant(true);
        }
        if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no")) {
            return QVariant(false);
        }
        *error = QStringLiteral("expects true or false");
        return std::nullopt;
    }
    case Type::Int: {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok, 10);
        if (!ok) {
            *error = QStringLiteral("expects a whole number");
            return std::nullopt;
        }
        return QVariant(n);
    }
    case Type::String:
        return QVariant(text);
    case Type::Data: {
        const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!ascii || !decoded) {
            *error = QStringLiteral("expects Base64");
            return std::nullopt;
        }
        return QVariant(*decoded);
    }
    case Type::Dict:
    case Type::List: {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
        if (type == Type::Dict) {
            if (!doc.isObject()) {
                *error = QStringLiteral("expects a JSON object");
                return std::nullopt;
            }
            return QVariant(doc.object().toVariantMap());
        }
        if (!doc.isArray()) {
            *error = QStringLiteral("expects a JSON array of strings");
            return std::nullopt;
        }
        QStringList list;
        for (const QJsonValue &item : doc.array()) {
            if (!item.isString()) {
                *error = QStringLiteral("expects a JSON array of strings");
                return std::nullopt;
            }
            list << item.toString();
        }
        return QVariant(list);
    }
    case Type::Date: {
        const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!date.isValid()) {
            *error = QStringLiteral("expects an ISO 8601 date such as 2024-05-06T07:08:09Z");
            return std::nullopt;
        }
        return QVariant(date);
    }
    }
    return std::nullopt;
}

bool store(MyPreferences &prefs, const QString &key, Type type, const QVariant &value)
{
    switch (type) {
    case Type::Bool:
        return prefs.setBool(key, value.toBool());
    case Type::Int:
        return prefs.setInteger(key, value.toLongLong());
    case Type::String:
        return prefs.setString(key, value.toString());
    case Type::Data:
        return prefs.setData(key, value.toByteArray());
    case Type::Dict:
        return prefs.setDictionary(key, value.toMap());
    case Type::List:
        return prefs.setStringList(key, value.toStringList());
    case Type::Date:
        return prefs.setDate(key, value.toDateTime());
    }
    return false;
}

} // namespace

QString setPreferenceFromText(MyPreferences &prefs, const QString &key, const QString &text)
{
    const std::optional<Type> type = MyPreferences::typeOfKey(key);
    if (!type) {
        return QStringLiteral("unknown setting '%1'").arg(key);
    }
    QString error;
    const std::optional<QVariant> value = parseValue(*type, text, &error);
    if (!value) {
        return QStringLiteral("%1 %2, not '%3'").arg(key, error, text);
    }
    if (!store(prefs, key, *type, *value)) {
        return QStringLiteral("%1 could not be written").arg(key);
    }
    return {};
}

namespace {

int runPrefs(int argc, char **argv, const QStringList &args)
{
    const QString usage = QStringLiteral("usage: vorn-dev prefs dump | prefs set KEY VALUE");
    const bool dump = args.size() == 1 && args[0] == QLatin1String("dump");
    const bool set = args.size() == 3 && args[0] == QLatin1String("set");
    if (!dump && !set) {
        return DevCommand::fail(usage);
    }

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
        value = parseValue(*type, args[2], &error);
        if (!value) {
            return DevCommand::fail(QStringLiteral("prefs set: %1 %2, not '%3'").arg(key, error, args[2]));
        }
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
    MyPreferences *prefs = MyPreferences::sharedInstance();

    if (set) {
        if (!store(*prefs, args[1], *type, *value)) {
            std::fprintf(stderr, "vorn-dev: prefs set: could not save %s to %s\n", qPrintable(args[1]),
                         qPrintable(prefs->fileName()));
            return 1;
        }
        return 0;
    }
    QString text;
    for (const QString &key : prefs->allKeys()) {
        text += key + QLatin1Char('=') + formatValue(*prefs, key) + QLatin1Char('\n');
    }
    DevCommand::out(text);
    return 0;
}

DevCommand prefsCommand("prefs", "prefs dump | prefs set KEY VALUE", runPrefs);

} // namespace
