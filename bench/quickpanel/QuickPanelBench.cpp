// Quick panel timings on the shared generated library (support/BenchLibrary.h) with its files,
// off-screen, the panel 640 x 420:
//   - the first search (the engine loads its article cache) from the last keystroke to the result
//     rows painted (target 1.3 s)
//   - a later one-key search, the same way (target 700 ms, 400 ms of them the typing pause)
//   - 20,000 result rows applied to the list and painted, main-thread time (target 30 ms)
//   - the start list of 350 recent documents and the 20 tabs of a library window, from the opening
//     to the rows painted (target 100 ms)
#include "app/LibraryRegistry.h"
#include "app/SharedServices.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchLibrary.h"
#include "tests/kit/AppDelegateHolder.h"

#include "library/KPLLibraryListDataItem.h"
#include "library/KPLLibrarySearchViewController.h"
#include "library/KPLLibrarySearchWindowController.h"
#include "library/KPLLibraryWindowController.h"
#include "library/KPLSearchController.h"
#include "library/KPLSearchWindow.h"
#include "library/KPLTreeViewController.h"

#include "app/AppOwners.h"
#include "app/KPLLibraryRecentDocumentManagerInterface.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "platform/NotificationCenter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>

#include <time.h>

namespace {

BenchLibrary *g_library = nullptr;

// The recent documents in memory, newest first.
class RecentList : public KPLLibraryRecentDocumentManagerInterface
{
public:
    QList<QVariantMap> items() override { return entries; }
    void addItem(const QVariantMap &item) override { entries.prepend(item); }
    void removeItem(const QVariantMap &item) override { entries.removeAll(item); }
    void saveItems() override {}
    QList<QVariantMap> entries;
};

AppDelegate &delegate()
{
    static AppDelegate *d = [] {
        g_library = new BenchLibrary(true);
        AppDelegate *made = (new AppDelegateHolder)->makeWithMainLibrary(g_library->dir.path());
        const AppOwners owners = AppOwners::of(made);
        owners.libraries->libraryURLStartAccessingSecurityScopedResourceByURL(QUrl::fromLocalFile(g_library->dir.path()));
        auto recent = std::make_shared<RecentList>();
        for (const qint64 uuid : g_library->articles.mid(1000, 350)) {
            recent->entries.append({{QStringLiteral("libName"), QString()}, {QStringLiteral("uuid"), uuid}});
        }
        owners.services->setLibraryRecentDocumentManager(recent);
        owners.libraries->setClock([] { return 1.0e9; });
        return made;
    }();
    return *d;
}

// The libraries of the benchmark's delegate.
LibraryRegistry *libraries()
{
    return AppOwners::of(&delegate()).libraries;
}

bool waitFor(const std::function<bool()> &done, int ms = 20000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

void type(KPLLibrarySearchViewController *panel, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(panel->tbSearch(), &press);
    }
}

void erase(KPLLibrarySearchViewController *panel)
{
    panel->tbSearch()->selectAll();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(panel->tbSearch(), &press);
    waitFor([panel] { return !panel->isSearchPending(); });
    QApplication::processEvents();
}

bool finished(KPLLibrarySearchViewController *panel)
{
    static const QString finish = KPLLocalizedString(QStringLiteral("Search Finish, Found: %ld ")).section(QLatin1Char('%'), 0, 0);
    const auto header = panel->currentHeaderItem();
    return !panel->isSearchPending() && header && header->title().startsWith(finish);
}

std::unique_ptr<KPLLibrarySearchWindowController> shownPanel()
{
    auto controller = std::make_unique<KPLLibrarySearchWindowController>();
    controller->setupDataByType(true, QUrl());
    controller->showWindow();
    QApplication::processEvents();
    return controller;
}

void paint(KPLLibrarySearchWindowController &controller)
{
    controller.content()->tableView()->viewport()->repaint();
}

void BM_FirstSearch(benchmark::State &state)
{
    delegate();
    auto controller = shownPanel();
    KPLLibrarySearchViewController *panel = controller->content();
    for (auto _ : state) {
        state.PauseTiming();
        erase(panel);
        KPLSearchController::sharedInstance().emptyLibraryAllDataItem(panel);
        state.ResumeTiming();
        type(panel, QStringLiteral("lantern"));
        if (!waitFor([panel] { return finished(panel); })) {
            state.SkipWithError("no results");
            break;
        }
        paint(*controller);
    }
    state.counters["rows"] = double(panel->listContent().size() - 1);
}
BENCHMARK(BM_FirstSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LaterOneKeySearch(benchmark::State &state)
{
    delegate();
    auto controller = shownPanel();
    KPLLibrarySearchViewController *panel = controller->content();
    type(panel, QStringLiteral("warm"));
    waitFor([panel] { return finished(panel); });
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A different word each time, with the cache loaded.
        panel->tbSearch()->selectAll();
        static const QStringList words{QStringLiteral("river"), QStringLiteral("stone"), QStringLiteral("garden"),
                                       QStringLiteral("winter"), QStringLiteral("market")};
        const QString word = words[i++ % words.size()];
        panel->tbSearch()->setText(word.chopped(1));
        state.ResumeTiming();
        type(panel, word.right(1));
        if (!waitFor([panel] { return finished(panel); })) {
            state.SkipWithError("no results");
            break;
        }
        paint(*controller);
    }
}
BENCHMARK(BM_LaterOneKeySearch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Apply20000Rows(benchmark::State &state)
{
    delegate();
    auto controller = shownPanel();
    KPLLibrarySearchViewController *panel = controller->content();
    type(panel, QStringLiteral("a"));
    waitFor([panel] { return finished(panel); });
    KPLSearchController &engine = KPLSearchController::sharedInstance();
    QList<KPLListDataItemPtr> rows;
    for (const KPLLibraryListDataItemPtr &row : engine.libraryAllDataItem()) {
        rows.append(row);
    }
    const QVariantMap info{{QStringLiteral("data"), QVariant::fromValue(rows)},
                           {QStringLiteral("type"), QStringLiteral("lib")},
                           {QStringLiteral("searchString"), panel->highlightString()},
                           {QStringLiteral("isOK"), true},
                           {QStringLiteral("keys"), QStringList{QStringLiteral("a")}},
                           {QStringLiteral("caller"), qulonglong(quintptr(static_cast<QObject *>(panel)))}};
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        panel->listContent().clear();
        panel->addGroupWithString(QStringLiteral("Searching..."));
        state.ResumeTiming();
        const double before = threadCpuMs();
        NotificationCenter::defaultCenter().post(kKPLSearchControllerDidUpdateResultNotification, &engine, info);
        paint(*controller);
        cpu = threadCpuMs() - before;
    }
    state.counters["rows"] = double(panel->listContent().size() - 1);
    state.counters["cpuMs"] = cpu;
}
BENCHMARK(BM_Apply20000Rows)->Unit(benchmark::kMillisecond);

void BM_StartList(benchmark::State &state)
{
    delegate();
    bool built = false;
    libraries()->fetchLibraryTreeDataWithCompletion([&built] { built = true; });
    waitFor([&built] { return built; });
    QVariantList tabs;
    for (const qint64 uuid : g_library->articles.mid(0, 20)) {
        tabs.append(QVariantMap{{QStringLiteral("artUUID"), uuid}, {QStringLiteral("editorAreaState"), qint64(0)}});
    }
    KPLLibraryWindowController window;
    window.setLibraryURL(QUrl::fromLocalFile(g_library->dir.path()));
    window.setWindowStatesData({{QStringLiteral("type"), QStringLiteral("lib")}, {QStringLiteral("openedTabs"), tabs}});
    window.loadWindow();
    window.window()->resize(1000, 700);
    window.window()->show();
    waitFor([&window] { return window.libraryTreeVC()->isTreeViewReady(); });
    window.setupTheWindowTabsAndTreeState();
    KPLLibrarySearchWindowController controller;
    controller.loadWindow();
    for (auto _ : state) {
        controller.setupDataByType(true, QUrl());
        controller.showWindow();
        paint(controller);
        state.PauseTiming();
        controller.close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(controller.content()->listContent().size());
}
BENCHMARK(BM_StartList)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv);
    delete g_library; // removes the generated library
    return status;
}
