// The sign-in sheet in the real web engine, against loopback stand-ins of the services.
#include "app/SharedServices.h"
#include "tests/publish/signin/SignInTestSupport.h"
#include "tests/support/StandIn.h"
#include "tests/platform/web/WebTestHelpers.h"

#include "tests/kit/AppDelegateHolder.h"
#include "core/net/ServiceConfiguration.h"
#include "platform/keychain/MemorySecretStore.h"
#include "publish/KPLAccountSignInFlows.h"
#include "publish/KPLOAuthWindowController.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QUrlQuery>
#include <QWebEngineView>

#include <gtest/gtest.h>

using SignInTest::PaneDouble;
using SignInTest::RecordingAlerts;
using SignInTest::RecordingDelegate;
using WebTest::waitUntil;

namespace {

// ASSERT_TRUE may only stand in a function returning void, and when it fails it leaves this helper
// alone: the calling test goes on with its next line.
void startStandIn(StandIn &standIn, const QString &script, const QStringList &args = {})
{
    QString error;
    ASSERT_TRUE(standIn.start(script, args, &error)) << error.toStdString();
}

// The flag picks one of two groups, not a filter on top of all: true counts requests whose query
// has response_type, false those whose query lacks it. To get every request to a path, add both
// counts.
int requestsTo(const StandIn &standIn, const QString &path, bool withResponseType = true)
{
    int count = 0;
    for (const QJsonObject &request : standIn.requests()) {
        if (request.value("path").toString() == path
            && request.value("query").toObject().contains("response_type") == withResponseType) {
            ++count;
        }
    }
    return count;
}

} // namespace

TEST(SignInWeb, WordPressComSignInAddsTheBlogWithOneCallbackAndLoadsNoCallbackAddress)
{
    StandIn wp;
    startStandIn(wp, "wpcom.py");
    ServiceConfiguration::shared().overrideWith({{"wpcom.authorizeURL", wp.url("/oauth2/authorize").toString()},
                                                 {"wpcom.tokenURL", wp.url("/oauth2/token").toString()},
                                                 {"wpcom.apiHost", wp.url("").toString()},
                                                 {"wpcom.clientId", "wpcom-client"},
                                                 {"wpcom.clientSecret", "wpcom-secret"}});
    AppDelegateHolder app = AppDelegateHolder::made();
    auto alerts = std::make_shared<RecordingAlerts>();
    app.owners().services->setAlertPresenter(alerts);
    auto secrets = std::make_shared<MemorySecretStore>();
    KPLPublishingServiceManager publishing(VornTest::homePath() + QStringLiteral("/support"), secrets);
    PaneDouble pane;
    pane.widget.show();
    KPLAccountSignInFlows flows(pane.window());
    pane.watch(flows);
    flows.setPublishingServiceManager(&publishing);
    int finished = 0;
    int callbacks = 0;
    // Both counters are connected before the action runs, so an early signal is counted too, and a
    // repeated one would show as 2.
    QObject::connect(&flows, &KPLAccountSignInFlows::signInFinished, [&] { ++finished; });
    QObject::connect(&flows, &KPLAccountSignInFlows::callbackDelivered, [&] { ++callbacks; });

    flows.addWordpressComServicesAction();
    KPLOAuthWindowController *sheet = flows.wordpressCOMWC();
    EXPECT_TRUE(sheet->window()->isVisible());
    EXPECT_EQ(sheet->window()->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }, 60000));
    EXPECT_EQ(callbacks, 1);
    // A callback address is taken as a navigation and must not also turn up as a caught request;
    // the picture test below shows the case where this count rises to 1.
    EXPECT_EQ(sheet->caughtRequestCount(), 0);
    EXPECT_TRUE(alerts->alerts.isEmpty()) << alerts->alerts.value(0).informativeText.toStdString();
    // The token request has no response_type in its query, hence false. Exactly one means the code
    // was exchanged once.
    EXPECT_EQ(requestsTo(wp, "/oauth2/token", false), 1);
    // This has to be an ASSERT, because first() on an empty list is invalid.
    ASSERT_EQ(publishing.serviceItems().size(), 1);
    EXPECT_EQ(publishing.serviceItems().first()->serviceType(), 11u);
    // The sheet may close a little after signInFinished, so its hiding is waited for instead of
    // checked at once.
    EXPECT_TRUE(waitUntil([&] { return !sheet->window()->isVisible(); }));
}

