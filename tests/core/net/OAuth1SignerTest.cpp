#include "tests/core/net/NetTestSupport.h"
#include "tests/support/StandIn.h"

#include "core/net/HTTPClient.h"
#include "core/net/OAuth1Signer.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

// The signature of a published example request, as python3-oauthlib also computes it.
TEST(OAuth1Signer, SignsTheWellKnownExampleRequest)
{
    const OAuth1Signer signer(QStringLiteral("xvz1evFS4wEEPTGEFPHBog"), QStringLiteral("kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw"),
                              QStringLiteral("370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb"),
                              QStringLiteral("LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE"));
    const QByteArray header = signer.authorizationHeader(
        "POST", QUrl(QStringLiteral("https://api.twitter.com/1.1/statuses/update.json?include_entities=true")),
        {{QStringLiteral("status"), QStringLiteral("Hello Ladies + Gentlemen, a signed OAuth request!")}}, {},
        QStringLiteral("kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"), QStringLiteral("1318622958"));
    EXPECT_TRUE(header.startsWith("OAuth oauth_consumer_key=\"xvz1evFS4wEEPTGEFPHBog\", "));
    EXPECT_TRUE(header.contains("oauth_signature=\"hCtSmYh%2BiHYCEqBWrE7C7hYmtUk%3D\"")) << header.constData();
    EXPECT_TRUE(header.contains("oauth_token=\"370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb\""));
}

TEST(OAuth1Signer, BaseStringURIDropsDefaultPortsAndQuery)
{
    EXPECT_EQ(OAuth1Signer::baseStringURI(QUrl(QStringLiteral("HTTP://Example.COM:80/r%20v/X?id=123"))),
              QStringLiteral("http://example.com/r%20v/X"));
    EXPECT_EQ(OAuth1Signer::baseStringURI(QUrl(QStringLiteral("https://www.example.net:8080/?q=1"))),
              QStringLiteral("https://www.example.net:8080/"));
    EXPECT_EQ(OAuth1Signer::baseStringURI(QUrl(QStringLiteral("https://example.net:443"))),
              QStringLiteral("https://example.net/"));
}

TEST(OAuth1Signer, FreshNoncesMakeEveryHeaderDifferent)
{
    const OAuth1Signer signer(QStringLiteral("k"), QStringLiteral("s"));
    const QUrl url(QStringLiteral("http://127.0.0.1/x"));
    EXPECT_NE(signer.authorizationHeader("GET", url), signer.authorizationHeader("GET", url));
}

// python3-oauthlib checks the requests a stand-in receives.
TEST(OAuth1Signer, OauthlibVerifiesSignedRequests)
{
    StandIn server;
    QString error;
    ASSERT_TRUE(server.start(QStringLiteral("echo.py"), {}, &error)) << error.toStdString();
    HTTPClient client;
    auto send = [&](HTTPClient::Request request, const OAuth1Signer &signer, const OAuth1Signer::Parameters &extra = {}) {
        signer.sign(request, extra);
        request.expect = HTTPClient::Expect::JSON;
        std::optional<HTTPResult> result;
        client.send(request, [&](const HTTPResult &r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(HTTPResult());
    };
    const OAuth1Signer consumerOnly(QStringLiteral("ck"), QStringLiteral("c secret&é"));
    const OAuth1Signer withToken(QStringLiteral("ck"), QStringLiteral("c secret&é"), QStringLiteral("tok"),
                                 QStringLiteral("t+secret"));

    HTTPClient::Request request;
    request.method = "POST";
    request.url = server.url(QStringLiteral("/oauth1/ck/c%20secret%26%C3%A9/-/-/request_token"));
    HTTPResult result = send(request, consumerOnly, {{QStringLiteral("oauth_callback"), QStringLiteral("vornapp://tumblr-authorize")}});
    EXPECT_EQ(result.status, 200) << result.body.constData();

    request.url = server.url(QStringLiteral("/oauth1/ck/c%20secret%26%C3%A9/tok/t%2Bsecret/v2/blog/x/post?type=text&a=b%20c"));
    request.body = HTTPBody::form({{QStringLiteral("body"), QStringLiteral("<p>Tom & Jerry, 100% ☺</p>")},
                                   {QStringLiteral("tags"), QStringLiteral("a,b")}});
    result = send(request, withToken);
    EXPECT_EQ(result.status, 200) << result.body.constData();

    request.method = "GET";
    request.body = HTTPBody();
    result = send(request, withToken, {{QStringLiteral("oauth_verifier"), QStringLiteral("v 1")}});
    EXPECT_EQ(result.status, 200) << result.body.constData();

    // A wrong secret does not verify: the check is real.
    const OAuth1Signer wrong(QStringLiteral("ck"), QStringLiteral("c secret&é"), QStringLiteral("tok"), QStringLiteral("other"));
    result = send(request, wrong);
    EXPECT_EQ(result.status, 401);
    EXPECT_EQ(result.json.toObject()[QStringLiteral("reason")].toString(), QStringLiteral("signature does not verify"));
}
