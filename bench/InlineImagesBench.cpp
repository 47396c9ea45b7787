// A 1 MB Markdown document with 200 local image links, all shown inline, in an off-screen editor.
// Target: a parse request (main-thread part: bringing the images in line with the text, then
// handing the text to the parser) while every image is in place creates no image and takes at
// most 5 ms. `created` counts images made during the timed requests (must be 0).
#include "support/BenchHome.h"
#include "HGMarkdownHighlighter.h"
#include "KPLMDTextView.h"
#include "KPLPictrueTextAttachment.h"
#include "core/MyPreferences.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>

#include <memory>

namespace {

bool settle(HGMarkdownHighlighter *h)
{
    const QDeadlineTimer deadline(std::chrono::seconds{60});
    while (h->hasPendingParse()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    QApplication::processEvents();
    return true;
}

void BM_ParseRequestWithImagesInPlace(benchmark::State &state)
{
    QTemporaryDir dir;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(dir.filePath(QStringLiteral("pic.png")), "PNG");
    const QString filler = QStringLiteral("Lorem ipsum dolor sit amet, **consectetur** adipiscing elit, sed do "
                                          "eiusmod tempor incididunt ut labore et dolore magna aliqua.\n\n");
    QString text;
    const int size = 1 << 20;
    const int images = 200;
    const int every = int(size / filler.size()) / images;
    int added = 0;
    for (int i = 0; text.size() < size; ++i) {
        text += filler;
        if (i % every == every - 1 && added < images) {
            text += QStringLiteral("![figure %1-w300](pic.png)\n\n").arg(i);
            ++added;
        }
    }
    MyPreferences::sharedInstance()->setIsShowLocalPictrueInEditor(true);
    QTextDocument storage;
    storage.setPlainText(text);
    auto *view = new KPLMDTextView;
    view->setTextStorage(&storage);
    view->resize(900, 700);
    view->show();
    HGMarkdownHighlighter highlighter(view, 0.1);
    highlighter.setMediaURL(QUrl::fromLocalFile(dir.path()));
    highlighter.activate();
    highlighter.parseAndHighlightNow();
    if (!settle(&highlighter)) {
        state.SkipWithError("the highlighter did not settle");
        return;
    }
    const int placed = int(view->string().count(QChar::ObjectReplacementCharacter));
    const int before = highlighter.inlineImagesCreated();
    for (auto _ : state) {
        highlighter.parseAndHighlightNow();
        state.PauseTiming();
        settle(&highlighter);
        state.ResumeTiming();
    }
    state.counters["images"] = placed;
    state.counters["created"] = highlighter.inlineImagesCreated() - before;
    state.counters["kb"] = double(storage.characterCount()) / 1024.0;
    delete view;
}
BENCHMARK(BM_ParseRequestWithImagesInPlace)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
