#include "tests/support/TestSupport.h"

#include "core/net/ServiceConfiguration.h"

#include <QJsonObject>

#include <gtest/gtest.h>

TEST(ServiceConfiguration, TheBuildGivesHostsButNoSecrets)
{
    const ServiceConfiguration configuration;
    EXPECT_TRUE(configuration.keys().contains(QStringLiteral("tumblr.consumerKey")));
    EXPECT_TRUE(configuration.value(QStringLiteral("tumblr.apiBase")).startsWith(QLatin1String("https://")));
    EXPECT_FALSE(configuration.isConfigured(QStringLiteral("no.such")));
}

TEST(ServiceConfiguration, OverridesReplaceFlatOrGroupedValuesAndNullClears)
{
    ServiceConfiguration configuration;
    QString error;
    EXPECT_TRUE(configuration.overrideWith(
        QJsonObject{{QStringLiteral("tumblr.consumerKey"), QStringLiteral("key")},
                    {QStringLiteral("tumblr"), QJsonObject{{QStringLiteral("consumerSecret"), QStringLiteral("secret")},
                                                           {QStringLiteral("apiBase"), QJsonValue::Null}}},
                    {QStringLiteral("new.field"), QStringLiteral("x")}},
        &error));
    EXPECT_EQ(configuration.value(QStringLiteral("tumblr.consumerKey")), QStringLiteral("key"));
    EXPECT_EQ(configuration.value(QStringLiteral("tumblr.consumerSecret")), QStringLiteral("secret"));
    EXPECT_FALSE(configuration.isConfigured(QStringLiteral("tumblr.apiBase")));
    EXPECT_EQ(configuration.value(QStringLiteral("new.field")), QStringLiteral("x"));

    EXPECT_FALSE(configuration.overrideWith(QJsonObject{{QStringLiteral("a.b"), 5}, {QStringLiteral("c.d"), QStringLiteral("y")}}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("a.b")));
    EXPECT_EQ(configuration.value(QStringLiteral("c.d")), QStringLiteral("y"));
}

TEST(ServiceConfiguration, OverrideFilesMustBeJsonObjects)
{
    ServiceConfiguration configuration;
    const QString path = VornTest::homePath() + QStringLiteral("/services.json");
    QString error;
    EXPECT_FALSE(configuration.overrideWithFile(path, &error));
    ASSERT_TRUE(VornTest::writeFile(path, "[1]"));
    EXPECT_FALSE(configuration.overrideWithFile(path, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(VornTest::writeFile(path, "{\"tumblr\": {\"apiBase\": \"http://127.0.0.1:1\"}}"));
    EXPECT_TRUE(configuration.overrideWithFile(path, &error));
    EXPECT_EQ(configuration.value(QStringLiteral("tumblr.apiBase")), QStringLiteral("http://127.0.0.1:1"));
}
