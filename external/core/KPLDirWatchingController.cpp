#include "external/core/KPLDirWatchingController.h"

#include "external/core/KPLExternalSourceItemManager.h"

#include "external/core/KPLExternalCategoryItem.h"
#include "platform/Bookmark.h"
#include "platform/Dispatch.h"
#include "platform/FileSystemEventStream.h"
#include "platform/MountTableWatcher.h"
#include "platform/NotificationCenter.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

KPLDirWatchingController::KPLDirWatchingController(KPLExternalSourceItemManager *list, double latency, double window,
                                                   QObject *parent)
    : QObject(parent), m_list(list), m_latency(latency), m_window(window)
{
    m_dispatchChangeTimer = new QTimer(this);
    m_dispatchChangeTimer->setSingleShot(true);
    m_dispatchChangeTimer->setTimerType(Qt::PreciseTimer);
    m_dispatchChangeTimer->setInterval(int(std::lround(std::max(0.0, m_window) * 1000)));
    connect(m_dispatchChangeTimer, &QTimer::timeout, this, &KPLDirWatchingController::dispatchChangeTimerFire);

    // A disk plugged in or out: folders may be back (or gone).
    m_mounts = new MountTableWatcher(QStringLiteral("/proc/self/mountinfo"), this);
    connect(m_mounts, &MountTableWatcher::mountsChanged, this, &KPLDirWatchingController::setupEventListernerPaths);

    setupEventListernerPaths();
}

KPLDirWatchingController::~KPLDirWatchingController()
{
    m_dispatchChangeTimer->stop();
    for (auto it = m_externalSourceBookmarkURLsDic.cbegin(); it != m_externalSourceBookmarkURLsDic.cend(); ++it) {
        stopAccessingSecurityScopedResourceByPath(it.key());
    }
}

void KPLDirWatchingController::setupEventListernerPaths()
{
    updateBookmarkURLs();
    if (m_currentWatchingPaths.isEmpty()) {
        // The last folder's stream keeps running; its requests name folders nobody shows.
        return;
    }
    setEventListenerPaths(m_currentWatchingPaths);
}

void KPLDirWatchingController::updateBookmarkURLs()
{
    m_currentWatchingPaths.clear();
    if (!m_list) {
        return;
    }
    for (const KPLExternalSourceItemPtr &item : m_list->items()) {
        if (item->bookmarkData().isEmpty()) {
            continue;
        }
        const QString path = Bookmark::resolve(item->bookmarkData());
        if (path.isEmpty()) {
            continue;
        }
        m_currentWatchingPaths.append(path);
        if (!m_externalSourceBookmarkURLsDic.contains(path)) {
            m_externalSourceBookmarkURLsDic.insert(path, QUrl::fromLocalFile(path));
        }
    }
}

FileSystemEventStream *KPLDirWatchingController::makeStream(const QString &path)
{
    auto *stream = new FileSystemEventStream(this);
    stream->setLatency(m_latency);
    stream->setListener([this](const QString &changed, bool isFolder) { eventListenerDidReceiveEvent(changed, isFolder); });
    connect(stream, &FileSystemEventStream::watchesPlaced, this, [this, stream] { streamPlaced(stream); });
    m_dicEvents.insert(path, stream);
    return stream;
}

void KPLDirWatchingController::setEventListenerPaths(const QStringList &paths)
{
    QSet<QString> wanted;
    for (const QString &path : paths) {
        wanted.insert(path);
        FileSystemEventStream *stream = m_dicEvents.value(path);
        if (stream && stream->isWatching()) {
            continue;
        }
        if (!stream) {
            stream = makeStream(path);
        }
        startAccessingSecurityScopedResourceByPath(path);
        if (stream->start({path})) {
            m_placing.insert(stream);
        }
    }
    for (const QString &path : std::as_const(m_eventListenerPaths)) {
        if (wanted.contains(path)) {
            continue;
        }
        if (FileSystemEventStream *stream = m_dicEvents.value(path)) {
            stream->stop();
            m_placing.remove(stream);
            stopAccessingSecurityScopedResourceByPath(path);
        }
    }
    m_eventListenerPaths = paths;
}

void KPLDirWatchingController::streamPlaced(FileSystemEventStream *stream)
{
    if (!m_placing.remove(stream) || !m_placing.isEmpty()) {
        return;
    }
    int folders = 0;
    int directories = 0;
    for (const QString &path : std::as_const(m_eventListenerPaths)) {
        const FileSystemEventStream *s = m_dicEvents.value(path);
        if (s && s->isWatching()) {
            ++folders;
            directories += s->watchedFolderCount();
        }
    }
    emit watchesPlaced(folders, directories);
}

void KPLDirWatchingController::startAccessingSecurityScopedResourceByPath(const QString &path)
{
    if (m_externalSourceBookmarkURLsDic.contains(path)) {
        m_accessing.insert(path);
    }
}

void KPLDirWatchingController::stopAccessingSecurityScopedResourceByPath(const QString &path)
{
    if (m_externalSourceBookmarkURLsDic.contains(path)) {
        m_accessing.remove(path);
    }
}

void KPLDirWatchingController::eventListenerDidReceiveEvent(const QString &path, bool isFolder)
{
    if (path.isEmpty()) {
        return;
    }
    // A folder to read as a whole is kept with a trailing "/": its "parent" is itself.
    const QString key = isFolder && !path.endsWith(QLatin1Char('/')) ? path + QLatin1Char('/') : path;
    if (!m_changeFileSet.contains(key)) {
        m_changeFileSet.insert(key);
        m_arrChangeFiles.append(key);
    }
    if (!m_dispatchChangeTimer->isActive()) {
        m_dispatchChangeTimer->start();
    }
}

bool KPLDirWatchingController::isDispatchPending() const
{
    return m_dispatchChangeTimer->isActive();
}

void KPLDirWatchingController::dispatchChangeTimerFire()
{
    m_dispatchChangeTimer->stop();
    const QStringList paths = m_arrChangeFiles;
    m_arrChangeFiles.clear();
    m_changeFileSet.clear();
    Dispatch::globalAsync([paths] {
        const QStringList folders = changedFolders(paths);
        Dispatch::mainAsync([folders] {
            NotificationCenter::defaultCenter().post(kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification,
                                                     nullptr, {{QStringLiteral("changePaths"), folders}});
        });
    });
}

QStringList KPLDirWatchingController::changedFolders(const QStringList &paths)
{
    QSet<QString> folders;
    folders.reserve(paths.size());
    for (const QString &path : paths) {
        QString folder;
        if (path.endsWith(QLatin1Char('/'))) {
            folder = path.size() > 1 ? path.chopped(1) : path;
        } else {
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            if (slash < 0) {
                continue;
            }
            folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
        }
        folders.insert(folder);
    }
    QStringList sorted(folders.cbegin(), folders.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}
