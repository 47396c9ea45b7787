#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;
class QTimer;

// Tells when single files may have changed on disk: written, their attributes changed, replaced
// by a new file (editors and `sed -i` write a new file and rename it over the old one), deleted,
// or made again. Each file is watched together with its folder, so a file that is replaced, or
// deleted and made again, stays watched under its path.
//
// Each owner (a document) watches one path at a time; paths are counted, so two owners of one
// file share its watch, and an owner that is destroyed stops watching. The events of a burst are
// gathered for `settleMs` from the first one and reported once per path. A report says only that
// the file may differ: the owner compares it with what it knows.
//
// One watcher serves the process (one inotify instance for all files). Main thread only.
class FileChangeWatcher : public QObject
{
    Q_OBJECT
public:
    explicit FileChangeWatcher(int settleMs = 100, QObject *parent = nullptr);
    ~FileChangeWatcher() override;

    // The process's watcher, owned by the application object; null without one, and off the
    // main thread.
    static FileChangeWatcher *shared();

    // `owner` watches `path` from now on instead of the path it watched before; an empty path
    // stops its watching.
    void watch(QObject *owner, const QString &path);
    void unwatch(QObject *owner) { watch(owner, QString()); }
    // The paths watched for some owner.
    QStringList watchedPaths() const { return m_fileRefs.keys(); }

signals:
    // The files at these paths may have changed.
    void filesMayHaveChanged(const QStringList &paths);

private:
    void addFile(const QString &path);
    void removeFile(const QString &path);
    // Points the file's watch at whatever file is at its path now.
    void rewatch(const QString &path);
    void fileChanged(const QString &path);
    void directoryChanged(const QString &directory);
    void note(const QString &path);
    void deliver();

    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
    QHash<QObject *, QString> m_owners;
    QHash<QString, int> m_fileRefs;
    // The watched files of each watched folder.
    QHash<QString, QSet<QString>> m_folders;
    QStringList m_pending;
};
