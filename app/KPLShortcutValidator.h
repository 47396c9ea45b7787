#pragma once

#include "platform/KeyCombination.h"

#include <QList>
#include <QString>

#include <functional>

class QAction;

// Tells whether a recorded shortcut is taken: by an item of the main menu (its key), or, as the
// global hot-key centre reports, by another application or another of our global shortcuts.
class KPLShortcutValidator
{
public:
    using MenuItems = std::function<QList<QAction *>()>;
    explicit KPLShortcutValidator(MenuItems menuItems);

    struct Refusal {
        QString title;
        QString message;
    };
    // True when `combination` is taken; the shortcut known as `exceptIdentifier` to the hot-key
    // centre (the one being replaced) does not count. `refusal` gets what to tell the user.
    bool isTaken(const KeyCombination &combination, const QString &exceptIdentifier, Refusal *refusal = nullptr) const;

private:
    MenuItems m_menuItems;
};
