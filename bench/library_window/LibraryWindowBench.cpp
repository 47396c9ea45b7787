// Library window timings on the shared generated library (support/BenchLibrary.h) with its files:
//   - the rows of the Inbox, the Trash, Uncategorized and the largest top category grouped under
//     its descendants (target 40 ms each)
//   - the largest top category in title order, its files in the page cache (target 0.6 s)
//   - a window from creation to its first painted tree and Inbox list (target 200 ms)
//   - a count refresh of the shown tree, without a model reset (target 5 ms)
//   - a window applying a state record with 20 tabs and 50 expanded categories (target 300 ms;
//     panes of tabs not shown are not made)
#include "app/LibraryRegistry.h"
#include "app/LibraryTreeNotifications.h"
#include "bench/support/BenchHome.h"
#include "bench/support/BenchLibrary.h"
#include "tests/kit/AppDelegateHolder.h"

#include "library/KPLLibraryListDataItem.h"
#include "library/KPLLibraryWindowController.h"
#include "library/KPLListViewController.h"
#include "library/KPLTableView.h"
#include "library/KPLTreeController.h"
#include "library/KPLTreeOutlineView.h"
#include "library/KPLTreeViewController.h"

#include "editor/KPLEditorTabItem.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "app/AppOwners.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "platform/NotificationCenter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QMainWindow>
#include <QPainter>

