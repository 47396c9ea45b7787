#include "tests/publish/signin/SignInTestSupport.h"

#include "publish/KPLExternalBrowser.h"
#include "publish/KPLOAuthLoopbackRedirect.h"
#include "publish/KPLOAuthWindowController.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace SignInTest;

TEST(SignInSheet, DeliversTheFirstCallbackAddressOncePerPresentationAndLoadsNone)
{
    RecordingDelegate delegate;
    PaneDouble pane;
    // A browser sheet: the same policy as the web view's, without a web engine.
    KPLOAuthWindowController sheet(QUrl(QStringLiteral("https://auth.example/authorize")),
                                   QStringLiteral("vorn://response"), &delegate,
                                   KPLOAuthWindowController::Mode::Browser);
    sheet.presentSheetForWindow(&pane.widget);
    const struct {
        const char *url;
        bool allowed;
        int callbacks;
    } steps[] = {
        {"https://auth.example/login", true, 0},
        {"https://auth.example/next?to=vorn://response?code=0", true, 0}, // the prefix later in the text
        {"vorn://response?code=1&state=s", false, 1},
        {"vorn://response?code=2&state=s", false, 1}, // a second submit: refused, not delivered
    };
    for (const auto &step : steps) {
        EXPECT_EQ(sheet.shouldAllowNavigationToURL(QUrl(QString::fromLatin1(step.url))), step.allowed) << step.url;
        EXPECT_EQ(delegate.callbacks.size(), step.callbacks) << step.url;
    }
    EXPECT_EQ(QUrlQuery(delegate.callbacks.first()).queryItemValue(QStringLiteral("code")), QStringLiteral("1"));
    int dismissed = 0;
    QObject::connect(&sheet, &KPLOAuthWindowController::dismissed, [&] { ++dismissed; });
    ASSERT_TRUE(waitUntil([&] { return dismissed == 1; }));
    EXPECT_FALSE(sheet.window()->isVisible());

    // Presented again, the next sign-in's callback is delivered again.
    sheet.presentSheetForWindow(&pane.widget);
    EXPECT_FALSE(sheet.shouldAllowNavigationToURL(QUrl(QStringLiteral("vorn://response?code=3"))));
    EXPECT_EQ(delegate.callbacks.size(), 2);

    // Without a delegate the address is still refused, and the sheet stays open.
    QCoreApplication::processEvents();
    sheet.presentSheetForWindow(&pane.widget);
    sheet.setDelegate(nullptr);
    EXPECT_FALSE(sheet.shouldAllowNavigationToURL(QUrl(QStringLiteral("vorn://response?code=4"))));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.isPresented());
    EXPECT_EQ(delegate.callbacks.size(), 2);
}

TEST(SignInSheet, CancelClosesSilentlyAndStopsTheLoopbackListener)
{
    RecordingDelegate delegate;
    PaneDouble pane;
    KPLOAuthWindowController sheet(QUrl(), QString(), &delegate, KPLOAuthWindowController::Mode::Browser);
    ASSERT_TRUE(sheet.startLoopbackRedirect(QStringLiteral("state"), QStringLiteral("s")));
    sheet.presentSheetForWindow(&pane.widget);
    int cancelled = 0;
    QObject::connect(&sheet, &KPLOAuthWindowController::cancelled, [&] { ++cancelled; });
    sheet.window()->reject(); // Escape
    ASSERT_TRUE(waitUntil([&] { return !sheet.isPresented(); }));
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(sheet.isLoopbackListening());
    EXPECT_TRUE(delegate.callbacks.isEmpty());
    EXPECT_TRUE(delegate.failures.isEmpty());
}

TEST(SignInSheet, AnEndQueuedForAFailedSignInLeavesTheNextSignInsListenerOpen)
{
    RecordingDelegate delegate;
    KPLOAuthWindowController sheet(QUrl(), QString(), &delegate, KPLOAuthWindowController::Mode::Browser);
    ASSERT_TRUE(sheet.startLoopbackRedirect(QStringLiteral("oauth_token"), QString()));
    sheet.dismissSheet(); // the first sign-in failed before its sheet showed
    ASSERT_TRUE(sheet.startLoopbackRedirect(QStringLiteral("oauth_token"), QString()));
    QCoreApplication::processEvents(); // the first sign-in's end runs now
    EXPECT_TRUE(sheet.isLoopbackListening());
}

