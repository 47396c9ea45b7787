#include "tests/core/net/NetTestSupport.h"
#include "tests/support/StandIn.h"

#include "core/net/XMLRPCClient.h"

#include <QDateTime>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <optional>

namespace {

class XMLRPCClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(server.start(QStringLiteral("echo.py"), {}, &error)) << error.toStdString();
    }

    XMLRPCResult call(const QString &path, const QString &method, const QVariantList &params)
    {
        std::optional<XMLRPCResult> result;
        client.call(server.url(path), method, params, [&](const XMLRPCResult &r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(XMLRPCResult());
    }

    StandIn server;
    XMLRPCClient client;
};

} // namespace

// Python's own XML-RPC server reads what we write and writes what we read.
TEST_F(XMLRPCClientTest, PythonsServerAgreesOnEveryType)
{
    const QVariantList params{
        true,
        qint64(-7),
        2.25,
        QStringLiteral("Tom & <Jerry> 漢 😀\n"),
        QByteArray("\x00\xff binary", 9),
        QDateTime(QDate(2023, 12, 31), QTime(22, 30, 1)),
        QVariant(),
        QVariantMap{{QStringLiteral("categories"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
                    {QStringLiteral("post_status"), QStringLiteral("publish")}},
        QVariantList{},
    };
    const XMLRPCResult result = call(QStringLiteral("/RPC2"), QStringLiteral("echo"), params);
    ASSERT_TRUE(result.ok()) << result.errorDescription.toStdString() << result.body.constData();
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.value.toList(), params);

    const QList<QJsonObject> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0][QStringLiteral("headers")][QStringLiteral("content-type")].toString(), QStringLiteral("text/xml"));
    EXPECT_EQ(requests[0][QStringLiteral("xmlrpc")][QStringLiteral("method")].toString(), QStringLiteral("echo"));

    // Python reads 64-bit integers (its own writer refuses to answer with them).
    const XMLRPCResult big = call(QStringLiteral("/RPC2"), QStringLiteral("echo"), {qint64(1) << 40});
    EXPECT_TRUE(big.isFault);
    EXPECT_EQ(server.requests().value(1)[QStringLiteral("xmlrpc")][QStringLiteral("params")].toArray(),
              (QJsonArray{QJsonValue(qint64(1) << 40)}));
}

TEST_F(XMLRPCClientTest, FaultsAndBrokenRepliesKeepTheBody)
{
    XMLRPCResult result = call(QStringLiteral("/RPC2"), QStringLiteral("fault"), {qint64(403), QStringLiteral("Bad login")});
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.isFault);
    EXPECT_EQ(result.errorCode, 0);
    EXPECT_EQ(result.faultCode, 403);
    EXPECT_EQ(result.faultString, QStringLiteral("Bad login"));
    EXPECT_TRUE(result.body.contains("faultString"));

    result = call(QStringLiteral("/not-rpc"), QStringLiteral("echo"), {});
    EXPECT_EQ(result.errorCode, XMLRPCResult::kCannotParseResponse);
    EXPECT_TRUE(result.body.startsWith("{")); // the echo's JSON
    EXPECT_FALSE(result.errorDescription.isEmpty());

    result = call(QStringLiteral("/status/404"), QStringLiteral("echo"), {});
    EXPECT_EQ(result.errorCode, HTTPResult::kBadServerResponse);
    EXPECT_EQ(result.status, 404);

    result = call(QStringLiteral("/RPC2"), QStringLiteral("echo"), {QStringLiteral("\x01")});
    EXPECT_EQ(result.errorCode, HTTPResult::kUnknown);
    EXPECT_FALSE(result.errorDescription.isEmpty());
    EXPECT_EQ(server.requests().size(), 3); // the refused parameter sent nothing
}
