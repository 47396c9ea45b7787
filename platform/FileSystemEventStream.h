#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// Follows the changes inside folder trees of the disk (inotify). A stream watches every folder
// below its roots: hidden folders are left out, links to folders are followed, and a folder is
// watched once however many paths lead to it. Folders that appear later (made or moved in) are
// watched as they arrive, and the entries they already hold are reported.
//
// Reported, each with the entry's path: an entry made, deleted, moved in or out, written and
// closed, or its attributes changed. When the system dropped events, every watched folder is
// reported as a folder that must be read again. A root that is deleted, moved away or unmounted
// is no longer watched; when no root is left the stream ends.
//
// Events reach the listener on the main thread, gathered for `latency` seconds from the first
// event of a batch, each path once per batch. All streams share one inotify instance, read by one
// background thread, which also places the watches: the main thread never walks a tree.
//
// Streams are made, used and destroyed on the main thread.
class FileSystemEventStream : public QObject
{
    Q_OBJECT
public:
    // `path` changed; with `isFolder` the folder `path` itself must be read again.
    using Listener = std::function<void(const QString &path, bool isFolder)>;

    explicit FileSystemEventStream(QObject *parent = nullptr);
    ~FileSystemEventStream() override;

    void setLatency(double seconds);
    double latency() const { return m_latency; }
    void setListener(Listener listener) { m_listener = std::move(listener); }

    // Starts watching the trees of `roots`; only events from now on are reported. False (and
    // nothing changes) when the stream already watches, when `roots` is empty, or when the system
    // gives no inotify instance.
    bool start(const QStringList &roots);
    // Stops watching; events not yet delivered are dropped.
    void stop();
    // From `start` until `stop`, or until every root has vanished.
    bool isWatching() const { return m_watching; }
    QStringList roots() const { return m_roots; }
    // The folders watched when the last start finished placing its watches.
    int watchedFolderCount() const { return m_watchedFolderCount; }

    // One delivered event (for the background thread's hand-over).
    struct Event {
        QString path;
        bool isFolder = false;
    };

signals:
    // The watches of the last start are placed.
    void watchesPlaced(int folders);
    // Every root vanished: the stream stopped by itself.
    void ended();

private:
    friend struct FileSystemEventStreamDelivery;
    void receive(quint64 generation, const QList<Event> &events);
    void receivePlaced(quint64 generation, int folders);
    void receiveEnded(quint64 generation);

    int m_id;
    quint64 m_generation = 0;
    double m_latency = 1.0;
    bool m_watching = false;
    int m_watchedFolderCount = 0;
    QStringList m_roots;
    Listener m_listener;
};
