// An archive page as a site theme writes it: for every post a cycle, a title link, a date, a loop
// over its two categories, an if and a 300-character summary. One engine renders it again and
// again, as a site build does for its pages.
#include "site/ICUTemplateMatcher.h"
#include "site/TQTemplateEngine.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

namespace {

const QString kListing = QStringLiteral(
    "<ul class=\"posts\">\n"
    "{% for post in posts %}"
    "  <li class=\"{% cycle odd even %}\">\n"
    "    <a href=\"{{ post.url }}\">{{ post.title }}</a>\n"
    "    <time>{{ post.date | date_format: \"yyyy-MM-dd\" }}</time>\n"
    "    {% for category in post.categories %}<a href=\"{{ category.link }}\">{{ category.name }}</a>{% /for %}\n"
    "    {% if post.summary %}<p>{{ post.summary }}</p>{% /if %}\n"
    "  </li>\n"
    "{% /for %}"
    "</ul>\n");

QVariantMap listingVariables(int count)
{
    const QString summary = QString(300, u'x');
    const QDateTime first = QDateTime::fromString(QStringLiteral("2020-01-01T08:00:00Z"), Qt::ISODate);
    QVariantList posts;
    posts.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString category = QStringLiteral("category-%1").arg(i % 17);
        const QVariantList categories{
            QVariantMap{{QStringLiteral("name"), category}, {QStringLiteral("link"), QStringLiteral("/") + category}},
            QVariantMap{{QStringLiteral("name"), QStringLiteral("notes")}, {QStringLiteral("link"), QStringLiteral("/notes")}}};
        posts.append(QVariantMap{{QStringLiteral("url"), QStringLiteral("/posts/%1.html").arg(i)},
                                 {QStringLiteral("title"), QStringLiteral("Post number %1").arg(i)},
                                 {QStringLiteral("date"), first.addSecs(qint64(i) * 3600)},
                                 {QStringLiteral("categories"), categories},
                                 {QStringLiteral("summary"), summary}});
    }
    return {{QStringLiteral("posts"), posts}};
}

void BM_ArchiveListing(benchmark::State &state)
{
    const QVariantMap variables = listingVariables(int(state.range(0)));
    TQTemplateEngine engine;
    engine.setMatcher(ICUTemplateMatcher::matcherWithTemplateEngine(&engine));
    qsizetype size = 0;
    for (auto _ : state) {
        const std::optional<QString> page = engine.processTemplate(kListing, variables);
        size = page ? page->size() : 0;
        benchmark::DoNotOptimize(size);
    }
    state.counters["page_chars"] = double(size);
}
BENCHMARK(BM_ArchiveListing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