namespace {

BenchLibrary *g_library = nullptr;

AppDelegate &delegate()
{
    static AppDelegate *d = [] {
        g_library = new BenchLibrary(true);
        AppDelegate *made = (new AppDelegateHolder)->makeWithMainLibrary(g_library->dir.path());
        const AppOwners owners = AppOwners::of(made);
        owners.libraries->libraryURLStartAccessingSecurityScopedResourceByURL(QUrl::fromLocalFile(g_library->dir.path()));
        MyPreferences::sharedInstance()->setIsGroupLibDocumentsList(true);
        MyPreferences::sharedInstance()->setLibraryDefaultSortType(0);
        // The stray-file scan runs at most once in 10 s: once here, outside the timings, then the
        // clock stands still.
        owners.libraries->setClock([] { return 1.0e9; });
        KPLLibraryWindowController::fetchListDataForLibrary(*made, QUrl::fromLocalFile(g_library->dir.path()), 15, false, 0);
        return made;
    }();
    return *d;
}

// The libraries of the benchmark's delegate.
LibraryRegistry *libraries()
{
    return AppOwners::of(&delegate()).libraries;
}

QUrl libraryURL()
{
    delegate();
    return QUrl::fromLocalFile(g_library->dir.path());
}

void setTopOrder(quint64 order)
{
    const std::shared_ptr<KPLDBManager> db = libraries()->libraryModeDBManagerByURL(libraryURL());
    KPLDBCat cat = *db->itemDBCatWithUUID(g_library->biggestTop);
    cat.setSortType(order);
    db->saveItemDBCat(cat);
}

void BM_BuildList(benchmark::State &state)
{
    const qint64 uuid = state.range(0) == 0 ? (delegate(), g_library->biggestTop) : state.range(0);
    setTopOrder(0);
    qsizetype rows = 0;
    QList<KPLLibraryListDataItemPtr> shown;
    for (auto _ : state) {
        QList<KPLLibraryListDataItemPtr> built =
            KPLLibraryWindowController::fetchListDataForLibrary(delegate(), libraryURL(), uuid, false, 0);
        rows = built.size();
        shown.swap(built);
    }
    state.counters["rows"] = double(rows);
}
// 15 Inbox, 14 Trash, 19 Uncategorized, 0 the largest top category (grouped).
BENCHMARK(BM_BuildList)->Arg(15)->Arg(14)->Arg(19)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_BuildListInTitleOrder(benchmark::State &state)
{
    delegate();
    setTopOrder(3);
    // Warm the page cache.
    KPLLibraryWindowController::fetchListDataForLibrary(delegate(), libraryURL(), g_library->biggestTop, false, 0);
    qsizetype rows = 0;
    for (auto _ : state) {
        rows = KPLLibraryWindowController::fetchListDataForLibrary(delegate(), libraryURL(), g_library->biggestTop, false, 0)
                   .size();
    }
    setTopOrder(0);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BuildListInTitleOrder)->Unit(benchmark::kMillisecond);

void paintTreeAndList(KPLLibraryWindowController &window, QImage &canvas)
{
    QPainter painter(&canvas);
    window.libraryTreeVC()->render(&painter);
    painter.translate(window.libraryTreeVC()->width(), 0);
    window.libraryListVC()->render(&painter);
}

bool waitFor(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

// A shown 1100 x 800 window on the bench library whose tree has loaded; null when it did not load.
std::unique_ptr<KPLLibraryWindowController> shownWindow()
{
    auto window = std::make_unique<KPLLibraryWindowController>();
    window->setLibraryURL(libraryURL());
    window->loadWindow();
    window->window()->resize(1100, 800);
    window->window()->show();
    if (!waitFor([&window] { return window->libraryTreeVC()->isTreeViewReady(); })) {
        return nullptr;
    }
    return window;
}

void BM_WindowToFirstPaintedTreeAndList(benchmark::State &state)
{
    delegate();
    // The tree data is built once per process; every window after the first finds it.
    bool built = false;
    libraries()->fetchLibraryTreeDataWithCompletion([&built] { built = true; });
    waitFor([&built] { return built; });
    QImage canvas(1000, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto window = shownWindow();
        if (!window) {
            state.SkipWithError("the tree did not load");
            break;
        }
        paintTreeAndList(*window, canvas);
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowToFirstPaintedTreeAndList)->Unit(benchmark::kMillisecond);

void BM_CountRefresh(benchmark::State &state)
{
    delegate();
    bool built = false;
    libraries()->fetchLibraryTreeDataWithCompletion([&built] { built = true; });
    waitFor([&built] { return built; });
    KPLLibraryWindowController window;
    window.setLibraryURL(libraryURL());
    window.loadWindow();
    window.window()->resize(1100, 800);
    window.window()->show();
    waitFor([&window] { return window.libraryTreeVC()->isTreeViewReady(); });
    KPLTreeOutlineView *outline = window.libraryTreeVC()->outlineView();
    outline->expandAll();
    int resets = 0;
    QObject::connect(outline->model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QImage canvas(outline->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const KPLCatTreeItemPtr inbox = KPLCatTreeItem::fromItem(libraries()->libraryCatsTreeContent().first()->children().first());
    for (auto _ : state) {
        inbox->setItemCount(inbox->itemCount() + 1);
        NotificationCenter::defaultCenter().post(kKPLLibraryCategoryTreeNeedToUpdateNotification);
        QPainter painter(&canvas);
        outline->viewport()->render(&painter);
    }
    state.counters["resets"] = resets;
}
BENCHMARK(BM_CountRefresh)->Unit(benchmark::kMillisecond);

void BM_ApplyStateRecord(benchmark::State &state)
{
    delegate();
    bool built = false;
    libraries()->fetchLibraryTreeDataWithCompletion([&built] { built = true; });
    waitFor([&built] { return built; });
    QVariantMap expanded;
    for (const qint64 uuid : g_library->cats.mid(0, 50)) {
        expanded.insert(QString::number(uuid), qint64(1));
    }
    QVariantList tabs;
    for (const qint64 uuid : g_library->articles.mid(0, 20)) {
        tabs.append(QVariantMap{{QStringLiteral("artUUID"), uuid}, {QStringLiteral("editorAreaState"), qint64(0)}});
    }
    const QVariantMap record{
        {QStringLiteral("type"), QStringLiteral("lib")},
        {QStringLiteral("libURL"), libraryURL()},
        {QStringLiteral("paneState"), qint64(3)},
        {QStringLiteral("listRect"), QStringLiteral("{{0, 0}, {260, 700}}")},
        {QStringLiteral("categoriesState"), expanded},
        {QStringLiteral("selectedCategoryUUID"), g_library->cats.value(49)},
        {QStringLiteral("currentDocUUID"), g_library->articles.value(19)},
        {QStringLiteral("openedTabs"), tabs},
    };
    int shownPanes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = shownWindow();
        if (!window) {
            state.SkipWithError("the tree did not load");
            break;
        }
        state.ResumeTiming();
        window->setWindowStatesData(record);
        window->setupTheWindowTabsAndTreeState();
        state.PauseTiming();
        shownPanes = 0;
        for (const KPLEditorTabItem *item : window->libraryEditorArea()->editorViewsArr()) {
            shownPanes += item->VC() ? 1 : 0;
        }
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["panes"] = shownPanes;
}
BENCHMARK(BM_ApplyStateRecord)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv);
    delete g_library; // removes the generated library
    return status;
}
