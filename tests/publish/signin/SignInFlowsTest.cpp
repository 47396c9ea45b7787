/*
 * Drives the account sign-ins for WordPress.com, Blogger, Google Photos, Imgur and Tumblr against
 * local services, from the button's action to the stored account. A test starts a service, points
 * the shared configuration at its port, calls an action, and then either follows the redirects
 * itself for a web-view sheet or lets the browser double agree. The sheet catches the callback,
 * the flows fetch a token and account details, and signInFinished raises the count that tests wait
 * for. Results are read from the two account managers, the in-memory keyring they share, the
 * recorded alerts and the services' request logs.
 */
#include "app/SharedServices.h"
#include "tests/publish/signin/SignInTestSupport.h"

#include "tests/support/StandIn.h"
#include "tests/kit/AppDelegateHolder.h"
#include "core/net/ServiceConfiguration.h"
#include "platform/keychain/MemorySecretStore.h"
#include "publish/KPLAccountSignInFlows.h"
#include "publish/KPLExternalBrowser.h"
#include "publish/KPLOAuthWindowController.h"
#include "publish/core/KPLTumblrClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace SignInTest;

namespace {

// These are the keyring names under which secret() looks up blog accounts and image accounts; the
// two kinds are kept apart even though one store holds both.
const QString kPublishing = QStringLiteral("VornPublishingService");
const QString kImages = QStringLiteral("VornImagesUploadService");

// The value is returned fully percent-decoded, and a missing parameter gives an empty string.
// Tests that care about the encoding itself look at the raw query instead.
QString query(const QUrl &url, const char *name)
{
    return QUrlQuery(url).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// The members form one complete set of sign-in objects per test. Nothing is signed in by SetUp,
// and no service runs until a test starts one.
class SignInFlowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pane.watch(flows);
        app.owners().services->setAlertPresenter(alerts);
        flows.setPublishingServiceManager(&publishing);
        flows.setImagesUploadServiceManager(&images);
        // Web-view sheets are driven by followInWebView; browser sheets open in a browser whose
        // user agrees at once.
        flows.setSheetPresenter([this](KPLOAuthWindowController *sheet, QWidget *window) {
            // Every sheet is noted before it is shown, so a test can tell which sheet came up, or
            // that none did.
            presented << sheet;
            if (sheet->mode() == KPLOAuthWindowController::Mode::Browser) {
                sheet->presentSheetForWindow(window);
                sheet->continueInBrowser();
            } else {
                // No window is shown for a web-view sheet. The sign-in then stands still until the
                // test calls followInWebView or hands the sheet an address directly.
                sheet->beginPresentation();
            }
        });
        KPLExternalBrowser::setOpener([this](const QUrl &url) { return browser.open(url); });
        // finished counts ended sign-ins of any outcome, cancelled and failed ones included, while
        // callbacks counts callbacks that were delivered. Both keep growing over a test.
        QObject::connect(&flows, &KPLAccountSignInFlows::signInFinished, [this] { ++finished; });
        QObject::connect(&flows, &KPLAccountSignInFlows::callbackDelivered, [this] { ++callbacks; });
    }
    // The opener is process-wide and captures this fixture, so it must not outlive it.
    void TearDown() override { KPLExternalBrowser::setOpener(nullptr); }

