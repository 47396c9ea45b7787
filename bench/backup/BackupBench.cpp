// Backup timings on the shared generated library (support/BenchLibrary.h) with its files:
//   - the first backup into an empty folder: the day's database copy and the mirror (target 10 s)
//   - a backup after 10 edited documents into a folder that holds the last one (target 2 s)
//   - the main thread's part of one tick: handing the jobs to their queues, then taking the report
//     and writing the date (target 5 ms)
#include "tests/kit/AppDelegateHolder.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchLibrary.h"

#include "app/StorageLocations.h"
#include "app/KPLBackup.h"
#include "core/MyPreferences.h"
#include "platform/Bookmark.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <random>

namespace {

BenchLibrary *g_library = nullptr;

BenchLibrary &library()
{
    if (!g_library) {
        g_library = new BenchLibrary(true);
    }
    return *g_library;
}

// Sums the time the main thread spends delivering events while `timing` is set: the work handed
// to it, without the cost of asking an idle event loop for more.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing) {
            return QApplication::notify(receiver, event);
        }
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        busyNs += timer.nsecsElapsed();
        return handled;
    }
    bool timing = false;
    qint64 busyNs = 0;
};

// Runs one backup and waits for all its jobs; false when something failed.
bool backupNow(KPLBackup &backup)
{
    bool done = false;
    bool ok = false;
    backup.doBackupActionWithCompletion([&](const KPLBackup::Report &report) {
        ok = report.lastBackupDate.isValid();
        done = true;
    });
    const QDeadlineTimer deadline(120000);
    while (!done && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return ok;
}

void removeDailyCopies(const AppDelegateHolder &app)
{
    QDir cache(app.owners().storage->applicationCacheDirURL().toLocalFile());
    for (const QString &name : cache.entryList({QStringLiteral("mainlib-*.db")}, QDir::Files)) {
        cache.remove(name);
    }
}

void BM_FirstBackupIntoAnEmptyFolder(benchmark::State &state)
{
    BenchLibrary &lib = library();
    AppDelegateHolder app;
    KPLBackup backup(app.makeWithMainLibrary(lib.dir.path()));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vorn-bench-backup-XXXXXX"));
        MyPreferences::sharedInstance()->setBackupLocationBookmark1(Bookmark::dataForPath(folder.path()));
        removeDailyCopies(app);
        state.ResumeTiming();
        if (!backupNow(backup)) {
            state.SkipWithError("the backup failed");
        }
    }
}
BENCHMARK(BM_FirstBackupIntoAnEmptyFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BackupAfterTenEditedDocuments(benchmark::State &state)
{
    BenchLibrary &lib = library();
    AppDelegateHolder app;
    KPLBackup backup(app.makeWithMainLibrary(lib.dir.path()));
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vorn-bench-backup-XXXXXX"));
    MyPreferences::sharedInstance()->setBackupLocationBookmark1(Bookmark::dataForPath(folder.path()));
    if (!backupNow(backup)) {
        state.SkipWithError("the first backup failed");
        return;
    }
    std::mt19937 rng(11);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10; ++i) {
            const qint64 id = lib.articles[int(rng() % lib.articles.size())];
            QFile file(lib.dir.filePath(QStringLiteral("docs/%1.md").arg(id)));
            if (file.open(QIODevice::Append)) {
                file.write("\nEdited in round " + QByteArray::number(round) + ".\n");
            }
        }
        ++round;
        state.ResumeTiming();
        if (!backupNow(backup)) {
            state.SkipWithError("the backup failed");
        }
    }
}
BENCHMARK(BM_BackupAfterTenEditedDocuments)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_MainThreadPartOfATick(benchmark::State &state)
{
    BenchLibrary &lib = library();
    AppDelegateHolder app;
    KPLBackup backup(app.makeWithMainLibrary(lib.dir.path()));
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vorn-bench-backup-XXXXXX"));
    MyPreferences::sharedInstance()->setBackupLocationBookmark1(Bookmark::dataForPath(folder.path()));
    backupNow(backup);
    auto *timing = static_cast<TimingApplication *>(QCoreApplication::instance());
    qint64 handOver = 0;
    for (auto _ : state) {
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        backup.doBackupActionWithCompletion([&](const KPLBackup::Report &) { done = true; });
        const qint64 handedOver = timer.nsecsElapsed();
        handOver += handedOver;
        // The jobs run on their queues; the events the main thread handles meanwhile (the report
        // and the date at the end) are summed up, the waiting between them is not.
        timing->busyNs = 0;
        timing->timing = true;
        while (!done) {
            QThread::usleep(500);
            QCoreApplication::processEvents();
        }
        timing->timing = false;
        state.SetIterationTime(double(handedOver + timing->busyNs) / 1e9);
    }
    // The share of handing the jobs over; the rest is taking the report and writing the date.
    state.counters["handOverMs"] = benchmark::Counter(double(handOver) / 1e6, benchmark::Counter::kAvgIterations);
    // Writing the date alone: the settings are flushed to the disk at once, so this share
    // follows the disk's load.
    QElapsedTimer write;
    write.start();
    MyPreferences::sharedInstance()->setBackupLastBackupDate(QDateTime::currentDateTime());
    state.counters["dateWriteMs"] = double(write.nsecsElapsed()) / 1e6;
}
BENCHMARK(BM_MainThreadPartOfATick)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    TimingApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv);
    delete g_library; // removes the generated library
    return status;
}
