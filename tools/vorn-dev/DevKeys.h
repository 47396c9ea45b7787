#pragma once

#include <QKeyCombination>
#include <QString>

#include <optional>

class QObject;

// Keys named on vorn-dev command lines.
namespace DevKeys {

// The key of a name such as "Backtab", "Return" or "Ctrl+Z"; nullopt when it names none.
std::optional<QKeyCombination> keyNamed(const QString &name);
// The text a key event of `key` carries ("\r" for Return, "a" for A, ...); empty with Ctrl.
QString keyText(QKeyCombination key);
// Sends a press and a release of `key` to `receiver`.
void sendKey(QObject *receiver, QKeyCombination key);

} // namespace DevKeys
