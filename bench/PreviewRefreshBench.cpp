// The editor pane with its live preview shown (editor and preview side by side), off-screen, on
// generated documents of 100 KB and 1 MB:
// - PreviewRefresh: the preview timer's refresh of a document changed in the middle (one letter)
//   until the preview shows the new page (targets: 250 ms at 100 KB, 1.5 s at 1 MB).
//   `main_block_ms` is the longest time the main thread was busy in one go meanwhile (the web
//   engine's browser side runs there too; target 5 ms); `start_ms` the refresh's start on the main
//   thread, `show_ms` handing a built page that differs in one block to the preview. On a loaded
//   machine the longest stretch also holds time the thread waited for a processor: `idle_block_ms`
//   is the longest stretch in the quiet time before each refresh, when the program does nothing.
// - KeystrokeWithPreview: one character typed in the middle with a repaint, while the preview
//   refreshes every 0.4 s as the user types (target: p99 as for the bare view, 4 ms / 8 ms).
// - TypingCpuWithPreview: 5 keys a second typed into 100 KB for 10 s; `cores` is the CPU time of
//   the program and of the web engine's processes below it over the wall time (target: 1).
#include "bench/support/BenchHome.h"
#include "bench/support/GeneratedMarkdown.h"
#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLPreviewWebView.h"
#include "tests/kit/AppDelegateHolder.h"
#include "app/KPLDocument.h"
#include "core/MyPreferences.h"
#include "platform/web/WebEngineContext.h"
#include "platform/web/WebPage.h"
#include "render/PreviewAssetSnippets.h"
#include "render/PreviewPage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <unistd.h>

