// The editor with its highlighter on generated Markdown documents of 100 KB and 1 MB, off-screen,
// with the editor pane's geometry and the bundled light theme. Targets:
// - Keystroke: keys typed in the middle of the text every 40 ms, with a pause after every twelfth
//   so that the highlighter parses and paints; a key's time runs from when it was due until the
//   view has repainted, so painting and other work that holds the main thread meanwhile counts
//   (p99 at most 8 ms at 100 KB, 16 ms at 1 MB);
// - VisibleResult: main-thread time of an accepted parse after a one-character edit (a visible
//   pass; at most 3 ms);
// - WholeResult: main-thread time of an accepted parse that paints the whole text (at most 30 ms
//   at 100 KB, 100 ms at 1 MB); flush_ms is the laying of the new formats into the view's lines
//   and the repaint that follow;
// - OpenToParseAll: a text shown in a new view until the first whole painting is done (at most
//   150 ms at 100 KB, 1 s at 1 MB).
#include "bench/support/BenchHome.h"
#include "bench/support/BenchTiming.h"
#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLEditorTextGeometry.h"
#include "editor/KPLMDTextView.h"
#include "platform/ResourceFolder.h"
#include "platform/TextDocumentLayout.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

QString generatedMarkdown(int size)
{
    static const char *const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing",
                                        "elit", "sed", "do", "eiusmod", "tempor", "incididunt", "labore"};
    unsigned seed = 11;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    auto word = [&] { return QString::fromLatin1(words[next() % 14]); };
    auto sentence = [&](int n) {
        QString s;
        for (int w = 0; w < n; ++w) {
            switch (next() % 23) {
            case 0:
                s += QStringLiteral("**") + word() + QStringLiteral("**");
                break;
            case 1:
                s += QLatin1Char('*') + word() + QLatin1Char('*');
                break;
            case 2:
                s += QLatin1Char('`') + word() + QLatin1Char('`');
                break;
            case 3:
                s += QLatin1Char('[') + word() + QStringLiteral("](http://example.com/") + word() + QLatin1Char(')');
                break;
            default:
                s += word();
            }
            s += QLatin1Char(' ');
        }
        return s;
    };
    QString out;
    out.reserve(size + 400);
    for (int i = 0; out.size() < size; ++i) {
        if (i % 40 == 0) {
            out += QStringLiteral("## Heading %1\n\n").arg(i);
        } else if (i % 53 == 0) {
            out += QStringLiteral("```python\ndef f%1(x):\n    # a comment\n    return x * 2 + %1\n\nprint(f%1(\"s\"))\n```\n\n").arg(i);
        } else if (i % 9 == 0) {
            out += QStringLiteral("> ") + sentence(12) + QStringLiteral("\n\n");
        } else if (i % 5 == 0) {
            out += QStringLiteral("- [ ] ") + sentence(6) + QLatin1Char('\n');
        } else if (i % 7 == 0) {
            out += QStringLiteral("1. ") + sentence(8) + QStringLiteral("\n\n");
        } else {
            out += sentence(10 + int(next() % 40)) + QStringLiteral("\n\n");
        }
    }
    return out;
}

void report(benchmark::State &state, const std::vector<double> &ms)
{
    state.counters["p50_ms"] = percentile(ms, 50);
    state.counters["p99_ms"] = percentile(ms, 99);
    state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
}

// Runs the event loop for `milliseconds` (longer when work holds it).
void runLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(std::max(0, milliseconds), &loop, &QEventLoop::quit);
    loop.exec();
}

