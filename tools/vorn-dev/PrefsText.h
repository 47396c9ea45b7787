#pragma once

#include <QString>

class MyPreferences;
class QTemporaryDir;

// Writes the setting `key` from its text form (as `vorn-dev prefs set` takes it); an empty string,
// or the reason why the text is no value of that setting.
QString setPreferenceFromText(MyPreferences &prefs, const QString &key, const QString &text);

// Points the run's settings at a copy of the user's settings file inside `folder`, so that settings
// written during the run last for this run only. Call before the application object exists. An
// empty string, or what failed.
QString useSettingsCopy(QTemporaryDir &folder);
