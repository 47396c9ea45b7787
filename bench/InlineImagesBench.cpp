// A 1 MB Markdown document with 200 local image links, all shown inline, in an off-screen editor.
// Target: a parse request (main-thread part: bringing the images in line with the text, then
// handing the text to the parser) while every image is in place creates no image and takes at
// most 3 ms. `created` counts images made during the timed requests (must be 0).
// BM_ParseRequestAfterAnEdit times the same request right after a one-character edit in the middle
// of the text (as after typing: the text is read again), for reference; no target.
#include "bench/support/BenchHome.h"
#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLPictrueTextAttachment.h"
#include "core/MyPreferences.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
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

// The document, its editor and highlighter, every image in place.
struct ImagesInPlace {
    QTemporaryDir dir;
    QTextDocument storage;
    std::unique_ptr<KPLMDTextView> view;
    std::unique_ptr<HGMarkdownHighlighter> highlighter;
    int placed = 0;

    bool open()
    {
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
        storage.setPlainText(text);
        view = std::make_unique<KPLMDTextView>();
        view->setTextStorage(&storage);
        view->resize(900, 700);
        view->show();
        highlighter = std::make_unique<HGMarkdownHighlighter>(view.get(), 0.1);
        highlighter->setMediaURL(QUrl::fromLocalFile(dir.path()));
        highlighter->activate();
        highlighter->parseAndHighlightNow();
        if (!settle(highlighter.get())) {
            return false;
        }
        placed = int(view->string().count(QChar::ObjectReplacementCharacter));
        return true;
    }
    ~ImagesInPlace()
    {
        highlighter.reset();
        view.reset();
    }
};

// Times parse requests on the document with its images in place; `beforeEach`, when given,
// changes the document first, untimed.
void timeParseRequests(benchmark::State &state, const std::function<void(ImagesInPlace &)> &beforeEach)
{
    ImagesInPlace doc;
    if (!doc.open()) {
        state.SkipWithError("the highlighter did not settle");
        return;
    }
    const int before = doc.highlighter->inlineImagesCreated();
    for (auto _ : state) {
        if (beforeEach) {
            state.PauseTiming();
            beforeEach(doc);
            state.ResumeTiming();
        }
        doc.highlighter->parseAndHighlightNow();
        state.PauseTiming();
        settle(doc.highlighter.get());
        state.ResumeTiming();
    }
    state.counters["images"] = doc.placed;
    state.counters["created"] = doc.highlighter->inlineImagesCreated() - before;
    state.counters["kb"] = double(doc.storage.characterCount()) / 1024.0;
}

void BM_ParseRequestWithImagesInPlace(benchmark::State &state)
{
    timeParseRequests(state, nullptr);
}
BENCHMARK(BM_ParseRequestWithImagesInPlace)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ParseRequestAfterAnEdit(benchmark::State &state)
{
    bool insert = true;
    int middle = -1;
    timeParseRequests(state, [&insert, &middle](ImagesInPlace &doc) {
        // A letter typed, then taken back: the text keeps its size from one request to the next.
        if (middle < 0) {
            middle = doc.storage.characterCount() / 2;
        }
        QTextCursor cursor(&doc.storage);
        cursor.setPosition(middle);
        if (!insert) {
            cursor.setPosition(middle + 1, QTextCursor::KeepAnchor);
        }
        cursor.insertText(insert ? QStringLiteral("x") : QString());
        insert = !insert;
    });
}
BENCHMARK(BM_ParseRequestAfterAnEdit)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
