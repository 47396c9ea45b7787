// The editor pane from binding a document to showing it (the first whole highlighting done and
// the pane revealed), in a warm process, on generated documents of 100 KB and 1 MB
// (targets: 300 ms at 100 KB, 1.5 s at 1 MB).
#include "bench/support/BenchHome.h"
#include "bench/support/GeneratedMarkdown.h"
#include "editor/KPLEditorViewController.h"
#include "tests/kit/AppDelegateHolder.h"
#include "app/KPLDocument.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace {

void OpenToReveal(benchmark::State &state)
{
    AppDelegateHolder app;
    app.make();
    const QString text = generatedMarkdown(int(state.range(0)));
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    window.resize(900, 700);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<KPLDocument>();
        doc->textStorage()->setPlainText(text);
        auto *pane = new KPLEditorViewController(&window);
        box->addWidget(pane);
        bool revealed = false;
        QObject::connect(pane, &KPLEditorViewController::revealed, [&] { revealed = true; });
        state.ResumeTiming();

        pane->setDoc(doc.get());
        pane->show();
        const QDeadlineTimer deadline(std::chrono::seconds{60});
        while (!revealed && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }

        state.PauseTiming();
        if (!revealed) {
            state.SkipWithError("the pane did not show");
        }
        delete pane;
        doc.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

BENCHMARK(OpenToReveal)->Arg(100 * 1000)->Arg(1000 * 1000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