// Each time the service sends the page back without response_type, the sheet catches that address
// and loads the full one again, up to two times. With 2 losses the third full request gets through
// to the callback. With 3 losses the third stripped address is no longer caught, so the service
// receives it and no callback follows.
TEST(SignInWeb, ImgurAuthorizationPageWithoutResponseTypeIsReloadedAtMostTwice)
{
    const struct {
        int lost;         // authorization requests the service sends back without response_type
        int callbacks;
    } cases[] = {{2, 1}, {3, 0}};
    for (const auto &c : cases) {
        StandIn imgur;
        startStandIn(imgur, "imgur.py", {"--lose-response-type", QString::number(c.lost)});
        RecordingDelegate delegate;
        PaneDouble pane;
        const QString authorize = imgur.url("/oauth2/authorize").toString();
        // The first address already has response_type, so the first load counts among the three
        // full requests checked below.
        KPLOAuthWindowController sheet(QUrl(authorize + "?client_id=imgur-client&response_type=code&state=s"),
                                       imgur.url("/imgur-callback").toString(), &delegate);
        sheet.setImgurAuthorizationAddress(authorize);
        sheet.presentSheetForWindow(&pane.widget);
        if (c.callbacks) {
            ASSERT_TRUE(waitUntil([&] { return delegate.callbacks.size() == 1; }, 60000)) << c.lost;
        } else {
            // The third address without response_type is let through: its page shows.
            ASSERT_TRUE(waitUntil([&] { return sheet.webView()->title() == "Nowhere"; }, 60000)) << c.lost;
        }
        // The counter also rises for the stripped address that is let through: two losses give 2,
        // three give 3, though only two reloads were made.
        EXPECT_EQ(sheet.retryLoadAuthTime(), c.lost == 2 ? 2 : 3) << c.lost;
        // One first load and two reloads make three full requests in both cases; the extra request
        // of the second case lacks response_type and is counted on the next line.
        EXPECT_EQ(requestsTo(imgur, "/oauth2/authorize"), 3) << c.lost;
        EXPECT_EQ(requestsTo(imgur, "/oauth2/authorize", false), c.lost == 2 ? 0 : 1) << c.lost;
        EXPECT_EQ(delegate.callbacks.size(), c.callbacks);
        EXPECT_EQ(requestsTo(imgur, "/imgur-callback", false), 0);
        EXPECT_TRUE(delegate.failures.isEmpty());
    }
}

TEST(SignInWeb, PageLoadFailuresReachTheDelegateAndEndTheSheet)
{
    StandIn wp;
    startStandIn(wp, "wpcom.py");
    wp.setScenario({{"routes", QJsonArray{QJsonObject{{"path", "/broken"}, {"status", 500}, {"body", "down"},
                                                      {"type", "text/html"}}}}});
    // Listening without a port number lets the system pick a free one. After close() nothing
    // listens there, so the connection is refused at once and the test needs no fixed port.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    const struct {
        QUrl url;
        const char *domain;
    } cases[] = {{wp.url("/broken"), "HttpStatusCodeDomain"}, {refused, "ConnectionErrorDomain"}};
    for (const auto &c : cases) {
        RecordingDelegate delegate;
        PaneDouble pane;
        KPLOAuthWindowController sheet(c.url, QStringLiteral("vorn://response"), &delegate);
        sheet.presentSheetForWindow(&pane.widget);
        // Both conditions are waited for together, so the test doesn't depend on whether the
        // failure is reported before or after the sheet closes.
        ASSERT_TRUE(waitUntil([&] { return !delegate.failures.isEmpty() && !sheet.isPresented(); }, 60000)) << c.domain;
        EXPECT_EQ(delegate.failures.size(), 1);
        EXPECT_EQ(delegate.failures.first().domain, QLatin1String(c.domain));
        EXPECT_FALSE(delegate.failures.first().description.isEmpty());
        EXPECT_TRUE(delegate.callbacks.isEmpty());
    }
}

TEST(SignInWeb, ACallbackAddressAsAPictureIsRefusedAndCounted)
{
    StandIn wp;
    startStandIn(wp, "wpcom.py");
    // The page's picture has the address of a complete callback, with code and state, but the
    // browser asks for it as part of the page and not as a navigation.
    wp.setScenario({{"routes", QJsonArray{QJsonObject{
                                   {"path", "/page"},
                                   {"status", 200},
                                   {"body", "<html><head><title>Page</title></head><body>"
                                            "<img src=\"vorn://response?code=leak&state=s\"></body></html>"},
                                   {"type", "text/html"}}}}});
    RecordingDelegate delegate;
    PaneDouble pane;
    KPLOAuthWindowController sheet(wp.url("/page"), QStringLiteral("vorn://response"), &delegate);
    sheet.presentSheetForWindow(&pane.widget);
    // The title shows that the page itself loaded, and the count that the picture was refused;
    // they can come in either order.
    ASSERT_TRUE(waitUntil([&] { return sheet.caughtRequestCount() == 1 && sheet.webView()->title() == "Page"; }, 60000));
    EXPECT_TRUE(delegate.callbacks.isEmpty());
    EXPECT_TRUE(delegate.failures.isEmpty());
    // Refusing the picture is neither a callback nor a failure, so the sheet stays open for the
    // user to go on.
    EXPECT_TRUE(sheet.isPresented());
}
