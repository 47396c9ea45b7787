// The Markdown text view on generated documents of 100 KB and 1 MB, off-screen, with the editor
// pane's geometry. Each benchmark reports the median and the 99th percentile of its steps:
// - Keystroke: one character typed in the middle of the text, with the relayout and a repaint of
//   the view (targets: p99 at most 4 ms at 100 KB and 8 ms at 1 MB);
// - FirstPaint: a loaded text handed to a new view until its first paint is done (target: 300 ms
//   at 1 MB); LoadAndPaint: the text put into the shown view's (empty) document, then painted;
// - ScrollPage: one page down and a repaint (target: 16 ms).
#include "bench/support/BenchHome.h"
#include "editor/KPLEditorTextGeometry.h"
#include "editor/KPLMDTextView.h"
#include "platform/TextDocumentLayout.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

QString generatedMarkdown(int size)
{
    static const char *const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing",
                                        "elit", "sed", "do", "eiusmod", "tempor", "incididunt", "labore"};
    unsigned seed = 7;
    auto word = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return QString::fromLatin1(words[(seed >> 16) % 14]);
    };
    QString out;
    out.reserve(size + 200);
    for (int i = 0; out.size() < size; ++i) {
        if (i % 20 == 0) {
            out += QStringLiteral("## Heading %1\n").arg(i);
        } else if (i % 7 == 0) {
            out += QLatin1Char('\n');
        } else if (i % 5 == 0) {
            out += QStringLiteral("- [ ] item ") + word() + QLatin1Char(' ') + word() + QLatin1Char('\n');
        } else {
            const int n = 5 + int((seed >> 8) % 40);
            for (int w = 0; w < n; ++w) {
                out += word();
                out += QLatin1Char(' ');
            }
            out += QLatin1Char('\n');
        }
    }
    return out;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = size_t(std::ceil(p / 100.0 * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

void report(benchmark::State &state, const std::vector<double> &ms)
{
    state.counters["p50_ms"] = percentile(ms, 50);
    state.counters["p99_ms"] = percentile(ms, 99);
    state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
}

// A view with the pane's geometry on a text, shown off-screen.
struct Editor {
    QTextDocument text;
    std::unique_ptr<KPLMDTextView> view;
    std::unique_ptr<KPLEditorTextGeometry> geometry;

    explicit Editor(int size)
    {
        text.setUndoRedoEnabled(true);
        text.setPlainText(generatedMarkdown(size));
        view = std::make_unique<KPLMDTextView>();
        QFont font = QApplication::font();
        font.setPixelSize(16);
        view->setFont(font);
        view->setTextStorage(&text);
        geometry = std::make_unique<KPLEditorTextGeometry>(view.get());
        geometry->setPrfsEditorTextInsetsH(4);
        geometry->setPrfsEditorTextInsetsV(60);
        geometry->setPrfsChangeCurrentLineBGColorState(true);
        geometry->setIsDocumentReadyToEditing(true);
        view->setDefaultParagraphStyle(geometry->makeTextViewDefaultPraragraphStyle());
        geometry->setupTextViewContainerInsetWithHeight(277.2);
        view->resize(1000, 800);
        view->show();
        QApplication::processEvents();
    }
    void caretToMiddle()
    {
        view->setSelectedRange(TextRange{int(text.characterCount() / 2), 0});
        view->scrollRangeToVisible(view->selectedRange());
        view->viewport()->repaint();
    }
};

void Keystroke(benchmark::State &state)
{
    Editor editor(int(state.range(0)));
    editor.caretToMiddle();
    std::vector<double> ms;
    QElapsedTimer timer;
    int i = 0;
    for (auto _ : state) {
        timer.start();
        const QString letter(QChar(u'a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, i % 9 == 8 ? QStringLiteral(" ") : letter);
        QApplication::sendEvent(editor.view.get(), &press);
        editor.geometry->highlightCurrentLine();
        editor.view->viewport()->repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        ++i;
    }
    report(state, ms);
}

void FirstPaint(benchmark::State &state)
{
    QTextDocument text;
    text.setPlainText(generatedMarkdown(int(state.range(0))));
    std::vector<double> ms;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        auto view = std::make_unique<KPLMDTextView>();
        view->setTextStorage(&text);
        view->resize(1000, 800);
        view->show();
        view->viewport()->repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    report(state, ms);
}

void LoadAndPaint(benchmark::State &state)
{
    const QString markdown = generatedMarkdown(int(state.range(0)));
    std::vector<double> ms;
    QElapsedTimer timer;
    for (auto _ : state) {
        state.PauseTiming();
        QTextDocument text;
        KPLMDTextView view;
        view.setTextStorage(&text);
        view.resize(1000, 800);
        view.show();
        QApplication::processEvents();
        state.ResumeTiming();
        timer.start();
        text.setPlainText(markdown);
        view.viewport()->repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        view.setTextStorage(new QTextDocument(&view)); // the view goes before its text
        state.ResumeTiming();
    }
    report(state, ms);
}

void ScrollPage(benchmark::State &state)
{
    Editor editor(int(state.range(0)));
    QScrollBar *bar = editor.view->verticalScrollBar();
    std::vector<double> ms, scroll, layout;
    QElapsedTimer timer;
    for (auto _ : state) {
        if (bar->value() >= bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            editor.view->viewport()->repaint();
            state.ResumeTiming();
        }
        timer.start();
        bar->setValue(bar->value() + bar->pageStep());
        const double scrolled = double(timer.nsecsElapsed()) / 1e6;
        editor.view->textLayout()->ensureLaidOut(editor.view->visibleRect());
        const double laidOut = double(timer.nsecsElapsed()) / 1e6;
        editor.view->viewport()->repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        scroll.push_back(scrolled);
        layout.push_back(laidOut - scrolled);
    }
    report(state, ms);
    state.counters["scroll_p50"] = percentile(scroll, 50);
    state.counters["layout_p50"] = percentile(layout, 50);
}

BENCHMARK(Keystroke)->Arg(100 * 1000)->Arg(1000 * 1000)->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstPaint)->Arg(100 * 1000)->Arg(1000 * 1000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndPaint)->Arg(100 * 1000)->Arg(1000 * 1000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollPage)->Arg(100 * 1000)->Arg(1000 * 1000)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
