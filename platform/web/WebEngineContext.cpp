#include "WebEngineContext.h"

#include "WebSchemeHandler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>

static const char kScheme[] = "vornpage";
static const char kCallbackScheme[] = "vorn";

void WebEngineContext::prepareBeforeApplication()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    QWebEngineUrlScheme scheme(kScheme);
    // Host syntax gives every page an origin of its own (the host names the page); the path is the
    // file-system path, so relative links resolve as they do on disk. The scheme is not "secure",
    // so remote http images still load into it; CORS is on so same-origin requests behave.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    // The program's own callback addresses ("vorn://response"). Registered so that no page can
    // hand such an address to the desktop as an unknown scheme; a profile that may meet one
    // installs a handler that refuses every request.
    QWebEngineUrlScheme callback(kCallbackScheme);
    callback.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(callback);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QString WebEngineContext::schemeName()
{
    return QString::fromLatin1(kScheme);
}

static QPointer<QWebEngineProfile> g_profile;
static QPointer<WebSchemeHandler> g_handler;

QString WebEngineContext::callbackSchemeName()
{
    return QString::fromLatin1(kCallbackScheme);
}

QWebEngineProfile *WebEngineContext::profile()
{
    if (!g_profile) {
        // Off-the-record: pages keep no cookies, storage or cache on disk.
        g_profile = new QWebEngineProfile(QCoreApplication::instance());
        g_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        g_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        g_handler = new WebSchemeHandler(g_profile);
        g_profile->installUrlSchemeHandler(QByteArray(kScheme), g_handler);
    }
    return g_profile;
}

WebSchemeHandler *WebEngineContext::schemeHandler()
{
    profile();
    return g_handler;
}
