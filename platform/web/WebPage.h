#pragma once

#include "platform/web/WebPageSource.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <functional>

class QWebChannel;
class WebChannelObject;

// A page of the program: its own origin of our URL scheme, the page served from memory inside its
// base folder, files only from its allowed roots (WebPageSource). Two kinds:
// - Preview: documents' rendered pages. JavaScript on, no channel object, a Content-Security-Policy
//   first in the head (scripts from our origin plus inline and eval; connections to our origin
//   only), no new windows, no main-frame navigation but our own loads; links the user activates in
//   the main frame go to the link handler.
// - Tool: the editor's small pages (table builder, math preview). The same rules, plus channel
//   objects with named methods, reached through globals a bootstrap script defines at document
//   creation; calls made before the channel is up are queued and replayed in order.
class WebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    enum class Kind { Preview, Tool };

    // Gets the URL of a link the user activated in the main frame, by a click or by Enter, shortly
    // after the activation. The engine reports script navigations as link clicks too: a navigation
    // is handed on only when it goes to the link the user activated, recorded by listeners in a
    // script world of our own that the page's scripts can't reach, and only once per activation;
    // every other one is refused. Links into our scheme come as file URLs ("file:///path#fragment");
    // others unchanged. In-page anchors just scroll the page.
    using LinkHandler = std::function<void(const QUrl &url)>;
    using ResultCallback = std::function<void(const QVariant &result)>;

    explicit WebPage(Kind kind, QObject *parent = nullptr);
    ~WebPage() override;

    Kind kind() const;
    QString originHost() const;

    // Loads a page; its HTML gets the security policy put first in its head. Loading again replaces
    // the page (same origin).
    void loadPage(const WebPageSource &source);
    const WebPageSource &source() const;
    // The URL the page is served at.
    QUrl pageUrl() const;
    // Serves `bytes` (UTF-8 HTML) at fragmentUrl() to the page itself, replacing what was there.
    void setFragment(const QByteArray &bytes);
    QUrl fragmentUrl() const;

    void setLinkHandler(LinkHandler handler);

    // Tool pages: publishes `object` under its name; add all objects before the first load.
    void addChannelObject(WebChannelObject *object);

    // Calls the page's global function `name` with `args` passed as JSON values, never spliced
    // into the script as text; `callback` gets the result (invalid when there is no such function).
    void callFunction(const QString &name, const QVariantList &args, ResultCallback callback = {});

    // The policy every page carries, and `html` with it as the first element of its head.
    static QString contentSecurityPolicy();
    static QString withContentSecurityPolicy(const QString &html);

    // The URL for `path` in the origin of `host`.
    static QUrl schemeUrl(const QString &host, const QString &path);

signals:
    // A main-frame navigation the page did not make: script navigations, form submissions, links
    // nobody activated, and link clicks while no link handler is set. Links handed to the link
    // handler are not reported.
    void navigationRefused(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    // Pages show no dialogs and pick no files; their console goes to the "vorn.web.js" logging
    // category (debug, off unless enabled).
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    void installBootstrapScript();
    void installLinkActivationScript();
    void handOverIfActivatedByUser(const QUrl &url);
    QUrl linkUrlFor(const QUrl &url) const;
    bool isOwnPageUrl(const QUrl &url) const;

    Kind m_kind;
    QString m_host;
    WebPageSource m_source;
    LinkHandler m_linkHandler;
    QWebChannel *m_channel = nullptr;
    QList<QPointer<WebChannelObject>> m_channelObjects;
    QString m_handedOverActivation; // key of the user's link activation last handed on
};
