// The main menu as launch makes it, with 50 editor themes and 30 user style sheets: the whole menu
// built and titled, then its dynamic submenus (check marks, List Style, Publish, the two theme
// submenus and the style-sheet submenu). BM_DynamicSubmenus times the dynamic part alone, which is
// what it adds to start-up (target under 10 ms).
#include "bench/support/BenchHome.h"

#include "app/AppDelegate.h"
#include "core/MyPreferences.h"
#include "platform/StorageRoot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include <memory>

namespace {

void writeFiles(const QString &folder, const QString &pattern, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QLatin1Char('/') + pattern.arg(i, 2, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly)) {
            file.write("x");
        }
    }
}

void BM_WholeMenuWithDynamicSubmenus(benchmark::State &state)
{
    for (auto _ : state) {
        auto app = std::make_unique<AppDelegate>();
        app->setupMainMenu();
        app->setupUIData();
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WholeMenuWithDynamicSubmenus)->Unit(benchmark::kMillisecond);

void BM_DynamicSubmenus(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<AppDelegate>();
        app->setupMainMenu();
        state.ResumeTiming();
        app->setupUIData();
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DynamicSubmenus)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    const QString themes = StorageRoot::dataRoot() + QStringLiteral("/Documents/themes");
    writeFiles(themes + QStringLiteral("/EditorThemes"), QStringLiteral("Theme %1.style"), 50);
    writeFiles(themes + QStringLiteral("/PreviewCSS"), QStringLiteral("sheet-%1.css"), 30);
    MyPreferences::sharedInstance()->setEditorThemeName(QStringLiteral("Theme 07"));
    MyPreferences::sharedInstance()->setPreviewCSSName(QStringLiteral("sheet-12"));
    return runBenchmarks(argc, argv);
}
