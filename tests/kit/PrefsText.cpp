#include "tests/kit/PrefsText.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

using Type = MyPreferences::ValueType;

std::optional<QVariant> preferenceValueFromText(Type type, const QString &text, QString *error)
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

bool storePreference(MyPreferences &prefs, const QString &key, Type type, const QVariant &value)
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

QString setPreferenceFromText(MyPreferences &prefs, const QString &key, const QString &text)
{
    const std::optional<Type> type = MyPreferences::typeOfKey(key);
    if (!type) {
        return QStringLiteral("unknown setting '%1'").arg(key);
    }
    QString error;
    const std::optional<QVariant> value = preferenceValueFromText(*type, text, &error);
    if (!value) {
        return QStringLiteral("%1 %2, not '%3'").arg(key, error, text);
    }
    if (!storePreference(prefs, key, *type, *value)) {
        return QStringLiteral("%1 could not be written").arg(key);
    }
    return {};
}


QString useSettingsCopy(QTemporaryDir &folder)
{
    const QString original = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/fenwold/Vorn.conf");
    if (!folder.isValid() || !QDir().mkpath(folder.path() + QStringLiteral("/fenwold"))) {
        return QStringLiteral("cannot make a folder for the run's settings");
    }
    if (QFile::exists(original) && !QFile::copy(original, folder.path() + QStringLiteral("/fenwold/Vorn.conf"))) {
        return QStringLiteral("cannot copy the settings file %1").arg(original);
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    return {};
}
