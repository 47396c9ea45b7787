#pragma once

#include <QString>
#include <QStringList>

class QObject;

// Posted on the main thread when a backup ended (all its jobs done or stopped).
inline const QString KPLBackupDidFinishNotification = QStringLiteral("KPLBackupDidFinishNotification");

// The scheduled library backup, as start-up and quitting call it.
class KPLBackupInterface
{
public:
    virtual ~KPLBackupInterface() = default;
    // Arms the repeating backup timer (every `backupPerMinutes` minutes).
    virtual void setupBackupTimer() = 0;
    virtual void invalidateBackupTimer() = 0;
    // The settings changed `backupPerMinutes`: re-arms the timer with the new interval.
    virtual void backupIntervalDidChange() { setupBackupTimer(); }
    // One backup now.
    virtual void doBackupAction(QObject *sender) = 0;
    // At quit, after the last backup was started: gives its jobs time to end.
    virtual void waitForBackupsAtQuit() {}
    // What failed in the last backup that ended, one "Backup to %@ failed: %@" line per backup
    // folder (or the daily copy); empty when it all went well or none ended yet.
    virtual QStringList lastBackupFailures() const { return {}; }
};
