// EPUB books of lecture notes with many formulas, in the real web engine, in a temporary home: one
// library document with 500 or 2,000 formulas (inline ones in prose, displayed sums, numbered
// equations with labels and references to them) made into a book as the export sheet makes it: the
// builder on a worker, its formulas typeset with the program's MathJax on the main thread. Reports
// the seconds per formula (flat as the count grows), the pictures the book got (every formula), the
// processor time of the main thread ("CPU") and of the web engine's processes.
#include "bench/export/EpubBenchLibrary.h"
#include "bench/support/BenchHome.h"
#include "core/MyPreferences.h"
#include "export/EpubMathTypesetter.h"
#include "export/KPLEpubBookBuilder.h"
#include "librarydb/DocumentId.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/ResourceFolder.h"
#include "platform/web/WebEngineContext.h"
#include "render/PreviewAssetSnippets.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <thread>

#include <unistd.h>

namespace {

using namespace EpubBenchLibrary;

// Lecture notes with `count` formulas: paragraphs with two inline formulas, a displayed sum after
// every other paragraph and a numbered equation with a label after every fifth, which the paragraph
// five on refers to.
QByteArray lectureNotes(int count)
{
    QByteArray text = "# Lecture notes\n\n";
    int formulas = 0;
    for (int p = 1; formulas < count; ++p) {
        const QByteArray n = QByteArray::number(p);
        text += "The term $a_{" + n + "} = \\frac{" + n + "^2}{" + n + "+1}$ grows";
        ++formulas;
        if (formulas < count && p % 5 == 0 && p > 5) {
            text += " as $\\eqref{eq:" + QByteArray::number(p - 5) + "}$ showed";
            ++formulas;
        } else if (formulas < count) {
            text += " like $\\sqrt{" + n + "}\\,\\log " + n + "$ as the text goes on, sentence after sentence";
            ++formulas;
        }
        text += ".\n\n";
        if (formulas < count && p % 2 == 0) {
            text += "$$\\sum_{k=1}^{" + n + "} k^2 = \\frac{" + n + "(" + n + "+1)(2\\cdot " + n + "+1)}{6}$$\n\n";
            ++formulas;
        }
        if (formulas < count && p % 5 == 0) {
            text += "$$\\begin{equation}\\label{eq:" + n + "} f_{" + n + "}(x) = \\int_0^x t^{" + n +
                    "}\\,dt = \\frac{x^{" + n + "+1}}{" + n + "+1}\\end{equation}$$\n\n";
            ++formulas;
        }
    }
    return text;
}

struct Notes {
    Library lib;
    qint64 document = 0;
};

Notes makeLibrary(const QString &name, int formulas)
{
    Notes notes{newLibrary(name)};
    notes.document = addDocument(notes.lib, 1);
    writeDocument(notes.lib, notes.document, lectureNotes(formulas));
    return notes;
}

KPLEpubBookBuilder::Options optionsFor(const Notes &notes)
{
    KPLEpubBookBuilder::Options options = bookOptions(notes.lib);
    options.exportType = KPLEpubBookBuilder::ExportDocument;
    options.documentUUID = notes.document;
    EpubMathTypesetter::Settings math;
    math.previewAssetPath = ResourceFolder::filePath(QStringLiteral("PreviewAsset"));
    math.mathJaxScript = PreviewAssetSnippets::mathJaxSupportScriptString(false);
    options.mathTypesetter = [math](const QList<EpubXhtml::Formula> &formulas) {
        return EpubMathTypesetter::typeset(formulas, math);
    };
    return options;
}

// The processor time of the process's descendants (the web engine's zygotes and renderers) in
// milliseconds, from /proc: their own and that of their children that have ended.
qint64 descendantsCpuMs()
{
    QHash<qint64, qint64> parentOf;
    QHash<qint64, qint64> cpuTicks;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (close >= 0 && fields.size() > 14) {
            parentOf.insert(pid, fields[1].toLongLong());
            // utime, stime, cutime and cstime (fields 14 to 17 of the file) in clock ticks.
            cpuTicks.insert(pid, fields[11].toLongLong() + fields[12].toLongLong() + fields[13].toLongLong() +
                                     fields[14].toLongLong());
        }
    }
    const qint64 self = getpid();
    qint64 total = 0;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        qint64 up = it.value();
        for (int depth = 0; depth < 8 && up > 1 && up != self; ++depth) {
            up = parentOf.value(up, 0);
        }
        if (up == self && it.key() != self) {
            total += cpuTicks.value(it.key());
        }
    }
    return total * 1000 / sysconf(_SC_CLK_TCK);
}

// Runs the main thread's event loop (asleep between events) until `done` holds.
void runUntil(const std::atomic<bool> &done)
{
    QTimer tick;
    tick.start(20);
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void BM_LectureNotesWithFormulasToBook(benchmark::State &state)
{
    const int count = int(state.range(0));
    const Notes notes = makeLibrary(QStringLiteral("notes-%1").arg(count), count);
    KPLEpubBookBuilder::Result result;
    qint64 engineMs = 0;
    qint64 wallMs = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const qint64 engineBefore = descendantsCpuMs();
        std::atomic<bool> done = false;
        std::thread worker([&] {
            KPLEpubBookBuilder builder(optionsFor(notes));
            result = builder.buildEpubBookWithName(QStringLiteral("Notes"), QStringLiteral("Author"), QImage());
            done = true;
        });
        runUntil(done);
        worker.join();
        wallMs += wall.elapsed();
        engineMs += descendantsCpuMs() - engineBefore;
        if (!result.ok) {
            state.SkipWithError(("the book was not made: " + result.error).toUtf8().constData());
            return;
        }
    }
    const int pictures =
        int(QDir(homePath(QStringLiteral("epubExport/math"))).entryList({QStringLiteral("*.svg")}, QDir::Files).size());
    state.counters["formulas"] = count;
    state.counters["pictures"] = pictures;
    state.counters["s_per_formula"] = double(wallMs) / 1000.0 / double(count) / double(state.iterations());
    state.counters["engine_cpu_s"] = double(engineMs) / 1000.0 / double(state.iterations());
    state.counters["problems"] = double(result.problems.size());
}
BENCHMARK(BM_LectureNotesWithFormulasToBook)->Arg(500)->Arg(2000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    BenchHome homeFolder;
    if (!homeFolder.isValid()) {
        return 3;
    }
    home() = &homeFolder.dir;
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    WebEngineContext::prepareBeforeApplication();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    MyPreferences::sharedInstance()->setIsEnableMath(true);
    return runBenchmarks(argc, argv);
}
