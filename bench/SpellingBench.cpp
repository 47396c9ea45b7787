// Spelling while typing in the editor, on generated Markdown documents of 100 KB and 1 MB (a
// misspelt word on most lines, links and code spans among them), off-screen with the system's
// dictionaries. Targets:
// - CheckAfterKeystroke: main-thread time of checking the visible text once the highlighter has
//   parsed a keystroke (it runs after every highlighting pass; at most 2 ms at 1 MB, p99; on a
//   loaded machine compare p99_cpu_ms, the thread's own processor time);
// - CheckAfterScroll: the same after scrolling a page on (at most 2 ms at 1 MB, p99);
// - CheckDocumentNow: finding the next misspelt word from the middle of the text.
#include "bench/support/BenchHome.h"
#include "bench/support/BenchTiming.h"
#include "bench/support/GeneratedMarkdown.h"

#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLTextCheckingController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Wall-clock times, and the main thread's own processor time (which leaves out the time a busy
// machine gives to other processes meanwhile).
struct Times {
    std::vector<double> wall;
    std::vector<double> cpu;
};

void report(benchmark::State &state, const Times &ms)
{
    state.counters["p50_ms"] = percentile(ms.wall, 50);
    state.counters["p99_ms"] = percentile(ms.wall, 99);
    state.counters["max_ms"] = ms.wall.empty() ? 0 : *std::max_element(ms.wall.begin(), ms.wall.end());
    state.counters["p99_cpu_ms"] = percentile(ms.cpu, 99);
}

double threadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs `work` once and records its times.
void measure(Times &times, const std::function<void()> &work)
{
    QElapsedTimer timer;
    const double cpu = threadMilliseconds();
    timer.start();
    work();
    times.wall.push_back(double(timer.nsecsElapsed()) / 1e6);
    times.cpu.push_back(threadMilliseconds() - cpu);
}

QString misspeltMarkdown(int size)
{
    QString text = generatedMarkdown(size);
    text.replace(QStringLiteral("ordinary"), QStringLiteral("ordinery"));
    return text;
}

// A shown view with its highlighter and checker, parsed and checked.
struct Editor {
    QTextDocument text;
    std::unique_ptr<KPLMDTextView> view;
    std::unique_ptr<HGMarkdownHighlighter> highlighter;
    std::unique_ptr<KPLTextCheckingController> checking;

    explicit Editor(const QString &markdown)
    {
        text.setPlainText(markdown);
        view = std::make_unique<KPLMDTextView>();
        QFont font = QApplication::font();
        font.setPixelSize(16);
        view->setFont(font);
        view->setTextStorage(&text);
        view->setContinuousSpellCheckingEnabled(true);
        view->resize(1000, 800);
        view->show();
        highlighter = std::make_unique<HGMarkdownHighlighter>(view.get(), 0.1);
        checking = std::make_unique<KPLTextCheckingController>(view.get(), highlighter.get());
        highlighter->activate();
        settle();
        view->setSelectedRange(TextRange{int(text.characterCount() / 2), 0});
        view->scrollRangeToVisible(view->selectedRange());
        settle();
    }
    ~Editor()
    {
        checking.reset();
        highlighter.reset();
        view.reset(); // the view goes before its text
    }
    void settle()
    {
        waitFor([this] { return highlighter->currentElements() != nullptr; });
        QApplication::processEvents();
    }
    void type(int i)
    {
        const QString letter(QChar(u'a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, i % 7 == 6 ? QStringLiteral(" ") : letter);
        QApplication::sendEvent(view.get(), &press);
    }
};

void CheckAfterKeystroke(benchmark::State &state)
{
    Editor editor(misspeltMarkdown(int(state.range(0))));
    Times ms;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        editor.type(i++);
        editor.settle(); // the highlighter's parse and pass, as after a keystroke
        state.ResumeTiming();
        measure(ms, [&] { editor.checking->checkVisibleText(); });
    }
    state.counters["marks"] = double(editor.checking->misspelledRanges().size());
    report(state, ms);
}

void CheckAfterScroll(benchmark::State &state)
{
    Editor editor(misspeltMarkdown(int(state.range(0))));
    QScrollBar *bar = editor.view->verticalScrollBar();
    Times ms;
    for (auto _ : state) {
        state.PauseTiming();
        bar->setValue(bar->value() + bar->pageStep() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        QApplication::processEvents();
        editor.view->viewport()->repaint();
        state.ResumeTiming();
        measure(ms, [&] { editor.checking->checkVisibleText(); });
    }
    report(state, ms);
}

void CheckDocumentNow(benchmark::State &state)
{
    Editor editor(generatedMarkdown(int(state.range(0))) + QStringLiteral("\nteh end\n"));
    Times ms;
    const TextRange middle = editor.view->selectedRange();
    for (auto _ : state) {
        editor.view->setSelectedRange(middle);
        measure(ms, [&] { editor.checking->checkSpelling(); });
    }
    report(state, ms);
}

BENCHMARK(CheckAfterKeystroke)->Arg(100 * 1000)->Arg(1000 * 1000)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CheckAfterScroll)->Arg(100 * 1000)->Arg(1000 * 1000)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CheckDocumentNow)->Arg(1000 * 1000)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
