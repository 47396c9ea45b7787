#pragma once

#include <QString>

class MyPreferences;

// Writes the setting `key` from its text form (as `vorn-dev prefs set` takes it); an empty string,
// or the reason why the text is no value of that setting.
QString setPreferenceFromText(MyPreferences &prefs, const QString &key, const QString &text);
