#include "app/WindowCommands.h"

#include "app/KPLBaseWindowControllerInterface.h"
#include "platform/ActionDispatcher.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

void WindowCommands::closeCurrentTab(QObject *sender)
{
    QWidget *window = QApplication::activeWindow();
    if (!window) {
        return;
    }
    auto *controller = dynamic_cast<QObject *>(KPLBaseWindowControllerInterface::forWidget(window));
    if (controller && ActionDispatcher::answers(controller, QStringLiteral("closeCurrentTab:"))) {
        QMetaObject::invokeMethod(controller, "closeCurrentTab", Qt::DirectConnection, Q_ARG(QObject *, sender));
        return;
    }
    window->close();
}

void WindowCommands::performClose()
{
    if (QWidget *window = QApplication::activeWindow()) {
        window->close();
    }
}

void WindowCommands::performMiniaturize()
{
    if (QWidget *window = QApplication::activeWindow()) {
        window->showMinimized();
    }
}

void WindowCommands::performZoom()
{
    if (QWidget *window = QApplication::activeWindow()) {
        if (window->isMaximized()) {
            window->showNormal();
        } else {
            window->showMaximized();
        }
    }
}

void WindowCommands::arrangeInFront()
{
    const QList<KPLBaseWindowControllerInterface *> windows = KPLBaseWindowControllerInterface::orderedWindowControllers();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        (*it)->makeKeyAndOrderFront(nullptr);
    }
}

bool WindowCommands::hasKeyWindow()
{
    return QApplication::activeWindow() != nullptr;
}
