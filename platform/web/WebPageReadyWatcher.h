#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWebEnginePage;

// Polls a loaded page with a timer until it reports ready: the document has loaded, MathJax has
// finished its start-up typesetting (`theVornMathJaxRenderIsReady()` answers 'yes'; pages that load
// MathJax without that function wait for MathJax's queue), every chart container holds an svg, img
// or canvas, and every image has finished loading. Gives up after the timeout: in all
// (watch), or without the page coming closer to ready (watchWhileAdvancing: typeset formulas,
// drawn charts and loaded images count).
class WebPageReadyWatcher : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(bool ready)>;
    using Answered = std::function<void()>;

    static constexpr int kDefaultTimeoutMs = 20000;
    static constexpr int kPollIntervalMs = 50;

    // Starts polling `page` (already loaded); `done` runs once, with false on timeout or when the
    // page goes away. The watcher deletes itself afterwards.
    static WebPageReadyWatcher *watch(QWebEnginePage *page, Done done, int timeoutMs = kDefaultTimeoutMs);
    // The same, but the timeout starts again whenever the page has come closer to ready; `answered`
    // runs on every answer of the page (it is alive and its scripts run).
    static WebPageReadyWatcher *watchWhileAdvancing(QWebEnginePage *page, Done done, int timeoutMs, Answered answered);

    // The script that answers [ready, count of typeset formulas, drawn charts and loaded images].
    static QString readinessScript();

private:
    WebPageReadyWatcher(QWebEnginePage *page, Done done, int timeoutMs);
    void poll();
    void finish(bool ready);

    QPointer<QWebEnginePage> m_page;
    Done m_done;
    Answered m_answered;
    bool m_restartOnAdvance = false;
    qint64 m_advance = -1;
    QTimer m_poll;
    QTimer m_timeout;
    bool m_asking = false;
    bool m_finished = false;
};
