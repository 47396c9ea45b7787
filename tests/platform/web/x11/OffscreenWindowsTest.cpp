// Pages rendered off-screen on a real X server: the server never gets a window to show for them.
// (The off-screen platform of the other tests maps nothing whatever the program does.)
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "tests/platform/web/WebTestHelpers.h"
#include "platform/web/WebPageRenderer.h"
#include "platform/web/WebPageSource.h"

#include <QGuiApplication>
#include <QStringList>
#include <QWindow>

#include <xcb/xcb.h>

namespace {

// The top-level windows the X server shows (viewable children of the root), as "WxH+X+Y".
QStringList viewableTopLevels()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        ADD_FAILURE() << "not running on an X server";
        return {};
    }
    xcb_connection_t *connection = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    QStringList shown;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    if (!tree) {
        return shown;
    }
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr);
        if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            shown << QStringLiteral("%1x%2+%3+%4").arg(geometry->width).arg(geometry->height).arg(geometry->x).arg(geometry->y);
        }
        free(attributes);
        free(geometry);
    }
    free(tree);
    return shown;
}

QStringList visibleQtWindows()
{
    QStringList visible;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible()) {
            visible << QString::fromLatin1(window->metaObject()->className());
        }
    }
    return visible;
}

WebPageSource simplePage()
{
    WebPageSource s;
    s.baseFolder = VornTest::homePath();
    s.documentRoot = VornTest::homePath();
    s.html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                            "<body style=\"margin: 0\"><div style=\"height: 300px; background: rgb(0, 0, 255)\">"
                            "</div></body></html>");
    return s;
}

WebPageRenderer::Result renderAndWait(WebPageRenderer &renderer, WebPageRenderer::Outputs outputs)
{
    WebPageRenderer::Result result;
    bool done = false;
    renderer.render(simplePage(), outputs, [&](const WebPageRenderer::Result &r) {
        result = r;
        done = true;
    });
    WebTest::waitUntil([&] { return done; }, 60000);
    EXPECT_TRUE(done);
    return result;
}

} // namespace

TEST(OffscreenWindowsTest, RenderingAPageToAnImageAndAPdfShowsNoWindow)
{
    ASSERT_TRUE(viewableTopLevels().isEmpty()) << viewableTopLevels().join(QLatin1Char(' ')).toStdString();
    WebPageRenderer renderer;
    // A renderer is made long before it renders (every export sheet makes one when it is made).
    EXPECT_TRUE(viewableTopLevels().isEmpty()) << viewableTopLevels().join(QLatin1Char(' ')).toStdString();

    const WebPageRenderer::Result first = renderAndWait(renderer, WebPageRenderer::Image | WebPageRenderer::Pdf);
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    EXPECT_FALSE(first.pdf.isEmpty());
    ASSERT_FALSE(first.image.isNull());
    EXPECT_EQ(first.image.pixelColor(first.image.width() / 2, 10), QColor(0, 0, 255));
    EXPECT_TRUE(viewableTopLevels().isEmpty()) << viewableTopLevels().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(visibleQtWindows().isEmpty()) << visibleQtWindows().join(QLatin1Char(' ')).toStdString();

    // Taken again at another width and rendered again: still nothing on screen.
    bool again = false;
    renderer.retakeImage(400, [&](const WebPageRenderer::Result &r) {
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        again = true;
    });
    WebTest::waitUntil([&] { return again; }, 60000);
    ASSERT_TRUE(again);
    const WebPageRenderer::Result second = renderAndWait(renderer, WebPageRenderer::Pdf);
    EXPECT_TRUE(second.ok()) << second.error.toStdString();
    EXPECT_TRUE(viewableTopLevels().isEmpty()) << viewableTopLevels().join(QLatin1Char(' ')).toStdString();
}
