// The preferences window's first opening, off-screen: the five panes made, the General pane shown
// with its category list filled from a library of 300 categories (100 top categories with two
// sub-categories each), then the Themes pane shown over 200 editor themes and 100 style sheets of
// the user's folders. Target 300 ms. The library's tree data is read anew for every opening.
#include "app/SharedWindows.h"
#include "bench/support/BenchHome.h"
#include "tests/kit/AppDelegateHolder.h"

#include "app/LibraryRegistry.h"
#include "app/SharedWindows.h"
#include "app/StorageLocations.h"
#include "app/KPLBasePreferencesViewController.h"
#include "app/KPLGenernalPreferencesViewController.h"
#include "app/KPLPreferencePopUpButton.h"
#include "app/KPLPreferencesWindowController.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <memory>

namespace {

bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("/* bench */\n") > 0;
}

// The library and theme folders; false when something could not be made.
bool makeData(const QString &home, StorageLocations *storage)
{
    const QString lib = home + QStringLiteral("/lib");
    if (!QDir().mkpath(lib + QStringLiteral("/docs")) || !LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db"))) {
        return false;
    }
    KPLDBManager db(lib + QStringLiteral("/mainlib.db"));
    qint64 uuid = 17000000000000;
    for (int top = 0; top < 100; ++top) {
        KPLDBCat cat;
        cat.setUuid(++uuid);
        cat.setName(QStringLiteral("Category %1").arg(top));
        cat.setCatType(top % 5 == 0 ? 11 : 12);
        cat.setSort(top);
        if (!db.insertItemDBCat(cat)) {
            return false;
        }
        const qint64 parent = uuid;
        for (int sub = 0; sub < 2; ++sub) {
            KPLDBCat child;
            child.setUuid(++uuid);
            child.setPid(parent);
            child.setName(QStringLiteral("Sub %1").arg(sub));
            child.setCatType(13);
            child.setSort(sub);
            if (!db.insertItemDBCat(child)) {
                return false;
            }
        }
    }
    const QString themes = storage->applicationThemesDirectoryEditorThemes().toLocalFile();
    const QString sheets = storage->applicationThemesDirectoryPreviewCSS().toLocalFile();
    for (int i = 0; i < 200; ++i) {
        if (!touch(themes + QStringLiteral("/Theme %1.style").arg(i))) {
            return false;
        }
    }
    for (int i = 0; i < 100; ++i) {
        if (!touch(sheets + QStringLiteral("/sheet-%1.css").arg(i))) {
            return false;
        }
    }
    return true;
}

bool waitFor(const std::function<bool()> &done, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return done();
}

void BM_FirstOpening(benchmark::State &state)
{
    AppDelegateHolder delegate;
    delegate.makeWithMainLibrary(QDir::homePath() + QStringLiteral("/lib"));
    const AppOwners owners = delegate.owners();
    if (!makeData(QDir::homePath(), owners.storage)) {
        state.SkipWithError("the library or the theme folders could not be made");
        return;
    }
    MyPreferences::sharedInstance();
    KPLLocalizedString(QStringLiteral("General"));
    int categories = 0;
    for (auto _ : state) {
        owners.libraries->libraryCatsTreeContent().clear();
        auto window = std::make_unique<KPLPreferencesWindowController>(owners.windows->makePreferencePanes(),
                                                                       KPLLocalizedString(QStringLiteral("Preferences")));
        window->showWindow();
        auto *general = qobject_cast<KPLGenernalPreferencesViewController *>(window->panes().first());
        if (!waitFor([general] { return !general->isQuickNoteStoreMenuPending(); })) {
            state.SkipWithError("the category list was not filled");
            return;
        }
        window->selectPaneAtIndex(1);
        QApplication::processEvents();
        categories = general->puDailyQuickNoteStoreIn()->count();
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["categoryItems"] = categories;
}
BENCHMARK(BM_FirstOpening)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
