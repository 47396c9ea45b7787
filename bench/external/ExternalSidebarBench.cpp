// The external sidebar on a folder of 10,000 files (2 KB each) on the real disk, warm, off-screen:
//   - first show of the folder: from expanding its row to its rows painted (target 250 ms);
//   - a change of the sort order, to the rows repainted (target 60 ms);
//   - the preview list of the folder's files that are not documents (target 50 ms);
//   - a file added by another program: from the rescan request to the rows repainted, the model
//     updated without a reset; the main thread's processor time (target 100 ms).
#include "external/core/KPLExternalSourceItem.h"
#include "external/core/KPLExternalSourceItemManager.h"
#include "external/KPLExternalTreeModel.h"
#include "external/KPLExternalTreeViewController.h"

#include "tests/kit/AppDelegateHolder.h"
#include "external/core/ExternalFolders.h"
#include "app/KPLDocument.h"
#include "library/KPLQuickLookPanel.h"
#include "library/KPLTreeOutlineView.h"
#include "platform/NotificationCenter.h"
#include "bench/support/BenchHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <time.h>

namespace {

constexpr int kFiles = 10000;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

struct Folder {
    QTemporaryDir home;
    QString path;
    Folder()
    {
        path = home.filePath(QStringLiteral("ten-thousand"));
        QDir().mkpath(path);
        QByteArray bytes;
        while (bytes.size() < 2048) {
            bytes += "Some Markdown text of a document, line after line.\n";
        }
        bytes.truncate(2048);
        for (int i = 0; i < kFiles; ++i) {
            QFile file(QStringLiteral("%1/note-%2.md").arg(path).arg(i, 5, 10, QLatin1Char('0')));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(bytes);
            }
        }
        QFile notes(path + QStringLiteral("/notes"));
        if (notes.open(QIODevice::WriteOnly)) {
            notes.write("plain text");
        }
        // Warm: every entry read once.
        QDir(path).entryInfoList();
    }
};

Folder &folder()
{
    static auto *made = new Folder;
    return *made;
}

// A sidebar pane (its rows painted by the pane's own delegate) on a model of its own.
struct Pane {
    KPLExternalTreeViewController sidebar;
    KPLExternalTreeModel model;
    KPLExternalCategoryItemPtr node = KPLExternalCategoryItem::initWithFullPath(folder().path);
    Pane()
    {
        model.setSortType(3);
        model.setContentSource([this] { return KPLTreeItemList{node}; });
        sidebar.outlineView()->setModel(&model);
        sidebar.outlineView()->setUniformRowHeights(false);
        sidebar.resize(320, 800);
        sidebar.show();
    }
    void paint() { sidebar.outlineView()->viewport()->repaint(); }
};

void BM_FirstShowOfTenThousandFileFolder(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto pane = std::make_unique<Pane>();
        pane->paint();
        state.ResumeTiming();
        pane->model.fetchMore(pane->model.index(0, 0));
        pane->sidebar.outlineView()->expand(pane->model.index(0, 0));
        pane->paint();
        if (pane->model.rowCount(pane->model.index(0, 0)) != kFiles + 1) {
            state.SkipWithError("the folder's rows are missing");
        }
        state.PauseTiming();
        pane.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstShowOfTenThousandFileFolder)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SortOrderChange(benchmark::State &state)
{
    Pane pane;
    pane.model.fetchMore(pane.model.index(0, 0));
    pane.sidebar.outlineView()->expand(pane.model.index(0, 0));
    pane.paint();
    qint64 order = 3;
    for (auto _ : state) {
        order = order == 3 ? 4 : 3;
        pane.model.setSortType(order);
        pane.paint();
        const QString first = pane.model.index(0, 0, pane.model.index(0, 0)).data().toString();
        if (first != (order == 3 ? QStringLiteral("note-00000.md") : QStringLiteral("notes"))) {
            state.SkipWithError("the rows are not in order");
            break;
        }
    }
}
BENCHMARK(BM_SortOrderChange)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PreviewListOfTheFolder(benchmark::State &state)
{
    KPLExternalTreeViewController sidebar;
    const QString notes = folder().path + QStringLiteral("/notes");
    for (auto _ : state) {
        sidebar.showQuickLookForFile(notes);
        if (sidebar.qlPreviewSelectedFiles() != QStringList{notes}) {
            state.SkipWithError("the list is wrong");
        }
    }
    KPLQuickLookPanel::sharedPreviewPanel()->close();
}
BENCHMARK(BM_PreviewListOfTheFolder)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RefreshAfterAFileWasAdded(benchmark::State &state)
{
    // The real sidebar on the application's folder list.
    AppDelegateHolder app;
    app.make();
    KPLExternalSourceItemManager *list = dynamic_cast<KPLExternalSourceItemManager *>(app.owners().externalFolders->externalSourceItemManager());
    if (!list) {
        state.SkipWithError("no folder list");
        return;
    }
    while (!list->items().isEmpty()) {
        list->removeItem(list->items().first());
    }
    list->addItem(std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(folder().path)));
    KPLExternalTreeViewController sidebar;
    sidebar.resize(320, 800);
    sidebar.show();
    sidebar.viewDidLoad();
    const QModelIndex top = sidebar.indexOfPath(folder().path);
    sidebar.model()->fetchMore(top);
    sidebar.outlineView()->expand(top);
    sidebar.outlineView()->viewport()->repaint();
    int resets = 0;
    QObject::connect(sidebar.model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    double worst = 0;
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = QStringLiteral("%1/added-%2.md").arg(folder().path).arg(added++);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("# added");
        }
        file.close();
        const double cpu = threadCpuMs();
        state.ResumeTiming();
        NotificationCenter::defaultCenter().post(kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification,
                                                 nullptr, {{QStringLiteral("changePaths"), QStringList{folder().path}}});
        sidebar.outlineView()->viewport()->repaint();
        state.PauseTiming();
        worst = std::max(worst, threadCpuMs() - cpu);
        const bool shown = sidebar.indexOfPath(path).isValid();
        QFile::remove(path);
        if (!shown) {
            state.SkipWithError("the added file has no row");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["main_thread_ms_max"] = worst;
    state.counters["resets"] = resets;
}
BENCHMARK(BM_RefreshAfterAFileWasAdded)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    // Off-screen, with settings and data of its own.
    BenchHome home;
    QApplication application(argc, argv);
    folder();
    const int status = runBenchmarks(argc, argv);
    delete &folder();
    return status;
}
