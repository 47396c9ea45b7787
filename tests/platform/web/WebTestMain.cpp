// Entry point of the web-view tests: isolates the process's home like the shared test main, then
// prepares QtWebEngine (our URL scheme, shared GL contexts) before the QApplication exists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "platform/web/WebEngineContext.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vorn-test-XXXXXX"));
    if (!home.isValid()) {
        return 3;
    }
    VornTest::isolateHome(home.path());

    WebEngineContext::prepareBeforeApplication();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
