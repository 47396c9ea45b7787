// Restoring the main windows of the last quit: a library window and a window of plain files, ten
// tabs of 1 MB documents each, from the restore call to the front window showing its current
// document ready for typing (target 500 ms). The counter "read" is the number of documents read:
// only the shown tab of each window (2).
#include "app/SharedServices.h"
#include "bench/support/BenchHome.h"
#include "editor/KPLEditorViewController.h"
#include "app/DocumentOpener.h"
#include "app/LibraryRegistry.h"
#include "tests/kit/AppDelegateHolder.h"
#include "launch/VornComposition.h"
#include "app/KPLDocumentController.h"
#include "core/MyPreferences.h"
#include "library/KPLBaseWindowController.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Bookmark.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int kTabs = 10;
constexpr qint64 kFirstId = 17000000000000;

QByteArray megabyteOfMarkdown(int n)
{
    QByteArray text = QByteArrayLiteral("# Document %1\n\n").replace("%1", QByteArray::number(n));
    const QByteArray paragraph = QByteArrayLiteral(
        "Some *emphasis*, a [link](https://example.com), `code` and plain words to fill the line.\n\n");
    while (text.size() < 1024 * 1024) {
        text += paragraph;
    }
    return text;
}

bool waitFor(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

struct Fixture {
    QTemporaryDir dir;
    QVariantList records;

    Fixture()
    {
        const QString lib = dir.filePath(QStringLiteral("library"));
        const QString plain = dir.filePath(QStringLiteral("plain"));
        QDir().mkpath(lib + QStringLiteral("/docs"));
        QDir().mkpath(plain);
        LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db"));
        KPLDBManager db(lib + QStringLiteral("/mainlib.db"));
        QVariantList libraryTabs;
        QVariantList plainTabs;
        for (int i = 0; i < kTabs; ++i) {
            const qint64 id = kFirstId + i;
            KPLDBArticle article;
            article.setUuid(id);
            article.setDateAdd(id);
            article.setDateArt(id);
            article.setDateModif(id);
            db.insertItemDBArticle(article);
            write(lib + QStringLiteral("/docs/%1.md").arg(id), megabyteOfMarkdown(i));
            const QString path = plain + QStringLiteral("/notes-%1.md").arg(i);
            write(path, megabyteOfMarkdown(i));
            libraryTabs << QVariantMap{{QStringLiteral("artUUID"), id}, {QStringLiteral("editorAreaState"), 0}};
            plainTabs << QVariantMap{{QStringLiteral("fullPath"), path}, {QStringLiteral("editorAreaState"), 0}};
        }
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        records << QVariantMap{{QStringLiteral("type"), QStringLiteral("ext")},
                               {QStringLiteral("currentDocPath"), plain + QStringLiteral("/notes-0.md")},
                               {QStringLiteral("openedTabs"), plainTabs},
                               {QStringLiteral("winRect"), QStringLiteral("{{40, 40}, {1000, 700}}")}};
        records << QVariantMap{{QStringLiteral("type"), QStringLiteral("lib")},
                               {QStringLiteral("libURL"), QUrl::fromLocalFile(lib)},
                               {QStringLiteral("currentDocUUID"), kFirstId},
                               {QStringLiteral("openedTabs"), libraryTabs},
                               {QStringLiteral("paneState"), 3},
                               {QStringLiteral("winRect"), QStringLiteral("{{20, 20}, {1100, 800}}")}};
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
        }
    }
};

void BM_RestoreTwoWindowsOfTenTabs(benchmark::State &state)
{
    Fixture fixture;
    double read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AppDelegateHolder app;
        VornComposition::composeMainWindows(app.make());
        const AppOwners owners = app.owners();
        auto documents = std::make_unique<KPLDocumentController>();
        owners.services->setDocumentController(documents.get());
        owners.libraries->clearAndSetupLibrarySecurityScoped();
        state.ResumeTiming();

        bool done = false;
        owners.opener->launchWithAppStateData(fixture.records, [&done](bool) { done = true; });
        const bool shown = waitFor([&] {
            const QList<KPLBaseWindowControllerInterface *> windows =
                KPLBaseWindowControllerInterface::orderedWindowControllers();
            auto *front = windows.isEmpty() ? nullptr : dynamic_cast<KPLBaseWindowController *>(windows.first());
            KPLEditorViewController *pane = front ? front->editorVC() : nullptr;
            return done && windows.size() == 2 && front->isLibraryWindow() && pane && pane->doc()
                   && pane->isDocumentReadyToEditing();
        });

        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("the front window did not show its document");
            break;
        }
        // Let the deferred tab work run, then count what was read.
        const QDeadlineTimer settle(300);
        while (!settle.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        read = double(documents->documents().size());
        for (KPLBaseWindowControllerInterface *window : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
            delete dynamic_cast<QObject *>(window);
        }
        documents.reset();
        app.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["read"] = read;
}
BENCHMARK(BM_RestoreTwoWindowsOfTenTabs)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv);
    return status;
}
