#include "platform/web/WebPageReadyWatcher.h"

#include <QWebEnginePage>
#include <QWebEngineScript>

QString WebPageReadyWatcher::readinessScript()
{
    return QStringLiteral(R"JS((function () {
    var done = 0;
    ['MathJax_SVG', 'MathJax_CHTML', 'MathJax'].forEach(function (name) {
        done += document.getElementsByClassName(name).length;
    });
    var charts = document.querySelectorAll('[id^="vorn-chart-ele-"]');
    var drawn = 0;
    for (var i = 0; i < charts.length; ++i) {
        if (charts[i].querySelector('svg, img, canvas')) { ++drawn; }
    }
    var loaded = 0;
    for (var j = 0; j < document.images.length; ++j) {
        if (document.images[j].complete) { ++loaded; }
    }
    done += drawn + loaded;
    var mathReady = function () {
        if (typeof theVornMathJaxRenderIsReady === 'function') {
            return theVornMathJaxRenderIsReady('') === 'yes';
        }
        if (window.MathJax) {
            var configured = Array.prototype.some.call(document.querySelectorAll('script'), function (s) {
                return /mathjax-config/i.test(s.type) && s.text.indexOf('theVornMathJaxRenderIsReady') >= 0;
            });
            if (configured) { return false; } // the configuration has not run yet
            var hub = MathJax.Hub;
            return !!(MathJax.isReady && hub && hub.queue && !hub.queue.pending && !hub.queue.running);
        }
        return true;
    };
    var ready = document.readyState === 'complete' && drawn === charts.length
        && loaded === document.images.length && mathReady();
    return [ready, done];
})())JS");
}

WebPageReadyWatcher *WebPageReadyWatcher::watch(QWebEnginePage *page, Done done, int timeoutMs)
{
    return new WebPageReadyWatcher(page, std::move(done), timeoutMs);
}

WebPageReadyWatcher *WebPageReadyWatcher::watchWhileAdvancing(QWebEnginePage *page, Done done, int timeoutMs,
                                                              Answered answered)
{
    auto *watcher = new WebPageReadyWatcher(page, std::move(done), timeoutMs);
    watcher->m_restartOnAdvance = true;
    watcher->m_answered = std::move(answered);
    return watcher;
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
        if (!self || self->m_finished) {
            return;
        }
        self->m_asking = false;
        const QVariantList answer = v.toList();
        if (answer.size() != 2) {
            return; // the page went, or answered nothing we know
        }
        if (self->m_answered) {
            self->m_answered();
            if (!self) {
                return;
            }
        }
        if (answer[0].toBool()) {
            self->finish(true);
            return;
        }
        const qint64 advance = answer[1].toLongLong();
        if (self->m_restartOnAdvance && advance > self->m_advance && !self->m_finished) {
            if (self->m_advance >= 0) {
                self->m_timeout.start();
            }
            self->m_advance = advance;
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
