#include "platform/web/WebPageRenderer.h"

#include "platform/web/RetiredWebPages.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageReadyWatcher.h"
#include "platform/ProcessCpuTime.h"
#include "platform/SaveFileWriter.h"

#include <QEventLoop>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

static constexpr int kFramePollMs = 20;
static constexpr int kFramePollAttempts = 250;
static constexpr int kFrameSettleMs = 100;
// The height of the tiles a long page is taken in: each tile costs two grabs and the waits for its
// frame, so fewer, taller tiles take a long page sooner.
static constexpr int kTileHeight = 4096;
static constexpr int kStableGrabAttempts = 20;
// Grabs that must agree with the one before them before a tile is taken.
static constexpr int kAgreeingGrabs = 2;
// Time for the engine to send a page's changed settings (it does so on a zero timer).
static constexpr int kSettingsSentMs = 20;
// How often the renderer process of a page that prints is looked at: a few times per stall time,
// at most once a second.
static int printWatchInterval(int stallMs)
{
    return qBound(50, stallMs / 4, 1000);
}

WebPageRenderer::WebPageRenderer(QObject *parent)
    : QObject(parent),
      m_layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter)
{
    m_stall = new QTimer(this);
    m_stall->setSingleShot(true);
    m_stall->setTimerType(Qt::PreciseTimer);
    connect(m_stall, &QTimer::timeout, this, &WebPageRenderer::onStall);
    m_printWatch = new QTimer(this);
    m_printWatch->setInterval(printWatchInterval(m_stallMs));
    connect(m_printWatch, &QTimer::timeout, this, &WebPageRenderer::watchPrinting);
    createView();
}

WebPageRenderer::~WebPageRenderer()
{
    releasePage();
}

void WebPageRenderer::createView()
{
    m_page = new WebPage(WebPage::Kind::Preview, this);
    m_view = new QWebEngineView();
    m_view->setPage(m_page);
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    m_view->resize(m_viewportWidth, 600);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebPageRenderer::onLoadingChanged);
    connect(m_page, &QWebEnginePage::loadProgress, this, &WebPageRenderer::onLoadProgress);
}

// The view is shown (never on screen) only once its page has made the widget it draws into: the
// first load makes it, and a window that gets such a widget after it was shown is made again as a
// native window and mapped on the X server, with WA_DontShowOnScreen or without it.
void WebPageRenderer::loadIntoView(const WebPageSource &source)
{
    m_page->loadPage(source);
    if (!m_view->isVisible()) {
        m_view->show();
    }
}

// Deleting the page ends everything it runs: its scripts, and the process that runs them once no
// other page uses it. Only a page without a print job with the engine is ever dropped.
void WebPageRenderer::dropView()
{
    if (m_page) {
        disconnect(m_page, nullptr, this, nullptr);
        m_page->triggerAction(QWebEnginePage::Stop);
    }
    // The view does not own the page; the page (our child) must outlive the view. Both are taken
    // out first: what the dying page answers must not find it here.
    QWebEngineView *view = std::exchange(m_view, nullptr);
    WebPage *page = std::exchange(m_page, nullptr);
    delete view;
    delete page;
    // Nothing is loaded, and no print job of the old page counts any more.
    m_pageLoaded = false;
    m_printing = false;
    m_printPending = false;
    m_scriptsOff = false;
    m_printWatch->stop();
    ++m_printJob;
}

void WebPageRenderer::releasePage()
{
    if (m_printing && m_page) {
        disconnect(m_page, nullptr, this, nullptr);
        RetiredWebPages::adopt(m_page, m_view);
        m_page = nullptr;
        m_view = nullptr;
    }
    dropView();
}

WebPage *WebPageRenderer::page() const
{
    return m_page;
}

void WebPageRenderer::setViewportWidth(int width)
{
    m_viewportWidth = qMax(1, width);
}

void WebPageRenderer::setStallTimeout(int milliseconds)
{
    m_stallMs = qMax(1, milliseconds);
    m_printWatch->setInterval(printWatchInterval(m_stallMs));
}

