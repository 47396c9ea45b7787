#include "KPLDocumentControllerInterface.h"

#include "KPLLibraryWindowControllerInterface.h"

#include <QHash>
#include <QObject>
#include <QWidget>

namespace {

QHash<const QWidget *, KPLBaseWindowControllerInterface *> &controllers()
{
    static QHash<const QWidget *, KPLBaseWindowControllerInterface *> table;
    return table;
}

} // namespace

bool KPLBaseWindowControllerInterface::isLibraryWindow() const
{
    return dynamic_cast<const KPLLibraryWindowControllerInterface *>(this) != nullptr;
}

KPLBaseWindowControllerInterface *KPLBaseWindowControllerInterface::forWidget(const QWidget *widget)
{
    if (!widget) {
        return nullptr;
    }
    return controllers().value(widget->window(), nullptr);
}

void KPLBaseWindowControllerInterface::setControllerForWindow(QWidget *window, KPLBaseWindowControllerInterface *controller)
{
    if (!window) {
        return;
    }
    if (!controller) {
        controllers().remove(window);
        return;
    }
    if (!controllers().contains(window)) {
        QObject::connect(window, &QObject::destroyed, [window] { controllers().remove(window); });
    }
    controllers().insert(window, controller);
}
