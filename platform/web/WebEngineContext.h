#pragma once

#include <QString>

class QOpenGLContext;
class QWebEngineProfile;
class WebSchemeHandler;

// The process's web engine: our URL scheme and the one profile every page of the program shares.
// Each page gets its own origin of the scheme ("vornpage://<page host>/<file-system path>"), served
// by the scheme handler from the page's own description (WebPageSource).
class WebEngineContext
{
public:
    // Call first thing in main(), before the QApplication exists: registers the URL schemes and asks
    // for shared GL contexts, which QtWebEngine needs to be set up before the application object.
    // The shared context itself is made on the web engine's first use (prepareGraphics), so that a
    // start without web views never loads the GL stack.
    static void prepareBeforeApplication();
    // Makes the GL context the web views share; call before the first web engine profile exists
    // (profile() does). Does nothing when it is made already or was not installed here. Where that
    // GL is a software rasterizer (or there is none), web views are set to paint their frames as
    // images instead of composing them through GL (composesInSoftware).
    static void prepareGraphics();
    // True when web views paint their frames in software (see prepareGraphics).
    static bool composesInSoftware();
    // True for the renderer name (GL_RENDERER) of a GL that draws on the processor; an empty name
    // counts as one.
    static bool isSoftwareRenderer(const QString &renderer);

    // The scheme name of every page the program shows.
    static QString schemeName();
    // The scheme of the program's own callback addresses ("vorn"), registered beside the page
    // scheme and never served.
    static QString callbackSchemeName();

    // The shared off-the-record profile with the scheme handler installed, created on first use
    // (main thread, after the QApplication exists).
    static QWebEngineProfile *profile();
    static WebSchemeHandler *schemeHandler();

private:
    static QString rendererName(QOpenGLContext *context);
};