    // The assertion leaves this helper alone, not the calling test, which goes on after a failed
    // start.
    void start(StandIn &standIn, const QString &script, const QStringList &args = {})
    {
        QString error;
        ASSERT_TRUE(standIn.start(script, args, &error)) << error.toStdString();
    }
    // The values go into the configuration shared by the whole process. Services get their port
    // when they start, so start() has to come before any configure call that uses url().
    static void configure(const QJsonObject &values)
    {
        QString error;
        ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(values, &error)) << error.toStdString();
    }
    // The redirect uses a scheme of the application's own that no server answers, so the sheet has
    // to catch the address before it is loaded.
    void configureWordPressCom(const StandIn &wp)
    {
        configure({{"wpcom.authorizeURL", wp.url("/oauth2/authorize").toString()},
                   {"wpcom.tokenURL", wp.url("/oauth2/token").toString()},
                   {"wpcom.redirectURL", "vorn://response"},
                   {"wpcom.apiHost", wp.url("").toString()},
                   {"wpcom.clientId", "wpcom-client"},
                   {"wpcom.clientSecret", "wpcom-secret"}});
    }
    // No redirect address is set for Google: its sign-in runs in the browser and comes back to a
    // local port opened for the attempt.
    void configureGoogle(const StandIn &google)
    {
        configure({{"google.authorizeURL", google.url("/o/oauth2/auth").toString()},
                   {"google.apiHost", google.url("").toString()},
                   {"google.scopeProfile", "https://scopes.example/auth/userinfo.profile"},
                   {"google.scopeBlogger", "https://scopes.example/auth/blogger"},
                   {"google.scopePhotos", "https://photos.example/data/"},
                   {"google.profileHost", "profiles.example"},
                   {"google.clientId", "google-client"},
                   {"google.clientSecret", "google-secret"}});
    }
    // The redirect points at the local service itself, so a callback that was loaded instead of
    // caught would show up in the request log.
    void configureImgur(const StandIn &imgur)
    {
        configure({{"imgur.apiHost", imgur.url("").toString()},
                   {"imgur.webHost", "imgur.example"},
                   {"imgur.redirectURL", imgur.url("/imgur-callback").toString()},
                   {"imgur.clientId", "imgur-client"},
                   {"imgur.clientSecret", "imgur-secret"}});
    }

    // What the sheet's web view does: follows the authorization address's redirects, putting each
    // to the sheet's policy, until the sheet refuses one (the callback) or a page answers.
    void followInWebView(KPLOAuthWindowController *sheet, const QUrl &from = QUrl())
    {
        // Without a second argument the walk begins at the address the sheet would have loaded
        // first.
        QUrl url = from.isEmpty() ? sheet->authorizationURL() : from;
        // Five hops bound the walk, so a redirect loop ends in the failure below instead of
        // hanging the test.
        for (int hop = 0; hop < 5; ++hop) {
            const Fetched answer = fetch(url);
            ASSERT_FALSE(answer.location.isEmpty()) << "no redirect from " << url.toString().toStdString();
            // A Location header may be relative, so it is resolved against the address that sent
            // it.
            url = url.resolved(QUrl::fromEncoded(answer.location));
            // A refusal means the sheet has taken the address as its callback. The rest of the
            // sign-in is started by this very call, so the caller just has to wait for the finish.
            if (!sheet->shouldAllowNavigationToURL(url)) {
                return;
            }
        }
        FAIL() << "no callback address";
    }
    // The count is a running total: the second sign-in of a test is awaited with 2, and loops pass
    // ++round.
    bool waitFinished(int count = 1) { return waitUntil([&] { return finished >= count; }); }

    // Method and path must match exactly; the path is compared as plain text, not as a pattern.
    static QList<QJsonObject> requestsTo(const StandIn &standIn, const QString &method, const QString &path)
    {
        QList<QJsonObject> matching;
        for (const QJsonObject &request : standIn.requests()) {
            if (request.value("method").toString() == method && request.value("path").toString() == path) {
                matching << request;
            }
        }
        return matching;
    }
    QString secret(const QString &service, const QString &account)
    {
        const SecretStore::ReadResult read = secrets->read(service, account);
        return read.found ? read.secret : QStringLiteral("<none>");
    }
    // Puts an account and its secret in place as if from an earlier sign-in. The checks are EXPECT
    // and not ASSERT because a function that returns a value cannot use the latter.
    KPLPublishingServiceItemPtr addPublishing(quint64 type, qint64 blogId, const QString &url, const QString &serviceKey,
                                              const QString &storedSecret)
    {
        auto item = std::make_shared<KPLPublishingServiceItem>();
        item->setServiceType(type);
        item->setBlogId(blogId);
        item->setUrl(url);
        item->setName(url);
        item->setServiceKey(serviceKey);
        EXPECT_TRUE(publishing.storeSecret(*item, storedSecret));
        EXPECT_TRUE(publishing.addServiceItem(item));
        return item;
    }

    AppDelegateHolder app = AppDelegateHolder::made();
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    QString dir = VornTest::homePath() + QStringLiteral("/support");
    // Both managers share one folder and one keyring, so failures switched on in secrets hit blog
    // and image accounts alike.
    KPLPublishingServiceManager publishing{dir, secrets};
    KPLImagesUploadServiceManager images{dir, secrets};
    PaneDouble pane;
    AgreeingBrowser browser;
    // flows is built from the pane's window and holds pointers to the managers, so it is declared
    // after them and destroyed before them.
    KPLAccountSignInFlows flows{pane.window()};
    QList<KPLOAuthWindowController *> presented;
    int finished = 0;
    int callbacks = 0;
};

} // namespace

