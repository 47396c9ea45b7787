#include "app/KPLShortcutValidator.h"

#include "core/LocalizedStrings.h"
#include "platform/HotKeyCenter.h"

#include <QAction>
#include <QKeySequence>

KPLShortcutValidator::KPLShortcutValidator(MenuItems menuItems) : m_menuItems(std::move(menuItems)) {}

bool KPLShortcutValidator::isTaken(const KeyCombination &combination, const QString &exceptIdentifier,
                                   Refusal *refusal) const
{
    if (combination.isNull()) {
        return false;
    }
    const QString keys = combination.toKeySequence().toString(QKeySequence::NativeText);
    const QString title = KPLLocalizedString(QStringLiteral("The shortcut \"%1\" can't be used.")).arg(keys);
    const QList<QAction *> items = m_menuItems ? m_menuItems() : QList<QAction *>();
    for (const QAction *item : items) {
        for (const QKeySequence &sequence : item->shortcuts()) {
            if (sequence.count() == 1 && KeyCombination::fromKeySequence(sequence) == combination) {
                if (refusal) {
                    QString name = item->text();
                    name.remove(QLatin1Char('&'));
                    *refusal = {title, KPLLocalizedString(QStringLiteral("It is the shortcut of the menu item \"%1\"."))
                                           .arg(name)};
                }
                return true;
            }
        }
    }
    if (HotKeyCenter::shared()->isTaken(combination, exceptIdentifier)) {
        if (refusal) {
            *refusal = {title, KPLLocalizedString(
                                   QStringLiteral("Another application or another global shortcut of Vorn uses it."))};
        }
        return true;
    }
    return false;
}
