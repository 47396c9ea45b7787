#include "platform/web/WebPage.h"

#include "platform/web/WebChannelObject.h"
#include "platform/web/WebEngineContext.h"
#include "platform/web/WebSchemeHandler.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

Q_LOGGING_CATEGORY(lcWebConsole, "vorn.web.js", QtInfoMsg)

static const char kBootstrapScriptName[] = "vorn-channel-bootstrap";
static const char kLinkActivationScriptName[] = "vorn-link-activation";

// Runs in a script world of its own, out of reach of the page's scripts: remembers the link the
// user last activated, by a click or by Enter, with a key of its own. Any other click or key
// press of the user forgets it; an activation is remembered for two seconds at most. Events the page
// makes itself (`isTrusted` false) count for nothing.
static const char kLinkActivationScript[] = R"JS(
(function () {
    'use strict';
    var token = Math.random().toString(36).slice(2) + Date.now().toString(36);
    var count = 0;
    var last = null;
    function hrefOf(node) {
        if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) {
            return node.hasAttribute('href') ? node.href : null;
        }
        if (node instanceof SVGAElement) {
            var href = node.href && node.href.baseVal;
            if (!href) { return null; }
            try { return new URL(href, node.baseURI).href; } catch (e) { return null; }
        }
        return null;
    }
    function record(event, activates) {
        if (!event.isTrusted) { return; }
        last = null;
        if (!activates) { return; }
        var path = event.composedPath();
        for (var i = 0; i < path.length; ++i) {
            var href = hrefOf(path[i]);
            if (href !== null) {
                last = { href: href, key: token + ':' + (++count), at: performance.now() };
                return;
            }
        }
    }
    window.addEventListener('click', function (e) { record(e, e.button === 0); }, true);
    window.addEventListener('keydown', function (e) { record(e, e.key === 'Enter'); }, true);
    window.vornActivatedLink = function () {
        return last && performance.now() - last.at <= 2000 ? [last.href, last.key] : null;
    };
})();
)JS";

WebPage::WebPage(Kind kind, QObject *parent)
    : QWebEnginePage(WebEngineContext::profile(), parent), m_kind(kind),
      m_host(WebEngineContext::schemeHandler()->newHost())
{
    QWebEngineSettings *s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    installLinkActivationScript();
    if (m_kind == Kind::Tool) {
        m_channel = new QWebChannel(this);
        setWebChannel(m_channel, QWebEngineScript::MainWorld);
    }
}

WebPage::~WebPage()
{
    if (WebSchemeHandler *handler = WebEngineContext::schemeHandler()) {
        handler->removeSource(m_host);
    }
}

WebPage::Kind WebPage::kind() const
{
    return m_kind;
}

QString WebPage::originHost() const
{
    return m_host;
}

