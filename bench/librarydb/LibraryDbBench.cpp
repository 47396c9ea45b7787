// Library database timings on the shared generated library (support/BenchLibrary.h): 20,000
// documents, 300 categories three levels deep, 100 tags.
//   - the category tree with every count (a new manager, as when a library window opens)
//   - the document list of the largest top category with its descendants
//   - adding a document with two categories and two tags (three manager writes)
#include "bench/support/BenchLibrary.h"

#include "librarydb/DocumentId.h"
#include "librarydb/KPLDBManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <random>

namespace {

using Library = BenchLibrary;
constexpr int kTopCats = BenchLibrary::kTopCats;
constexpr int kTags = BenchLibrary::kTags;

Library *g_library = nullptr;

Library &library()
{
    static Library *lib = [] {
        g_library = new Library(false);
        return g_library;
    }();
    return *lib;
}

void BM_CategoryTreeWithCounts(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = std::make_unique<KPLDBManager>(lib.db);
        state.ResumeTiming();
        auto tree = manager->getAllItemDBCatTree();
        benchmark::DoNotOptimize(tree);
        if (tree.size() != kTopCats) {
            state.SkipWithError("wrong tree");
        }
    }
}
BENCHMARK(BM_CategoryTreeWithCounts)->Unit(benchmark::kMillisecond);

void BM_TopCategoryArticleList(benchmark::State &state)
{
    Library &lib = library();
    KPLDBManager manager(lib.db);
    manager.getAllItemsDBCat();
    qsizetype rows = 0;
    for (auto _ : state) {
        auto list = manager.getItemsDBArticleWithCatID(lib.biggestTop, KPLListOrderTypeDateAddDesc);
        rows = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["documents"] = double(rows);
}
BENCHMARK(BM_TopCategoryArticleList)->Unit(benchmark::kMillisecond);

void BM_AddArticleWithTwoCategoriesAndTwoTags(benchmark::State &state)
{
    Library &lib = library();
    KPLDBManager manager(lib.db);
    std::mt19937 rng(7);
    int n = 0;
    for (auto _ : state) {
        KPLDBArticle a;
        a.setUuid(DocumentId::mint(lib.dir.path()));
        a.setType(KPLArticleTypePost);
        a.setState(KPLArticleStateNormal);
        a.setSort(a.uuid());
        a.setDateAdd(a.uuid() / 10000);
        a.setDateModif(a.dateAdd());
        a.setDateArt(a.dateAdd());
        const qint64 c1 = lib.cats[int(rng() % lib.cats.size())];
        const qint64 c2 = lib.cats[int(rng() % lib.cats.size())];
        // One existing tag and, now and then, a new one.
        const QString t1 = lib.tagNames[int(rng() % lib.tagNames.size())];
        const QString t2 = (++n % 10 == 0) ? QStringLiteral("new tag %1").arg(n) : lib.tagNames[int(rng() % kTags)];
        const bool ok = manager.insertItemDBArticle(a) && manager.updateDBArticleWithCatIIDS(a.uuid(), {c1, c2})
            && manager.updateDBArticleWithTagNames(a.uuid(), {t1, t2});
        if (!ok) {
            state.SkipWithError("write failed");
            break;
        }
    }
}
BENCHMARK(BM_AddArticleWithTwoCategoriesAndTwoTags)->Unit(benchmark::kMillisecond);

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
    delete g_library; // removes the generated library
    return 0;
}
