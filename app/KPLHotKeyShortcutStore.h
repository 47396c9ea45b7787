#pragma once

#include "platform/KeyCombination.h"

#include <QString>

class MyPreferences;

// The two global shortcuts as the settings keep them: dictionaries under "libraryQuickSearch" and
// "libraryQuickNote" (see KeyCombination for their form; a cleared shortcut removes the key). The
// hot-key identifiers are the keys prefixed with "values.". Every writer (the preferences pane,
// developer tools) goes through `store`.
class KPLHotKeyShortcutStore
{
public:
    static QString quickSearchKey() { return QStringLiteral("libraryQuickSearch"); }
    static QString quickNoteKey() { return QStringLiteral("libraryQuickNote"); }
    // "values.<key>".
    static QString identifierForKey(const QString &key);
    // The key of an identifier or a key; empty when neither names one of the two shortcuts.
    static QString keyForIdentifier(const QString &identifierOrKey);

    static KeyCombination stored(MyPreferences *prfs, const QString &key);
    // Writes `combination` under `key` (a null combination removes the key), which posts the
    // settings notification for `key`. False when the settings file could not be written.
    static bool store(MyPreferences *prfs, const QString &key, const KeyCombination &combination);
};
