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
#if defined(VORN_TEST_GUI_APP) || defined(VORN_TEST_CORE_APP)
#include <QHostAddress>
#include <QNetworkProxyFactory>

namespace {

// Test traffic stays on this machine: loopback goes direct, every other host to a proxy on a port
// where nothing listens, so a request that would leave fails at once.
class LoopbackOnlyProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        const QString host = query.peerHostName();
        const QHostAddress address(host);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
            || host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive)
            || (!address.isNull() && address.isLoopback())) {
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        }
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1)};
    }
};

} // namespace
#endif

#include "tests/support/TestSupport.h"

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
#if defined(VORN_TEST_GUI_APP) || defined(VORN_TEST_CORE_APP)
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnlyProxyFactory);
#endif
    return RUN_ALL_TESTS();
}