namespace {

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = size_t(std::ceil(p / 100.0 * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

bool waitUntil(const std::function<bool()> &done, int seconds = 60)
{
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// A pane in editor-and-preview mode on a generated document, shown with its first page.
struct PaneWithPreview {
    AppDelegateHolder app;
    KPLDocument doc;
    QWidget window;
    KPLEditorViewController *pane = nullptr;
    int updates = 0;

    explicit PaneWithPreview(int size)
    {
        app.make();
        doc.textStorage()->setPlainText(generatedMarkdown(size));
        MyPreferences::sharedInstance()->setEditorAreaViewState(1);
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        pane = new KPLEditorViewController(&window);
        box->addWidget(pane);
        QObject::connect(pane, &KPLEditorViewController::previewUpdated, [this] { ++updates; });
        pane->setDoc(&doc);
        window.resize(1400, 900);
        window.show();
    }
    bool ready() { return waitUntil([this] { return pane->isDocumentReadyToEditing() && updates > 0; }); }
    void typeInTheMiddle(int i)
    {
        KPLMDTextView *view = pane->textView();
        if (i == 0) {
            view->setSelectedRange(TextRange{int(view->string().size() / 2), 0});
            view->scrollRangeToVisible(view->selectedRange());
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier,
                        i % 9 == 8 ? QStringLiteral(" ") : QString(QChar(u'a' + i % 26)));
        QApplication::sendEvent(view, &press);
    }
};

// Measures how long the main thread is kept busy in one go: a 1-ms timer notes how late it fires.
struct MainThreadProbe {
    QTimer timer;
    QElapsedTimer clock;
    double longestMs = 0;
    qint64 last = 0;
    MainThreadProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longestMs = std::max(longestMs, double(now - last) / 1e6 - 1);
            last = now;
        });
    }
    void start()
    {
        longestMs = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    double stop()
    {
        timer.stop();
        return longestMs;
    }
};

void PreviewRefresh(benchmark::State &state)
{
    PaneWithPreview editor(int(state.range(0)));
    if (!editor.ready()) {
        state.SkipWithError("the preview did not show");
        return;
    }
    std::vector<double> blocked, startCall, idle;
    MainThreadProbe probe;
    int edits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A letter in the middle of the text, put in without typing, so that no refresh timer runs.
        QTextCursor cursor(editor.doc.textStorage());
        cursor.setPosition(editor.doc.textStorage()->characterCount() / 2 + edits++);
        cursor.insertText(QStringLiteral("x"));
        if (editor.pane->isLivePreviewTimerPending()) {
            state.SkipWithError("the edit started a refresh of its own");
            break;
        }
        // Quiet: no highlighting pass or other refresh under way.
        waitUntil([&] { return !editor.pane->highlighter()->hasPendingParse(); });
        QElapsedTimer quiet;
        quiet.start();
        probe.start();
        while (quiet.elapsed() < 300) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        idle.push_back(probe.stop());
        const int before = editor.updates;
        probe.start();
        state.ResumeTiming();

        // What the preview timer does when it fires.
        QElapsedTimer call;
        call.start();
        editor.doc.setIsReRenderMarkdownPreviewHtml(true);
        editor.pane->renderEditorPreviewWebViewIfNeeded();
        startCall.push_back(double(call.nsecsElapsed()) / 1e6);
        if (!waitUntil([&] { return editor.updates > before; }, 120)) {
            state.SkipWithError("the preview did not refresh");
            break;
        }

        state.PauseTiming();
        blocked.push_back(probe.stop());
        state.ResumeTiming();
    }
    if (!blocked.empty()) {
        state.counters["main_block_ms"] = percentile(blocked, 50);
        state.counters["main_block_max_ms"] = *std::max_element(blocked.begin(), blocked.end());
        state.counters["start_ms"] = percentile(startCall, 50);
        state.counters["idle_block_ms"] = percentile(idle, 50);
    }
    // Handing a built page to the preview (the rest of the refresh's own work on the main thread):
    // pages that differ in one block, taken apart beforehand as the worker does.
    const QString html = editor.doc.pageBuilder()->cachedMarkdownPreviewHtml();
    const qsizetype middle = html.indexOf(QStringLiteral("ordinary"), html.size() / 2);
    const std::shared_ptr<const PreviewPage> pages[] = {
        PreviewPage::make(html), PreviewPage::make(QString(html).replace(middle, 8, QStringLiteral("ORDINARY")))};
    std::vector<double> show;
    for (int i = 0; i < 6; ++i) {
        WebPageSource source = editor.pane->previewWebView()->previewPage()->source();
        source.html = pages[(i + 1) % 2]->html();
        const int before = editor.updates;
        QElapsedTimer call;
        call.start();
        editor.pane->previewWebView()->showPage(source, pages[(i + 1) % 2]);
        show.push_back(double(call.nsecsElapsed()) / 1e6);
        waitUntil([&] { return editor.updates > before; }, 120);
    }
    state.counters["show_ms"] = percentile(show, 50);
}

void KeystrokeWithPreview(benchmark::State &state)
{
    PaneWithPreview editor(int(state.range(0)));
    if (!editor.ready()) {
        state.SkipWithError("the preview did not show");
        return;
    }
    std::vector<double> ms;
    QElapsedTimer timer;
    int i = 0;
    for (auto _ : state) {
        timer.start();
        editor.typeInTheMiddle(i++);
        editor.pane->textView()->viewport()->repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        // A typist's pace: the refreshes, highlighting and page updates run in between.
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 40) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        state.ResumeTiming();
    }
    state.counters["p50_ms"] = percentile(ms, 50);
    state.counters["p99_ms"] = percentile(ms, 99);
    state.counters["previews"] = editor.updates;
}

// CPU time (user + system, seconds) of a process from /proc/<pid>/stat; its parent in *parent.
double processCpuSeconds(const QString &pid, QString *parent)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray stat = file.readAll();
    // The fields after the command name, which may itself hold spaces and parentheses.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return 0;
    }
    if (parent) {
        *parent = QString::fromLatin1(fields[1]);
    }
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// CPU seconds of this program and of all the processes below it (the web engine's).
std::pair<double, double> programAndChildrenCpuSeconds()
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    QMap<QString, QString> parents;
    QMap<QString, double> cpu;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        entry.toLongLong(&number);
        if (number) {
            QString parent;
            cpu[entry] = processCpuSeconds(entry, &parent);
            parents[entry] = parent;
        }
    }
    double children = 0;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        QString up = it.value();
        for (int depth = 0; depth < 16 && !up.isEmpty() && up != QLatin1String("0"); ++depth) {
            if (up == self) {
                children += cpu[it.key()];
                break;
            }
            up = parents.value(up);
        }
    }
    return {cpu[self], children};
}