TEST_F(SignInFlowsTest, WordPressComAddsTheBlogOnceAndANewSignInOnlyRefreshesItsToken)
{
    StandIn wp;
    start(wp, "wpcom.py", {"--site", "4815162342", "--blog-url", "https://notes.wp.example"});
    configureWordPressCom(wp);

    flows.addWordpressComServicesAction();
    // Exactly one sheet came up, and it is the one the flows keep for WordPress.com.
    ASSERT_EQ(presented, QList<KPLOAuthWindowController *>{flows.wordpressCOMWC()});
    const QUrl authorization = flows.wordpressCOMWC()->authorizationURL();
    EXPECT_EQ(query(authorization, "redirect_uri"), QStringLiteral("vorn://response"));
    // The decoded value was right above; here the raw query is checked, where the colon and
    // slashes of the redirect must be percent-encoded.
    EXPECT_TRUE(authorization.query(QUrl::FullyEncoded).contains(QLatin1String("redirect_uri=vorn%3A%2F%2Fresponse")));
    // The state ties a callback to its attempt, so it has to be long enough not to be guessed.
    EXPECT_GE(query(authorization, "state").size(), 32);
    followInWebView(flows.wordpressCOMWC());
    ASSERT_TRUE(waitFinished());

    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(alerts->alerts.isEmpty()) << alerts->alerts.value(0).informativeText.toStdString();
    const QList<QJsonObject> tokenRequests = requestsTo(wp, "POST", "/oauth2/token");
    ASSERT_EQ(tokenRequests.size(), 1);
    // The token request repeats the redirect address of the authorization, as OAuth 2 asks for.
    EXPECT_EQ(tokenRequests[0].value("form").toObject().value("redirect_uri").toString(), QStringLiteral("vorn://response"));
    ASSERT_EQ(publishing.serviceItems().size(), 1);
    const KPLPublishingServiceItemPtr account = publishing.serviceItems().first();
    EXPECT_EQ(account->serviceType(), 11u);
    // 4815162342 is larger than 4294967295, the most 32 bits can hold, so this also shows that the
    // id is kept in 64 bits on its way to the account.
    EXPECT_EQ(account->blogId(), 4815162342LL);
    EXPECT_EQ(account->url(), QStringLiteral("https://notes.wp.example"));
    EXPECT_EQ(account->name(), QStringLiteral("Someone's Blog"));
    EXPECT_EQ(secret(kPublishing, account->serviceValue()), QStringLiteral("wpcom-token-2"));
    EXPECT_EQ(pane.servicesRefreshes, 1);

    // The same blog again: "already added", still one account, and it holds the new token. Each
    // attempt has a state of its own.
    flows.addWordpressComServicesAction();
    // The sheet is asked for again instead of reusing an earlier pointer, and its state is
    // compared with that of the first attempt, whose address was copied above.
    EXPECT_NE(query(flows.wordpressCOMWC()->authorizationURL(), "state"), query(authorization, "state"));
    followInWebView(flows.wordpressCOMWC());
    ASSERT_TRUE(waitFinished(2));
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_EQ(qMakePair(alerts->alerts[0].messageText, alerts->alerts[0].informativeText), qMakePair(QStringLiteral("Error:"), QStringLiteral("https://notes.wp.example already added!")));
    ASSERT_EQ(publishing.serviceItems().size(), 1);
    // The same account value now leads to a later token: the entry was replaced although the user
    // was told that the blog is already there.
    EXPECT_EQ(secret(kPublishing, account->serviceValue()), QStringLiteral("wpcom-token-4"));
}

TEST_F(SignInFlowsTest, WordPressComAccountIsNamedBySiteNameElseDescriptionElseAddress)
{
    StandIn wp;
    start(wp, "wpcom.py", {"--blog-url", "https://notes.wp.example"});
    configureWordPressCom(wp);
    // An empty name counts as missing, so the second case falls through to the description. The
    // third has neither and ends up with the blog's address.
    const struct {
        QJsonObject site;
        const char *name;
    } cases[] = {
        {{{"ID", 7}, {"name", "Named"}, {"description", "Described"}}, "Named"},
        {{{"ID", 7}, {"name", ""}, {"description", "Described"}}, "Described"},
        {{{"ID", 7}}, "https://notes.wp.example"},
    };
    int round = 0;
    for (const auto &c : cases) {
        // All three answers use id 7, so the account of the previous round has to go, or the next
        // sign-in would end as "already added".
        publishing.setServices({});
        // Just the GET under /rest/ is replaced. Authorization and token keep their usual answers,
        // so each round gets as far as naming the account.
        wp.setScenario({{"routes", QJsonArray{QJsonObject{{"method", "GET"}, {"path", "/rest/.*"}, {"json", c.site}}}}});
        flows.addWordpressComServicesAction();
        followInWebView(flows.wordpressCOMWC());
        ASSERT_TRUE(waitFinished(++round));
        ASSERT_EQ(publishing.serviceItems().size(), 1) << c.name;
        EXPECT_EQ(publishing.serviceItems().first()->name(), QLatin1String(c.name));
    }
    EXPECT_TRUE(alerts->alerts.isEmpty());
}

TEST_F(SignInFlowsTest, ForgedOrEmptyCallbacksAddNothing)
{
    StandIn wp;
    start(wp, "wpcom.py");
    configureWordPressCom(wp);

    // Another state: "Error:", and the code never reaches the token address.
    flows.addWordpressComServicesAction();
    // The forged address still has the callback's prefix, so the sheet refuses to load it and
    // treats it as an answer; the state is compared afterwards.
    EXPECT_FALSE(flows.wordpressCOMWC()->shouldAllowNavigationToURL(
        QUrl(QStringLiteral("vorn://response?code=stolen&state=forged"))));
    ASSERT_TRUE(waitFinished(1));
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Error:"));

    // No state at all is as foreign; an answer without a code (the user said no) does nothing.
    flows.addWordpressComServicesAction();
    flows.wordpressCOMWC()->shouldAllowNavigationToURL(QUrl(QStringLiteral("vorn://response?code=stolen")));
    flows.addWordpressComServicesAction();
    // This state is the genuine one of the third attempt, so the missing code is the sole
    // difference from a good callback.
    const QString state = query(flows.wordpressCOMWC()->authorizationURL(), "state");
    flows.wordpressCOMWC()->shouldAllowNavigationToURL(
        QUrl(QStringLiteral("vorn://response?error=access_denied&state=") + state));
    ASSERT_TRUE(waitFinished(3));
    // Three sign-ins ended but two alerts were shown: one for the forged state and one for the
    // missing state. The user's own refusal is silent.
    EXPECT_EQ(alerts->count(), 2);
    EXPECT_TRUE(requestsTo(wp, "POST", "/oauth2/token").isEmpty());
    EXPECT_TRUE(publishing.serviceItems().isEmpty());
}

