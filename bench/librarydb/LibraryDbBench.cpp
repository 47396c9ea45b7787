// Library database timings on a generated library kept on the real disk (the system temporary
// folder): 20,000 documents, 300 categories three levels deep, 100 tags; every document in one or
// two categories and with up to three tags.
//   - the category tree with every count (a new manager, as when a library window opens)
//   - the document list of the largest top category with its descendants
//   - adding a document with two categories and two tags (three manager writes)
#include "librarydb/DocumentId.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "librarydb/SqlStatement.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <random>

namespace {

constexpr int kArticles = 20000;
constexpr int kTopCats = 12;
constexpr int kMidPerTop = 3;
constexpr int kLeavesPerMid = 7; // 12 + 36 + 252 = 300 categories
constexpr int kTags = 100;

struct Library {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/vorn-bench-library-XXXXXX")};
    QString db;
    QList<qint64> tops;
    QList<qint64> cats;
    qint64 biggestTop = 0;
    QStringList tagNames;
};

Library *g_library = nullptr;

Library &library()
{
    static Library *lib = [] {
        auto *l = new Library;
        g_library = l;
        QDir(l->dir.path()).mkpath(QStringLiteral("docs"));
        l->db = l->dir.filePath(QStringLiteral("mainlib.db"));
        if (!LibrarySchema::createDatabase(l->db)) {
            qFatal("cannot create the bench library");
        }
        std::mt19937_64 rng(42);
        SqlConnection c(l->db);
        c.open();
        c.beginImmediate();
        qint64 next = 17000000000000;
        QList<qint64> leaves;
        {
            SqlStatement cat(c, "INSERT INTO cat (pid, uuid, name, docName, catType, sort, sortType) "
                                "VALUES (?, ?, ?, '', ?, ?, 0)");
            auto add = [&](qint64 pid, int type, int sort) {
                const qint64 uuid = ++next;
                cat.reset();
                cat.bind(1, pid).bind(2, uuid).bind(3, QStringLiteral("Category %1").arg(uuid % 100000));
                cat.bind(4, qint64(type)).bind(5, qint64(sort));
                cat.exec();
                l->cats.append(uuid);
                return uuid;
            };
            for (int t = 0; t < kTopCats; ++t) {
                const qint64 top = add(0, t == 0 ? KPLCatTypeSite : KPLCatTypeGeneral, t + 1);
                l->tops.append(top);
                for (int m = 0; m < kMidPerTop; ++m) {
                    const qint64 mid = add(top, KPLCatTypeSubCategory, m + 1);
                    for (int f = 0; f < kLeavesPerMid; ++f) {
                        leaves.append(add(mid, KPLCatTypeSubCategory, f + 1));
                    }
                }
            }
        }
        {
            SqlStatement tag(c, "INSERT INTO tag (name) VALUES (?)");
            for (int i = 0; i < kTags; ++i) {
                l->tagNames << QStringLiteral("tag %1").arg(i);
                tag.reset();
                tag.bind(1, l->tagNames.last());
                tag.exec();
            }
        }
        {
            SqlStatement art(c, "INSERT INTO article (type, uuid, state, sort, dateAdd, dateModif, dateArt, docName, "
                                "otherMedia, buildResource, postExtValue) VALUES (0, ?, ?, ?, ?, ?, ?, '', '', '', '')");
            SqlStatement link(c, "INSERT INTO cat_article (aid, rid) VALUES (?, ?)");
            SqlStatement tagLink(c, "INSERT INTO tag_article (aid, rid) VALUES (?, ?)");
            std::uniform_int_distribution<int> anyCat(0, int(l->cats.size()) - 1);
            std::uniform_int_distribution<int> anyTag(1, kTags);
            for (int i = 0; i < kArticles; ++i) {
                const qint64 uuid = 17100000000000 + qint64(i) * 10;
                const qint64 seconds = uuid / 10000;
                art.reset();
                art.bind(1, uuid).bind(2, qint64(rng() % 50 == 0 ? 0 : 1)).bind(3, uuid);
                art.bind(4, seconds).bind(5, seconds).bind(6, seconds);
                art.exec();
                const int catCount = 1 + int(rng() % 2);
                for (int k = 0; k < catCount; ++k) {
                    link.reset();
                    link.bind(1, uuid).bind(2, l->cats[anyCat(rng)]);
                    link.exec();
                }
                const int tagCount = int(rng() % 4);
                for (int k = 0; k < tagCount; ++k) {
                    tagLink.reset();
                    tagLink.bind(1, uuid).bind(2, qint64(anyTag(rng)));
                    tagLink.exec();
                }
            }
        }
        if (!c.commit()) {
            qFatal("cannot fill the bench library");
        }
        c.close();

        KPLDBManager manager(l->db);
        qint64 best = -1;
        for (const auto &root : manager.getAllItemDBCatTree()) {
            if (root->itemCount() > best) {
                best = root->itemCount();
                l->biggestTop = root->uuid();
            }
        }
        return l;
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
