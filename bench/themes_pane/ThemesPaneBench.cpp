// The Themes pane's first showing: its view is built, both theme lists get 200 editor themes, the
// style-sheet list the built-in sheets and 100 of the user's, and every control shows its setting
// (target: a small part of the 300 ms the whole preferences window has for its first opening).
#include "bench/support/BenchHome.h"
#include "tests/kit/AppDelegateHolder.h"
#include "app/StorageLocations.h"
#include "app/KPLPreferencePopUpButton.h"
#include "app/KPLThemesPreferencesViewController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>

namespace {

constexpr int kThemes = 200;
constexpr int kStyleSheets = 100;

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
}

void BM_ThemesPaneFirstShowing(benchmark::State &state)
{
    AppDelegateHolder delegate;
    delegate.make();
    StorageLocations *storage = delegate.owners().storage;
    const QString themes = storage->applicationThemesDirectoryEditorThemes().toLocalFile();
    const QString sheets = storage->applicationThemesDirectoryPreviewCSS().toLocalFile();
    for (int i = 0; i < kThemes; ++i) {
        write(themes + QStringLiteral("/Theme %1.style").arg(i, 3, 10, QLatin1Char('0')), "editor: {}\n");
    }
    for (int i = 0; i < kStyleSheets; ++i) {
        write(sheets + QStringLiteral("/sheet-%1.css").arg(i, 3, 10, QLatin1Char('0')), "body {}\n");
    }
    int listed = 0;
    for (auto _ : state) {
        KPLThemesPreferencesViewController pane;
        QWidget *view = pane.view();
        view->show();
        QApplication::processEvents();
        listed = pane.outlet<KPLPreferencePopUpButton>(QStringLiteral("puThemesListDark"))->count()
            + pane.outlet<KPLPreferencePopUpButton>(QStringLiteral("puPreviewCSS"))->count();
        view->hide();
    }
    state.counters["listed"] = listed;
}

} // namespace

BENCHMARK(BM_ThemesPaneFirstShowing)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
