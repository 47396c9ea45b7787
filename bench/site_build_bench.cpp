// A site build of a generated library of 1,000 articles (950 posts, 50 pages of about 3 KB, each
// with a 20-KB image) in 20 categories, page size 10, charts on, the program's own site theme.
// Each run starts the build as the library tree does and waits for its end while a 10-ms timer
// ticks on the main thread; counters: `mainGapMs` (the longest gap between ticks). Targets: a clear
// and rebuild within 3 s, a plain build within 2 s, no main-thread gap over 50 ms.
#include "bench/support/BenchHome.h"
#include "tests/site/GeneratedSiteLibrary.h"
#include "tests/kit/AppDelegateHolder.h"

#include "app/LibraryRegistry.h"
#include "app/StorageLocations.h"
#include "librarydb/KPLDBManager.h"
#include "site/KPLSiteBuildRun.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

bool copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    if (!QDir().mkpath(to)) {
        return false;
    }
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

struct World {
    QTemporaryDir dir;
    AppDelegateHolder delegate;
    KPLCatTreeItemPtr group;
    KPLCatTreeItemPtr site;
};

World &world()
{
    static World *w = [] {
        auto *w = new World;
        const QString lib = w->dir.filePath(QStringLiteral("lib"));
        if (!GeneratedSiteLibrary::make(lib, 950, 50)) {
            std::fprintf(stderr, "the generated library could not be written\n");
            std::exit(1);
        }
        w->delegate.makeWithMainLibrary(lib);
        if (!copyFolder(QStringLiteral(VORN_SOURCE_DIR "/resources/v3setup/themes/SiteThemes"),
                        w->delegate.owners().storage->applicationThemesDirectorySiteThemes().toLocalFile())) {
            std::fprintf(stderr, "the site themes could not be copied\n");
            std::exit(1);
        }
        w->group = std::make_shared<KPLCatTreeItem>();
        w->group->setCatType(KPLCatTypeGroup);
        for (const KPLCatTreeItemPtr &top : w->delegate.owners().libraries->libraryModeMainDBManager()->getAllItemDBCatTree()) {
            top->setParent(w->group);
            w->group->children().append(top);
            if (top->uuid() == GeneratedSiteLibrary::kSite) {
                w->site = top;
            }
        }
        return w;
    }();
    return *w;
}

void runBuild(benchmark::State &state, quint64 type)
{
    World &w = world();
    if (type == 0) {
        // A plain build follows an earlier one.
        QEventLoop loop;
        KPLSiteBuildRun::buildSiteByType(*w.delegate.get(), w.site, QUrl(), 1, [&](const KPLSiteBuildRun::Outcome &) { loop.quit(); });
        loop.exec();
    }
    qint64 longestGap = 0;
    bool failed = false;
    for (auto _ : state) {
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 lastTick = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 at = elapsed.elapsed();
            longestGap = std::max(longestGap, at - lastTick);
            lastTick = at;
        });
        ticker.start();
        QEventLoop loop;
        KPLSiteBuildRun::buildSiteByType(*w.delegate.get(), w.site, QUrl(), type, [&](const KPLSiteBuildRun::Outcome &outcome) {
            failed = failed || !outcome.errorText.isEmpty() || !outcome.builderMade;
            loop.quit();
        });
        loop.exec();
        longestGap = std::max(longestGap, elapsed.elapsed() - lastTick);
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
    }
    if (failed) {
        state.SkipWithError("the build reported an error");
    }
    state.counters["mainGapMs"] = double(longestGap);
}

void BM_SiteClearAndRebuild(benchmark::State &state) { runBuild(state, 1); }
void BM_SitePlainBuild(benchmark::State &state) { runBuild(state, 0); }

BENCHMARK(BM_SiteClearAndRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SitePlainBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Everything the program keeps (themes, built sites) goes into a folder of this run.
    static BenchHome home;
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
