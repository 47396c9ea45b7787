// Markdown editing on long texts, off-screen, each step with a repaint of the view. Reports the
// median and the 99th percentile of the steps, and the undo steps one step leaves:
// - ReturnRenumbersOrderedList: Return at the end of an ordered list of N items, through the
//   editor's key handling, continues the list and numbers every item again from 1 (target: 50 ms
//   at 1,000 items, one undo step);
// - HeadingOnSelection: convertToH2 on a selection of N lines (target: 50 ms at 5,000 lines).
#include "bench/support/BenchHome.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLMDTextViewKeyHook.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = size_t(std::ceil(p / 100.0 * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

void report(benchmark::State &state, const std::vector<double> &ms, int undoSteps)
{
    state.counters["p50_ms"] = percentile(ms, 50);
    state.counters["p99_ms"] = percentile(ms, 99);
    state.counters["undo_steps"] = undoSteps;
}

// The items carry numbers out of order, so that renumbering rewrites every one of them.
QString orderedList(int items)
{
    QString out;
    for (int i = 0; i < items; ++i) {
        out += QStringLiteral("%1. item number %2 of the list\n").arg(7 - i % 7).arg(i);
    }
    out.chop(1);
    return out;
}

QString paragraphs(int lines)
{
    QString out;
    for (int i = 0; i < lines; ++i) {
        out += i % 10 == 9 ? QStringLiteral("\n") : QStringLiteral("### line %1 of some text to make a heading of\n").arg(i);
    }
    return out;
}

struct Editor {
    QTextDocument text;
    KPLMDTextView view;
    KPLMDTextViewKeyHook keyHook;

    Editor()
    {
        text.setUndoRedoEnabled(true);
        view.setTextStorage(&text);
        view.setDelegate(&keyHook);
        view.resize(1000, 800);
        view.show();
        QApplication::processEvents();
    }
    // Undone one by one (the document counts the commands inside a step, not the steps).
    int undoSteps()
    {
        int steps = 0;
        while (text.isUndoAvailable() && steps < 100) {
            text.undo();
            ++steps;
        }
        return steps;
    }
    void load(const QString &markdown, const TextRange &selection)
    {
        text.setPlainText(markdown);
        text.clearUndoRedoStacks();
        view.setSelectedRange(selection);
        view.viewport()->repaint();
        QApplication::processEvents();
    }
};

void ReturnRenumbersOrderedList(benchmark::State &state)
{
    Editor editor;
    const QString list = orderedList(int(state.range(0)));
    std::vector<double> ms;
    QElapsedTimer timer;
    int undoSteps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        editor.load(list, TextRange{int(list.size()), 0});
        state.ResumeTiming();
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(&editor.view, &press);
        editor.view.viewport()->repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        undoSteps = editor.undoSteps();
        state.ResumeTiming();
    }
    report(state, ms, undoSteps);
}

void HeadingOnSelection(benchmark::State &state)
{
    Editor editor;
    const QString text = paragraphs(int(state.range(0)));
    std::vector<double> ms;
    QElapsedTimer timer;
    int undoSteps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        editor.load(text, TextRange{0, int(text.size())});
        state.ResumeTiming();
        timer.start();
        editor.view.convertToH2(nullptr);
        editor.view.viewport()->repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        undoSteps = editor.undoSteps();
        state.ResumeTiming();
    }
    report(state, ms, undoSteps);
}

BENCHMARK(ReturnRenumbersOrderedList)->Arg(1000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(HeadingOnSelection)->Arg(5000)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
