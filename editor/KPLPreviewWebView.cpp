#include "KPLPreviewWebView.h"

#include "platform/web/WebPage.h"

#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QRegularExpression>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <cmath>

namespace {

const char kScrollScriptName[] = "vorn-preview-scrolling";

// Runs in the application's script world: the page's own scripts can neither see nor replace it.
// Scrolls made through `vornPreview` are the view's own; any other scroll of the document is the
// user's. A click on a link to an anchor of this page jumps to it the same way (a scroll of our
// own) instead of navigating.
const char kScrollScript[] = R"JS(
(function () {
    'use strict';
    var own = null;   // where our last scroll left the page, until its scroll event
    var userAt = -1;  // when the user last scrolled; -1 once reported
    function root() { return document.scrollingElement || document.documentElement; }
    function range() { return root().scrollHeight - window.innerHeight; }
    function scrollOwn(y) {
        var before = window.scrollY;
        window.scrollTo({ top: y, left: window.scrollX, behavior: 'instant' });
        if (window.scrollY !== before) { own = window.scrollY; }
        return window.scrollY;
    }
    function jump(id) {
        if (!id) { return null; }
        var e = document.getElementById(id);
        return scrollOwn(e ? Math.trunc(e.getBoundingClientRect().top + window.scrollY) : 0);
    }
    window.addEventListener('scroll', function (e) {
        if (e.target !== document) { return; }
        if (own !== null && Math.abs(window.scrollY - own) < 1) { own = null; return; }
        own = null;
        userAt = performance.now();
    }, true);
    window.addEventListener('click', function (e) {
        if (!e.isTrusted || e.button !== 0 || e.defaultPrevented) { return; }
        var path = e.composedPath();
        for (var i = 0; i < path.length; ++i) {
            var a = path[i];
            if (!(a instanceof HTMLAnchorElement) || !a.hasAttribute('href')) { continue; }
            if (a.hash.length > 1 && a.href.split('#')[0] === location.href.split('#')[0]) {
                e.preventDefault();
                var id = a.hash.slice(1);
                try { id = decodeURIComponent(id); } catch (err) {}
                jump(id);
            }
            return;
        }
    }, true);
    window.vornPreview = Object.freeze({
        scrollToRatio: function (ratio) { var y = ratio * range(); scrollOwn(y); return y; },
        scrollTo: scrollOwn,
        jump: jump,
        userScroll: function (y) {
            window.scrollTo({ top: y, left: window.scrollX, behavior: 'instant' });
            return window.scrollY;
        },
        metrics: function () { return [window.scrollY, Math.max(0, range())]; },
        // Puts in the body served beside the page, fetched at once (the caller waits for it).
        replaceBody: function (url) {
            var request = new XMLHttpRequest();
            request.open('GET', url, false);
            request.send();
            if (request.status !== 200 && !(request.status === 0 && request.responseText)) { return false; }
            var before = window.scrollY;
            document.body.innerHTML = request.responseText;
            if (window.scrollY !== before) { own = window.scrollY; }
            return true;
        },
        takeUserScrollEnd: function (quietMs) {
            if (userAt < 0) { return null; }
            var idle = performance.now() - userAt;
            if (idle < quietMs) { return [false, quietMs - idle]; }
            userAt = -1;
            return [true, window.scrollY];
        }
    });
})();
)JS";

// Runs in the page's world after its body was replaced: what the page's libraries did to the body
// when it loaded.
const char kTypesetScript[] = R"JS(
(function () {
    try { if (typeof vornDrawCharts === 'function') { vornDrawCharts(); } } catch (e) {}
    try { if (typeof Prism !== 'undefined' && Prism.highlightAll) { Prism.highlightAll(); } } catch (e) {}
    try {
        if (typeof MathJax !== 'undefined' && MathJax.Hub && MathJax.Hub.Queue) {
            MathJax.Hub.Queue(['Typeset', MathJax.Hub, document.body]);
        }
    } catch (e) {}
})();
)JS";

QString jsonArgument(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact));
}

} // namespace

