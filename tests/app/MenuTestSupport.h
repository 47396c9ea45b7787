// What a menu shows: its item titles ("-" for a separator) and the titles of its checked items.
#pragma once

#include <QAction>
#include <QMenu>
#include <QStringList>

namespace VornTest {

inline QStringList titles(QMenu *menu)
{
    QStringList out;
    for (QAction *item : menu->actions()) {
        out << (item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    return out;
}

inline QStringList checked(QMenu *menu)
{
    QStringList out;
    for (QAction *item : menu->actions()) {
        if (item->isChecked()) {
            out << item->text();
        }
    }
    return out;
}

} // namespace VornTest
