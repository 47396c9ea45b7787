#include "platform/MenuLifetime.h"

#include <QMenu>

void MenuLifetime::deleteWhenClosed(QMenu *menu)
{
    if (!menu) {
        return;
    }
    if (menu->isVisible()) {
        QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater, Qt::QueuedConnection);
        return;
    }
    menu->deleteLater();
}