KPLPreviewWebView::KPLPreviewWebView(QWidget *parent) : QWebEngineView(parent)
{
    m_page = new WebPage(WebPage::Kind::Preview, this);
    QWebEngineScript script;
    script.setName(QString::fromLatin1(kScrollScriptName));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromLatin1(kScrollScript));
    m_page->scripts().insert(script);
    setPage(m_page);
    connect(m_page, &QWebEnginePage::loadFinished, this, &KPLPreviewWebView::onLoadFinished);

    m_userScrollTimer.setSingleShot(true);
    connect(&m_userScrollTimer, &QTimer::timeout, this, &KPLPreviewWebView::askForUserScrollEnd);
    connect(m_page, &QWebEnginePage::scrollPositionChanged, this,
            [this] { m_userScrollTimer.start(kUserScrollEndMs + 10); });
}

KPLPreviewWebView::~KPLPreviewWebView()
{
    // The page goes before the view that shows it; a load it cuts short reports nothing.
    m_page->disconnect(this);
    blockSignals(true);
    m_closing = true; // script answers the page gives while it goes are dropped
    setPage(nullptr);
    delete m_page;
}

void KPLPreviewWebView::contextMenuEvent(QContextMenuEvent *event)
{
    // Copying only: the page is shown, never navigated or reloaded by hand.
    QMenu menu(this);
    menu.addAction(m_page->action(QWebEnginePage::Copy));
    menu.addAction(m_page->action(QWebEnginePage::SelectAll));
    menu.exec(event->globalPos());
}

