#include "app/KPLHotKeyFailureNotice.h"
#include "app/KPLWindow.h"
#include "platform/NoHotKeyCenter.h"
#include "platform/RecordingHotKeyCenter.h"

#include <gtest/gtest.h>

#include <QStatusBar>

namespace {

const KeyCombination kCtrlAltK(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);

} // namespace

TEST(KPLHotKeyFailureNotice, NamesTheShortcutTheReasonAndTheCommandThatDoesTheSame)
{
    const struct {
        QString identifier;
        QString expected;
    } cases[] = {
        {QStringLiteral("values.libraryQuickNote"),
         QStringLiteral("The shortcut Ctrl+Alt+K for the quick note could not be set up: Ctrl+Alt+K is already in use. "
                        "A desktop shortcut that runs \"vorn --quick-note\" does the same.")},
        {QStringLiteral("values.libraryQuickSearch"),
         QStringLiteral("The shortcut Ctrl+Alt+K for the quick search could not be set up: Ctrl+Alt+K is already in "
                        "use. A desktop shortcut that runs \"vorn --quick-search\" does the same.")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLHotKeyFailureNotice::message(c.identifier, kCtrlAltK, QStringLiteral("Ctrl+Alt+K is already in use")),
                  c.expected);
    }
}

TEST(KPLHotKeyFailureNotice, TellsEachShortcutOnceAndWaitsForAPlaceToShowIt)
{
    KPLHotKeyFailureNotice notice;
    QStringList statusLines;
    bool windowShown = false;
    notice.setStatusLineHook([&](const QString &message) {
        if (windowShown)
            statusLines << message;
        return windowShown;
    });
    NoHotKeyCenter none;
    EXPECT_FALSE(notice.registerOrReport(&none, QStringLiteral("values.libraryQuickSearch"), kCtrlAltK, [] {}));
    EXPECT_TRUE(statusLines.isEmpty()) << "no main window yet";
    EXPECT_FALSE(notice.pendingMessage().isEmpty());

    // The status item appears: its tray message takes the waiting notice.
    QStringList trayMessages;
    notice.setTrayMessageHook([&](const QString &title, const QString &message) { trayMessages << title + ": " + message; });
    ASSERT_EQ(trayMessages.size(), 1);
    EXPECT_TRUE(trayMessages[0].startsWith(QStringLiteral("Global Shortcut Unavailable: The shortcut Ctrl+Alt+K for the "
                                                          "quick search")));
    EXPECT_TRUE(trayMessages[0].contains(NoHotKeyCenter::defaultReason()));

    // A later failure of the same shortcut is only logged; another shortcut's is told.
    EXPECT_FALSE(notice.registerOrReport(&none, QStringLiteral("values.libraryQuickSearch"), kCtrlAltK, [] {}));
    EXPECT_EQ(trayMessages.size(), 1);
    RecordingHotKeyCenter recording;
    recording.heldElsewhere << kCtrlAltK;
    windowShown = true;
    notice.setTrayMessageHook({});
    EXPECT_FALSE(notice.registerOrReport(&recording, QStringLiteral("values.libraryQuickNote"), kCtrlAltK, [] {}));
    EXPECT_FALSE(notice.registerOrReport(&recording, QStringLiteral("values.libraryQuickNote"), kCtrlAltK, [] {}));
    EXPECT_EQ(trayMessages.size(), 1);
    ASSERT_EQ(statusLines.size(), 1);
    EXPECT_TRUE(statusLines[0].contains(QStringLiteral("vorn --quick-note")));
    EXPECT_TRUE(notice.registerOrReport(&recording, QStringLiteral("values.libraryQuickNote"),
                                        KeyCombination(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier), [] {}));
}

TEST(KPLHotKeyFailureNotice, WithoutATrayTheMainWindowsStatusLineShowsIt)
{
    KPLHotKeyFailureNotice notice;
    KPLWindow window;
    window.show();
    EXPECT_TRUE(notice.report(QStringLiteral("values.libraryQuickNote"), kCtrlAltK, QStringLiteral("because")));
    EXPECT_TRUE(window.statusBar()->isVisible());
    EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("\"vorn --quick-note\"")));
    EXPECT_TRUE(notice.pendingMessage().isEmpty());
}
