#pragma once

#include "app/AppDelegatePointer.h"
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class AppDelegate;
class QTimer;
class SerialQueue;

// Posted on the main thread when a backup ended (all its jobs done or stopped).
inline const QString KPLBackupDidFinishNotification = QStringLiteral("KPLBackupDidFinishNotification");

// The scheduled backup of the main library.
//
// Every `backupPerMinutes` minutes (30 when the setting is 0 or less; the first time one interval
// after start or after the setting changed), and once more at quit, a backup:
// - makes the day's copy of the database "mainlib-yyyy-MM-dd.db" in the caches folder, once a day;
// - mirrors the library into each of the up to three backup folders: `docs` and `metadata` through
//   `rsync -a --delete`, `mainlib.db` as a consistent copy (DatabaseCopy).
// Nothing of this runs on the main thread but the few checks of a tick: the daily copy has a queue
// of its own, and every backup folder has one, so the folders are written side by side.
//
// A backup folder is mirrored only when it is one of this library's: it holds the marker
// ".vorn-backup" naming the library (LibraryIdentity, which the data folder keeps for a library
// that can't hold it, such as a read-only one; written by its first backup, and into the marker of
// an older backup that names none), or none of `docs`, `metadata` and `mainlib.db` yet. The marker
// and the library's identity are written as files of their own, never through a link there. A
// folder whose marker names another library is refused, and so is a folder that holds the library
// or lies inside it. The library's database tells a document deleted on purpose (no longer listed:
// its file goes from the backup too) from a lost one: the backup keeps its copy of the file of a
// document the database still lists, mirrors everything else, and fails naming the lost files at
// every run; every mirror is refused while `docs` is missing or holds no document the database
// lists. A refused folder keeps its documents, database and metadata as they were. The user is told
// of a refusal, and of lost documents, when it happens, once per folder and cause (a set of lost
// files) until that folder is backed up again. A tick that finds a folder's previous backup still
// running leaves that folder out. `backupLastBackupDate` is written only when at least one backup
// folder is set and the daily copy and every set backup folder succeeded; each failure is logged
// as "Backup to %@ failed: %@".
class KPLBackup : public QObject
{
    Q_OBJECT
public:
    // What happened to one backup folder.
    struct SlotReport {
        int number = 0;   // 1, 2 or 3
        QString path;     // the folder as stored
        QString state;    // "ok", "refused", "failed", or "skipped" (its last backup still runs)
        QString reason;   // why, unless ok
        QString cause;    // what kind of refusal: the user is told of each once per folder
    };
    // What one backup did, once all its jobs ended.
    struct Report {
        bool invalidLibrary = false; // no backup at all
        QString dailyPath;
        QString dailyState;          // "created", "kept" or "failed"
        QString dailyReason;
        QList<SlotReport> mirrors;   // one per set backup slot, in slot order
        QDateTime lastBackupDate;    // the date written; invalid when it was left unchanged
    };

    explicit KPLBackup(AppDelegate *app, QObject *parent = nullptr);
    ~KPLBackup() override;

    // Seconds between backups for a `backupPerMinutes` value: 1800 for 0 or less.
    static qint64 intervalSecondsForMinutes(qint64 minutes);

    // Arms the repeating backup timer (every `backupPerMinutes` minutes).
    void setupBackupTimer();
    void invalidateBackupTimer();
    // One backup now.
    void doBackupAction(QObject *sender);
    // At quit, after the last backup was started: waits up to 60 s for the running jobs, stops
    // what still runs, and writes the date of the backups that completed.
    void waitForBackupsAtQuit();

    // The settings handler saw `backupPerMinutes` change: a new value re-arms the timer (it
    // starts from zero); the same value leaves it as it is.
    void backupIntervalDidChange();
    // What failed in the last backup that ended, one "Backup to %@ failed: %@" line per backup
    // folder (or the daily copy); empty when it all went well or none ended yet.
    QStringList lastBackupFailures() const { return m_lastFailures; }

    // Why `folder` may not receive the backup of library `lib`: it holds the library or lies
    // inside it, it holds `docs`, `metadata` or `mainlib.db` without the marker of our backups
    // (`--delete` would remove them), or its marker names another library (LibraryIdentity).
    // `reason` gets the text of a refusal.
    enum class FolderRefusal { None, HoldsLibrary, InsideLibrary, ForeignContents, OtherLibrary };
    static FolderRefusal refusalForBackupFolder(const QString &lib, const QString &folder, QString *reason = nullptr);

    // One backup as the timer runs it; `completion` gets its report on the main thread.
    void doBackupActionWithCompletion(std::function<void(const Report &)> completion);
    // Waits (on the main thread) up to `msecs` for every job, then reports the backups whose jobs
    // all ended. False when jobs were still running.
    bool waitForBackupJobs(int msecs);
    // Stops the running jobs (rsync is ended, a database copy gives up at its next wait).
    void stopBackupJobs();

    // The armed timer's interval in seconds; 0 when no timer is armed.
    qint64 timerIntervalSeconds() const;
    // How often a settings change re-armed the timer.
    int rearmedCount() const { return m_rearmed; }

    struct Shared;
    struct Run;

private:
    SerialQueue *queueFor(const QString &key);
    void finishRun(const std::shared_ptr<Run> &run);
    // Tells the user of the refusals not told yet (once per folder and cause, until that folder
    // is backed up again); nothing while quitting.
    void tellRefusals(const Report &report);

    AppDelegatePointer m_app;
    QTimer *m_timer = nullptr;
    qint64 m_backupPerMinutes = 0;
    int m_rearmed = 0;
    std::shared_ptr<Shared> m_shared;
    std::map<QString, std::unique_ptr<SerialQueue>> m_queues;
    QList<std::shared_ptr<Run>> m_runs;
    QStringList m_lastFailures;
    QSet<QString> m_toldRefusals;
    bool m_quitting = false;
};
