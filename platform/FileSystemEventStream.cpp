#include "platform/FileSystemEventStream.h"

#include "platform/DirectoryWalk.h"
#include "platform/Dispatch.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFileSystemEvents, "vorn.platform.fsevents")

using Clock = std::chrono::steady_clock;

// Hands what the background thread found to the stream objects, on the main thread.
struct FileSystemEventStreamDelivery {
    static QHash<int, FileSystemEventStream *> &streams()
    {
        static QHash<int, FileSystemEventStream *> registry;
        return registry;
    }
    static void events(int id, quint64 generation, const QList<FileSystemEventStream::Event> &events)
    {
        Dispatch::mainAsync([id, generation, events] {
            if (FileSystemEventStream *stream = streams().value(id)) {
                stream->receive(generation, events);
            }
        });
    }
    static void placed(int id, quint64 generation, int folders)
    {
        Dispatch::mainAsync([id, generation, folders] {
            if (FileSystemEventStream *stream = streams().value(id)) {
                stream->receivePlaced(generation, folders);
            }
        });
    }
    static void ended(int id, quint64 generation)
    {
        Dispatch::mainAsync([id, generation] {
            if (FileSystemEventStream *stream = streams().value(id)) {
                stream->receiveEnded(generation);
            }
        });
    }
};

namespace {

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// What the background thread knows of one started stream.
struct StreamState {
    int id = 0;
    quint64 generation = 0;
    QStringList roots;
    Clock::duration latency{};
    QHash<int, QString> folderOfWatch; // watch descriptor -> folder path
    QHash<QString, int> watchOfFolder; // folder path -> watch descriptor
    QList<FileSystemEventStream::Event> pending;
    QSet<QString> pendingKeys;
    Clock::time_point deadline;
    bool limitLogged = false;
};

enum class AddResult { Added, AlreadyWatched, Failed, LimitReached };

// The one inotify instance of the process and the thread that reads it.
class Hub
{
public:
    static Hub &shared()
    {
        // Never destroyed: the thread may still wait in poll() while the process exits.
        static Hub *hub = new Hub;
        return *hub;
    }

    bool isUsable() const { return m_inotify >= 0 && m_wake >= 0; }

    void start(int id, quint64 generation, const QStringList &roots, double latency)
    {
        Command c;
        c.kind = Command::Start;
        c.id = id;
        c.generation = generation;
        c.roots = roots;
        c.latency = latency;
        push(std::move(c));
    }

    void stop(int id)
    {
        Command c;
        c.kind = Command::Stop;
        c.id = id;
        push(std::move(c));
    }

private:
    struct Command {
        enum Kind { Start, Stop } kind = Start;
        int id = 0;
        quint64 generation = 0;
        QStringList roots;
        double latency = 0;
    };

