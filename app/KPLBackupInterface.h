#pragma once

class QObject;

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
};
