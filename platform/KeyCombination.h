#pragma once

#include <QKeySequence>
#include <QString>
#include <QVariantMap>

// One key with its modifiers, as a global shortcut or a shortcut recorder holds it. `key` is a
// Qt::Key (0 = no combination); `modifiers` keeps only Ctrl, Alt, Shift and Meta.
//
// Stored form (a settings dictionary): "keyCode" = the Qt::Key, "modifierFlags" = the modifiers'
// value, "characters" and "charactersIgnoringModifiers" = the text the key types (lower case for
// letters, empty for keys that type nothing). A missing or null "keyCode" reads as no combination.
struct KeyCombination
{
    int key = 0;
    Qt::KeyboardModifiers modifiers;

    KeyCombination() = default;
    KeyCombination(int key, Qt::KeyboardModifiers modifiers);

    bool isNull() const { return key == 0; }
    // F1 to F20.
    bool isFunctionKey() const;
    // Whether Ctrl, Alt or Meta is held (Shift alone does not count).
    bool hasCommandModifier() const;

    // "Ctrl+Alt+F5" (portable text); empty for no combination.
    QString toPortableText() const;
    // Reads portable text in any letter case ("ctrl+alt+F5", "F5", "Ctrl+Alt+K"). "", "none" and
    // unreadable text give no combination; *ok tells the last two apart.
    static KeyCombination fromPortableText(const QString &text, bool *ok = nullptr);

    QKeySequence toKeySequence() const;
    // The first combination of `sequence`.
    static KeyCombination fromKeySequence(const QKeySequence &sequence);

    QVariantMap toDictionary() const;
    static KeyCombination fromDictionary(const QVariantMap &map);

    friend bool operator==(const KeyCombination &a, const KeyCombination &b)
    {
        return a.key == b.key && (a.isNull() || a.modifiers == b.modifiers);
    }
    friend bool operator!=(const KeyCombination &a, const KeyCombination &b) { return !(a == b); }
};