TEST(SignInSheet, BrowserSheetOpensTheAddressInTheBrowserAndTakesItsRedirectBack)
{
    RecordingDelegate delegate;
    PaneDouble pane;
    AgreeingBrowser browser;
    KPLOAuthWindowController sheet(QUrl(), QString(), &delegate, KPLOAuthWindowController::Mode::Browser);
    ASSERT_TRUE(sheet.startLoopbackRedirect(QStringLiteral("state"), QStringLiteral("st")));
    const QString redirect = sheet.loopbackRedirectURL();
    EXPECT_TRUE(redirect.startsWith(QLatin1String("http://127.0.0.1:"))) << redirect.toStdString();
    EXPECT_EQ(sheet.oauthCallbackPrefix(), redirect);
    // The "service" sends the browser straight back, as a user who agrees would see it.
    sheet.setAuthorizationURL(QUrl(redirect + QStringLiteral("?state=st&code=c1")));
    KPLExternalBrowser::setOpener([&](const QUrl &url) { return browser.open(url); });
    sheet.presentSheetForWindow(&pane.widget);
    sheet.continueInBrowser();
    ASSERT_TRUE(waitUntil([&] { return delegate.callbacks.size() == 1 && !sheet.isPresented(); }));
    EXPECT_EQ(browser.opened, QList<QUrl>{sheet.authorizationURL()});
    EXPECT_EQ(QUrlQuery(delegate.callbacks.first()).queryItemValue(QStringLiteral("code")), QStringLiteral("c1"));

    // No browser at all: the sheet says so and ends.
    KPLExternalBrowser::setOpener([](const QUrl &) { return false; });
    sheet.presentSheetForWindow(&pane.widget);
    sheet.continueInBrowser();
    ASSERT_TRUE(waitUntil([&] { return !sheet.isPresented(); }));
    ASSERT_EQ(delegate.failures.size(), 1);
    KPLExternalBrowser::setOpener(nullptr);
}

TEST(SignInLoopbackRedirect, DeliversOnlyTheFirstAnswerWithTheExpectedValueThenCloses)
{
    KPLOAuthLoopbackRedirect redirect;
    ASSERT_TRUE(redirect.start(QStringLiteral("state"), QStringLiteral("s-1")));
    QList<QUrl> delivered;
    QObject::connect(&redirect, &KPLOAuthLoopbackRedirect::delivered, [&](const QUrl &url) { delivered << url; });
    const QString base = redirect.redirectURL();
    ASSERT_TRUE(base.startsWith(QLatin1String("http://127.0.0.1:"))) << base.toStdString();

    const QByteArray refused = KPLOAuthLoopbackRedirect::refusedPageText().toUtf8();
    for (const char *query : {"", "?state=s-2&code=x", "?code=x", "?state=S-1&code=x"}) {
        const Fetched page = fetch(QUrl(base + QLatin1String(query)));
        EXPECT_EQ(page.status, 200) << query;
        EXPECT_TRUE(page.body.contains(refused)) << query << page.body.constData();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered.size(), 0);

    // Percent-encoded values come through as the service wrote them.
    const Fetched page = fetch(QUrl(base + QStringLiteral("?code=4%2F0a%26b%2Bc&state=s-1")));
    EXPECT_TRUE(page.body.contains(KPLOAuthLoopbackRedirect::deliveredPageText().toUtf8())) << page.body.constData();
    ASSERT_TRUE(waitUntil([&] { return delivered.size() == 1; }));
    const QUrl url = delivered.first();
    EXPECT_TRUE(url.toString().startsWith(base));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), QStringLiteral("4/0a&b+c"));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), QStringLiteral("s-1"));

    // Delivered once: the listener is closed.
    EXPECT_FALSE(redirect.isListening());
    EXPECT_EQ(fetch(QUrl(base + QStringLiteral("?state=s-1&code=y"))).error, QNetworkReply::ConnectionRefusedError);
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered.size(), 1);
}

TEST(SignInLoopbackRedirect, GivesUpAfterItsTimeOutAndTheSheetSaysSo)
{
    RecordingDelegate delegate;
    PaneDouble pane;
    KPLOAuthWindowController sheet(QUrl(), QString(), &delegate, KPLOAuthWindowController::Mode::Browser);
    ASSERT_TRUE(sheet.startLoopbackRedirect(QStringLiteral("state"), QStringLiteral("s")));
    EXPECT_EQ(KPLOAuthLoopbackRedirect::kDefaultTimeoutMs, 600000);
    sheet.setLoopbackTimeoutInterval(50);
    sheet.presentSheetForWindow(&pane.widget);
    ASSERT_TRUE(waitUntil([&] { return !sheet.isPresented(); }));
    EXPECT_FALSE(sheet.isLoopbackListening());
    ASSERT_EQ(delegate.failures.size(), 1);
    EXPECT_TRUE(delegate.callbacks.isEmpty());
}
