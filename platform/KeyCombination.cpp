#include "platform/KeyCombination.h"

namespace {

constexpr Qt::KeyboardModifiers kKept = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;

QString typedText(int key)
{
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return QString(QChar(key)).toLower();
    return {};
}

} // namespace

KeyCombination::KeyCombination(int key, Qt::KeyboardModifiers modifiers)
    : key(key), modifiers(key ? (modifiers & kKept) : Qt::KeyboardModifiers())
{
}

bool KeyCombination::isFunctionKey() const
{
    return key >= Qt::Key_F1 && key <= Qt::Key_F20;
}

bool KeyCombination::hasCommandModifier() const
{
    return modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

QString KeyCombination::toPortableText() const
{
    return isNull() ? QString() : toKeySequence().toString(QKeySequence::PortableText);
}

KeyCombination KeyCombination::fromPortableText(const QString &text, bool *ok)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
        if (ok)
            *ok = true;
        return {};
    }
    // QKeySequence wants "Ctrl", "Alt", "Shift", "Meta" and key names with a capital first letter.
    QStringList parts = trimmed.split(QLatin1Char('+'));
    for (int i = 0; i < parts.size(); ++i) {
        QString &part = parts[i];
        if (part.isEmpty())
            continue;
        const bool modifier = i + 1 < parts.size();
        part = part.left(1).toUpper() + (modifier ? part.mid(1).toLower() : part.mid(1));
    }
    const QKeySequence sequence = QKeySequence::fromString(parts.join(QLatin1Char('+')), QKeySequence::PortableText);
    const KeyCombination combination = fromKeySequence(sequence);
    const bool good = sequence.count() == 1 && !combination.isNull() && combination.key != Qt::Key_unknown;
    if (ok)
        *ok = good;
    return good ? combination : KeyCombination();
}

QKeySequence KeyCombination::toKeySequence() const
{
    return isNull() ? QKeySequence() : QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

KeyCombination KeyCombination::fromKeySequence(const QKeySequence &sequence)
{
    if (sequence.isEmpty())
        return {};
    const QKeyCombination first = sequence[0];
    return KeyCombination(first.key(), first.keyboardModifiers());
}

QVariantMap KeyCombination::toDictionary() const
{
    if (isNull())
        return {};
    const QString text = typedText(key);
    return {{QStringLiteral("keyCode"), key},
            {QStringLiteral("modifierFlags"), int(modifiers.toInt())},
            {QStringLiteral("characters"), text},
            {QStringLiteral("charactersIgnoringModifiers"), text}};
}

KeyCombination KeyCombination::fromDictionary(const QVariantMap &map)
{
    const QVariant code = map.value(QStringLiteral("keyCode"));
    if (!code.isValid() || code.isNull())
        return {};
    bool ok = false;
    const int key = code.toInt(&ok);
    if (!ok || key <= 0)
        return {};
    const int flags = map.value(QStringLiteral("modifierFlags")).toInt();
    return KeyCombination(key, Qt::KeyboardModifiers(flags));
}