QUrl WebPage::schemeUrl(const QString &host, const QString &path)
{
    QUrl url;
    url.setScheme(WebEngineContext::schemeName());
    url.setHost(host);
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

void WebPage::loadPage(const WebPageSource &source)
{
    m_source = source;
    m_source.html = withContentSecurityPolicy(source.html);
    WebEngineContext::schemeHandler()->setSource(m_host, m_source);
    load(pageUrl());
}

const WebPageSource &WebPage::source() const
{
    return m_source;
}

QUrl WebPage::pageUrl() const
{
    return schemeUrl(m_host, m_source.pagePath());
}

void WebPage::setFragment(const QByteArray &bytes)
{
    m_source.fragment = bytes;
    WebEngineContext::schemeHandler()->setSource(m_host, m_source);
}

QUrl WebPage::fragmentUrl() const
{
    return schemeUrl(m_host, m_source.fragmentPath());
}

void WebPage::setLinkHandler(LinkHandler handler)
{
    m_linkHandler = std::move(handler);
}

void WebPage::addChannelObject(WebChannelObject *object)
{
    if (!m_channel || !object) {
        qWarning() << "channel objects are for tool pages only";
        return;
    }
    m_channel->registerObject(object->name(), object);
    m_channelObjects.append(object);
    installBootstrapScript();
}

QString WebPage::contentSecurityPolicy()
{
    // Scripts and styles from our origin plus inline and eval (MathJax configuration, chart blocks);
    // pictures, media and frames from anywhere (documents and the PlantUML server use them);
    // connections (fetch, XMLHttpRequest, WebSocket, beacons) to our origin only. This does not keep
    // a page script from sending text away: the address of a remote picture, media element or frame
    // it adds can carry any text.
    return QStringLiteral(
        "default-src 'self'; "
        "script-src 'self' 'unsafe-inline' 'unsafe-eval'; "
        "style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data: blob: http: https:; "
        "media-src 'self' data: blob: http: https:; "
        "frame-src 'self' http: https:; "
        "font-src 'self' data:; "
        "connect-src 'self'; "
        "object-src 'none'; "
        "base-uri 'self'; "
        "form-action 'none'");
}

QString WebPage::withContentSecurityPolicy(const QString &html)
{
    const QString meta = QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">")
                             .arg(contentSecurityPolicy());
    static const QRegularExpression head(QStringLiteral("<head(?=[\\s>/])[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression htmlTag(QStringLiteral("<html(?=[\\s>/])[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression doctype(QStringLiteral("^\\s*<!DOCTYPE[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString out = html;
    for (const QRegularExpression *re : {&head, &htmlTag, &doctype}) {
        const QRegularExpressionMatch m = re->match(html);
        if (m.hasMatch()) {
            out.insert(m.capturedEnd(), meta);
            return out;
        }
    }
    return meta + out;
}

bool WebPage::isOwnPageUrl(const QUrl &url) const
{
    return url.scheme() == WebEngineContext::schemeName() && url.host().toLower() == m_host
        && url.path(QUrl::FullyDecoded) == m_source.pagePath();
}

QUrl WebPage::linkUrlFor(const QUrl &url) const
{
    if (url.scheme() != WebEngineContext::schemeName()) {
        return url;
    }
    QString path = url.path(QUrl::FullyDecoded);
    if (url.host().toLower() == m_host && path == m_source.pagePath()) {
        path = m_source.pagePath().chopped(WebPageSource::pageFileName().size());
    }
    QUrl file = QUrl::fromLocalFile(path);
    if (url.hasQuery()) {
        file.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    if (url.hasFragment()) {
        file.setFragment(url.fragment(QUrl::FullyDecoded), QUrl::DecodedMode);
    }
    return file;
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame) {
        return true; // frames load under the page's policy
    }
    if (type == NavigationTypeLinkClicked) {
        // Script navigations come as link clicks too: only the link the user activated goes on.
        if (m_linkHandler) {
            handOverIfActivatedByUser(url);
        } else {
            emit navigationRefused(url);
        }
        return false;
    }
    if (type != NavigationTypeFormSubmitted && isOwnPageUrl(url)) {
        return true;
    }
    emit navigationRefused(url);
    return false;
}

QWebEnginePage *WebPage::createWindow(WebWindowType)
{
    return nullptr;
}

void WebPage::javaScriptAlert(const QUrl &, const QString &)
{
}

bool WebPage::javaScriptConfirm(const QUrl &, const QString &)
{
    return false;
}

bool WebPage::javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *)
{
    return false;
}

QStringList WebPage::chooseFiles(FileSelectionMode, const QStringList &, const QStringList &)
{
    return {};
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                       int lineNumber, const QString &sourceID)
{
    qCDebug(lcWebConsole).noquote() << level << sourceID << lineNumber << message;
}

void WebPage::installLinkActivationScript()
{
    QWebEngineScript script;
    script.setName(QString::fromLatin1(kLinkActivationScriptName));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromLatin1(kLinkActivationScript));
    scripts().insert(script);
}

static bool isSameUrl(const QUrl &a, const QUrl &b)
{
    return a.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded)
        == b.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
}

// Asks the page's own script world which link the user activated last; a navigation to that
// link's address is handed on, once per activation.
void WebPage::handOverIfActivatedByUser(const QUrl &url)
{
    const QPointer<WebPage> self(this);
    runJavaScript(QStringLiteral("typeof vornActivatedLink === 'function' ? vornActivatedLink() : null"),
                  QWebEngineScript::ApplicationWorld, [self, url](const QVariant &answer) {
                      if (!self) {
                          return;
                      }
                      const QVariantList link = answer.toList();
                      const QString key = link.size() == 2 ? link[1].toString() : QString();
                      if (!self->m_linkHandler || key.isEmpty() || key == self->m_handedOverActivation
                          || !isSameUrl(QUrl(link[0].toString()), url)) {
                          emit self->navigationRefused(url);
                          return;
                      }
                      self->m_handedOverActivation = key;
                      self->m_linkHandler(self->linkUrlFor(url));
                  });
}

void WebPage::callFunction(const QString &name, const QVariantList &args, ResultCallback callback)
{
    const QString nameJson = QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact));
    const QString argsJson =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(args)).toJson(QJsonDocument::Compact));
    const QString script =
        QStringLiteral("(function(n,a){var f=window[n[0]];return typeof f==='function'?f.apply(window,a):undefined;})(%1,%2)")
            .arg(nameJson, argsJson);
    if (callback) {
        runJavaScript(script, QWebEngineScript::MainWorld, callback);
    } else {
        runJavaScript(script, QWebEngineScript::MainWorld);
    }
}