    Hub()
    {
        m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify < 0) {
            qCWarning(lcFileSystemEvents, "no inotify instance: %s", std::strerror(errno));
            return;
        }
        m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wake < 0) {
            qCWarning(lcFileSystemEvents, "no event descriptor: %s", std::strerror(errno));
            return;
        }
        m_thread = std::thread([this] { run(); });
        m_thread.detach();
    }

    void push(Command &&command)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_commands.push_back(std::move(command));
        }
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_wake, &one, sizeof one);
    }

    // ---- the background thread ----

    void run()
    {
        alignas(struct inotify_event) char buffer[64 * 1024];
        while (true) {
            struct pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_inotify, POLLIN, 0}};
            const int rc = poll(fds, 2, pollTimeout());
            if (rc < 0 && errno != EINTR) {
                qCWarning(lcFileSystemEvents, "poll failed: %s", std::strerror(errno));
                return;
            }
            if (rc > 0 && (fds[0].revents & POLLIN)) {
                uint64_t count;
                [[maybe_unused]] ssize_t n = read(m_wake, &count, sizeof count);
                runCommands();
            }
            if (rc > 0 && (fds[1].revents & POLLIN)) {
                while (true) {
                    const ssize_t len = read(m_inotify, buffer, sizeof buffer);
                    if (len <= 0) {
                        break;
                    }
                    for (char *p = buffer; p < buffer + len;) {
                        const auto *event = reinterpret_cast<const struct inotify_event *>(p);
                        handle(*event);
                        p += sizeof(struct inotify_event) + event->len;
                    }
                }
            }
            flushDue(Clock::now());
        }
    }

    int pollTimeout() const
    {
        bool any = false;
        Clock::time_point next;
        for (const auto &[id, st] : m_streams) {
            if (!st.pending.isEmpty() && (!any || st.deadline < next)) {
                next = st.deadline;
                any = true;
            }
        }
        if (!any) {
            return -1;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        return wait <= 0 ? 0 : int(std::min<long long>(wait, INT_MAX));
    }

    void runCommands()
    {
        std::vector<Command> commands;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            commands.swap(m_commands);
        }
        for (Command &c : commands) {
            if (c.kind == Command::Stop) {
                auto it = m_streams.find(c.id);
                if (it != m_streams.end()) {
                    removeAll(it->second);
                    m_streams.erase(it);
                }
                continue;
            }
            auto it = m_streams.find(c.id);
            if (it != m_streams.end()) {
                removeAll(it->second);
                m_streams.erase(it);
            }
            StreamState &st = m_streams[c.id];
            st.id = c.id;
            st.generation = c.generation;
            st.latency = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(c.latency));
            for (const QString &root : std::as_const(c.roots)) {
                if (placeTree(st, root, false) > 0 || st.watchOfFolder.contains(root)) {
                    st.roots.append(root);
                }
            }
            FileSystemEventStreamDelivery::placed(st.id, st.generation, int(st.watchOfFolder.size()));
            if (st.roots.isEmpty()) {
                end(st.id);
            }
        }
    }

    AddResult addFolder(StreamState &st, const QString &folder)
    {
        const int wd = inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(), kWatchMask);
        if (wd < 0) {
            return errno == ENOSPC ? AddResult::LimitReached : AddResult::Failed;
        }
        if (st.folderOfWatch.contains(wd)) {
            return AddResult::AlreadyWatched; // the same folder through another path
        }
        st.folderOfWatch.insert(wd, folder);
        st.watchOfFolder.insert(folder, wd);
        std::vector<int> &holders = m_holders[wd];
        if (std::find(holders.begin(), holders.end(), st.id) == holders.end()) {
            holders.push_back(st.id);
        }
        return AddResult::Added;
    }

    // Forgets one watch of the stream; the kernel's watch goes when no stream holds it.
    void removeWatch(StreamState &st, int wd, bool kernelAlreadyRemoved)
    {
        const QString folder = st.folderOfWatch.take(wd);
        st.watchOfFolder.remove(folder);
        auto it = m_holders.find(wd);
        if (it == m_holders.end()) {
            return;
        }
        std::erase(it->second, st.id);
        if (it->second.empty()) {
            m_holders.erase(it);
            if (!kernelAlreadyRemoved) {
                inotify_rm_watch(m_inotify, wd);
            }
        }
    }

    void removeUnder(StreamState &st, const QString &path)
    {
        const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        QList<int> gone;
        for (auto it = st.watchOfFolder.cbegin(); it != st.watchOfFolder.cend(); ++it) {
            if (it.key() == path || it.key().startsWith(prefix)) {
                gone.append(it.value());
            }
        }
        for (int wd : gone) {
            removeWatch(st, wd, false);
        }
    }

    void removeAll(StreamState &st)
    {
        const QList<int> all = st.folderOfWatch.keys();
        for (int wd : all) {
            removeWatch(st, wd, false);
        }
    }

    // Watches `root` and the folders below it; with `reportEntries` every entry found is reported
    // (a folder that arrived may already hold entries made before its watch). The number of
    // folders newly watched.
    int placeTree(StreamState &st, const QString &root, bool reportEntries)
    {
        int added = 0;
        DirectoryWalk::Visitor visitor;
        visitor.enterFolder = [&](const QString &folder) {
            switch (addFolder(st, folder)) {
            case AddResult::Added:
                ++added;
                return DirectoryWalk::Step::Descend;
            case AddResult::AlreadyWatched:
            case AddResult::Failed:
                return DirectoryWalk::Step::Skip;
            case AddResult::LimitReached:
                if (!st.limitLogged) {
                    st.limitLogged = true;
                    qCWarning(lcFileSystemEvents,
                              "the system's limit of inotify watches is reached: %d folders watched, %s "
                              "is followed only in part (raise fs.inotify.max_user_watches)",
                              int(st.watchOfFolder.size()), qPrintable(root));
                }
                return DirectoryWalk::Step::Stop;
            }
            return DirectoryWalk::Step::Skip;
        };
        if (reportEntries) {
            visitor.listedFolder = [&](const QString &folder, const QStringList &names) {
                for (const QString &name : names) {
                    addEvent(st, DirectoryWalk::childPath(folder, name), false);
                }
            };
        }
        DirectoryWalk::walk(root, visitor);
        return added;
    }

    void addEvent(StreamState &st, const QString &path, bool isFolder)
    {
        const QString key = isFolder ? path + QLatin1Char('\0') : path;
        if (st.pendingKeys.contains(key)) {
            return;
        }
        st.pendingKeys.insert(key);
        if (st.pending.isEmpty()) {
            st.deadline = Clock::now() + st.latency;
        }
        st.pending.append({path, isFolder});
    }

    void flush(StreamState &st)
    {
        if (st.pending.isEmpty()) {
            return;
        }
        FileSystemEventStreamDelivery::events(st.id, st.generation, st.pending);
        st.pending.clear();
        st.pendingKeys.clear();
    }

    void flushDue(Clock::time_point now)
    {
        for (auto &[id, st] : m_streams) {
            if (!st.pending.isEmpty() && st.deadline <= now) {
                flush(st);
            }
        }
    }

    // A root vanished: its watches go; without roots the stream ends.
    void loseRoot(StreamState &st, const QString &root)
    {
        addEvent(st, root, false);
        removeUnder(st, root);
        st.roots.removeAll(root);
        if (st.roots.isEmpty()) {
            flush(st);
            end(st.id);
        }
    }

    void end(int id)
    {
        auto it = m_streams.find(id);
        if (it == m_streams.end()) {
            return;
        }
        removeAll(it->second);
        FileSystemEventStreamDelivery::ended(id, it->second.generation);
        m_streams.erase(it);
    }

    void handle(const struct inotify_event &event)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: every folder must be read again.
            for (auto &[id, st] : m_streams) {
                for (auto it = st.watchOfFolder.cbegin(); it != st.watchOfFolder.cend(); ++it) {
                    addEvent(st, it.key(), true);
                }
            }
            return;
        }
        auto holders = m_holders.find(event.wd);
        if (holders == m_holders.end()) {
            return;
        }
        const std::vector<int> ids = holders->second;
        const QString name = event.len ? QFile::decodeName(QByteArray(event.name)) : QString();
        for (int id : ids) {
            auto found = m_streams.find(id);
            if (found == m_streams.end()) {
                continue;
            }
            StreamState &st = found->second;
            const QString folder = st.folderOfWatch.value(event.wd);
            if (folder.isEmpty()) {
                continue;
            }
            if (event.mask & IN_IGNORED) {
                // The kernel dropped the watch (folder deleted, file system unmounted).
                removeWatch(st, event.wd, true);
                if (st.roots.contains(folder)) {
                    loseRoot(st, folder);
                }
                continue;
            }
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                if (st.roots.contains(folder)) {
                    loseRoot(st, folder);
                } else if (event.mask & IN_UNMOUNT) {
                    addEvent(st, folder, false);
                }
                // Deletes and moves of inner folders are reported by their parents.
                continue;
            }
            const QString path = name.isEmpty() ? folder : DirectoryWalk::childPath(folder, name);
            addEvent(st, path, false);
            if (event.mask & IN_ISDIR) {
                if (event.mask & (IN_MOVED_FROM | IN_DELETE)) {
                    removeUnder(st, path);
                }
                if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && !name.startsWith(QLatin1Char('.'))) {
                    placeTree(st, path, true);
                }
            }
        }
        if (event.mask & IN_IGNORED) {
            m_holders.erase(event.wd);
        }
    }

    int m_inotify = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Command> m_commands; // guarded by m_mutex

    // Touched by the background thread only.
    std::unordered_map<int, StreamState> m_streams;
    std::unordered_map<int, std::vector<int>> m_holders; // watch descriptor -> ids of streams holding it
};

