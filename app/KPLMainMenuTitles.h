#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class QAction;

// The localised titles of the main menu, chosen by item tag (the QAction property "tag").
//
// Titles reach three levels: the top-level menus, their items, and the items of their submenus.
// Tags of 600 or less are never looked up. In the standard text submenus of the Edit menu (holders
// tagged 20000 and up) the items are numbered by position: separators skipped, the n-th item is
// titled from the holder's tag plus n.
class KPLMainMenuTitles
{
public:
    // Tag -> localisation key, every main-menu item the program lays out.
    static const QHash<int, QString> &keys();
    // Tag -> localised text (the key itself where the string table has none).
    static QHash<int, QString> table(const std::function<QString(const QString &key)> &lookup);
    // Retitles the menus whose menu actions are `topLevel` (in menu-bar order) from `table`.
    static void apply(const QList<QAction *> &topLevel, const QHash<int, QString> &table);

    // An item's tag; 0 when it has none.
    static int tagOf(const QAction *item);
};