void WebPageRenderer::setPageLayout(const QPageLayout &layout)
{
    m_layout = layout;
}

// The engine answers a page's pending script calls (with nothing) while the page is being
// deleted: work meant for a page that is going, or gone, never runs.
template <class F>
auto WebPageRenderer::forThisRender(F &&work)
{
    const QPointer<WebPageRenderer> self(this);
    const QPointer<WebPage> page(m_page);
    const quint64 id = m_renderId;
    return [self, page, id, work = std::forward<F>(work)](auto &&...args) {
        if (self && self->m_busy && self->m_renderId == id && page && self->m_page == page) {
            work(std::forward<decltype(args)>(args)...);
        }
    };
}

void WebPageRenderer::render(const WebPageSource &source, Outputs outputs, Done done)
{
    if (m_busy) {
        Result busy;
        busy.error = QStringLiteral("the renderer is busy with another page");
        if (done) {
            done(busy);
        }
        return;
    }
    // A page still printing for a cancelled render can't load another one: it goes, and a fresh
    // page takes the new one.
    if (m_printing) {
        releasePage();
        createView();
    }
    m_busy = true;
    ++m_renderId;
    m_pageLoaded = false;
    m_pageReady = false;
    m_result = Result();
    m_outputs = outputs;
    m_done = std::move(done);
    setStep(Step::Loading, 0);
    m_view->resize(m_viewportWidth, 600);
    loadIntoView(source);
}

void WebPageRenderer::rerender(Outputs outputs, Done done)
{
    if (m_busy || !m_pageLoaded) {
        Result refused;
        refused.loaded = m_pageLoaded;
        refused.error = m_busy ? QStringLiteral("the renderer is busy with another page")
                               : QStringLiteral("no page has loaded");
        if (done) {
            done(refused);
        }
        return;
    }
    m_busy = true;
    ++m_renderId;
    m_result = Result();
    m_result.loaded = true;
    m_result.ready = m_pageReady;
    m_outputs = outputs;
    m_done = std::move(done);
    madeProgress();
    startOutputs();
}

void WebPageRenderer::reprint(const QPageLayout &layout, Done done)
{
    if (!m_busy) {
        m_layout = layout;
    }
    rerender(Pdf, std::move(done));
}

void WebPageRenderer::retakeImage(int width, Done done)
{
    if (!m_busy) {
        setViewportWidth(width);
    }
    rerender(Image, std::move(done));
}

void WebPageRenderer::cancel()
{
    if (!m_busy) {
        return;
    }
    ++m_renderId;
    m_busy = false;
    m_printPending = false;
    m_stall->stop();
    m_done = nullptr;
    m_composite = QImage();
    if (!m_result.loaded) {
        // A page cut off while loading is no page to render again.
        m_page->triggerAction(QWebEnginePage::Stop);
        m_pageLoaded = false;
    }
    if (!m_printing) {
        setPageScripts(true);
    }
}

void WebPageRenderer::madeProgress()
{
    if (m_busy) {
        m_stall->start(m_stallMs);
    }
}

void WebPageRenderer::setStep(Step step, int percent)
{
    m_step = step;
    madeProgress();
    emit progressed(step, percent);
}

void WebPageRenderer::onLoadProgress(int percent)
{
    if (m_busy && m_step == Step::Loading && !m_result.loaded) {
        setStep(Step::Loading, percent);
    }
}

// The page's own scripts (its main world) are off while it prints; the program's scripts run in a
// world of their own and still answer.
void WebPageRenderer::setPageScripts(bool enabled)
{
    if (!m_page || m_scriptsOff == !enabled) {
        return;
    }
    m_scriptsOff = !enabled;
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
}

// A page that prints gives no news until its job is back; the processor time of its renderer
// process tells a page at work from a stuck one. (No script of the page can run meanwhile.)
void WebPageRenderer::watchPrinting()
{
    if (!m_printing || !m_page) {
        m_printWatch->stop();
        return;
    }
    const qint64 used = ProcessCpuTime::milliseconds(m_page->renderProcessPid());
    if (used > m_printCpuMs) {
        m_printCpuMs = used;
        if (m_busy && m_step == Step::Printing) {
            madeProgress();
        }
    }
}

