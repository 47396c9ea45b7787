#pragma once

#include "platform/web/WebPageSource.h"

#include <QByteArray>
#include <QElapsedTimer>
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
// Every render has one deadline, counted from the call to render(): loading, waiting for readiness,
// the script calls and printing all fall within it. It grows with the page (a second for every
// 100 K characters of HTML beyond the set deadline), so a long document has the time to lay out. A page that has not reported ready when only the
// last third of that time is left is rendered as it stands (`ready` false). A render still unfinished
// at the deadline (a page script that never ends keeps the page from loading or answering) is
// stopped: the page is dropped, with the process that runs it, and the result's `error` says which
// step (loading, the page's scripts, the picture, the printing) did not finish in time.
class WebPageRenderer : public QObject
{
    Q_OBJECT
public:
    enum Output { Pdf = 1, Image = 2 };
    Q_DECLARE_FLAGS(Outputs, Output)

    struct Result {
        bool loaded = false;   // the page loaded
        bool ready = false;    // it reported ready in time (else rendered as it stood)
        bool timedOut = false; // stopped at the deadline
        QByteArray pdf;
        QImage image;
        bool cut = false;      // the page is longer than kMaxImageHeight: the image stops there
        QString error;         // why an asked-for output is missing
        bool ok() const { return loaded && error.isEmpty(); }
    };
    using Done = std::function<void(const Result &)>;

    static constexpr int kDefaultDeadlineMs = 30000;
    // The tallest image taken in one piece; longer pages are cut there.
    static constexpr int kMaxImageHeight = 32000;

    explicit WebPageRenderer(QObject *parent = nullptr);
    ~WebPageRenderer() override;

    // Width of the page's layout viewport in pixels (800 by default).
    void setViewportWidth(int width);
    // Time a render may take in all, from its start.
    void setDeadline(int milliseconds);
    int deadline() const { return m_deadlineMs; }
    // The deadline of a render of a page of `htmlLength` characters.
    int deadlineForPage(qsizetype htmlLength) const;
    void setPageLayout(const QPageLayout &layout);

    // Renders one page at a time; `done` runs on the main thread.
    void render(const WebPageSource &source, Outputs outputs, Done done);
    // Renders the page loaded by the last render() again, with the current page layout and viewport
    // width, without loading it again (with a deadline of its own). The result keeps that load's
    // `loaded` and `ready`. Fails (through `done`) while a render runs or when no page has loaded.
    void rerender(Outputs outputs, Done done);
    // Prints the loaded page again with `layout`.
    void reprint(const QPageLayout &layout, Done done);
    // Takes the image of the loaded page again at `width` pixels.
    void retakeImage(int width, Done done);
    // Drops the render under way: its `done` never runs, and a page still loading stops.
    void cancel();
    bool isBusy() const { return m_busy; }
    // Whether a page has loaded (and can be rendered again).
    bool hasLoadedPage() const { return m_pageLoaded; }

    // Blocking form for tools: renders and writes `outputPath` as a PDF or a PNG image. Returns the
    // result; `error` is set when the file could not be made.
    enum class FileFormat { Pdf, Png };
    static Result renderToFile(const WebPageSource &source, const QString &outputPath, FileFormat format,
                               int deadlineMs = kDefaultDeadlineMs);

    // Draws the pages of a PDF one below the other at `width` pixels; null when it can't be read.
    static QImage imageFromPdf(const QByteArray &pdf, int width);

    // The page being rendered; a render stopped at its deadline replaces it with a fresh one.
    WebPage *page() const;

private:
    void createView();
    void dropView();
    void loadIntoView(const WebPageSource &source);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onReady(bool ready);
    void startOutputs();
    void onDeadline();
    void takeImage();
    void measurePage(int attempts);
    void captureNextTile();
    void waitForFrame(int attempts);
    void grabTile(int top, int attempts, const QImage &previous, int agreeing = 0);
    void printPdf();
    void finish();
    // The step under way, for the error of a render stopped at its deadline.
    enum class Step { Loading, Scripts, Picture, Printing };
    QString stepText() const;
    // Wraps an answer of the page so that it is dropped once its render has ended.
    template <class F>
    auto forThisRender(F &&work);

    QWebEngineView *m_view = nullptr;
    WebPage *m_page = nullptr;
    int m_viewportWidth = 800;
    int m_deadlineMs = kDefaultDeadlineMs;
    int m_pageDeadlineMs = kDefaultDeadlineMs; // of the loaded page
    Step m_step = Step::Loading;
    QTimer *m_deadline = nullptr;
    QElapsedTimer m_started;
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
    quint64 m_printJob = 0;
    int m_fullHeight = 0;
    int m_tileHeight = 0;
    int m_nextTop = 0;
    QImage m_composite;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WebPageRenderer::Outputs)
