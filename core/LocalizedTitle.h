#pragma once

#include <QString>
#include <QStringList>

// Texts of the string table for widgets that read "&" as the mark of a shortcut letter (menu
// titles and items, buttons, check boxes, group boxes, tabs). The program marks no shortcut
// letters: every "&" in such a text is meant to show.

// `text` with every "&" doubled, so that it shows as it is.
QString KPLMnemonicSafe(QString text);

// The localised text of `key` (KPLLocalizedString) made safe that way.
QString KPLLocalizedTitle(const QString &key);

// The keys looked up in the program's table so far that have no text of their own (they show as
// they are), in the order first asked for. Safe from any thread.
QStringList KPLLocalizedStringMisses();
