#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

class FileSystemEventStream;
class KPLExternalSourceItemManager;
class MountTableWatcher;
class QTimer;

// Follows the changes inside the added folders: one event stream per folder (made once, kept
// while stopped and reused), the changed paths of a window gathered, reduced to the folders whose
// listing may have changed and posted as one rescan request,
// `kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification` with
// {"changePaths": folder paths, sorted}. A burst of changes in one folder costs one request that
// names it once.
//
// A stream whose folder vanished ends; when the mount table changes the list is read again, which
// restarts the streams of folders that are back. Main thread only.
class KPLDirWatchingController : public QObject
{
    Q_OBJECT
public:
    // Reads `list` at once and watches its folders. `latency`: how long each stream gathers
    // events before handing them over; `window`: how long the controller gathers paths from the
    // first one before it sends a request (seconds).
    explicit KPLDirWatchingController(KPLExternalSourceItemManager *list, double latency = 1.0, double window = 1.3,
                                      QObject *parent = nullptr);
    ~KPLDirWatchingController() override;

    // Reads the folder list again and watches exactly its folders that can be found; with none,
    // the watched set stays as it was.
    void setupEventListernerPaths();
    // The re-read step: the paths of the listed folders whose bookmark resolves.
    void updateBookmarkURLs();
    // Starts and stops streams so that exactly these folders are watched.
    void setEventListenerPaths(const QStringList &paths);
    // Bookkeeping of the access to a folder (the folders carry no access scope here).
    void startAccessingSecurityScopedResourceByPath(const QString &path);
    void stopAccessingSecurityScopedResourceByPath(const QString &path);

    // A changed path from a stream: collected for the window (with `isFolder`, the folder itself
    // is to be read again).
    void eventListenerDidReceiveEvent(const QString &path, bool isFolder);
    // Ends the window: the collected paths go out as one request.
    void dispatchChangeTimerFire();

    QHash<QString, QUrl> externalSourceBookmarkURLsDic() const { return m_externalSourceBookmarkURLsDic; }
    QStringList currentWatchingPaths() const { return m_currentWatchingPaths; }
    QStringList eventListenerPaths() const { return m_eventListenerPaths; }
    // The stream of a folder, made when the folder was first watched; null before.
    FileSystemEventStream *streamForPath(const QString &path) const { return m_dicEvents.value(path); }
    QStringList arrChangeFiles() const { return m_arrChangeFiles; }
    bool isDispatchPending() const;
    // Streams started by the last re-read are still placing their watches.
    bool isPlacingWatches() const { return !m_placing.isEmpty(); }
    QSet<QString> accessingPaths() const { return m_accessing; }

    // The parent folders of the paths (a path ending in "/" names its folder itself), each once,
    // sorted by UTF-16 code units.
    static QStringList changedFolders(const QStringList &paths);

signals:
    // The streams started by the last re-read have placed their watches: `folders` streams
    // watch `directories` folders in all.
    void watchesPlaced(int folders, int directories);

private:
    FileSystemEventStream *makeStream(const QString &path);
    void streamPlaced(FileSystemEventStream *stream);

    KPLExternalSourceItemManager *m_list;
    double m_latency;
    double m_window;
    QHash<QString, QUrl> m_externalSourceBookmarkURLsDic;
    QStringList m_currentWatchingPaths;
    QStringList m_eventListenerPaths;
    QHash<QString, FileSystemEventStream *> m_dicEvents;
    QStringList m_arrChangeFiles;
    QSet<QString> m_changeFileSet;
    QTimer *m_dispatchChangeTimer = nullptr;
    QSet<QString> m_accessing;
    QSet<FileSystemEventStream *> m_placing;
    MountTableWatcher *m_mounts = nullptr;
};