// Typing 5 keys a second into the middle of a document with the preview shown, for 10 s: the CPU
// the program and the web engine's processes spend meanwhile, in cores (target: at most 1).
void TypingCpuWithPreview(benchmark::State &state)
{
    PaneWithPreview editor(int(state.range(0)));
    if (!editor.ready()) {
        state.SkipWithError("the preview did not show");
        return;
    }
    // Settle after the first page.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    double program = 0, web = 0, seconds = 0;
    int keys = 0;
    const int before = editor.updates;
    for (auto _ : state) {
        const auto start = programAndChildrenCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < 50; ++i) {
            editor.typeInTheMiddle(keys++);
            // Idle in an event loop between keys, as the program does: polling would spend a core.
            QEventLoop loop;
            QTimer::singleShot(std::max<qint64>(0, (i + 1) * 200 - wall.elapsed()), Qt::PreciseTimer, &loop,
                               &QEventLoop::quit);
            loop.exec();
        }
        const auto end = programAndChildrenCpuSeconds();
        program += end.first - start.first;
        web += end.second - start.second;
        seconds += double(wall.nsecsElapsed()) / 1e9;
    }
    state.counters["cores"] = (program + web) / seconds;
    state.counters["cores_program"] = program / seconds;
    state.counters["cores_web"] = web / seconds;
    state.counters["previews"] = editor.updates - before;
}

// Wheel scrolling in the editor (ten notches, 40 ms apart), then nothing: `settle_ms` is the time
// from the last notch until the preview made its last move, `error_px` how far it then is from
// where the editor's position puts it (target: at the editor's position within 100 ms).
void PreviewFollowsWheelScroll(benchmark::State &state)
{
    PaneWithPreview editor(int(state.range(0)));
    if (!editor.ready()) {
        state.SkipWithError("the preview did not show");
        return;
    }
    KPLMDTextView *view = editor.pane->textView();
    KPLPreviewWebView *preview = editor.pane->previewWebView();
    auto idle = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    };
    auto previewMetrics = [&] {
        std::pair<double, double> answer{-1, -1};
        bool done = false;
        preview->readScrollMetrics([&](double y, double max) {
            answer = {y, max};
            done = true;
        });
        waitUntil([&] { return done; }, 10);
        return answer;
    };
    idle(1000);
    std::vector<double> settle, error, moved, previewMoved;
    int direction = 1;
    for (auto _ : state) {
        const int from = view->verticalScrollBar()->value();
        const double previewFrom = previewMetrics().first;
        const QPointF at = QPointF(view->viewport()->rect().center());
        for (int i = 0; i < 10; ++i) {
            QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * direction),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &wheel);
            idle(40);
        }
        QElapsedTimer since;
        since.start();
        double lastY = previewMetrics().first, lastMove = 0;
        while (since.elapsed() < 1500) {
            idle(5);
            const double y = previewMetrics().first;
            if (std::abs(y - lastY) >= 1) {
                lastY = y;
                lastMove = double(since.nsecsElapsed()) / 1e6;
            }
        }
        const auto [y, max] = previewMetrics();
        const QRectF visible = view->visibleRect();
        const double height = view->contentHeight() - PreviewAssetSnippets::theEditorBottomSpaceHeight();
        const double ratio = height > visible.height() ? visible.y() / (height - visible.height()) : 0;
        moved.push_back(std::abs(view->verticalScrollBar()->value() - from));
        previewMoved.push_back(std::abs(y - previewFrom));
        settle.push_back(lastMove);
        error.push_back(std::abs(y - std::clamp(ratio * max, 0.0, max)));
        direction = -direction;
    }
    state.counters["settle_ms"] = percentile(settle, 50);
    state.counters["settle_max_ms"] = *std::max_element(settle.begin(), settle.end());
    state.counters["error_px"] = *std::max_element(error.begin(), error.end());
    state.counters["editor_moved_px"] = percentile(moved, 50);
    state.counters["preview_moved_px"] = percentile(previewMoved, 50);
}

BENCHMARK(PreviewRefresh)->Arg(100 * 1000)->Arg(1000 * 1000)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(KeystrokeWithPreview)->Arg(100 * 1000)->Arg(1000 * 1000)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(PreviewFollowsWheelScroll)->Arg(100 * 1000)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TypingCpuWithPreview)->Arg(100 * 1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    for (const char *name : {"QT_QPA_PLATFORM", "QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS"}) {
        if (qEnvironmentVariableIsEmpty(name)) {
            qputenv(name, QByteArray(name) == "QT_QPA_PLATFORM" ? "offscreen"
                          : QByteArray(name) == "QTWEBENGINE_DISABLE_SANDBOX" ? "1" : "--disable-gpu");
        }
    }
    BenchHome home;
    WebEngineContext::prepareBeforeApplication();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
