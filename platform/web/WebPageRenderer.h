#pragma once

#include "platform/web/WebPageSource.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <functional>

class QTimer;
class QWebEngineLoadingInfo;
class QWebEngineView;
class WebPage;

// Renders a page off-screen: loads it as a preview page into a hidden view, waits until it reports
// ready (WebPageReadyWatcher), then prints it to PDF and/or takes an image of the whole page. The
// image is the view's own rendering (grab(), in tiles down the page's full length, at most
// kMaxImageHeight pixels); should that give nothing, it is drawn from the printed PDF instead.
// The loaded page stays, so it can be printed again with another layout or taken again at another
// width without loading it again.
//
// A render takes as long as it keeps making progress, and is stopped once it has made none for the
// stall time (30 s unless set): while loading, the engine's load progress; while waiting for the
// page's scripts, every answer of the page (it gives up waiting for readiness, and renders the page
// as it stands, once math, charts and images have not come closer to ready for 20 s); while taking
// the picture, every tile; while printing, the processor time the page's renderer process uses.
// The page's own scripts are switched off while it prints, and the print starts only once the page
// has confirmed that, so that no script of the page (a print event handler, a timer) can keep the
// printing from ending. A stopped render (a page script that never ends keeps the page from
// loading or answering) drops the page, with the process that runs it, and its result's `error`
// says which step made no progress. A page whose print job is still with the engine is never
// deleted: it is handed to RetiredWebPages until the job has returned.
//
// The render under way reports its step and, where the step can tell, how far it has come
// (progressed), for a progress display with a Cancel.
class WebPageRenderer : public QObject
{
    Q_OBJECT
public:
    enum Output { Pdf = 1, Image = 2 };
    Q_DECLARE_FLAGS(Outputs, Output)

    // The steps of a render, in order (the picture before the printing when both are asked for).
    enum class Step { Loading, Scripts, Picture, Printing };
    Q_ENUM(Step)

    struct Result {
        bool loaded = false;   // the page loaded
        bool ready = false;    // it reported ready in time (else rendered as it stood)
        bool timedOut = false; // stopped after making no progress for the stall time
        QByteArray pdf;
        QImage image;
        bool cut = false;      // the page is longer than kMaxImageHeight: the image stops there
        QString error;         // why an asked-for output is missing
        bool ok() const { return loaded && error.isEmpty(); }
    };
    using Done = std::function<void(const Result &)>;

    static constexpr int kDefaultStallTimeoutMs = 30000;
    // The tallest image taken in one piece; longer pages are cut there.
    static constexpr int kMaxImageHeight = 32000;

    explicit WebPageRenderer(QObject *parent = nullptr);
    ~WebPageRenderer() override;

    // Width of the page's layout viewport in pixels (800 by default).
    void setViewportWidth(int width);
    // The time a render may go without progress before it is stopped.
    void setStallTimeout(int milliseconds);
    int stallTimeout() const { return m_stallMs; }
    void setPageLayout(const QPageLayout &layout);

    // Renders one page at a time; `done` runs on the main thread.
    void render(const WebPageSource &source, Outputs outputs, Done done);
    // Renders the page loaded by the last render() again, with the current page layout and viewport
    // width, without loading it again. The result keeps that load's
    // `loaded` and `ready`. Fails (through `done`) while a render runs or when no page has loaded.
    void rerender(Outputs outputs, Done done);
    // Prints the loaded page again with `layout`.
    void reprint(const QPageLayout &layout, Done done);
    // Takes the image of the loaded page again at `width` pixels.
    void retakeImage(int width, Done done);
    // Drops the render under way: its `done` never runs, and a page still loading stops. A print
    // job already with the engine runs to its end; the next render that loads a page takes a fresh
    // one meanwhile.
    void cancel();
    bool isBusy() const { return m_busy; }
    // Whether a page has loaded (and can be rendered again).
    bool hasLoadedPage() const { return m_pageLoaded; }

    // Blocking form for tools: renders and writes `outputPath` as a PDF or a PNG image. Returns the
    // result; `error` is set when the file could not be made.
    enum class FileFormat { Pdf, Png };
    static Result renderToFile(const WebPageSource &source, const QString &outputPath, FileFormat format,
                               int stallTimeoutMs = kDefaultStallTimeoutMs);

    // Draws the pages of a PDF one below the other at `width` pixels; null when it can't be read.
    static QImage imageFromPdf(const QByteArray &pdf, int width);

    // The page being rendered; a stopped render replaces it with a fresh one.
    WebPage *page() const;
    // The step of the render under way.
    Step step() const { return m_step; }

signals:
    // The render under way moved on: its step, and how far that step has come in percent (the
    // load progress, the tiles of the picture), or -1 when the step can't tell.
    void progressed(WebPageRenderer::Step step, int percent);

private:
    void createView();
    void dropView();
    void loadIntoView(const WebPageSource &source);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onLoadProgress(int percent);
    void onReady(bool ready);
    void startOutputs();
    // The render made progress: the stall time starts again.
    void madeProgress();
    void setStep(Step step, int percent = -1);
    void onStall();
    void watchPrinting();
    void setPageScripts(bool enabled);
    // Lets the page go: deleted now, or retired while its print job is with the engine.
    void releasePage();
    void takeImage();
    void measurePage(int attempts);
    void captureNextTile();
    void waitForFrame(int attempts);
    void grabTile(int top, int attempts, const QImage &previous, int agreeing = 0);
    void printPdf();
    void startPrintJob();
    void finish();
    // The step under way, for the error of a stopped render.
    QString stepText() const;
    // Wraps an answer of the page so that it is dropped once its render has ended.
    template <class F>
    auto forThisRender(F &&work);

    QWebEngineView *m_view = nullptr;
    WebPage *m_page = nullptr;
    int m_viewportWidth = 800;
    int m_stallMs = kDefaultStallTimeoutMs;
    Step m_step = Step::Loading;
    QTimer *m_stall = nullptr;
    QTimer *m_printWatch = nullptr; // samples the renderer process while a print job runs
    qint64 m_printCpuMs = -1;
    quint64 m_renderId = 0;
    QPageLayout m_layout;
    Outputs m_outputs;
    Done m_done;
    Result m_result;
    bool m_busy = false;
    bool m_pageLoaded = false;
    bool m_pageReady = false;
    bool m_printing = false;     // a print job is with the engine
    bool m_printPending = false; // the current render prints once that job is back
    bool m_scriptsOff = false;   // the page's scripts are switched off for printing
    quint64 m_printJob = 0;
    int m_fullHeight = 0;
    int m_tileHeight = 0;
    int m_nextTop = 0;
    int m_tiles = 0; // of the picture under way
    QImage m_composite;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WebPageRenderer::Outputs)
