#include "app/CommandKeyMonitor.h"

#include "app/KPLEditorLinkClickable.h"
#include "platform/NotificationCenter.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace {

bool isCtrlAlone(Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers counted =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::GroupSwitchModifier;
    return (modifiers & counted) == Qt::ControlModifier;
}

} // namespace

CommandKeyMonitor::CommandKeyMonitor(QObject *parent) : QObject(parent)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        app->installEventFilter(this);
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) {
                modifiersChanged(Qt::NoModifier, false);
            }
        });
    }
}

CommandKeyMonitor::~CommandKeyMonitor()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

void CommandKeyMonitor::modifiersChanged(Qt::KeyboardModifiers modifiers, bool isPress)
{
    if (isCtrlAlone(modifiers)) {
        if (isPress) {
            m_isCommadKeyDown = true;
            NotificationCenter::defaultCenter().post(kKPLTheEditorLinkEnableClickableNotification);
        }
        return;
    }
    if (m_isCommadKeyDown) {
        m_isCommadKeyDown = false;
        NotificationCenter::defaultCenter().post(kKPLTheEditorLinkDisableClickableNotification);
    }
}

bool CommandKeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // Every key event reaches the filter once per widget it travels through; only the one sent to
    // a window counts, so each key press is seen once.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Pressing or releasing a modifier key changes the held keys as a key press does.
        const bool modifierKey = key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control
                                 || key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta
                                 || key->key() == Qt::Key_AltGr || key->key() == Qt::Key_CapsLock;
        modifiersChanged(key->modifiers(), event->type() == QEvent::KeyPress || modifierKey);
    }
    return QObject::eventFilter(watched, event);
}
