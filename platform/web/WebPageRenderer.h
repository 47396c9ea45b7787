#pragma once

#include "WebPageSource.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <functional>

class QTimer;
class QWebEngineView;
class WebPage;

// Renders a page off-screen: loads it as a preview page into a hidden view, waits until it reports
// ready (WebPageReadyWatcher), then prints it to PDF and/or takes an image of the whole page. The
// image is the view's own rendering (grab(), in tiles down the page's full length); should that give
// nothing, it is drawn from the printed PDF instead.
//
// Every render has one deadline, counted from the call to render(): loading, waiting for readiness,
// the script calls and printing all fall within it. A page that has not reported ready when only the
// last third of that time is left is rendered as it stands (`ready` false). A render still unfinished
// at the deadline (a page script that never ends keeps the page from loading or answering) is
// stopped: the page is dropped, with the process that runs it, and the result says so in `error`.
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
        QString error;         // why an asked-for output is missing
        bool ok() const { return loaded && error.isEmpty(); }
    };
    using Done = std::function<void(const Result &)>;

    static constexpr int kDefaultDeadlineMs = 30000;

    explicit WebPageRenderer(QObject *parent = nullptr);
    ~WebPageRenderer() override;

    // Width of the page's layout viewport in pixels (800 by default).
    void setViewportWidth(int width);
    // Time a render may take in all, from its start.
    void setDeadline(int milliseconds);
    int deadline() const { return m_deadlineMs; }
    void setPageLayout(const QPageLayout &layout);

    // Renders one page at a time; `done` runs on the main thread.
    void render(const WebPageSource &source, Outputs outputs, Done done);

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
    void onLoadFinished(bool ok);
    void onReady(bool ready);
    void onDeadline();
    void takeImage();
    void captureNextTile();
    void waitForFrame(int attempts);
    void grabTile(int top, int attempts, const QImage &previous);
    void printPdf();
    void finish();
    // Wraps an answer of the page so that it is dropped once its render has ended.
    template <class F>
    auto forThisRender(F &&work);

    QWebEngineView *m_view = nullptr;
    WebPage *m_page = nullptr;
    int m_viewportWidth = 800;
    int m_deadlineMs = kDefaultDeadlineMs;
    QTimer *m_deadline = nullptr;
    QElapsedTimer m_started;
    quint64 m_renderId = 0;
    QPageLayout m_layout;
    Outputs m_outputs;
    Done m_done;
    Result m_result;
    bool m_busy = false;
    int m_fullHeight = 0;
    int m_tileHeight = 0;
    int m_nextTop = 0;
    QImage m_composite;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WebPageRenderer::Outputs)
