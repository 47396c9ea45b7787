// Search engine timings, warm (every file was read before the timed runs):
//   - the shared 20,000-document library (support/BenchLibrary.h) with its Markdown files:
//     the first search (cache load and one key), then one key, two keys, a tag filter alone, and
//     five requests 50 ms apart of which only the last answers;
//   - a tree of 1,000 folders holding 10,000 files (2 KB) beside a hidden folder of 5,000 more:
//     a key search and a file-name search to their final answers.
// Each library run also reports the longest main-thread task it saw ("mainMaxMs": the most
// processor time the main thread spent between two ticks of a 1 ms timer, or in one request call;
// the first search reports its request, which reads the category and tag maps, as "requestMs").
// Times are wall-clock; the CPU column is the processor time of the whole process, and
// "searchCpuMs" the processor time per request of every thread but the main one (the main thread
// only asks and ticks here). "fileReads" counts the documents a key's search read from disk (a
// text kept from an earlier key of the same search is not read again while its file stays as it
// was). BM_LibraryReadEveryTextOnce is the yardstick: reading and decoding every document once,
// with as many threads, costs what it shows, and a key's search should cost about that.
#include "bench/support/BenchLibrary.h"

#include "library/KPLSearchController.h"
#include "librarydb/KPLDBManager.h"
#include "platform/NotificationCenter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>

#include <time.h>

namespace {

// Reads every file below `root` once, so the timed runs find the disk's cache warm.
void warm(const QString &root)
{
    QList<QString> queue{root};
    while (!queue.isEmpty()) {
        const QString dir = queue.takeFirst();
        for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (info.isDir()) {
                queue.append(info.filePath());
            } else {
                QFile f(info.filePath());
                if (f.open(QIODevice::ReadOnly)) {
                    f.readAll();
                }
            }
        }
    }
}

BenchLibrary *g_library = nullptr;

BenchLibrary &library()
{
    static BenchLibrary *lib = [] {
        g_library = new BenchLibrary(true);
        warm(g_library->dir.path());
        return g_library;
    }();
    return *lib;
}

struct Tree {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/vorn-bench-search-XXXXXX")};
};

Tree *g_tree = nullptr;

Tree &tree()
{
    static Tree *t = [] {
        auto *made = new Tree;
        g_tree = made;
        std::mt19937 rng(11);
        auto file = [&](const QString &path) {
            QByteArray text;
            while (text.size() < 2048) {
                text += rng() % 40 == 0 ? "a lantern in the window\n" : "Some Markdown text of a document, line after line.\n";
            }
            text.truncate(2048);
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(text) < 0) {
                qFatal("cannot write the bench tree");
            }
        };
        const QString root = made->dir.path();
        for (int a = 0; a < 10; ++a) {
            for (int b = 0; b < 9; ++b) {
                for (int c = -1; c < 10; ++c) {
                    QString folder = QStringLiteral("%1/top-%2/mid-%3").arg(root).arg(a).arg(b);
                    if (c >= 0) {
                        folder += QStringLiteral("/leaf-%1").arg(c);
                    }
                    QDir().mkpath(folder);
                    for (int i = 0; i < 10; ++i) {
                        file(QStringLiteral("%1/doc-%2.md").arg(folder).arg(i));
                    }
                }
            }
            // The top folders hold files as well: 10 + 90 + 900 folders of 10 files.
            for (int i = 0; i < 10; ++i) {
                file(QStringLiteral("%1/top-%2/doc-%3.md").arg(root).arg(a).arg(i));
            }
        }
        for (int h = 0; h < 50; ++h) {
            const QString folder = QStringLiteral("%1/.archive/box-%2").arg(root).arg(h);
            QDir().mkpath(folder);
            for (int i = 0; i < 100; ++i) {
                file(QStringLiteral("%1/doc-%2.md").arg(folder).arg(i));
            }
        }
        warm(root);
        return made;
    }();
    return *t;
}

// Follows the controller's answers and the main thread's longest task.
class Probe : public QObject
{
public:
    Probe()
    {
        NotificationCenter::defaultCenter().addObserver(
            this, kKPLSearchControllerDidUpdateResultNotification, [this](const Notification &n) {
                if (n.userInfo.value(QStringLiteral("isOK")).toBool()) {
                    ++results;
                    lastSearchString = n.userInfo.value(QStringLiteral("searchString")).toString();
                    lastCount = n.userInfo.value(QStringLiteral("data")).value<QList<KPLListDataItemPtr>>().size();
                }
            });
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        connect(&m_ticker, &QTimer::timeout, this, [this] {
            const qint64 now = threadCpuNs();
            longestNs = std::max(longestNs, now - m_lastTick);
            m_lastTick = now;
        });
    }

