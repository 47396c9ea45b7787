// The code-for-token step of the OAuth sign-ins against a loopback server: the form it posts, and
// what each kind of answer becomes.
#include "tests/publish/core/ClientTestSupport.h"

#include "publish/core/OAuthTokenClient.h"

#include <QTcpServer>
#include <QUrlQuery>

namespace {

// Exchanges an authorisation code for tokens through OAuthTokenClient, with a local server whose
// answer each test scripts beforehand. The tests share one set of credentials from exchange() and
// vary the address, the redirect or the scripted answer. Results arrive through an optional slot
// after the call has returned, so the tests look at the slot once right away and again after
// waiting.
class OAuthTokenClientTest : public ClientTest
{
protected:
    // The redirect address holds ":" and "/", which must be escaped in the form. The secret and
    // the code are distinctive strings, so that a search of an error text for them is conclusive.
    // requiredFields decides which missing tokens make an answer a failure.
    OAuthTokenClient::Exchange exchange(const QUrl &tokenURL) const
    {
        OAuthTokenClient::Exchange e;
        e.tokenURL = tokenURL;
        e.clientId = QStringLiteral("client-7");
        e.clientSecret = QStringLiteral("s3cret-xyz");
        e.code = QStringLiteral("code-4711");
        e.redirectURL = QStringLiteral("http://127.0.0.1:9/callback");
        e.requiredFields = {QStringLiteral("access_token"), QStringLiteral("refresh_token")};
        return e;
    }
};

TEST_F(OAuthTokenClientTest, PostsTheCodeWithTheClientsCredentialsAndHandsBackTheTokens)
{
    ASSERT_TRUE(service.start(QStringLiteral("echo.py")));
    // blog_id is not among the required fields; it is there to show that the result keeps the
    // whole answer.
    ASSERT_TRUE(service.setScenario(QJsonObject{
        {"routes", QJsonArray{QJsonObject{{"path", "/token"},
                                          {"json", QJsonObject{{"access_token", "at-1"},
                                                               {"refresh_token", "rt-1"},
                                                               {"blog_id", 42}}}}}}}));
    OAuthTokenClient client;
    std::optional<OAuthTokenClient::Result> answer;
    client.exchangeCode(exchange(service.url(QStringLiteral("/token"))), into(answer));
    EXPECT_FALSE(answer.has_value()) << "never inside the call";
    const OAuthTokenClient::Result result = await(answer);
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.accessToken(), QStringLiteral("at-1"));
    EXPECT_EQ(result.refreshToken(), QStringLiteral("rt-1"));
    EXPECT_EQ(result.answer.value(QStringLiteral("blog_id")).toInt(), 42) << "the answer's other fields are kept";

    const QList<QJsonObject> posts = requestsTo(QStringLiteral("/token"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0]["method"].toString(), QStringLiteral("POST"));
    // Only the start is compared, as a charset may follow the type.
    EXPECT_TRUE(header(posts[0], "content-type").startsWith(QLatin1String("application/x-www-form-urlencoded")));
    EXPECT_EQ(posts[0]["body"].toString(),
              QStringLiteral("client_id=client-7&redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcallback"
                             "&client_secret=s3cret-xyz&code=code-4711&grant_type=authorization_code"));

    // A service that takes no redirect address gets none.
    OAuthTokenClient::Exchange bare = exchange(service.url(QStringLiteral("/token")));
    bare.redirectURL.clear();
    std::optional<OAuthTokenClient::Result> second;
    client.exchangeCode(bare, into(second));
    EXPECT_TRUE(await(second).ok());
    // The first request is still on record, so the second is at index 1. value() gives an empty
    // object if it is absent, which fails the comparison without reading past the end. The
    // redirect_uri field is left out altogether, not sent empty.
    EXPECT_EQ(requestsTo(QStringLiteral("/token")).value(1)["body"].toString(),
              QStringLiteral("client_id=client-7&client_secret=s3cret-xyz&code=code-4711&grant_type=authorization_code"));
}

