#pragma once

#include <QSet>
#include <QString>

#include <functional>

class QSystemTrayIcon;

// Tells the user that a global shortcut could not be had: which one, why, and that a desktop
// shortcut running `vorn --quick-note` or `vorn --quick-search` does the same. Every failure is
// logged; the user is told once per run for each shortcut: as a message of the status icon when
// it shows, else on the status line of the active main window.
class KPLHotKeyFailureNotice
{
public:
    // The text told for the shortcut `key` ("libraryQuickNote", "libraryQuickSearch").
    static QString messageFor(const QString &key, const QString &keys, const QString &reason);

    // Where the message goes; the default shows it on the status icon, else the status line.
    using Teller = std::function<void(const QString &message, QSystemTrayIcon *tray)>;
    void setTeller(Teller teller) { m_teller = std::move(teller); }

    // Logs the failure and tells it unless this shortcut was told already. True when told.
    bool report(const QString &key, const QString &keys, const QString &reason, QSystemTrayIcon *tray);

private:
    QSet<QString> m_told;
    Teller m_teller;
};
