#include "app/KPLHotKeyShortcutStore.h"

#include "core/MyPreferences.h"

QString KPLHotKeyShortcutStore::identifierForKey(const QString &key)
{
    return QStringLiteral("values.") + key;
}

QString KPLHotKeyShortcutStore::keyForIdentifier(const QString &identifierOrKey)
{
    QString key = identifierOrKey;
    if (key.startsWith(QLatin1String("values.")))
        key = key.mid(7);
    return key == quickSearchKey() || key == quickNoteKey() ? key : QString();
}

KeyCombination KPLHotKeyShortcutStore::stored(MyPreferences *prfs, const QString &key)
{
    return KeyCombination::fromDictionary(prfs->dictionaryForKey(key));
}

bool KPLHotKeyShortcutStore::store(MyPreferences *prfs, const QString &key, const KeyCombination &combination)
{
    if (combination.isNull())
        return prfs->removeObjectForKey(key);
    return prfs->setDictionary(key, combination.toDictionary());
}