void WebPageRenderer::onStall()
{
    if (!m_busy) {
        return;
    }
    // The page may be stuck in a script that never ends: it is dropped (or retired, when its print
    // job is still with the engine), and the next render gets a fresh one.
    releasePage();
    createView();
    m_result.timedOut = true;
    m_result.error = QStringLiteral("%1 made no progress for %2 s and was stopped")
                         .arg(stepText())
                         .arg(m_stallMs / 1000.0, 0, 'g', 3);
    finish();
}

QString WebPageRenderer::stepText() const
{
    switch (m_step) {
    case Step::Loading:
        return QStringLiteral("loading the page (a script on it may never end)");
    case Step::Scripts:
        return QStringLiteral("the page's scripts (one may never end)");
    case Step::Picture:
        return QStringLiteral("taking the picture of the page");
    case Step::Printing:
        return QStringLiteral("printing the page to PDF");
    }
    return QStringLiteral("the page");
}

void WebPageRenderer::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    // A load that a newer one replaced reports that it stopped: only the verdict of the current
    // load counts.
    if (!m_busy || m_result.loaded || info.status() == QWebEngineLoadingInfo::LoadStartedStatus ||
        info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) {
        return;
    }
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus || info.isErrorPage()) {
        m_result.error = info.errorString().isEmpty()
                             ? QStringLiteral("the page did not load")
                             : QStringLiteral("the page did not load: %1").arg(info.errorString());
        finish();
        return;
    }
    m_result.loaded = true;
    m_pageLoaded = true;
    setStep(Step::Scripts);
    WebPageReadyWatcher::watchWhileAdvancing(m_page, forThisRender([this](bool ready) { onReady(ready); }),
                                             WebPageReadyWatcher::kDefaultTimeoutMs,
                                             forThisRender([this] { madeProgress(); }));
}

void WebPageRenderer::onReady(bool ready)
{
    m_result.ready = ready;
    m_pageReady = ready;
    startOutputs();
}

void WebPageRenderer::startOutputs()
{
    if (m_outputs & Image) {
        takeImage();
    } else {
        printPdf();
    }
}

void WebPageRenderer::takeImage()
{
    setStep(Step::Picture, 0);
    // The page is measured at the width it is taken at: after a change of width, wait until the
    // page has laid itself out at the new one.
    if (m_view->width() != m_viewportWidth) {
        m_view->resize(m_viewportWidth, m_view->height());
    }
    measurePage(kFramePollAttempts);
}

void WebPageRenderer::measurePage(int attempts)
{
    m_page->runJavaScript(
        QStringLiteral("window.innerWidth === %1 ? Math.max(document.documentElement.scrollHeight,"
                       " document.body ? document.body.scrollHeight : 0) : -1").arg(m_viewportWidth),
        QWebEngineScript::ApplicationWorld, forThisRender([this, attempts](const QVariant &v) {
            madeProgress();
            const int height = v.toInt();
            if (height < 0 && attempts > 0) {
                QTimer::singleShot(kFramePollMs, this, forThisRender([this, attempts] { measurePage(attempts - 1); }));
                return;
            }
            m_result.cut = height > kMaxImageHeight;
            m_fullHeight = qBound(1, height, kMaxImageHeight);
            m_tileHeight = qMin(m_fullHeight, kTileHeight);
            m_nextTop = 0;
            m_tiles = (m_fullHeight + m_tileHeight - 1) / m_tileHeight;
            m_composite = QImage();
            m_view->resize(m_viewportWidth, m_tileHeight);
            captureNextTile();
        }));
}

