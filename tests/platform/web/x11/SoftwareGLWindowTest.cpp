// A web view in a window on an X server whose GL draws on the processor (Xvfb's GL is Mesa's
// software rasterizer): the view paints its frames into the window as images, and the window stays
// a plain raster window, before, while and after the view shows, so that repainting the rest of
// the window (typing in an editor beside the view) never goes through GL.
#include <gtest/gtest.h>

#include "tests/platform/web/WebTestHelpers.h"
#include "tests/support/TestSupport.h"
#include "platform/web/WebEngineContext.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageSource.h"

#include <QColor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace {

// The colour the X server shows at (x, y) of the native window `window`.
std::optional<QColor> serverPixel(WId window, int x, int y)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        return std::nullopt;
    }
    xcb_connection_t *connection = x11->connection();
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_drawable_t(window), int16_t(x),
                                  int16_t(y), 1, 1, ~0u),
        nullptr);
    if (!image) {
        return std::nullopt;
    }
    std::optional<QColor> colour;
    if (xcb_get_image_data_length(image) >= 4) {
        const uint8_t *bgrx = xcb_get_image_data(image);
        colour = QColor(bgrx[2], bgrx[1], bgrx[0]);
    }
    std::free(image);
    return colour;
}

WebPageSource bluePage()
{
    WebPageSource s;
    s.baseFolder = VornTest::homePath();
    s.documentRoot = VornTest::homePath();
    s.html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                            "<body style=\"margin: 0; background: rgb(0, 0, 255)\"><p>page</p></body></html>");
    return s;
}

} // namespace

TEST(SoftwareGLWindowTest, AWindowShowingAPageStaysARasterWindowThatTheServerShowsThePageIn)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("web view beside a plain widget"));
    auto *layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *plain = new QWidget;
    plain->setAutoFillBackground(true);
    QPalette red = plain->palette();
    red.setColor(QPalette::Window, QColor(255, 0, 0));
    plain->setPalette(red);
    layout->addWidget(plain, 1);
    window.resize(600, 300);
    window.show();
    ASSERT_TRUE(WebTest::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    const WId before = window.winId();

    auto *view = new QWebEngineView;
    auto *page = new WebPage(WebPage::Kind::Preview, view);
    view->setPage(page);
    layout->addWidget(view, 1);
    ASSERT_TRUE(WebTest::loadAndWait(*page, bluePage()));
    EXPECT_TRUE(WebEngineContext::composesInSoftware());

    // The server shows the page on the right and the plain widget on the left, in the same native
    // window the widget was shown in.
    EXPECT_TRUE(WebTest::waitUntil([&] { return serverPixel(window.winId(), 450, 250) == QColor(0, 0, 255); }, 30000))
        << "the page never reached the screen";
    EXPECT_EQ(serverPixel(window.winId(), 100, 250), QColor(255, 0, 0));
    EXPECT_EQ(window.winId(), before) << "the window was made again for a GL surface";
    EXPECT_EQ(window.windowHandle()->surfaceType(), QSurface::RasterSurface);

    // Hidden again, the view leaves the plain widget the whole window, still drawn as raster.
    view->hide();
    plain->update();
    EXPECT_TRUE(WebTest::waitUntil([&] { return serverPixel(window.winId(), 450, 250) == QColor(255, 0, 0); }));
    EXPECT_EQ(window.windowHandle()->surfaceType(), QSurface::RasterSurface);
}
