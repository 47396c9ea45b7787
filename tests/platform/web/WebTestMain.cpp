// Entry point of the web-view tests: isolates the process's home like the shared test main, then
// prepares QtWebEngine (our URL scheme, shared GL contexts) before the QApplication exists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "tests/support/TestSupport.h"
#include "platform/web/WebEngineContext.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vorn-test-XXXXXX"));
    if (!home.isValid()) {
        return 3;
    }
    VornTest::isolateHome(home.path());

    // Off-screen, and the web engine as root in CI: without a sandbox and without a GPU. (The test
    // registration asks for these too, but only its first variable reaches discovered tests, and
    // test discovery runs without them.)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    WebEngineContext::prepareBeforeApplication();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