// The view paints reliably up to a few thousand pixels high, so a longer page is taken in tiles:
// scroll, let the page paint, grab, and put the tile in its place.
void WebPageRenderer::captureNextTile()
{
    const int top = qMin(m_nextTop, m_fullHeight - m_tileHeight);
    m_page->runJavaScript(QStringLiteral("window.scrollTo({top: %1, left: 0, behavior: 'instant'}); "
                                         "delete window.__vornFrameState;").arg(top),
                          QWebEngineScript::ApplicationWorld);
    waitForFrame(kFramePollAttempts);
}

// After a resize or a scroll the page must lay out and paint a frame before the view shows it: wait
// until the page sees the tile's height, then two animation frames, then a moment for the frame to
// reach the view. Answers the page's scroll position.
void WebPageRenderer::waitForFrame(int attempts)
{
    m_page->runJavaScript(
        QStringLiteral("(function(){ if (window.innerHeight !== %1) { return [0, 0]; }"
                       " if (window.__vornFrameState === undefined) { window.__vornFrameState = 1;"
                       "   requestAnimationFrame(function () { requestAnimationFrame(function () {"
                       "     window.__vornFrameState = 2; }); }); }"
                       " return [window.__vornFrameState, Math.round(window.scrollY)]; })()")
            .arg(m_tileHeight),
        QWebEngineScript::ApplicationWorld, forThisRender([this, attempts](const QVariant &v) {
            madeProgress();
            const QVariantList state = v.toList();
            const bool painted = state.size() == 2 && state[0].toInt() == 2;
            if (painted || attempts <= 0) {
                const int top = state.size() == 2 ? state[1].toInt() : 0;
                QTimer::singleShot(kFrameSettleMs, this,
                                   forThisRender([this, top] { grabTile(top, kStableGrabAttempts, QImage()); }));
                return;
            }
            QTimer::singleShot(kFramePollMs, this, forThisRender([this, attempts] { waitForFrame(attempts - 1); }));
        }));
}

// The view shows the page's frames as they arrive, rasterised a part at a time; a tile is taken
// once three grabs a moment apart agree, so a frame still on its way on a busy machine (its lower
// part not yet drawn) is not taken.
void WebPageRenderer::grabTile(int top, int attempts, const QImage &previous, int agreeing)
{
    const QImage tile = m_view->grab().toImage();
    const int agreed = !tile.isNull() && tile == previous ? agreeing + 1 : 0;
    if (!tile.isNull() && agreed < kAgreeingGrabs && attempts > 0) {
        QTimer::singleShot(kFrameSettleMs, this, forThisRender([this, top, attempts, tile, agreed] {
                               grabTile(top, attempts - 1, tile, agreed);
                           }));
        return;
    }
    if (tile.isNull()) {
        // No image from the view: draw it from the printed PDF instead.
        m_composite = QImage();
        printPdf();
        return;
    }
    const qreal scale = qreal(tile.height()) / m_tileHeight;
    if (m_composite.isNull()) {
        m_composite = QImage(tile.width(), qRound(m_fullHeight * scale), QImage::Format_RGB32);
        m_composite.fill(Qt::white);
    }
    QPainter painter(&m_composite);
    painter.drawImage(0, qRound(top * scale), tile);
    painter.end();
    m_nextTop = top + m_tileHeight;
    setStep(Step::Picture, m_tiles > 0 ? qMin(100, 100 * (m_nextTop / qMax(1, m_tileHeight)) / m_tiles) : -1);
    if (m_nextTop < m_fullHeight) {
        captureNextTile();
        return;
    }
    m_result.image = m_composite;
    m_composite = QImage();
    if (m_outputs & Pdf) {
        printPdf();
    } else {
        finish();
    }
}

void WebPageRenderer::printPdf()
{
    setStep(Step::Printing);
    // The engine prints one job at a time: a print asked for while the job of a cancelled render
    // still runs waits for it.
    if (m_printing) {
        m_printPending = true;
        return;
    }
    // The page's scripts go off first, and the page must answer after that (from the program's own
    // script world) before the job is handed over: a job in a page that never answers can't be taken
    // back. The engine sends changed settings on a zero timer; the question goes after them.
    setPageScripts(false);
    QTimer::singleShot(kSettingsSentMs, this, forThisRender([this] {
        m_page->runJavaScript(QStringLiteral("true"), QWebEngineScript::ApplicationWorld,
                              forThisRender([this](const QVariant &) { startPrintJob(); }));
    }));
}

