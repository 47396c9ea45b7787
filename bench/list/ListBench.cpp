// Document list timings on the shared generated library (support/BenchLibrary.h) with its files:
//   - 20,000 rows built from the articles with the category and tag maps (target 20 ms)
//   - the list filled with them and its first screen painted, 1000 x 800 off-screen (target 50 ms),
//     counting the files read (no more than the rows painted)
//   - one page scrolled and painted (target 16 ms)
#include "bench/support/BenchHome.h"
#include "bench/support/BenchLibrary.h"

#include "library/KPLLibraryListDataItem.h"
#include "library/KPLListModel.h"
#include "library/KPLListViewController.h"
#include "library/KPLTableView.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <memory>

namespace {

BenchLibrary *g_library = nullptr;

BenchLibrary &library()
{
    if (!g_library) {
        g_library = new BenchLibrary(true);
    }
    return *g_library;
}

struct Fetch {
    QList<KPLDBArticle> articles;
    QHash<qint64, KPLDBLinkNames> cats;
    QHash<qint64, KPLDBLinkNames> tags;
};

const Fetch &fetch()
{
    static const Fetch f = [] {
        KPLDBManager manager(library().db);
        return Fetch{manager.getAllItemsDBArticleWithSort(0), manager.dicArticleCatsMaps(), manager.dicArticleTagsMaps()};
    }();
    return f;
}

QList<KPLListDataItemPtr> buildRows(const Fetch &f)
{
    QList<KPLListDataItemPtr> rows;
    rows.reserve(f.articles.size());
    for (const KPLDBArticle &article : f.articles) {
        rows.append(KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(
            std::make_shared<const KPLDBArticle>(article), f.cats, f.tags));
    }
    return rows;
}

void BM_BuildRowsWithCategoryAndTagMaps(benchmark::State &state)
{
    const Fetch &f = fetch();
    qsizetype built = 0;
    // As the library window refills its list: the new rows are built while the shown ones still
    // exist, then replace them (and the old rows go).
    QList<KPLListDataItemPtr> shown;
    for (auto _ : state) {
        QList<KPLListDataItemPtr> rows = buildRows(f);
        built = rows.size();
        shown.swap(rows);
        benchmark::DoNotOptimize(shown);
    }
    state.counters["rows"] = double(built);
}
BENCHMARK(BM_BuildRowsWithCategoryAndTagMaps)->Unit(benchmark::kMillisecond);


// Rows whose file was read: a row gets its title (or at least its summary) only from its file.
int filesRead(const QList<KPLListDataItemPtr> &rows)
{
    int read = 0;
    for (const KPLListDataItemPtr &row : rows) {
        const auto *doc = static_cast<const KPLLibraryListDataItem *>(row.get());
        read += !doc->title().isEmpty() || !doc->content().isNull();
    }
    return read;
}

int rowsOnScreen(KPLListViewController &list)
{
    KPLTableView *table = list.tableView();
    const QRect viewport = table->viewport()->rect();
    const QModelIndex first = table->indexAt(viewport.topLeft());
    int count = 0;
    for (int row = first.isValid() ? first.row() : 0; row < list.model()->rowCount(); ++row) {
        if (!table->visualRect(list.model()->index(row)).intersects(viewport)) {
            break;
        }
        ++count;
    }
    return count;
}

void paint(KPLListViewController &list, QImage &canvas)
{
    QPainter painter(&canvas);
    list.render(&painter);
}

struct ListWindow {
    KPLListViewController list;
    QImage canvas{1000, 800, QImage::Format_ARGB32_Premultiplied};
    ListWindow()
    {
        list.setLibDocsURL(QUrl::fromLocalFile(QDir(library().dir.path()).filePath(QStringLiteral("docs"))));
        list.resize(1000, 800);
        list.show();
        QApplication::processEvents();
    }
    void fill(QList<KPLListDataItemPtr> rows)
    {
        list.listContent() = std::move(rows);
        list.reloadData();
        list.tableView()->doItemsLayout();
        paint(list, canvas);
    }
};

void BM_FillListAndPaintFirstScreen(benchmark::State &state)
{
    const Fetch &f = fetch();
    ListWindow window;
    int read = 0;
    int painted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<KPLListDataItemPtr> rows = buildRows(f); // untouched rows: no title read yet
        state.ResumeTiming();
        window.fill(rows);
        state.PauseTiming();
        read = filesRead(rows);
        painted = rowsOnScreen(window.list);
        if (read > painted) {
            state.SkipWithError("files read for rows that were not painted");
        }
        state.ResumeTiming();
    }
    state.counters["files_read"] = read;
    state.counters["rows_painted"] = painted;
}
BENCHMARK(BM_FillListAndPaintFirstScreen)->Unit(benchmark::kMillisecond);

void BM_ScrollOnePage(benchmark::State &state)
{
    const Fetch &f = fetch();
    ListWindow window;
    window.fill(buildRows(f));
    QScrollBar *bar = window.list.tableView()->verticalScrollBar();
    for (auto _ : state) {
        // Each page is new, so its rows read their files.
        if (bar->value() + bar->pageStep() > bar->maximum()) {
            state.PauseTiming();
            window.fill(buildRows(f));
            state.ResumeTiming();
        }
        bar->setValue(bar->value() + bar->pageStep());
        paint(window.list, window.canvas);
    }
}
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv);
    delete g_library; // removes the generated library
    return status;
}
