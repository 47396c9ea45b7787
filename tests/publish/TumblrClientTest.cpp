#include "publish/core/KPLTumblrClient.h"

#include <gtest/gtest.h>

TEST(TumblrClient, TakesItsTokenPairOnlyFromASecretThatSplitsInTwo)
{
    const QString value = QStringLiteral("4F1C-UUID");
    const struct {
        QString secret;
        bool ok;
        const char *token;
        const char *tokenSecret;
    } cases[] = {
        {KPLTumblrClient::joinSecret(QStringLiteral("tok"), value, QStringLiteral("sec-ret")), true, "tok", "sec-ret"},
        {QString(), false, "", ""},
        {QStringLiteral("tok-sec"), false, "", ""},                                 // no serviceValue inside
        {QStringLiteral("tok-4F1C-UUID-a-4F1C-UUID-b"), false, "", ""},             // three parts
        {QStringLiteral("-4F1C-UUID-sec"), false, "", ""},                          // empty token
        {QStringLiteral("tok-4F1C-UUID-"), false, "", ""},                          // empty secret
    };
    for (const auto &c : cases) {
        KPLTumblrClient client;
        client.setConsumerKey(QStringLiteral("ck"), QStringLiteral("cs"));
        client.setOAuthToken(QStringLiteral("stale"), QStringLiteral("stale"));
        EXPECT_EQ(client.setCredentialsFromSecret(c.secret, value), c.ok) << c.secret.toStdString();
        EXPECT_EQ(client.hasCredentials(), c.ok) << c.secret.toStdString();
        EXPECT_EQ(client.signer().token(), QLatin1String(c.token)) << c.secret.toStdString();
    }
}

TEST(TumblrClient, AnswersOnlyTheCallbackOfItsOwnSignIn)
{
    KPLTumblrClient client;
    EXPECT_FALSE(client.handleIncomingURL(QUrl(QStringLiteral("vornapp://tumblr-authorize?oauth_token=t&oauth_verifier=v"))));
    QString verifier;
    client.beginSignIn(QStringLiteral("t"), [&](bool ok, const QString &, const QString &v) {
        if (ok) {
            verifier = v;
        }
    });
    EXPECT_TRUE(client.handleIncomingURL(QUrl(QStringLiteral("vornapp://tumblr-authorize?oauth_token=t&oauth_verifier=v"))));
    EXPECT_EQ(verifier, QStringLiteral("v"));
}