TEST_F(OAuthTokenClientTest, EveryFailureIsOneClearErrorWithoutTheSecretOrTheCode)
{
    ASSERT_TRUE(service.start(QStringLiteral("echo.py")));
    // Finds a port where nobody listens: the system picks a free one, and closing the server frees
    // it again. The number must be read before close(), since serverPort() is 0 afterwards.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusedPort = closed.serverPort();
    closed.close();

    // The description wins over the bare error code, so the first row never shows "invalid_grant";
    // its "code-4711" turns into "…" and a full stop is added. A JSON array is parsed but holds no
    // fields, so the first required one is reported missing. An empty refresh_token counts as
    // missing too.
    const struct {
        const char *name;
        QJsonObject route; // how the server answers /token; empty: nobody listens
        const char *error; // the error, or (with a trailing '*') how it starts
    } cases[] = {
        {"error answer",
         {{"status", 400},
          {"json", QJsonObject{{"error", "invalid_grant"}, {"error_description", "Code code-4711 was already used"}}}},
         "Request failed with status 400: Code … was already used."},
        {"error answer with a bare code", {{"status", 401}, {"json", QJsonObject{{"error", "invalid_client"}}}},
         "Request failed with status 401: invalid_client."},
        {"error answer without words", {{"status", 500}, {"body", ""}}, "Request failed with status 500."},
        {"malformed answer", {{"body", "<html>s3cret-xyz</html>"}, {"type", "application/json"}}, "The reply is not JSON*"},
        {"answer not an object", {{"body", "[\"at-1\"]"}, {"type", "application/json"}},
         "The service's answer has no \"access_token\"."},
        {"a required token missing", {{"json", QJsonObject{{"access_token", "at-1"}, {"refresh_token", ""}}}},
         "The service's answer has no \"refresh_token\"."},
        {"refused connection", {}, "*"},
    };
    // One client runs all the rows, so a failed exchange must leave it fit for the next.
    OAuthTokenClient client;
    for (const auto &c : cases) {
        QJsonObject route = c.route;
        route.insert(QStringLiteral("path"), QStringLiteral("/token"));
        ASSERT_TRUE(service.setScenario(QJsonObject{{"routes", QJsonArray{route}}}));
        QUrl url = service.url(QStringLiteral("/token"));
        // Asks the row itself, because the copy in route is no longer empty once the path has been
        // inserted.
        if (c.route.isEmpty()) {
            url.setPort(refusedPort);
        }
        std::optional<OAuthTokenClient::Result> answer;
        client.exchangeCode(exchange(url), into(answer));
        EXPECT_FALSE(answer.has_value()) << c.name << ": never inside the call";
        const OAuthTokenClient::Result result = await(answer);
        EXPECT_FALSE(result.ok()) << c.name;
        // The expected texts hold "…", which takes several bytes, so they are decoded as UTF-8.
        const QString expected = QString::fromUtf8(c.error);
        if (expected.endsWith(QLatin1Char('*'))) {
            // For the refused connection the pattern is "*" alone: chopped to an empty string it
            // matches any text, so the system's wording is left open and the other checks do the
            // work.
            EXPECT_TRUE(result.error.startsWith(expected.chopped(1))) << c.name << ": " << result.error.toStdString();
        } else {
            EXPECT_EQ(result.error, expected) << c.name;
        }
        // The malformed answer quotes the secret and the first row quotes the code, so these two
        // checks have something to find.
        EXPECT_FALSE(result.error.contains(QLatin1String("s3cret-xyz"))) << c.name;
        EXPECT_FALSE(result.error.contains(QLatin1String("code-4711"))) << c.name;
    }
}

TEST_F(OAuthTokenClientTest, CancelledExchangesNeverComplete)
{
    ASSERT_TRUE(service.start(QStringLiteral("echo.py")));
    // The delay holds the answer back, and the settle() below outlasts it: without the cancel, the
    // slot would be filled by then.
    ASSERT_TRUE(service.setScenario(QJsonObject{
        {"routes", QJsonArray{QJsonObject{{"path", "/token"}, {"delay", 0.3},
                                          {"json", QJsonObject{{"access_token", "at-1"}, {"refresh_token", "rt-1"}}}}}}}));
    OAuthTokenClient client;
    std::optional<OAuthTokenClient::Result> answer;
    client.exchangeCode(exchange(service.url(QStringLiteral("/token"))), into(answer));
    client.cancelAll();
    settle(800);
    EXPECT_FALSE(answer.has_value());
}

} // namespace
