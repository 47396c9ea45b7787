// Image and file insertion into a library article, off-screen, on real files:
// - DropFiles: 200 files of 100 KB inserted at once (each copied into the article's media folder
//   and linked), target 1.5 s; every round copies into a fresh folder.
// - PasteScreenshot: a 2560 x 1600 image pasted as PNG (encoded, stored under a new id, linked at
//   the caret), target 250 ms.
#include "bench/support/BenchHome.h"
#include "editor/KPLMDTextView.h"
#include "tests/kit/AppDelegateHolder.h"
#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <memory>

namespace {

struct StandInController : QObject, KPLBaseWindowControllerInterface {
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    QPointer<KPLDocument> doc;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    KPLDocument *document() const override { return doc; }
};

// An article of a library in `dir`, shown in a text view of a stand-in window.
struct Article {
    QTemporaryDir *dir;
    AppDelegateHolder app;
    KPLDocument doc;
    QWidget window;
    KPLMDTextView *view;
    StandInController controller;
    qint64 id;

    Article(QTemporaryDir *folder, qint64 articleId) : dir(folder), id(articleId)
    {
        app.make();
        doc.setLibraryURL(QUrl::fromLocalFile(dir->filePath(QStringLiteral("lib"))));
        doc.setLibraryDocumentUUID(id);
        doc.textStorage()->setPlainText(QStringLiteral("Intro\n\nEnd\n"));
        view = new KPLMDTextView(&window);
        view->setTextStorage(doc.textStorage());
        view->resize(900, 700);
        controller.doc = &doc;
        KPLBaseWindowControllerInterface::setControllerForWindow(&window, &controller);
        window.resize(900, 700);
        window.show();
        QApplication::processEvents();
    }
};

void BM_DropFiles(benchmark::State &state)
{
    QTemporaryDir dir;
    QStringList paths;
    QByteArray bytes(100 * 1024, '\0');
    for (int i = 0; i < 200; ++i) {
        for (int k = 0; k < bytes.size(); k += 97) {
            bytes[k] = char((i * 31 + k) & 0xff);
        }
        const QString path = dir.filePath(QStringLiteral("in/file %1.png").arg(i));
        QDir().mkpath(dir.filePath(QStringLiteral("in")));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            state.SkipWithError("cannot write the files");
            return;
        }
        paths << path;
    }
    qint64 id = 17200000000000;
    int links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto article = std::make_unique<Article>(&dir, ++id);
        state.ResumeTiming();
        article->view->doCopyFilesInLibrary(paths, 6, false);
        state.PauseTiming();
        links = int(article->view->string().count(QStringLiteral("](media/")));
        article.reset();
        state.ResumeTiming();
    }
    state.counters["links"] = links;
}

void BM_PasteScreenshot(benchmark::State &state)
{
    QTemporaryDir dir;
    QImage shot(2560, 1600, QImage::Format_ARGB32);
    {
        // Something like a screen: flat areas, text-like detail, a gradient.
        QPainter painter(&shot);
        QLinearGradient gradient(0, 0, 2560, 1600);
        gradient.setColorAt(0, QColor(40, 60, 90));
        gradient.setColorAt(1, QColor(220, 230, 240));
        painter.fillRect(shot.rect(), gradient);
        painter.setPen(Qt::black);
        for (int y = 40; y < 1600; y += 24) {
            painter.drawText(40, y, QStringLiteral("The quick brown fox jumps over the lazy dog %1").arg(y));
        }
    }
    shot.setDotsPerMeterX(5669);
    shot.setDotsPerMeterY(5669);
    auto *data = new QMimeData;
    data->setImageData(shot);
    QGuiApplication::clipboard()->setMimeData(data);
    Article article(&dir, 17300000000000);
    for (auto _ : state) {
        article.view->setSelectedRange({6, 0});
        article.view->pasteToPNG(nullptr);
    }
    state.counters["files"] =
        double(QDir(dir.filePath(QStringLiteral("lib/docs/media/17300000000000"))).entryList(QDir::Files).size());
}

} // namespace

BENCHMARK(BM_DropFiles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PasteScreenshot)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
