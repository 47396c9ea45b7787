#pragma once

#include "core/MyPreferences.h"

#include <QString>
#include <QVariant>

#include <optional>

class QTemporaryDir;

// Parses `text` as a value of `type` (as `vorn-dev prefs set` takes it); an empty optional and
// `error` set when it is not one.
std::optional<QVariant> preferenceValueFromText(MyPreferences::ValueType type, const QString &text, QString *error);
// Writes `value`, a value of `type`, to the setting `key`; false when it could not be written.
bool storePreference(MyPreferences &prefs, const QString &key, MyPreferences::ValueType type, const QVariant &value);

// Writes the setting `key` from its text form (as `vorn-dev prefs set` takes it); an empty string,
// or the reason why the text is no value of that setting.
QString setPreferenceFromText(MyPreferences &prefs, const QString &key, const QString &text);

// Points the run's settings at a copy of the user's settings file inside `folder`, so that settings
// written during the run last for this run only. Call before the application object exists. An
// empty string, or what failed.
QString useSettingsCopy(QTemporaryDir &folder);