void WebPageRenderer::startPrintJob()
{
    if (m_printing) {
        m_printPending = true;
        return;
    }
    madeProgress();
    m_printing = true;
    m_printCpuMs = ProcessCpuTime::milliseconds(m_page->renderProcessPid());
    m_printWatch->start();
    const quint64 job = ++m_printJob;
    const QPointer<WebPageRenderer> self(this);
    const QPointer<WebPage> page(m_page);
    const auto handle = forThisRender([this](const QByteArray &pdf) {
        if (pdf.isEmpty()) {
            m_result.error = QStringLiteral("printing the page to PDF failed");
        } else if ((m_outputs & Image) && m_result.image.isNull()) {
            m_result.image = imageFromPdf(pdf, m_viewportWidth);
        }
        if (m_outputs & Pdf) {
            m_result.pdf = pdf;
        }
        finish();
    });
    m_page->printToPdf([self, page, job, handle](const QByteArray &pdf) {
        if (RetiredWebPages::printReturned(page)) {
            return;
        }
        if (!self || job != self->m_printJob) {
            return;
        }
        self->m_printing = false;
        self->m_printWatch->stop();
        if (self->m_printPending) {
            self->m_printPending = false;
            self->startPrintJob(); // the job of the render under way, asked for while this one ran
            return;
        }
        self->setPageScripts(true);
        handle(pdf);
    }, m_layout);
}

void WebPageRenderer::finish()
{
    if ((m_outputs & Image) && m_result.loaded && m_result.image.isNull() && m_result.error.isEmpty()) {
        m_result.error = QStringLiteral("no image of the page could be made");
    }
    m_busy = false;
    m_stall->stop();
    Done done = std::move(m_done);
    const Result result = m_result;
    if (done) {
        done(result);
    }
}

QImage WebPageRenderer::imageFromPdf(const QByteArray &pdf, int width)
{
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()) {
        return {};
    }
    QPdfDocument doc;
    if (doc.load(file.fileName()) != QPdfDocument::Error::None || doc.pageCount() < 1) {
        return {};
    }
    QList<QImage> pages;
    int total = 0;
    for (int i = 0; i < doc.pageCount(); ++i) {
        const QSizeF points = doc.pagePointSize(i);
        if (points.width() <= 0) {
            continue;
        }
        const QSize size(width, qMax(1, qRound(points.height() * width / points.width())));
        const QImage page = doc.render(i, size);
        if (!page.isNull()) {
            pages.append(page);
            total += page.height();
        }
    }
    if (pages.isEmpty()) {
        return {};
    }
    QImage out(width, total, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    int y = 0;
    for (const QImage &page : std::as_const(pages)) {
        painter.drawImage(0, y, page);
        y += page.height();
    }
    return out;
}

WebPageRenderer::Result WebPageRenderer::renderToFile(const WebPageSource &source, const QString &outputPath,
                                                      FileFormat format, int stallTimeoutMs)
{
    WebPageRenderer renderer;
    renderer.setStallTimeout(stallTimeoutMs);
    Result result;
    QEventLoop loop;
    bool finished = false;
    renderer.render(source, format == FileFormat::Pdf ? Outputs(Pdf) : Outputs(Image), [&](const Result &r) {
        result = r;
        finished = true;
        loop.quit();
    });
    if (!finished) {
        loop.exec();
    }
    if (!result.ok()) {
        return result;
    }
    QString reason;
    const bool written = SaveFileWriter::write(
        outputPath,
        [&result, format](QIODevice &out) {
            if (format == FileFormat::Pdf) {
                return out.write(result.pdf) == result.pdf.size();
            }
            return result.image.save(&out, "PNG");
        },
        &reason);
    if (!written) {
        result.error = QStringLiteral("cannot write %1: %2").arg(outputPath, reason);
    }
    return result;
}
