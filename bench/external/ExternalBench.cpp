// External-folder timings on generated folders kept on the real disk (the system temporary folder),
// warm (every file was read before the timed runs):
//   - listing one level of a folder of 10,000 files (2 KB each), and reloading it after 10 renames;
//   - loading every folder of a tree of 1,000 folders holding 10,000 files;
//   - placing the watches on that tree (wall time, and the main thread's processor time);
//   - from a change on disk to the rescan request: latency 0 and a 50 ms window (median), and the
//     shipped constants (1.0 s latency, 1.3 s window);
//   - 10,000 files written at once into 100 listed sub-folders: every request names each folder
//     once; the main thread's processor time from the first write to the last request.
#include "external/core/KPLDirWatchingController.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "external/core/KPLExternalSourceItemManager.h"

#include "app/KPLDocument.h"
#include "platform/DirectoryWalk.h"
#include "platform/FileSystemEventStream.h"
#include "platform/NotificationCenter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <thread>
#include <time.h>

namespace {

constexpr int kFlatFiles = 10000;
constexpr int kTreeFolders = 1000;
constexpr int kFilesPerFolder = 10;
constexpr int kBurstFolders = 100;
constexpr int kBurstFiles = 10000;

const QByteArray &twoKilobytes()
{
    static const QByteArray bytes = [] {
        QByteArray b;
        while (b.size() < 2048) {
            b += "Some Markdown text of a document, line after line.\n";
        }
        b.truncate(2048);
        return b;
    }();
    return bytes;
}

void writeFile(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(twoKilobytes());
    }
}

// Reads every file once so the timed runs find the disk's cache warm.
void warm(const QString &root)
{
    QList<QString> queue{root};
    while (!queue.isEmpty()) {
        const QString dir = queue.takeFirst();
        for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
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

struct Folders {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/vorn-bench-external-XXXXXX")};
    QString flat;  // 10,000 files
    QString tree;  // 1,000 folders of 10 files
    QString burst; // 100 empty folders, listed and watched
};

Folders &folders()
{
    static Folders *f = [] {
        auto *made = new Folders;
        made->flat = made->dir.filePath(QStringLiteral("flat"));
        made->tree = made->dir.filePath(QStringLiteral("tree"));
        made->burst = made->dir.filePath(QStringLiteral("burst"));
        QDir().mkpath(made->flat);
        for (int i = 0; i < kFlatFiles; ++i) {
            writeFile(QStringLiteral("%1/note-%2.md").arg(made->flat).arg(i, 5, 10, QLatin1Char('0')));
        }
        // 1,000 folders: 10 top folders of 9 sub-folders of 10 leaves (10 + 90 + 900).
        QStringList all;
        for (int a = 0; a < 10; ++a) {
            const QString top = QStringLiteral("%1/top-%2").arg(made->tree).arg(a);
            all.append(top);
            for (int b = 0; b < 9; ++b) {
                const QString mid = QStringLiteral("%1/mid-%2").arg(top).arg(b);
                all.append(mid);
                for (int c = 0; c < 10; ++c) {
                    all.append(QStringLiteral("%1/leaf-%2").arg(mid).arg(c));
                }
            }
        }
        for (const QString &folder : all) {
            QDir().mkpath(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                writeFile(QStringLiteral("%1/doc-%2.md").arg(folder).arg(i));
            }
        }
        for (int i = 0; i < kBurstFolders; ++i) {
            QDir().mkpath(QStringLiteral("%1/f%2").arg(made->burst).arg(i, 3, 10, QLatin1Char('0')));
        }
        warm(made->dir.path());
        return made;
    }();
    return *f;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Runs the event loop until `done` (checked every 2 ms) or the timeout.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start();
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void BM_ScanTenThousandFileFolder(benchmark::State &state)
{
    const QString flat = folders().flat;
    for (auto _ : state) {
        const KPLExternalCategoryItemPtr node = KPLExternalCategoryItem::initWithFullPath(flat);
        benchmark::DoNotOptimize(node->children().size());
    }
}
BENCHMARK(BM_ScanTenThousandFileFolder)->Unit(benchmark::kMillisecond);

// The floor under the scan: listing the folder and reading each entry's attributes.
void BM_ListTenThousandFileFolder(benchmark::State &state)
{
    const QString flat = folders().flat;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DirectoryWalk::entries(flat, true).size());
    }
}
BENCHMARK(BM_ListTenThousandFileFolder)->Unit(benchmark::kMillisecond);

void BM_ReloadAfterTenRenames(benchmark::State &state)
{
    const QString flat = folders().flat;
    const KPLExternalCategoryItemPtr node = KPLExternalCategoryItem::initWithFullPath(flat);
    node->children();
    bool renamed = false;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10; ++i) {
            const QString name = QStringLiteral("%1/note-%2.md").arg(flat).arg(i * 997, 5, 10, QLatin1Char('0'));
            const QString other = name + QStringLiteral(".renamed.md");
            QFile::rename(renamed ? other : name, renamed ? name : other);
        }
        renamed = !renamed;
        state.ResumeTiming();
        node->reloadChildren();
        benchmark::DoNotOptimize(node->children().size());
    }
    if (node->children().size() != kFlatFiles) {
        state.SkipWithError("the reload lost or doubled nodes");
    }
    if (renamed) {
        for (int i = 0; i < 10; ++i) {
            const QString name = QStringLiteral("%1/note-%2.md").arg(flat).arg(i * 997, 5, 10, QLatin1Char('0'));
            QFile::rename(name + QStringLiteral(".renamed.md"), name);
        }
    }
}
BENCHMARK(BM_ReloadAfterTenRenames)->Unit(benchmark::kMillisecond);

