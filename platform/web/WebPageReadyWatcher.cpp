#include "platform/web/WebPageReadyWatcher.h"

#include <QWebEnginePage>
#include <QWebEngineScript>

QString WebPageReadyWatcher::readinessScript()
{
    return QStringLiteral(R"JS((function () {
    if (document.readyState !== 'complete') { return false; }
    if (typeof theVornMathJaxRenderIsReady === 'function') {
        if (theVornMathJaxRenderIsReady('') !== 'yes') { return false; }
    } else if (window.MathJax) {
        var configured = Array.prototype.some.call(document.querySelectorAll('script'), function (s) {
            return /mathjax-config/i.test(s.type) && s.text.indexOf('theVornMathJaxRenderIsReady') >= 0;
        });
        if (configured) { return false; } // the configuration has not run yet
        var hub = MathJax.Hub;
        if (!MathJax.isReady || !hub || !hub.queue || hub.queue.pending || hub.queue.running) { return false; }
    }
    var charts = document.querySelectorAll('[id^="vorn-chart-ele-"]');
    for (var i = 0; i < charts.length; ++i) {
        if (!charts[i].querySelector('svg, img, canvas')) { return false; }
    }
    for (var j = 0; j < document.images.length; ++j) {
        if (!document.images[j].complete) { return false; }
    }
    return true;
})())JS");
}

WebPageReadyWatcher *WebPageReadyWatcher::watch(QWebEnginePage *page, Done done, int timeoutMs)
{
    return new WebPageReadyWatcher(page, std::move(done), timeoutMs);
}

WebPageReadyWatcher::WebPageReadyWatcher(QWebEnginePage *page, Done done, int timeoutMs)
    : QObject(nullptr), m_page(page), m_done(std::move(done))
{
    m_poll.setInterval(kPollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &WebPageReadyWatcher::poll);
    m_timeout.setSingleShot(true);
    m_timeout.setTimerType(Qt::PreciseTimer);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish(false); });
    m_timeout.start(timeoutMs);
    m_poll.start();
    QTimer::singleShot(0, this, &WebPageReadyWatcher::poll);
}

void WebPageReadyWatcher::poll()
{
    if (m_finished || m_asking) {
        return;
    }
    if (!m_page) {
        finish(false);
        return;
    }
    m_asking = true;
    const QPointer<WebPageReadyWatcher> self(this);
    m_page->runJavaScript(readinessScript(), QWebEngineScript::MainWorld, [self](const QVariant &v) {
        if (!self) {
            return;
        }
        self->m_asking = false;
        if (v.toBool()) {
            self->finish(true);
        }
    });
}

void WebPageReadyWatcher::finish(bool ready)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_poll.stop();
    m_timeout.stop();
    Done done = std::move(m_done);
    deleteLater();
    if (done) {
        done(ready);
    }
}