std::optional<KPLPreviewWebView::SplitPage> KPLPreviewWebView::splitPage(const QString &html)
{
    static const QRegularExpression bodyTag(QStringLiteral("<body(?=[\\s>/])[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch open = bodyTag.match(html);
    if (!open.hasMatch()) {
        return std::nullopt;
    }
    const qsizetype start = open.capturedEnd();
    const qsizetype end = html.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    if (end < start) {
        return std::nullopt;
    }
    return SplitPage{html.left(start), html.mid(start, end - start)};
}

bool KPLPreviewWebView::bodyRunsScripts(const QString &body)
{
    static const QRegularExpression scriptTag(QStringLiteral("<script\\b([^>]*)>"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression typeAttribute(QStringLiteral("\\btype\\s*=\\s*[\"']?([^\"'\\s>]*)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator it = scriptTag.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch tag = it.next();
        const QRegularExpressionMatch type = typeAttribute.match(tag.captured(1));
        const QString kind = type.hasMatch() ? type.captured(1).toLower() : QString();
        if (kind.isEmpty() || kind.contains(QLatin1String("javascript")) || kind.contains(QLatin1String("ecmascript"))
            || kind == QLatin1String("module")) {
            return true;
        }
    }
    return false;
}

void KPLPreviewWebView::showPage(const WebPageSource &source)
{
    std::optional<SplitPage> split = splitPage(source.html);
    const bool sameHead = split && !m_shownHead.isEmpty() && split->head == m_shownHead && !bodyRunsScripts(split->body);
    m_hasPage = true;
    m_latestSource = source;
    m_latestSource.fragment.clear();
    if (m_loading) {
        // Never cut a load short: the newest page waits for it.
        m_pendingSource.reset();
        m_pendingBody.reset();
        if (sameHead) {
            m_pendingBody = split->body;
        } else {
            m_pendingSource = source;
        }
        return;
    }
    if (sameHead) {
        replaceBody(split->body);
    } else {
        loadWhole(source, split);
    }
}

void KPLPreviewWebView::loadWhole(const WebPageSource &source, const std::optional<SplitPage> &split)
{
    m_loading = true;
    m_shownHead = split && !bodyRunsScripts(split->body) ? split->head : QString();
    ++m_loads;
    m_page->loadPage(source);
}

void KPLPreviewWebView::replaceBody(const QString &body)
{
    const QPointer<KPLPreviewWebView> self(this);
    ++m_replacing;
    // The body reaches the page through our scheme: passing megabytes as a script would cost the
    // main thread dearly.
    m_page->setFragment(body.toUtf8());
    m_page->runJavaScript(QStringLiteral("vornPreview.replaceBody(%1)").arg(jsonArgument(m_page->fragmentUrl().toString(QUrl::FullyEncoded)) + QStringLiteral("[0]")),
                          QWebEngineScript::ApplicationWorld, [self](const QVariant &replaced) {
                              if (!self || self->m_closing) {
                                  return;
                              }
                              --self->m_replacing;
                              if (!replaced.toBool() && !self->m_loading) {
                                  // The page could not take its new body: load it whole.
                                  self->loadWhole(self->m_latestSource, splitPage(self->m_latestSource.html));
                                  return;
                              }
                              ++self->m_renders;
                              emit self->pageShown(false);
                          });
    m_page->runJavaScript(QString::fromLatin1(kTypesetScript), QWebEngineScript::MainWorld);
}

void KPLPreviewWebView::onLoadFinished(bool)
{
    // A failed load counts as loaded: the page shows what it has.
    if (!m_loading) {
        return;
    }
    m_loading = false;
    // A scroll sent to the page before it loaded may never answer.
    m_ratioInFlight = false;
    ++m_renders;
    emit pageShown(true);
    if (m_pendingSource) {
        const WebPageSource next = *m_pendingSource;
        m_pendingSource.reset();
        showPage(next);
    } else if (m_pendingBody) {
        const QString body = *m_pendingBody;
        m_pendingBody.reset();
        replaceBody(body);
    }
}

void KPLPreviewWebView::scrollToRatio(double ratio, std::function<void(double y)> done)
{
    if (m_ratioInFlight) {
        m_pendingRatio = std::make_pair(ratio, std::move(done));
        return;
    }
    m_ratioInFlight = true;
    const QPointer<KPLPreviewWebView> self(this);
    m_page->runJavaScript(QStringLiteral("vornPreview.scrollToRatio(%1[0])").arg(jsonArgument(ratio)),
                          QWebEngineScript::ApplicationWorld, [self, done](const QVariant &y) {
                              if (!self || self->m_closing) {
                                  return;
                              }
                              self->m_ratioInFlight = false;
                              if (done && y.isValid() && !y.isNull()) {
                                  done(y.toDouble());
                              }
                              if (self->m_pendingRatio) {
                                  auto next = std::move(*self->m_pendingRatio);
                                  self->m_pendingRatio.reset();
                                  self->scrollToRatio(next.first, std::move(next.second));
                              }
                          });
}

void KPLPreviewWebView::scrollToOffset(double y)
{
    m_page->runJavaScript(QStringLiteral("vornPreview.scrollTo(%1[0])").arg(jsonArgument(y)),
                          QWebEngineScript::ApplicationWorld);
}

void KPLPreviewWebView::jumpToElement(const QString &id)
{
    if (id.isEmpty()) {
        return;
    }
    m_page->runJavaScript(QStringLiteral("vornPreview.jump(%1[0])").arg(jsonArgument(id)),
                          QWebEngineScript::ApplicationWorld);
}

void KPLPreviewWebView::userScrollTo(double y)
{
    m_page->runJavaScript(QStringLiteral("vornPreview.userScroll(%1[0])").arg(jsonArgument(y)),
                          QWebEngineScript::ApplicationWorld);
}

void KPLPreviewWebView::readScrollMetrics(std::function<void(double y, double max)> done)
{
    const QPointer<KPLPreviewWebView> self(this);
    m_page->runJavaScript(QStringLiteral("vornPreview.metrics()"), QWebEngineScript::ApplicationWorld,
                          [self, done](const QVariant &answer) {
                              const QVariantList values = answer.toList();
                              if (self && !self->m_closing && done) {
                                  done(values.value(0).toDouble(), values.value(1).toDouble());
                              }
                          });
}

void KPLPreviewWebView::askForUserScrollEnd()
{
    const QPointer<KPLPreviewWebView> self(this);
    m_page->runJavaScript(QStringLiteral("vornPreview.takeUserScrollEnd(%1)").arg(kUserScrollEndMs),
                          QWebEngineScript::ApplicationWorld, [self](const QVariant &answer) {
                              const QVariantList values = answer.toList();
                              if (!self || self->m_closing || values.size() != 2) {
                                  return;
                              }
                              if (!values[0].toBool()) {
                                  self->m_userScrollTimer.start(int(std::ceil(values[1].toDouble())) + 5);
                                  return;
                              }
                              emit self->userScrollEnded(values[1].toDouble());
                          });
}