TEST_F(SignInFlowsTest, ACallbackRunsOnlyTheStepOfTheSheetThatCaughtIt)
{
    StandIn wp;
    StandIn imgur;
    start(wp, "wpcom.py");
    start(imgur, "imgur.py");
    configureWordPressCom(wp);
    configureImgur(imgur);
    // A WordPress.com sign-in the user cancels, then an Imgur sign-in.
    flows.addWordpressComServicesAction();
    flows.addImgUploadImgurAction();
    // Starting the image sign-in resets the blog service type to 0, so just one of the two values
    // is set at a time.
    EXPECT_EQ(flows.nowClickServiceType(), 0u);
    EXPECT_EQ(flows.nowClickImageUploadServiceType(), 201u);
    // Imgur's callback reaching the WordPress.com sheet does nothing.
    const QUrl imgurCallback = flows.imgUploadImgurWC()->authorizationURL();
    // With this prefix the WordPress.com sheet is sure to take the address below as a callback, so
    // what is tested is the step that follows and not the catching.
    flows.wordpressCOMWC()->setOAuthCallbackPrefix(QStringLiteral("vorn://response"));
    // The state belongs to the Imgur attempt that is really open. Matching state alone must not be
    // enough when the wrong sheet delivers it.
    flows.wordpressCOMWC()->shouldAllowNavigationToURL(
        QUrl(QStringLiteral("vorn://response?code=x&state=") + query(imgurCallback, "state")));
    // The stray callback does end a sign-in, but neither service is asked for a token and nothing
    // is said.
    ASSERT_TRUE(waitFinished(1));
    EXPECT_TRUE(requestsTo(wp, "POST", "/oauth2/token").isEmpty());
    EXPECT_TRUE(requestsTo(imgur, "POST", "/oauth2/token").isEmpty());
    EXPECT_TRUE(alerts->alerts.isEmpty());
}

TEST_F(SignInFlowsTest, FailedStepsAddNothingAndSayWhy)
{
    StandIn wp;
    start(wp, "wpcom.py");
    configureWordPressCom(wp);
    // The cases follow the order of the steps: the token request fails, then the request for the
    // blog's details, then storing the token, which has an alert title of its own.
    const struct {
        const char *failingPath; // answered with 500
        bool keyringFails;
        const char *message;
    } cases[] = {
        {"/oauth2/token", false, "Error:"},
        {"/rest/.*", false, "Error:"},
        {"", true, "Save Access Token Error:"},
    };
    int round = 0;
    for (const auto &c : cases) {
        alerts->clear();
        wp.setScenario({{"routes", QJsonArray{QJsonObject{{"path", c.failingPath}, {"status", 500}}}}});
        // Set anew in each round, so the keyring works for the first two cases and refuses in the
        // third.
        secrets->setFailing(c.keyringFails);
        flows.addWordpressComServicesAction();
        followInWebView(flows.wordpressCOMWC());
        ASSERT_TRUE(waitFinished(++round));
        ASSERT_EQ(alerts->count(), 1) << c.failingPath;
        EXPECT_EQ(alerts->alerts[0].messageText, QLatin1String(c.message));
        EXPECT_FALSE(alerts->alerts[0].informativeText.isEmpty());
        EXPECT_TRUE(publishing.serviceItems().isEmpty()) << c.failingPath;
    }
    secrets->setFailing(false);
    // In the second case a token had already been received when the details failed, so an empty
    // store shows that it was not left behind without an account.
    EXPECT_EQ(secrets->size(), 0);
}