    // The main thread's processor time: a stretch between two ticks counts only the time the
    // thread ran, not the time other processes held the processor.
    static qint64 threadCpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    static qint64 processCpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    ~Probe() override { NotificationCenter::defaultCenter().removeObserver(this); }

    void startTicking()
    {
        m_lastTick = threadCpuNs();
        longestNs = 0;
        m_ticker.start();
    }
    void stopTicking() { m_ticker.stop(); }

    // Runs `request` on the main thread and remembers how long it took.
    template <class F>
    void request(F &&f)
    {
        const qint64 start = threadCpuNs();
        f();
        const qint64 spent = threadCpuNs() - start;
        requestNs = std::max(requestNs, spent);
        m_lastTick += spent; // the tick after the request counts what follows it only
    }

    bool waitForResults(int count)
    {
        QElapsedTimer t;
        t.start();
        while (results < count && t.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return results >= count;
    }

    int results = 0;
    QString lastSearchString;
    qsizetype lastCount = 0;
    qint64 longestNs = 0;
    qint64 requestNs = 0;

private:
    QTimer m_ticker;
    qint64 m_lastTick = 0;
};

QUrl libraryURL()
{
    return QUrl::fromLocalFile(library().dir.path());
}

void BM_FirstLibrarySearch(benchmark::State &state)
{
    BenchLibrary &lib = library();
    qint64 mainMaxNs = 0;
    qint64 requestMaxNs = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = std::make_unique<KPLSearchController>();
        auto manager = std::make_shared<KPLDBManager>(lib.db);
        Probe probe;
        state.ResumeTiming();
        probe.startTicking();
        probe.request([&] { controller->queryWithLibraryURL(libraryURL(), manager, QStringLiteral("lantern"), nullptr); });
        if (!probe.waitForResults(1)) {
            state.SkipWithError("no answer");
            break;
        }
        probe.stopTicking();
        state.PauseTiming();
        mainMaxNs = std::max(mainMaxNs, probe.longestNs);
        requestMaxNs = std::max(requestMaxNs, probe.requestNs);
        found = probe.lastCount;
        controller.reset();
        state.ResumeTiming();
    }
    state.counters["mainMaxMs"] = double(mainMaxNs) / 1e6;
    state.counters["requestMs"] = double(requestMaxNs) / 1e6; // the first read of the maps
    state.counters["found"] = double(found);
}
BENCHMARK(BM_FirstLibrarySearch)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5);

// A controller whose cache is loaded; every run searches (the texts alternate in letter case).
void libraryRun(benchmark::State &state, const QString &text, const QString &other = QString())
{
    BenchLibrary &lib = library();
    KPLSearchController controller;
    auto manager = std::make_shared<KPLDBManager>(lib.db);
    Probe probe;
    controller.queryWithLibraryURL(libraryURL(), manager, QStringLiteral("warm up"), nullptr);
    if (!probe.waitForResults(1)) {
        state.SkipWithError("no answer");
        return;
    }
    probe.startTicking();
    int n = 0;
    const qint64 readsBefore = controller.cacheFileReads();
    const qint64 cpuBefore = Probe::processCpuNs() - Probe::threadCpuNs();
    for (auto _ : state) {
        const QString query = (n++ % 2) ? (other.isEmpty() ? text.toUpper() : other) : text;
        const int before = probe.results;
        probe.request([&] { controller.queryWithLibraryURL(libraryURL(), manager, query, nullptr); });
        if (!probe.waitForResults(before + 1)) {
            state.SkipWithError("no answer");
            break;
        }
    }
    controller.waitForScans();
    const double runs = double(std::max<qint64>(1, state.iterations()));
    const qint64 searchCpuNs = Probe::processCpuNs() - Probe::threadCpuNs() - cpuBefore;
    probe.stopTicking();
    state.counters["mainMaxMs"] = double(std::max(probe.longestNs, probe.requestNs)) / 1e6;
    state.counters["found"] = double(probe.lastCount);
    state.counters["searchCpuMs"] = double(searchCpuNs) / 1e6 / runs;
    state.counters["fileReads"] = double(controller.cacheFileReads() - readsBefore) / runs;
}