static QString webChannelScript()
{
    static const QString text = [] {
        QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (!f.open(QIODevice::ReadOnly)) {
            qWarning() << "qwebchannel.js is missing from Qt's resources";
            return QString();
        }
        return QString::fromUtf8(f.readAll());
    }();
    return text;
}

void WebPage::installBootstrapScript()
{
    QJsonObject defs;
    for (const QPointer<WebChannelObject> &object : std::as_const(m_channelObjects)) {
        if (object) {
            defs.insert(object->name(), QJsonArray::fromStringList(object->methodNames()));
        }
    }
    // Each global forwards its methods to the channel object of the same name; until the channel
    // is up, calls wait in one queue and are replayed in the order they were made.
    static const char bootstrap[] = R"JS(
(function () {
    'use strict';
    var defs = %1;
    var queue = [];
    var objects = null;
    function send(call) { objects[call[0]].invoke(call[1], call[2]); }
    Object.keys(defs).forEach(function (name) {
        var o = {};
        defs[name].forEach(function (method) {
            o[method] = function () {
                var call = [name, method, Array.prototype.slice.call(arguments)];
                if (objects) { send(call); } else { queue.push(call); }
            };
        });
        Object.defineProperty(window, name, { value: Object.freeze(o), enumerable: true });
    });
    function start() {
        new QWebChannel(window.qt.webChannelTransport, function (channel) {
            objects = channel.objects;
            var pending = queue;
            queue = [];
            pending.forEach(send);
        });
    }
    if (window.qt && window.qt.webChannelTransport) {
        start();
    } else {
        document.addEventListener('DOMContentLoaded', start);
    }
})();
)JS";
    QWebEngineScript script;
    script.setName(QString::fromLatin1(kBootstrapScriptName));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(webChannelScript() + QStringLiteral("\n")
                         + QString::fromLatin1(bootstrap).arg(QString::fromUtf8(
                             QJsonDocument(defs).toJson(QJsonDocument::Compact))));
    QWebEngineScriptCollection &collection = scripts();
    for (const QWebEngineScript &old : collection.find(QString::fromLatin1(kBootstrapScriptName))) {
        collection.remove(old);
    }
    collection.insert(script);
}