QString themeText()
{
    QFile file(ResourceFolder::filePath(QStringLiteral("v3setup/themes/EditorThemes/solarized-light.style")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A shown view with the pane's geometry and a highlighter, not yet active.
struct Editor {
    QTextDocument text;
    std::unique_ptr<KPLMDTextView> view;
    std::unique_ptr<KPLEditorTextGeometry> geometry;
    std::unique_ptr<HGMarkdownHighlighter> highlighter;
    int parsedAll = 0;

    explicit Editor(const QString &markdown)
    {
        text.setPlainText(markdown);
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
        highlighter = std::make_unique<HGMarkdownHighlighter>(view.get(), 0.1);
        highlighter->setEditorDefaultFont(font);
        highlighter->applyStylesFromStylesheet(themeText(), nullptr);
        QObject::connect(highlighter.get(), &HGMarkdownHighlighter::didParseAllAndHighlight, [this] { ++parsedAll; });
    }
    ~Editor()
    {
        highlighter.reset();
        view.reset(); // the view goes before its text
    }
    void activateAndSettle()
    {
        highlighter->activate();
        waitFor([this] { return parsedAll > 0 && !highlighter->hasPendingParse(); });
        view->textLayout()->applyPendingAttributes();
        view->viewport()->repaint();
    }
    void caretToMiddle()
    {
        view->setSelectedRange(TextRange{int(text.characterCount() / 2), 0});
        view->scrollRangeToVisible(view->selectedRange());
        view->viewport()->repaint();
    }
    void type(int i)
    {
        const QString letter(QChar(u'a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, i % 9 == 8 ? QStringLiteral(" ") : letter);
        QApplication::sendEvent(view.get(), &press);
        geometry->highlightCurrentLine();
        view->viewport()->repaint();
    }
};

void Keystroke(benchmark::State &state)
{
    Editor editor(generatedMarkdown(int(state.range(0))));
    editor.activateAndSettle();
    editor.caretToMiddle();
    std::vector<double> ms;
    QElapsedTimer clock;
    clock.start();
    qint64 due = clock.nsecsElapsed() + 40'000'000;
    int i = 0;
    for (auto _ : state) {
        runLoop(int((due - clock.nsecsElapsed()) / 1'000'000));
        editor.type(i);
        ms.push_back(double(clock.nsecsElapsed() - due) / 1e6);
        ++i;
        const qint64 gap = i % 12 == 0 ? 400'000'000 : 40'000'000;
        due = std::max(due + gap, clock.nsecsElapsed());
    }
    report(state, ms);
}

void VisibleResult(benchmark::State &state)
{
    Editor editor(generatedMarkdown(int(state.range(0))));
    editor.activateAndSettle();
    editor.caretToMiddle();
    std::vector<double> ms;
    double last = -1;
    bool whole = false;
    QObject::connect(editor.highlighter.get(), &HGMarkdownHighlighter::passPainted,
                     [&](const HGMarkdownHighlighter::PassInfo &pass) { whole |= pass.kind == HGMarkdownHighlighter::PassInfo::Whole; });
    QObject::connect(editor.highlighter.get(), &HGMarkdownHighlighter::parseDelivered,
                     [&](bool accepted, double, double main) {
                         if (accepted) {
                             last = main;
                         }
                     });
    int i = 0;
    for (auto _ : state) {
        last = -1;
        whole = false;
        editor.type(i++);
        waitFor([&] { return last >= 0 && !editor.highlighter->hasPendingParse(); });
        if (!whole) {
            ms.push_back(last);
        }
    }
    report(state, ms);
}

void WholeResult(benchmark::State &state)
{
    Editor editor(generatedMarkdown(int(state.range(0))));
    editor.activateAndSettle();
    std::vector<double> ms, flush;
    double last = -1;
    QObject::connect(editor.highlighter.get(), &HGMarkdownHighlighter::parseDelivered,
                     [&](bool accepted, double, double main) {
                         if (accepted) {
                             last = main;
                         }
                     });
    QElapsedTimer timer;
    for (auto _ : state) {
        last = -1;
        editor.highlighter->highlightAllNow();
        waitFor([&] { return last >= 0; });
        timer.start();
        editor.view->textLayout()->applyPendingAttributes();
        editor.view->viewport()->repaint();
        flush.push_back(double(timer.nsecsElapsed()) / 1e6);
        ms.push_back(last);
    }
    report(state, ms);
    state.counters["flush_p50_ms"] = percentile(flush, 50);
    state.counters["flush_max_ms"] = *std::max_element(flush.begin(), flush.end());
}

void OpenToParseAll(benchmark::State &state)
{
    const QString markdown = generatedMarkdown(int(state.range(0)));
    std::vector<double> ms;
    QElapsedTimer timer;
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<Editor>(markdown);
        state.ResumeTiming();
        timer.start();
        editor->highlighter->activate();
        waitFor([&] { return editor->parsedAll > 0; });
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        editor.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    report(state, ms);
}

BENCHMARK(Keystroke)->Arg(100 * 1000)->Arg(1000 * 1000)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VisibleResult)->Arg(100 * 1000)->Arg(1000 * 1000)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WholeResult)->Arg(100 * 1000)->Arg(1000 * 1000)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenToParseAll)->Arg(100 * 1000)->Arg(1000 * 1000)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
