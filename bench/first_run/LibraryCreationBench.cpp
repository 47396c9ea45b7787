// Creating a new library from the first-run window: Start in an empty folder until the window has
// closed (database, the category "Vorn", the welcome document, the bundled themes copied into an
// empty themes folder). Target: 1 s.
#include "bench/support/BenchHome.h"
#include "tests/kit/AppDelegateHolder.h"
#include "app/LibraryRegistry.h"
#include "app/StorageLocations.h"
#include "app/KPLFirstRunWindowController.h"
#include "core/MyPreferences.h"
#include "platform/Bookmark.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

namespace {

bool waitFor(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

void BM_CreateNewLibrary(benchmark::State &state)
{
    AppDelegateHolder app;
    app.make();
    MyPreferences *prefs = MyPreferences::sharedInstance();
    const QString themes = app.owners().storage->applicationThemesDirectory().toLocalFile();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        QDir(themes).removeRecursively();
        prefs->setIsAppInstalled(false);
        prefs->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(folder.path()));
        KPLFirstRunWindowController controller;
        controller.showWindow(nullptr);
        state.ResumeTiming();

        controller.startButton()->click();
        const bool done = waitFor([&] { return !controller.isStarting(); });

        state.PauseTiming();
        if (!done || controller.lastStartOutcome() != KPLFirstRunWindowController::StartOutcome::Created) {
            state.SkipWithError("the library was not created");
            break;
        }
        // The library switch reads the new tree on a worker: let it end with this library.
        waitFor([&] { return !app.owners().libraries->libraryCatsTreeContent().isEmpty(); });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateNewLibrary)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
