// Switching to an open tab of a 1 MB document in an editor area (target: shown within 30 ms,
// with no new parse), in a warm process: two tabs open and revealed, then the user picks the
// other tab, alternately, until its pane is visible and painted.
#include "app/SharedServices.h"
#include "bench/support/BenchHome.h"
#include "bench/support/GeneratedMarkdown.h"
#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLMDTextView.h"
#include "tests/kit/AppDelegateHolder.h"
#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "platform/Notification.h"
#include "tests/kit/StandInDocumentController.h"
#include "tests/kit/StandInAreaWindowController.h"
#include "editor/tabs/LITabControl.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace {

bool waitUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(std::chrono::seconds{60});
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void SwitchToOpenTab(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString text = generatedMarkdown(int(state.range(0)));
    for (const QString name : {"one.md", "two.md"}) {
        QFile file(folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
    }
    AppDelegateHolder app;
    app.make();
    StandInDocumentController documents;
    app.owners().services->setDocumentController(&documents);
    StandInAreaWindowController controller;
    controller.documents = &documents;
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    KPLBaseWindowControllerInterface::setControllerForWindow(&window, &controller);
    auto *area = new KPLEditorWrapViewController(&window);
    controller.area = area;
    box->addWidget(area);
    window.resize(1000, 700);
    window.show();
    auto revealed = [&] {
        KPLEditorViewController *pane = area->editorVC();
        return pane && pane->editorViewAlpha() >= 1.0 && !pane->highlighter()->hasPendingParse();
    };
    for (const QString name : {"one.md", "two.md"}) {
        area->addNewOrReplaceExternalTabByPath(folder.filePath(name), false, true);
        if (!waitUntil(revealed)) {
            state.SkipWithError("a pane did not show");
            return;
        }
    }
    int next = 0;
    for (auto _ : state) {
        area->tabControl()->setSelectedItem(area->editorViewsArr().at(next)->tabItem());
        area->tabControlDidChangeSelection(Notification{});
        KPLEditorViewController *pane = area->editorVC();
        pane->repaint();
        if (!pane->isVisible() || pane->editorViewAlpha() < 1.0 || pane->highlighter()->hasPendingParse()) {
            state.SkipWithError("the tab was not shown at once");
            break;
        }
        next = 1 - next;
    }
}

BENCHMARK(SwitchToOpenTab)->Arg(1000 * 1000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
