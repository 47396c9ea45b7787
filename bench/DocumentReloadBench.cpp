// A file changed by another program while its document is shown in an editor pane, without edits:
// from the change to the new text shown. Files: 1 MB of Markdown, and 1, 10 and 50 MB on one line
// (a log or a minified dump opened by mistake). Counters: the longest time the window did not answer
// (`freeze_ms`: the longest gap of a 10-ms timer) and the whole time until the text shows
// (`shown_ms`), or until the window asks first (`asked` 1), as it does where showing the new text
// means laying out a paragraph of more than half a million characters again. Target: no freeze
// above 500 ms. (50 MB on one line takes minutes to open in the first place: run it on its own with
// --benchmark_filter=/50/.)
#include "bench/support/BenchHome.h"
#include "bench/support/GeneratedMarkdown.h"
#include "editor/KPLEditorViewController.h"
#include "tests/kit/AppDelegateHolder.h"
#include "app/KPLDocument.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

BenchHome *benchHome = nullptr;

// 0: 1 MB of Markdown; N: N MB on one line.
QByteArray fileOf(int kind)
{
    if (kind == 0) {
        return generatedMarkdown(1000 * 1000).toUtf8();
    }
    QByteArray line(qsizetype(kind) * 1000 * 1000, 'x');
    for (qsizetype i = 0; i < line.size(); i += 8) {
        line[i] = ' ';
    }
    return line;
}

void ReloadChangedFile(benchmark::State &state)
{
    AppDelegateHolder app;
    app.make();
    const QString path = benchHome->dir.filePath(QStringLiteral("changed.md"));
    const QByteArray bytes = fileOf(int(state.range(0)));
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    window.resize(900, 700);
    window.show();
    double freeze = 0;
    double shown = 0;
    double opened = 0;
    double asked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile file(path);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(bytes);
        }
        QElapsedTimer opening;
        opening.start();
        auto doc = std::make_unique<KPLDocument>();
        doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr);
        auto *pane = new KPLEditorViewController(&window);
        box->addWidget(pane);
        bool revealed = false;
        QObject::connect(pane, &KPLEditorViewController::revealed, [&] { revealed = true; });
        pane->setDoc(doc.get());
        pane->show();
        QDeadlineTimer deadline(std::chrono::seconds{900});
        while (!revealed && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        opened = std::max(opened, double(opening.nsecsElapsed()) / 1e6);
        // What the pane still does after it showed (highlighting, spelling) ends first: one
        // second in which every turn of the event loop is short.
        {
            QElapsedTimer quiet;
            quiet.start();
            const QDeadlineTimer idle(std::chrono::seconds{300});
            while (quiet.elapsed() < 1000 && !idle.hasExpired()) {
                QElapsedTimer turn;
                turn.start();
                QApplication::processEvents(QEventLoop::AllEvents, 5);
                if (turn.elapsed() > 50) {
                    quiet.restart();
                }
                QThread::msleep(5);
            }
        }
        {
            QFile file(path);
            file.open(QIODevice::Append);
            file.write("appended by another program");
        }
        QElapsedTimer clock;
        QElapsedTimer gap;
        double longest = 0;
        QTimer ticks;
        ticks.setInterval(10);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        state.ResumeTiming();

        bool reloaded = false;
        QObject::connect(doc.get(), &KPLDocument::textReloadedFromFile, [&reloaded] { reloaded = true; });
        clock.start();
        gap.start();
        ticks.start();
        doc->checkFileChangedOnDisk();
        deadline.setRemainingTime(std::chrono::seconds{120});
        // The new text shows, or the window asks first.
        auto question = [] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
                    return box;
                }
            }
            return static_cast<QMessageBox *>(nullptr);
        };
        while (!reloaded && !question() && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        // What the window still does for the new text (layout, highlighting, counts).
        const QDeadlineTimer settle(500);
        while (!settle.hasExpired()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);

        state.PauseTiming();
        ticks.stop();
        if (QMessageBox *box = question()) {
            asked = 1;
            box->reject();
        }
        shown = std::max(shown, double(clock.nsecsElapsed()) / 1e6 - 500);
        freeze = std::max(freeze, longest);
        const bool failed = deadline.hasExpired();
        delete pane;
        doc.reset();
        QApplication::processEvents();
        if (failed) {
            state.SkipWithError("the new text did not show");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["freeze_ms"] = freeze;
    state.counters["shown_ms"] = shown;
    state.counters["open_ms"] = opened;
    state.counters["asked"] = asked;
}

BENCHMARK(ReloadChangedFile)->Arg(0)->Arg(1)->Arg(10)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    benchHome = &home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