TEST_F(SignInFlowsTest, BloggerAddsTheNewBlogsAndGivesTheUsersAccountsTheNewToken)
{
    StandIn google;
    // The third id is 2^53 + 1, which a double cannot hold: read as a JSON number it would turn
    // into 9007199254740992. That blog also has no name, which leads to the default one below.
    const QJsonArray blogs{QJsonObject{{"id", "1001"}, {"name", "First"}, {"url", "https://first.blogger.example/"}},
                           QJsonObject{{"id", "1002"}, {"name", "Second"}, {"url", "https://second.blogger.example/"}},
                           QJsonObject{{"id", "9007199254740993"}, {"url", "https://third.blogger.example/"}}};
    start(google, "google.py", {"--user-id", "u-1", "--blogs", QJsonDocument(blogs).toJson(QJsonDocument::Compact)});
    configureGoogle(google);
    // Three accounts exist beforehand: one for a blog that is in the list, one of the same user
    // for a blog no longer listed, and one of another user.
    const auto present = addPublishing(17, 1002, "https://second.blogger.example/", "u-1", "old");
    const auto sameUser = addPublishing(17, 55, "https://gone.blogger.example/", "u-1", "old");
    const auto otherUser = addPublishing(17, 2002, "https://other.blogger.example/", "u-2", "theirs");

    flows.addBloggerServicesAction();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(callbacks, 1);
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl authorization = browser.opened.first();
    const QString redirect = query(authorization, "redirect_uri");
    // The redirect goes to a local port that is not known in advance, so just its beginning is
    // checked here, and the whole value is compared with the token request below.
    EXPECT_TRUE(redirect.startsWith(QLatin1String("http://127.0.0.1:"))) << redirect.toStdString();
    // Scopes are joined by single spaces in this order; Google Photos further down asks for the
    // same list without the last one.
    EXPECT_EQ(query(authorization, "scope"),
              QStringLiteral("https://scopes.example/auth/userinfo.profile https://photos.example/data/ "
                             "https://scopes.example/auth/blogger"));
    EXPECT_TRUE(authorization.query(QUrl::FullyEncoded).contains(QLatin1String("scope=https%3A%2F%2Fscopes.example")));
    EXPECT_EQ(query(authorization, "approval_prompt"), QStringLiteral("force"));
    const QList<QJsonObject> tokenRequests = requestsTo(google, "POST", "/oauth2/v3/token");
    ASSERT_EQ(tokenRequests.size(), 1);
    // The exchange has to name the very same address, port included, that the browser was sent
    // with.
    EXPECT_EQ(tokenRequests[0].value("form").toObject().value("redirect_uri").toString(), redirect);

    // One alert for three blogs: just 1002 was there before, and the two new ones are added
    // without a word.
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Error:"));
    EXPECT_EQ(alerts->alerts[0].informativeText, QStringLiteral("https://second.blogger.example/  already added!"));
    const auto items = publishing.serviceItems();
    // Three accounts from before and two new ones make five. New ones are appended in the order of
    // the blog list, so 1001 is at index 3 and the nameless blog comes last.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[3]->blogId(), 1001);
    EXPECT_EQ(items[3]->name(), QStringLiteral("First"));
    EXPECT_EQ(items[3]->url(), QStringLiteral("https://first.blogger.example/"));
    const KPLPublishingServiceItemPtr added = items.last();
    EXPECT_EQ(added->blogId(), 9007199254740993LL);
    EXPECT_EQ(added->name(), QStringLiteral("Blogger Blog"));
    EXPECT_EQ(added->serviceKey(), QStringLiteral("u-1"));
    const QString refresh = secret(kPublishing, added->serviceValue());
    EXPECT_TRUE(refresh.startsWith(QLatin1String("google-refresh-"))) << refresh.toStdString();
    EXPECT_EQ(secret(kPublishing, items[3]->serviceValue()), refresh);
    // The token belongs to the user, not to a blog, so every account with the key u-1 gets it,
    // even the one whose blog is gone from the list. The account of u-2 keeps its own.
    EXPECT_EQ(secret(kPublishing, present->serviceValue()), refresh);
    EXPECT_EQ(secret(kPublishing, sameUser->serviceValue()), refresh);
    EXPECT_EQ(secret(kPublishing, otherUser->serviceValue()), QStringLiteral("theirs"));
    // The local port opened for the callback must be closed again once the sign-in is over.
    EXPECT_FALSE(flows.bloggerWC()->isLoopbackListening());
}