// The yardstick: every document of the library read from disk and decoded once, on as many
// threads as the search uses.
void BM_LibraryReadEveryTextOnce(benchmark::State &state)
{
    BenchLibrary &lib = library();
    const QString docs = lib.dir.filePath(QStringLiteral("docs"));
    const QStringList names = QDir(docs).entryList({QStringLiteral("*.md")}, QDir::Files);
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    std::atomic<qint64> chars{0};
    for (auto _ : state) {
        const int threads = pool.maxThreadCount();
        std::atomic<int> next{0};
        for (int t = 0; t < threads; ++t) {
            pool.start([&] {
                for (int i = next.fetch_add(64); i < names.size(); i = next.fetch_add(64)) {
                    for (int k = i; k < std::min<int>(i + 64, int(names.size())); ++k) {
                        QFile file(docs + QLatin1Char('/') + names[k]);
                        if (file.open(QIODevice::ReadOnly)) {
                            chars += QString::fromUtf8(file.readAll()).size();
                        }
                    }
                }
            });
        }
        pool.waitForDone();
    }
    state.counters["documents"] = double(names.size());
    state.counters["charsPerRun"] = double(chars.load()) / double(std::max<qint64>(1, state.iterations()));
}
BENCHMARK(BM_LibraryReadEveryTextOnce)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_LibraryOneKey(benchmark::State &state)
{
    libraryRun(state, QStringLiteral("lantern"));
}
BENCHMARK(BM_LibraryOneKey)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_LibraryTwoKeys(benchmark::State &state)
{
    libraryRun(state, QStringLiteral("lantern caf\u00e9"));
}
BENCHMARK(BM_LibraryTwoKeys)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_LibraryTagFilterAlone(benchmark::State &state)
{
    libraryRun(state, QStringLiteral("-t 17"), QStringLiteral("-t 71"));
}
BENCHMARK(BM_LibraryTagFilterAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Five requests 50 ms apart, as typed: only the last answers; the time is from the last request
// to its answer.
void BM_LibraryFiveRequests50msApart(benchmark::State &state)
{
    BenchLibrary &lib = library();
    KPLSearchController controller;
    auto manager = std::make_shared<KPLDBManager>(lib.db);
    Probe probe;
    controller.queryWithLibraryURL(libraryURL(), manager, QStringLiteral("warm up"), nullptr);
    if (!probe.waitForResults(1)) {
        state.SkipWithError("no answer");
        return;
    }
    const QStringList typed{"l", "la", "lan", "lant", "lantern"};
    int extra = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int before = probe.results;
        const bool upper = n++ % 2;
        for (int i = 0; i < typed.size() - 1; ++i) {
            controller.queryWithLibraryURL(libraryURL(), manager, upper ? typed[i].toUpper() : typed[i], nullptr);
            QElapsedTimer gap;
            gap.start();
            while (gap.elapsed() < 50) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
        }
        state.ResumeTiming();
        const QString last = upper ? typed.last().toUpper() : typed.last();
        controller.queryWithLibraryURL(libraryURL(), manager, last, nullptr);
        if (!probe.waitForResults(before + 1)) {
            state.SkipWithError("no answer");
            break;
        }
        state.PauseTiming();
        controller.waitForScans();
        QCoreApplication::processEvents();
        extra += probe.results - before - 1;
        if (probe.lastSearchString != last) {
            state.SkipWithError("an earlier request answered");
        }
        state.ResumeTiming();
    }
    state.counters["overtakenAnswers"] = double(extra);
}
BENCHMARK(BM_LibraryFiveRequests50msApart)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void externalRun(benchmark::State &state, const QString &text)
{
    Tree &t = tree();
    KPLSearchController controller;
    Probe probe;
    int n = 0;
    for (auto _ : state) {
        const QString query = (n++ % 2) ? text.toUpper() : text;
        const int before = probe.results;
        controller.queryWithExternalURLs({QUrl::fromLocalFile(t.dir.path())}, query, {QStringLiteral("md")}, nullptr);
        if (!probe.waitForResults(before + 1)) {
            state.SkipWithError("no answer");
            break;
        }
    }
    controller.stopAllQueries();
    state.counters["found"] = double(probe.lastCount);
}

void BM_ExternalKeySearch(benchmark::State &state)
{
    externalRun(state, QStringLiteral("lantern"));
}
BENCHMARK(BM_ExternalKeySearch)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ExternalTitlePieceAlone(benchmark::State &state)
{
    externalRun(state, QStringLiteral("-h doc-7"));
}
BENCHMARK(BM_ExternalTitlePieceAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_library; // removes the generated folders
    delete g_tree;
    return 0;
}