int loadAll(KPLExternalCategoryItem &node)
{
    int count = 1;
    for (const auto &child : node.children()) {
        if (child->catType() != 50) {
            count += loadAll(*KPLExternalCategoryItem::fromItem(child));
        }
    }
    return count;
}

void BM_LoadEveryFolderOfTheTree(benchmark::State &state)
{
    const QString tree = folders().tree;
    for (auto _ : state) {
        const KPLExternalCategoryItemPtr root = KPLExternalCategoryItem::initWithFullPath(tree);
        const int loaded = loadAll(*root);
        if (loaded != kTreeFolders + 1) {
            state.SkipWithError("not every folder was loaded");
            break;
        }
    }
}
BENCHMARK(BM_LoadEveryFolderOfTheTree)->Unit(benchmark::kMillisecond);

void BM_PlaceWatchesOnTheTree(benchmark::State &state)
{
    const QString tree = folders().tree;
    double mainThreadMs = 0;
    for (auto _ : state) {
        FileSystemEventStream stream;
        int placed = -1;
        QObject::connect(&stream, &FileSystemEventStream::watchesPlaced, [&](int n) { placed = n; });
        const double cpu = threadCpuMs();
        stream.start({tree});
        spinUntil([&] { return placed >= 0; }, 10000);
        mainThreadMs = std::max(mainThreadMs, threadCpuMs() - cpu);
        if (placed != kTreeFolders + 1) {
            state.SkipWithError("not every folder is watched");
            break;
        }
        state.PauseTiming();
        stream.stop();
        state.ResumeTiming();
    }
    state.counters["main_thread_ms_max"] = mainThreadMs;
}
BENCHMARK(BM_PlaceWatchesOnTheTree)->Unit(benchmark::kMillisecond)->Iterations(10);

// A controller on the listed folders, with the rescan requests recorded.
struct WatchRig {
    KPLExternalSourceItemManager list{QString()};
    std::unique_ptr<KPLDirWatchingController> controller;
    QObject observer;
    QList<QStringList> requests;

    WatchRig(const QStringList &paths, double latency, double window)
    {
        for (const QString &p : paths) {
            list.addItem(std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(p)));
        }
        NotificationCenter::defaultCenter().addObserver(
            &observer, kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification,
            [this](const Notification &n) { requests.append(n.userInfo.value(QStringLiteral("changePaths")).toStringList()); });
        bool placed = false;
        controller = std::make_unique<KPLDirWatchingController>(&list, latency, window);
        QObject::connect(controller.get(), &KPLDirWatchingController::watchesPlaced, [&] { placed = true; });
        spinUntil([&] { return placed; }, 10000);
    }
};

// The time from a file write to the rescan request naming its folder, per change.
void changeToRequest(benchmark::State &state, double latency, double window)
{
    const QString folder = folders().dir.filePath(QStringLiteral("single"));
    QDir().mkpath(folder);
    WatchRig rig({folder}, latency, window);
    QList<double> samples;
    int n = 0;
    for (auto _ : state) {
        rig.requests.clear();
        QElapsedTimer clock;
        clock.start();
        writeFile(QStringLiteral("%1/change-%2.md").arg(folder).arg(n++));
        if (!spinUntil([&] { return !rig.requests.isEmpty(); }, 10000)) {
            state.SkipWithError("no rescan request");
            break;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        samples.append(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.isEmpty()) {
        state.counters["median_ms"] = samples[samples.size() / 2];
        state.counters["min_ms"] = samples.first();
        state.counters["max_ms"] = samples.last();
    }
}

void BM_ChangeToRequestShortConstants(benchmark::State &state)
{
    changeToRequest(state, 0.0, 0.05);
}
BENCHMARK(BM_ChangeToRequestShortConstants)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

void BM_ChangeToRequestShippedConstants(benchmark::State &state)
{
    changeToRequest(state, 1.0, 1.3);
}
BENCHMARK(BM_ChangeToRequestShippedConstants)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_TenThousandFilesIntoHundredFolders(benchmark::State &state)
{
    const QString burst = folders().burst;
    QStringList subfolders;
    for (int i = 0; i < kBurstFolders; ++i) {
        subfolders.append(QStringLiteral("%1/f%2").arg(burst).arg(i, 3, 10, QLatin1Char('0')));
    }
    WatchRig rig(subfolders, 0.0, 0.05);
    int round = 0;
    double mainThreadMs = 0;
    for (auto _ : state) {
        rig.requests.clear();
        const double cpu = threadCpuMs();
        // Another program writes them.
        std::thread writer([&subfolders, round] {
            for (int i = 0; i < kBurstFiles; ++i) {
                writeFile(QStringLiteral("%1/r%2-%3.md").arg(subfolders[i % kBurstFolders]).arg(round).arg(i));
            }
        });
        QSet<QString> named;
        const bool all = spinUntil(
            [&] {
                for (const QStringList &r : std::as_const(rig.requests)) {
                    named.unite(QSet<QString>(r.cbegin(), r.cend()));
                }
                return named.size() >= kBurstFolders;
            },
            30000);
        writer.join();
        spinUntil([] { return false; }, 150); // what the last writes still bring
        mainThreadMs = std::max(mainThreadMs, threadCpuMs() - cpu);
        bool twice = false;
        for (const QStringList &r : std::as_const(rig.requests)) {
            twice = twice || QSet<QString>(r.cbegin(), r.cend()).size() != r.size();
        }
        if (twice || !all) {
            state.SkipWithError(twice ? "a request named a folder twice" : "not every folder was named");
            break;
        }
        state.counters["requests"] = double(rig.requests.size());
        ++round;
    }
    state.counters["main_thread_ms_max"] = mainThreadMs;
}
BENCHMARK(BM_TenThousandFilesIntoHundredFolders)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    folders();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete &folders();
    return 0;
}
