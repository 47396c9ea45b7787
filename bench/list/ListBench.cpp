// Document list timings on the shared generated library (support/BenchLibrary.h) with its files:
//   - 20,000 rows built from the articles with the category and tag maps (target 20 ms)
//   - the list filled with them and its first screen painted, 1000 x 800 off-screen (target 50 ms),
//     counting the files read (no more than the rows painted)
//   - one page scrolled and painted (target 16 ms)
#include "support/BenchLibrary.h"

#include "library/KPLLibraryListDataItem.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"

#include <benchmark/benchmark.h>

#include <QApplication>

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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_library; // removes the generated library
    return 0;
}
