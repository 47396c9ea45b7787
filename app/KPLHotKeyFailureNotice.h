#pragma once

#include "platform/HotKeyCenter.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QString>

#include <functional>

// Tells the user that a global shortcut could not be had: which shortcut, why, and that a desktop
// shortcut running `vorn --quick-note` / `vorn --quick-search` does the same. Every failure is
// logged; the user is told once per shortcut and run, as a tray message while the status item
// shows, else on the main window's status line. A message that finds neither waits until one
// of them can show it (a main window is looked for again now and then, for a minute).
class KPLHotKeyFailureNotice
{
public:
    using Show = std::function<void(const QString &title, const QString &message)>;
    using StatusLine = std::function<bool(const QString &message)>;

    static KPLHotKeyFailureNotice &shared();

    KPLHotKeyFailureNotice();

    // Set by the status item while the tray shows it; an empty function when it goes.
    void setTrayMessageHook(Show show);
    // Shows a message on the main window's status line; false when there is no main window to
    // show it. By default the active (else the first visible) main window's status bar.
    void setStatusLineHook(StatusLine show);

    // Logs the failure of the shortcut `identifier` ("values.libraryQuickNote") and tells the user
    // unless this shortcut was told already. True when the user was told (or will be) of this one.
    bool report(const QString &identifier, const KeyCombination &combination, const QString &reason);
    // Registers through `center`; a refusal is reported. Returns what the centre answered.
    bool registerOrReport(HotKeyCenter *center, const QString &identifier, const KeyCombination &combination,
                          HotKeyCenter::Callback callback);
    // Reports the failures `center` finds later (a desktop that turns a shortcut down).
    void watch(HotKeyCenter *center);

    static QString title();
    static QString message(const QString &identifier, const KeyCombination &combination, const QString &reason);

    bool hasTold() const { return !m_told.isEmpty(); }
    QString pendingMessage() const { return m_pending.join(QLatin1Char('\n')); }
    // Forgets what was told (tests run several "runs" in one process).
    void resetForTesting();

private:
    void showPending();

    Show m_tray;
    StatusLine m_statusLine;
    QSet<QString> m_told;
    QStringList m_pending;
    // Owns the retries of a message that found no place to show yet.
    QObject m_retries;
    int m_retryCount = 0;
};