TEST_F(SignInFlowsTest, BloggerWithoutABlogListSaysNoBlogWasFound)
{
    StandIn google;
    start(google, "google.py");
    configureGoogle(google);
    // Three shapes of answer that yield no blog: an empty list, an object without a list, and a
    // bare array. The last does contain a blog, but not where the answer should carry it.
    const char *answers[] = {R"({"kind": "blogger#blogList", "items": []})", R"({"kind": "blogger#blogList"})",
                             R"([{"id": "1", "url": "https://a.example/"}])"};
    int round = 0;
    for (const char *answer : answers) {
        alerts->clear();
        // The answer is given as a raw body so that each text reaches the parser exactly as
        // written.
        google.setScenario({{"routes", QJsonArray{QJsonObject{{"path", "/blogger/.*"},
                                                              {"body", answer},
                                                              {"type", "application/json"}}}}});
        flows.addBloggerServicesAction();
        ASSERT_TRUE(waitFinished(++round)) << answer;
        ASSERT_EQ(alerts->count(), 1) << answer;
        EXPECT_EQ(qMakePair(alerts->alerts[0].messageText, alerts->alerts[0].informativeText), qMakePair(QStringLiteral("Error:"), QStringLiteral("Can't find any blog in Blogger!")));
    }
    EXPECT_TRUE(publishing.serviceItems().isEmpty());
}

TEST_F(SignInFlowsTest, GooglePhotosAddsOneImageAccountPerUser)
{
    StandIn google;
    start(google, "google.py", {"--user-id", "104", "--display-name", "Ann"});
    configureGoogle(google);
    flows.addImgUploadGooglePhotosAction();
    ASSERT_TRUE(waitFinished());
    // Adding an image account must not ask for access to blogs, so the Blogger scope is absent.
    EXPECT_EQ(query(browser.opened.value(0), "scope"),
              QStringLiteral("https://scopes.example/auth/userinfo.profile https://photos.example/data/"));
    ASSERT_EQ(images.serviceItems().size(), 1);
    const KPLImagesUploadServiceItemPtr account = images.serviceItems().first();
    EXPECT_EQ(account->serviceType(), 200u);
    EXPECT_EQ(account->name(), QStringLiteral("Ann"));
    EXPECT_EQ(account->serviceKey(), QStringLiteral("104"));
    // The address is made of the configured profile host and the user's id.
    EXPECT_EQ(account->apiURL(), QStringLiteral("https://profiles.example/104"));
    EXPECT_EQ(secret(kImages, account->serviceValue()), QStringLiteral("google-refresh-2"));
    EXPECT_EQ(pane.imagesRefreshes, 1);

    flows.addImgUploadGooglePhotosAction();
    ASSERT_TRUE(waitFinished(2));
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_EQ(qMakePair(alerts->alerts[0].messageText, alerts->alerts[0].informativeText), qMakePair(QStringLiteral("Error:"), QStringLiteral("Ann already added!")));
    EXPECT_EQ(images.serviceItems().size(), 1);
    // The second sign-in of the same user adds no account but still replaces the stored token.
    EXPECT_EQ(secret(kImages, account->serviceValue()), QStringLiteral("google-refresh-4"));
}

TEST_F(SignInFlowsTest, ImgurAccountIsNamedByItsUserElseImgurAccount)
{
    // A user name gives the account its name and a page under the web host. Without one the name
    // falls back to "Imgur Account" and the page stays empty.
    const struct {
        const char *userName;
        const char *name;
        const char *page;
    } cases[] = {{"ann", "ann", "https://ann.imgur.example/"}, {"", "Imgur Account", ""}};
    int round = 0;
    for (const auto &c : cases) {
        // A fresh service per round starts with an empty request log, so the token requests can be
        // counted as one each time.
        StandIn imgur;
        start(imgur, "imgur.py", {"--user-name", c.userName});
        configureImgur(imgur);
        images.setServices({});
        flows.addImgUploadImgurAction();
        const QUrl authorization = flows.imgUploadImgurWC()->authorizationURL();
        EXPECT_EQ(authorization.path(), QStringLiteral("/oauth2/authorize"));
        EXPECT_GE(query(authorization, "state").size(), 32);
        // The state has to be made up for the attempt and not be a fixed word.
        EXPECT_NE(query(authorization, "state"), QStringLiteral("vornimgur"));
        EXPECT_EQ(flows.imgUploadImgurWC()->oauthCallbackPrefix(), imgur.url("/imgur-callback").toString());
        followInWebView(flows.imgUploadImgurWC());
        ASSERT_TRUE(waitFinished(++round));
        ASSERT_EQ(images.serviceItems().size(), 1) << c.name;
        const KPLImagesUploadServiceItemPtr account = images.serviceItems().first();
        EXPECT_EQ(account->serviceType(), 201u);
        EXPECT_EQ(account->name(), QLatin1String(c.name));
        // The name doubles as the service key, the fallback name included.
        EXPECT_EQ(account->serviceKey(), QLatin1String(c.name));
        EXPECT_EQ(account->apiURL(), QLatin1String(c.page));
        EXPECT_TRUE(secret(kImages, account->serviceValue()).startsWith(QLatin1String("imgur-refresh-")));
        const QList<QJsonObject> tokenRequests = requestsTo(imgur, "POST", "/oauth2/token");
        ASSERT_EQ(tokenRequests.size(), 1);
        // Unlike WordPress.com and Google, the Imgur exchange is expected to leave the redirect
        // address out.
        EXPECT_FALSE(tokenRequests[0].value("form").toObject().contains("redirect_uri"));
        // The callback address was caught, never requested.
        EXPECT_TRUE(requestsTo(imgur, "GET", "/imgur-callback").isEmpty());
    }
    EXPECT_TRUE(alerts->alerts.isEmpty());
}

TEST_F(SignInFlowsTest, TumblrAddsNewBlogsAndUpdatesPresentOnesWithTheSignedInTokenPair)
{
    StandIn tumblr;
    const QJsonArray blogs{QJsonObject{{"name", "ann-notes"}, {"url", "https://ann-notes.tumblr.example/"}},
                           QJsonObject{{"name", "ann-pics"}, {"url", "https://ann-pics.tumblr.example/"}}};
    start(tumblr, "tumblr.py", {"--user-name", "ann", "--blogs", QJsonDocument(blogs).toJson(QJsonDocument::Compact)});
    configure({{"tumblr.oauthBase", tumblr.url("").toString()},
               {"tumblr.apiBase", tumblr.url("").toString()},
               {"tumblr.consumerKey", "tumblr-key"},
               {"tumblr.consumerSecret", "tumblr-secret"}});
    // The client is shared through the application's services and is created after the addresses
    // and keys have been configured.
    app.owners().services->setTumblrClient(std::make_shared<KPLTumblrClient>());
    // This account stands for an earlier sign-in: ann-pics is in the blog list, so it has to be
    // updated, while ann-notes has to be added.
    auto present = std::make_shared<KPLPublishingServiceItem>();
    present->setServiceType(20);
    present->setName(QStringLiteral("ann-pics"));
    present->setExString1(QStringLiteral("ann"));
    ASSERT_TRUE(publishing.storeSecret(*present, QStringLiteral("old")));
    ASSERT_TRUE(publishing.addServiceItem(present));

    QPushButton button;
    flows.addTumblrOAuthServicesAction(&button);
    EXPECT_FALSE(button.isEnabled());
    ASSERT_TRUE(waitFinished());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(callbacks, 1);

    // Every request was signed as the service checks it.
    const QList<QJsonObject> requests = requestsWithoutRepeatedGets(tumblr);
    QStringList steps;
    for (const QJsonObject &request : requests) {
        steps << request.value("method").toString() + QLatin1Char(' ') + request.value("path").toString();
    }
    // The whole sequence is compared, so an extra, missing or reordered request fails. The
    // authorization in the middle comes from the browser double.
    ASSERT_EQ(steps, QStringList({"POST /oauth/request_token", "GET /oauth/authorize", "POST /oauth/access_token",
                                  "GET /v2/user/info"}));
    for (const QJsonObject &request : requests) {
        // Authorization answers with a redirect to the callback, hence 302; the signed requests
        // have to be accepted with 200.
        EXPECT_EQ(request.value("status").toInt(), request.value("path") == "/oauth/authorize" ? 302 : 200)
            << request.value("path").toString().toStdString();
    }
    EXPECT_TRUE(requests[0].value("headers").toObject().value("authorization").toString().contains(
        QLatin1String("oauth_callback=\"http%3A%2F%2F127.0.0.1%3A")));

    ASSERT_EQ(alerts->count(), 1);
    EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Result:"));
    // One alert covers the whole list, with a line per blog in the list's order, whether it was
    // added or updated.
    EXPECT_EQ(alerts->alerts[0].informativeText,
              QStringLiteral("The blog: ann-notes (https://ann-notes.tumblr.example/) is added!\n"
                             "Blog: ann-pics (https://ann-pics.tumblr.example/) auth info is updated!\n"));
    const auto items = publishing.serviceItems();
    ASSERT_EQ(items.size(), 2);
    const KPLPublishingServiceItemPtr added = items[1];
    EXPECT_EQ(added->serviceType(), 20u);
    EXPECT_EQ(added->blogId(), 1);
    EXPECT_EQ(added->name(), QStringLiteral("ann-notes"));
    EXPECT_EQ(added->url(), QStringLiteral("https://ann-notes.tumblr.example/"));
    EXPECT_EQ(added->exString1(), QStringLiteral("ann"));
    // The stored text is the token, the account's own serviceValue and the token secret, joined by
    // hyphens. Both accounts hold the same pair, at-2 and ats-2, yet their texts differ in the
    // middle part.
    EXPECT_EQ(secret(kPublishing, added->serviceValue()), QStringLiteral("at-2-%1-ats-2").arg(added->serviceValue()));
    EXPECT_EQ(secret(kPublishing, present->serviceValue()), QStringLiteral("at-2-%1-ats-2").arg(present->serviceValue()));
    EXPECT_FALSE(flows.tumblrWC()->isLoopbackListening());
}

TEST_F(SignInFlowsTest, TumblrAddsNoBlogWhoseSecretWasNotStoredAndNamesAnEmptyBlogList)
{
    StandIn tumblr;
    const QJsonArray blogs{QJsonObject{{"name", "ann-notes"}, {"url", "https://ann-notes.tumblr.example/"}}};
    // The first case finds a blog but cannot store its secret, which is reported as a result per
    // blog; the second finds no blog at all, which is an error of the whole sign-in.
    const struct {
        QJsonArray blogs;
        bool keyringFails;
        const char *message;
        const char *infoStart;
    } cases[] = {
        {blogs, true, "Result:", "Save Access Token Error: "},
        {QJsonArray(), false, "Error:", "The blog is not found in you"},
    };
    int round = 0;
    for (const auto &c : cases) {
        // The service is started again with other blogs in each round, so the addresses have to be
        // configured again and a new client made from them.
        start(tumblr, "tumblr.py", {"--blogs", QJsonDocument(c.blogs).toJson(QJsonDocument::Compact)});
        configure({{"tumblr.oauthBase", tumblr.url("").toString()},
                   {"tumblr.apiBase", tumblr.url("").toString()},
                   {"tumblr.consumerKey", "tumblr-key"},
                   {"tumblr.consumerSecret", "tumblr-secret"}});
        app.owners().services->setTumblrClient(std::make_shared<KPLTumblrClient>());
        alerts->clear();
        secrets->setFailing(c.keyringFails);
        flows.addTumblrOAuthServicesAction();
        ASSERT_TRUE(waitFinished(++round));
        ASSERT_EQ(alerts->count(), 1);
        EXPECT_EQ(alerts->alerts[0].messageText, QLatin1String(c.message));
        EXPECT_TRUE(alerts->alerts[0].informativeText.startsWith(QLatin1String(c.infoStart)))
            << alerts->alerts[0].informativeText.toStdString();
        EXPECT_TRUE(publishing.serviceItems().isEmpty());
    }
}

TEST_F(SignInFlowsTest, CancellingTheTumblrSheetEndsTheSignInQuietly)
{
    StandIn tumblr;
    start(tumblr, "tumblr.py");
    configure({{"tumblr.oauthBase", tumblr.url("").toString()},
               {"tumblr.apiBase", tumblr.url("").toString()},
               {"tumblr.consumerKey", "tumblr-key"},
               {"tumblr.consumerSecret", "tumblr-secret"}});
    auto client = std::make_shared<KPLTumblrClient>();
    app.owners().services->setTumblrClient(client);
    // The user never gets to the browser.
    flows.setSheetPresenter([this](KPLOAuthWindowController *sheet, QWidget *window) {
        presented << sheet;
        sheet->presentSheetForWindow(window);
    });
    QPushButton button;
    flows.addTumblrOAuthServicesAction(&button);
    // The sheet may appear some time after the action, so the test waits for it before it can be
    // cancelled.
    ASSERT_TRUE(waitUntil([&] { return !presented.isEmpty(); }));
    flows.tumblrWC()->doCancel();
    ASSERT_TRUE(waitFinished());
    EXPECT_TRUE(button.isEnabled());
    // Cancelling has to reach past the sheet: the client stops its attempt and the local port is
    // closed, so a later sign-in finds nothing in the way.
    EXPECT_FALSE(client->isAuthenticating());
    EXPECT_FALSE(flows.tumblrWC()->isLoopbackListening());
    EXPECT_TRUE(alerts->alerts.isEmpty());
    EXPECT_TRUE(requestsTo(tumblr, "POST", "/oauth/access_token").isEmpty());
}

TEST_F(SignInFlowsTest, AServiceWithoutClientIdIsNotSetUp)
{
    // Null takes the place of any id that was configured, so each service looks as if it had not
    // been set up.
    configure({{"wpcom.clientId", QJsonValue::Null},
               {"google.clientId", QJsonValue::Null},
               {"imgur.clientId", QJsonValue::Null},
               {"tumblr.consumerKey", QJsonValue::Null}});
    app.owners().services->setTumblrClient(std::make_shared<KPLTumblrClient>());
    const struct {
        // The actions share one signature, so a table of member pointers can run them all in one
        // loop; the null argument means that no button takes part.
        void (KPLAccountSignInFlows::*action)(QObject *);
        const char *service;
    } cases[] = {
        {&KPLAccountSignInFlows::addWordpressComServicesAction, "WordPress.com"},
        {&KPLAccountSignInFlows::addBloggerServicesAction, "Blogger"},
        {&KPLAccountSignInFlows::addImgUploadGooglePhotosAction, "Google Photos"},
        {&KPLAccountSignInFlows::addImgUploadImgurAction, "Imgur"},
        {&KPLAccountSignInFlows::addTumblrOAuthServicesAction, "Tumblr"},
    };
    for (const auto &c : cases) {
        alerts->clear();
        (flows.*c.action)(nullptr);
        // There is no wait here: a missing id has to be noticed inside the action, before anything
        // is sent.
        ASSERT_EQ(alerts->count(), 1) << c.service;
        EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Error:"));
        EXPECT_TRUE(alerts->alerts[0].informativeText.contains(QLatin1String(c.service))) << alerts->alerts[0].informativeText.toStdString();
    }
    EXPECT_TRUE(presented.isEmpty());
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(SignInFlowsTest, TumblrSignInThatTumblrDoesNotCompleteSaysWhyAndFreesTheButton)
{
    StandIn tumblr;
    start(tumblr, "tumblr.py");
    configure({{"tumblr.oauthBase", tumblr.url("").toString()},
               {"tumblr.apiBase", tumblr.url("").toString()},
               {"tumblr.consumerKey", "tumblr-key"},
               {"tumblr.consumerSecret", "tumblr-secret"}});
    // Each case breaks a later step: the request token, the access token, and the user's blog
    // list. The alert has to tell them apart.
    const struct {
        QJsonObject route;
        const char *info;
    } cases[] = {
        // A request token whose callback the service did not confirm.
        {{{"path", "/oauth/request_token"}, {"body", "oauth_token=rt&oauth_token_secret=rts"}}, "Tumblr did not hand"},
        {{{"path", "/oauth/access_token"}, {"status", 401}}, "The service answered with HTTP status 401."},
        {{{"path", "/v2/user/info"}, {"status", 503}}, "Request failed with status 503."},
    };
    int round = 0;
    for (const auto &c : cases) {
        // Each round gets its own client, so an attempt left over from the round before could not
        // influence it.
        auto client = std::make_shared<KPLTumblrClient>();
        app.owners().services->setTumblrClient(client);
        // One route is overridden per round and the scenario is set anew, so the steps before the
        // failing one are answered normally.
        tumblr.setScenario({{"routes", QJsonArray{c.route}}});
        alerts->clear();
        QPushButton button;
        flows.addTumblrOAuthServicesAction(&button);
        ASSERT_TRUE(waitFinished(++round)) << c.info;
        // The button was switched off by the action, so each way of failing must switch it on
        // again, or the user could not try once more.
        EXPECT_TRUE(button.isEnabled()) << c.info;
        ASSERT_EQ(alerts->count(), 1) << c.info;
        EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Error:"));
        EXPECT_TRUE(alerts->alerts[0].informativeText.startsWith(QLatin1String(c.info))) << alerts->alerts[0].informativeText.toStdString();
        // In the first case the sign-in fails before the browser is needed, in the others after
        // the callback; the port has to be closed either way.
        EXPECT_FALSE(flows.tumblrWC()->isLoopbackListening()) << c.info;
        EXPECT_FALSE(client->isAuthenticating());
    }
    EXPECT_TRUE(publishing.serviceItems().isEmpty());
}