int nextStreamId()
{
    static int next = 0;
    return ++next;
}

} // namespace

FileSystemEventStream::FileSystemEventStream(QObject *parent) : QObject(parent), m_id(nextStreamId())
{
    FileSystemEventStreamDelivery::streams().insert(m_id, this);
}

FileSystemEventStream::~FileSystemEventStream()
{
    stop();
    FileSystemEventStreamDelivery::streams().remove(m_id);
}

void FileSystemEventStream::setLatency(double seconds)
{
    m_latency = seconds > 0 ? seconds : 0;
}

bool FileSystemEventStream::start(const QStringList &roots)
{
    if (m_watching || roots.isEmpty()) {
        return false;
    }
    Hub &hub = Hub::shared();
    if (!hub.isUsable()) {
        return false;
    }
    ++m_generation;
    m_watching = true;
    m_roots = roots;
    m_watchedFolderCount = 0;
    hub.start(m_id, m_generation, roots, m_latency);
    return true;
}

void FileSystemEventStream::stop()
{
    if (!m_watching) {
        return;
    }
    m_watching = false;
    ++m_generation; // whatever is still on its way belongs to the stopped run
    Hub::shared().stop(m_id);
}

void FileSystemEventStream::receive(quint64 generation, const QList<Event> &events)
{
    if (generation != m_generation || !m_listener) {
        return;
    }
    // The listener may stop or restart the stream; the generation tells.
    const Listener listener = m_listener;
    for (const Event &event : events) {
        listener(event.path, event.isFolder);
        if (generation != m_generation) {
            return;
        }
    }
}

void FileSystemEventStream::receivePlaced(quint64 generation, int folders)
{
    if (generation != m_generation) {
        return;
    }
    m_watchedFolderCount = folders;
    emit watchesPlaced(folders);
}

void FileSystemEventStream::receiveEnded(quint64 generation)
{
    if (generation != m_generation || !m_watching) {
        return;
    }
    m_watching = false;
    ++m_generation;
    emit ended();
}
