#include "platform/web/WebEngineContext.h"

#include "platform/web/WebSchemeHandler.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>

QT_BEGIN_NAMESPACE
// Qt's global share context has a getter (QOpenGLContext::globalShareContext) but its setter is
// only exported, not declared in a public header.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

static const char kScheme[] = "vornpage";
static const char kCallbackScheme[] = "vorn";

// The context every web view's GL context shares, installed before the application object exists
// but made only when the web engine is first used (see prepareBeforeApplication).
static QOpenGLContext *g_shareContext = nullptr;

static void deleteShareContext()
{
    if (QOpenGLContext::globalShareContext() == g_shareContext) {
        qt_gl_set_global_share_context(nullptr);
    }
    delete g_shareContext;
    g_shareContext = nullptr;
}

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
    // The web engine needs one GL context that all its views share, and both Qt and the web engine
    // make it while the application object is built when none is installed yet. Making it loads
    // the whole GL stack (a software rasteriser on most desktops without a GPU driver) before the
    // first window can show, though most starts show no web view at once: the context is
    // installed here and made on the web engine's first use (prepareGraphics).
    if (!QOpenGLContext::globalShareContext()) {
        g_shareContext = new QOpenGLContext;
        qt_gl_set_global_share_context(g_shareContext);
        qAddPostRoutine(deleteShareContext);
    }
}

void WebEngineContext::prepareGraphics()
{
    if (!g_shareContext || g_shareContext->isValid() || QOpenGLContext::globalShareContext() != g_shareContext
        || !qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        return;
    }
    // Made before the application object, the context has no screen yet.
    g_shareContext->setScreen(QGuiApplication::primaryScreen());
    g_shareContext->setFormat(QSurfaceFormat::defaultFormat());
    g_shareContext->create();
    // A web view's frames reach its window as GL textures, and from then on the whole window is
    // composed through GL on every repaint, typing included, also while the view is hidden again.
    // Where GL draws on the processor (no GPU, or no driver for it) that composition costs more
    // than all the rest: there the views paint their frames as images (the web engine then
    // composes in software too) and windows stay plain raster windows. A scene graph chosen
    // through Qt's own environment is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")
        && (!g_shareContext->isValid() || isSoftwareRenderer(rendererName(g_shareContext)))) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
}

bool WebEngineContext::composesInSoftware()
{
    return QQuickWindow::sceneGraphBackend() == QLatin1String("software");
}

QString WebEngineContext::rendererName(QOpenGLContext *context)
{
    QOffscreenSurface surface(context->screen());
    surface.setFormat(context->format());
    surface.create();
    if (!surface.isValid() || !context->makeCurrent(&surface)) {
        return QString();
    }
    const auto *name = reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
    const QString renderer = QString::fromLatin1(name ? name : "");
    context->doneCurrent();
    return renderer;
}

bool WebEngineContext::isSoftwareRenderer(const QString &renderer)
{
    // Mesa's rasterizers (llvmpipe, softpipe, the classic "Software Rasterizer" and swrast),
    // SwiftShader, and the GDI generic one; an unknown (empty) name counts as software too.
    static const char *const software[] = {"llvmpipe", "softpipe", "software rasterizer", "swrast",
                                           "swiftshader", "gdi generic"};
    const QString name = renderer.trimmed().toLower();
    if (name.isEmpty()) {
        return true;
    }
    for (const char *word : software) {
        if (name.contains(QLatin1String(word))) {
            return true;
        }
    }
    return false;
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
        prepareGraphics();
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
