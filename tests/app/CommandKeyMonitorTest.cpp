#include "app/CommandKeyMonitor.h"
#include "app/KPLEditorLinkClickable.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace {

// Records the two link notifications as "+" (enable) and "-" (disable).
struct LinkNotifications : QObject {
    QString seen;
    LinkNotifications()
    {
        NotificationCenter::defaultCenter().addObserver(this, kKPLTheEditorLinkEnableClickableNotification,
                                                        [this](const Notification &) { seen += '+'; });
        NotificationCenter::defaultCenter().addObserver(this, kKPLTheEditorLinkDisableClickableNotification,
                                                        [this](const Notification &) { seen += '-'; });
    }
    ~LinkNotifications() override { NotificationCenter::defaultCenter().removeObserver(this); }
};

} // namespace

TEST(CommandKeyMonitor, CtrlAloneMakesLinksClickableUntilItIsReleasedOrJoined)
{
    CommandKeyMonitor monitor;
    LinkNotifications notes;
    QWindow window;
    const auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, key, modifiers);
        QCoreApplication::sendEvent(&window, &event);
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const struct Step {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers; // as the platform gives them: before a modifier key's event
        const char *expected; // notifications so far
        bool down;
    } steps[] = {
        {QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "", false},
        {QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, "+", true},
        {QEvent::KeyPress, Qt::Key_S, ctrl | Qt::KeypadModifier, "++", true}, // every press posts
        {QEvent::KeyRelease, Qt::Key_S, ctrl, "++", true},
        {QEvent::KeyPress, Qt::Key_Shift, ctrl, "++-", false}, // joined: once
        {QEvent::KeyPress, Qt::Key_X, ctrl | Qt::ShiftModifier, "++-", false},
        {QEvent::KeyRelease, Qt::Key_Shift, ctrl | Qt::ShiftModifier, "++-+", true}, // Ctrl alone again
        {QEvent::KeyRelease, Qt::Key_Control, ctrl, "++-+-", false},
        {QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "++-+-", false},
        {QEvent::KeyPress, Qt::Key_Control, Qt::AltModifier, "++-+-", false},
    };
    for (const Step &s : steps) {
        send(s.type, s.key, s.modifiers);
        EXPECT_EQ(notes.seen, QString::fromLatin1(s.expected)) << "after key " << s.key;
        EXPECT_EQ(monitor.isCommadKeyDown(), s.down) << "after key " << s.key;
    }
}

TEST(CommandKeyMonitor, TurningInactiveWhileCtrlIsHeldMakesLinksPlainOnce)
{
    CommandKeyMonitor monitor;
    LinkNotifications notes;
    monitor.modifiersChanged(Qt::ControlModifier, true);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(notes.seen, QStringLiteral("+-"));
    EXPECT_FALSE(monitor.isCommadKeyDown());
}
