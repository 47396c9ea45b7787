#include "editor/KPLPreviewWebView.h"

#include "platform/web/WebPage.h"
#include "render/PreviewPage.h"

#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QRegularExpression>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>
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
    var shown = 0;    // the number of the body shown (0: as loaded)
    function root() { return document.scrollingElement || document.documentElement; }
    function range() { return root().scrollHeight - window.innerHeight; }
    function scrollOwn(y) {
        var before = window.scrollY;
        window.scrollTo({ top: y, left: window.scrollX, behavior: 'instant' });
        if (window.scrollY !== before) { own = window.scrollY; }
        return window.scrollY;
    }
    function target(id) {
        var e = document.getElementById(id);
        if (e) { return e; }
        var named = document.getElementsByName(id);
        for (var i = 0; i < named.length; ++i) {
            if (named[i] instanceof HTMLAnchorElement) { return named[i]; }
        }
        return null;
    }
    // A fragment that names nothing leaves the view where it is ("top" is the page's top).
    function jump(id) {
        if (!id) { return null; }
        var e = target(id);
        if (!e) { return id.toLowerCase() === 'top' ? scrollOwn(0) : null; }
        return scrollOwn(Math.trunc(e.getBoundingClientRect().top + window.scrollY));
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
        // Puts in the body served beside the page, fetched at once (the caller waits for it), as
        // body number `version`.
        replaceBody: function (url, version) {
            var request = new XMLHttpRequest();
            request.open('GET', url, false);
            request.send();
            if (request.status !== 200 && !(request.status === 0 && request.responseText)) { return false; }
            var before = window.scrollY;
            document.body.innerHTML = request.responseText;
            shown = version;
            if (window.scrollY !== before) { own = window.scrollY; }
            return true;
        },
        // Turns body number `from` into number `to`: the `removed` top-level nodes of the container
        // from index `start` on give way to the nodes of `blocks`, each parsed in the container.
        // Refused ('version', 'nodes') unless the page shows body `from` with `total` such nodes.
        patchBlocks: function (from, to, selector, start, removed, total, blocks) {
            if (shown !== from) { return 'version'; }
            var box = document.querySelector(selector);
            if (!box || box.childNodes.length !== total) { return 'nodes'; }
            var before = window.scrollY;
            var range = document.createRange();
            range.selectNodeContents(box);
            var fresh = document.createDocumentFragment();
            for (var i = 0; i < blocks.length; ++i) { fresh.appendChild(range.createContextualFragment(blocks[i])); }
            var nodes = box.childNodes, after = nodes[start + removed] || null;
            for (var k = 0; k < removed; ++k) { box.removeChild(nodes[start]); }
            box.insertBefore(fresh, after);
            shown = to;
            if (window.scrollY !== before) { own = window.scrollY; }
            return 'ok';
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

// Runs in the page's world after some top-level nodes of the container were replaced (selector,
// index of the first new node, number of new nodes): charts are drawn and code coloured and math
// typeset in the new nodes only.
const char kTypesetBlocksScript[] = R"JS(
(function (selector, start, count) {
    try { if (typeof vornDrawCharts === 'function') { vornDrawCharts(); } } catch (e) {}
    var box = document.querySelector(selector);
    if (!box) { return; }
    var fresh = [];
    for (var i = start; i < start + count && i < box.childNodes.length; ++i) {
        if (box.childNodes[i].nodeType === 1) { fresh.push(box.childNodes[i]); }
    }
    if (!fresh.length) { return; }
    try {
        if (typeof Prism !== 'undefined' && Prism.highlightAllUnder) {
            fresh.forEach(function (e) { Prism.highlightAllUnder(e); });
        }
    } catch (e) {}
    try {
        if (typeof MathJax !== 'undefined' && MathJax.Hub && MathJax.Hub.Queue) {
            MathJax.Hub.Queue(['Typeset', MathJax.Hub, fresh]);
        }
    } catch (e) {}
}).apply(null, %1);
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

void KPLPreviewWebView::showPage(const WebPageSource &source)
{
    showPage(source, PreviewPage::make(source.html));
}

void KPLPreviewWebView::showPage(const WebPageSource &source, std::shared_ptr<const PreviewPage> page)
{
    if (!page) {
        page = PreviewPage::make(source.html);
    }
    m_hasPage = true;
    m_latestSource = source;
    m_latestSource.fragment.clear();
    m_latestPage = page;
    if (m_loading) {
        // Never cut a load short: the newest page waits for it.
        m_pendingSource = m_latestSource;
        m_pendingPage = page;
        return;
    }
    const bool sameHead = m_headPage && page->hasBody() && !page->bodyRunsScripts() && page->head() == m_headPage->head();
    if (sameHead) {
        showInPlace(page);
    } else {
        loadWhole(m_latestSource, page);
    }
}

void KPLPreviewWebView::loadWhole(const WebPageSource &source, const std::shared_ptr<const PreviewPage> &page)
{
    m_loading = true;
    const bool inPlaceLater = page->hasBody() && !page->bodyRunsScripts();
    m_headPage = inPlaceLater ? page : nullptr;
    m_bodyPage = inPlaceLater && page->hasBlocks() ? page : nullptr;
    // A new document: its body is number 0, and what was sent to the old one no longer counts.
    m_bodyVersion = 0;
    m_resetVersion = ++m_versions;
    m_blocksTrusted = true;
    ++m_loads;
    m_page->loadPage(source);
}

void KPLPreviewWebView::showInPlace(const std::shared_ptr<const PreviewPage> &page)
{
    if (!patchBlocks(page)) {
        replaceBody(page);
    }
}

bool KPLPreviewWebView::patchBlocks(const std::shared_ptr<const PreviewPage> &page)
{
    const std::shared_ptr<const PreviewPage> shown = m_bodyPage;
    if (!m_blocksTrusted || !shown || !page->hasBlocks() || shown->frameHash() != page->frameHash()
        || shown->containerSelector() != page->containerSelector()) {
        return false;
    }
    const QVector<PreviewPage::Block> &before = shown->blocks();
    const QVector<PreviewPage::Block> &after = page->blocks();
    const auto same = [&](qsizetype a, qsizetype b) {
        return before[a].hash == after[b].hash && before[a].length == after[b].length
               && before[a].nodes == after[b].nodes;
    };
    qsizetype head = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (head < shorter && same(head, head)) {
        ++head;
    }
    qsizetype tail = 0;
    while (tail < shorter - head && same(before.size() - 1 - tail, after.size() - 1 - tail)) {
        ++tail;
    }
    int start = 0, removed = 0, added = 0;
    for (qsizetype i = 0; i < head; ++i) {
        start += before[i].nodes;
    }
    for (qsizetype i = head; i < before.size() - tail; ++i) {
        removed += before[i].nodes;
    }
    // A change this large is cheaper as a whole body, which the page reads in one go.
    static constexpr qsizetype kMostPatchedChars = 256 * 1024;
    QJsonArray blocks;
    qsizetype chars = 0;
    for (qsizetype i = head; i < after.size() - tail; ++i) {
        const QStringView text = page->blockText(i);
        chars += text.size();
        if (chars > kMostPatchedChars) {
            return false;
        }
        blocks.append(text.toString());
        added += after[i].nodes;
    }

    const quint64 from = m_bodyVersion;
    const quint64 to = ++m_versions;
    m_bodyVersion = to;
    m_bodyPage = page;
    ++m_replacing;
    const QJsonArray arguments{double(from), double(to), shown->containerSelector(), start, removed,
                               shown->nodeCount(), blocks};
    const QString call = QStringLiteral("vornPreview.patchBlocks.apply(null, %1)")
                             .arg(QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
    const QPointer<KPLPreviewWebView> self(this);
    const int blockCount = int(blocks.size());
    m_page->runJavaScript(call, QWebEngineScript::ApplicationWorld, [self, to, blockCount](const QVariant &answer) {
        if (!self || self->m_closing) {
            return;
        }
        const QString result = answer.toString();
        if (result == QLatin1String("ok")) {
            ++self->m_patches;
            self->m_patchedBlocks += blockCount;
            self->inPlaceDone(true);
            return;
        }
        if (result == QLatin1String("nodes")) {
            // The page's nodes are not what the blocks make (the parser or a script changed them):
            // whole bodies from now on.
            self->m_blocksTrusted = false;
        }
        --self->m_replacing;
        // The page did not take it; unless something newer replaced the whole body since, it gets
        // the newest page's body whole.
        if (to > self->m_resetVersion && !self->m_loading && self->m_latestPage) {
            self->replaceBody(self->m_latestPage);
        }
    });
    const QJsonArray typeset{shown->containerSelector(), start, added};
    m_page->runJavaScript(QString::fromLatin1(kTypesetBlocksScript)
                              .arg(QString::fromUtf8(QJsonDocument(typeset).toJson(QJsonDocument::Compact))),
                          QWebEngineScript::MainWorld);
    return true;
}

void KPLPreviewWebView::replaceBody(const std::shared_ptr<const PreviewPage> &page)
{
    const QPointer<KPLPreviewWebView> self(this);
    const quint64 version = ++m_versions;
    m_bodyVersion = version;
    m_resetVersion = version;
    m_bodyPage = page->hasBlocks() ? page : nullptr;
    ++m_replacing;
    // The body reaches the page through our scheme: passing megabytes as a script would cost the
    // main thread dearly.
    m_page->setFragment(page->bodyUtf8());
    const QJsonArray arguments{m_page->fragmentUrl().toString(QUrl::FullyEncoded), double(version)};
    m_page->runJavaScript(QStringLiteral("vornPreview.replaceBody.apply(null, %1)")
                              .arg(QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))),
                          QWebEngineScript::ApplicationWorld, [self, version](const QVariant &replaced) {
                              if (!self || self->m_closing) {
                                  return;
                              }
                              if (!replaced.toBool()) {
                                  --self->m_replacing;
                                  // The page could not take its new body: load it whole, unless
                                  // something newer is on its way.
                                  if (!self->m_loading && version == self->m_resetVersion) {
                                      self->loadWhole(self->m_latestSource, self->m_latestPage);
                                  }
                                  return;
                              }
                              self->inPlaceDone(true);
                          });
    m_page->runJavaScript(QString::fromLatin1(kTypesetScript), QWebEngineScript::MainWorld);
}

void KPLPreviewWebView::inPlaceDone(bool)
{
    --m_replacing;
    ++m_renders;
    emit pageShown(false);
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
        const std::shared_ptr<const PreviewPage> page = m_pendingPage;
        m_pendingSource.reset();
        m_pendingPage.reset();
        showPage(next, page);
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
