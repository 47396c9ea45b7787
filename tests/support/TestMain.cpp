// Test entry point: isolates the process's settings and data in a temporary home, then runs the
// test cases. Built three times: without an application object, with a QCoreApplication and with a
// QApplication.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

#if defined(VORN_TEST_GUI_APP)
#include <QApplication>
#elif defined(VORN_TEST_CORE_APP)
#include <QCoreApplication>
#endif

#include "TestSupport.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vorn-test-XXXXXX"));
    if (!home.isValid()) {
        return 3;
    }
    VornTest::isolateHome(home.path());

#if defined(VORN_TEST_GUI_APP)
    // Test discovery runs the executable outside CTest's environment: never ask for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
#elif defined(VORN_TEST_CORE_APP)
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
