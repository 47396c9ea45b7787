#include "tools/vorn-dev/DevKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMetaEnum>

namespace DevKeys {

std::optional<QKeyCombination> keyNamed(const QString &name)
{
    const QKeySequence sequence = QKeySequence::fromString(name, QKeySequence::PortableText);
    if (sequence.count() == 1 && sequence[0].key() != Qt::Key_unknown) {
        return sequence[0];
    }
    const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
    bool ok = false;
    const int value = keys.keyToValue((QStringLiteral("Key_") + name).toLatin1().constData(), &ok);
    if (ok) {
        return QKeyCombination(Qt::Key(value));
    }
    return std::nullopt;
}

QString keyText(QKeyCombination key)
{
    if (key.keyboardModifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        return {};
    }
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    default:
        break;
    }
    const int code = int(key.key());
    if (code >= 0x20 && code < 0x1000000) {
        const QString text = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        return (key.keyboardModifiers() & Qt::ShiftModifier) ? text.toUpper() : text.toLower();
    }
    return {};
}

void sendKey(QObject *receiver, QKeyCombination key)
{
    QKeyEvent press(QEvent::KeyPress, int(key.key()), key.keyboardModifiers(), keyText(key));
    QApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, int(key.key()), key.keyboardModifiers(), keyText(key));
    QApplication::sendEvent(receiver, &release);
}

} // namespace DevKeys
