#include "core/net/XMLRPCCodec.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <limits>

namespace {

QVariant roundTrip(const QVariant &value, QString *error = nullptr)
{
    const QByteArray xml = XMLRPCCodec::encodeResponse(value, error);
    if (xml.isEmpty()) {
        return QVariant(QStringLiteral("<encode failed>"));
    }
    const XMLRPCCodec::Response response = XMLRPCCodec::decodeResponse(xml);
    EXPECT_TRUE(response.ok) << response.error.toStdString();
    return response.value;
}

QByteArray responseWith(const QByteArray &valueXml)
{
    return "<?xml version=\"1.0\"?><methodResponse><params><param>" + valueXml + "</param></params></methodResponse>";
}

} // namespace

TEST(XMLRPCCodec, EveryTypeComesBackAsItWent)
{
    const QDateTime date(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::LocalTime);
    const QVariantMap nested{{QStringLiteral("title"), QStringLiteral("Tom & <Jerry>\r\nline")},
                             {QStringLiteral("ids"), QVariantList{qint64(1), qint64(-2)}},
                             {QStringLiteral("empty"), QVariantMap()},
                             {QStringLiteral("none"), QVariant()}};
    const QVariant values[] = {
        QVariant(true),
        QVariant(false),
        QVariant(qint64(2147483647)),
        QVariant(qint64(-2147483648LL)),
        QVariant(qint64(9007199254740993LL)), // beyond a double's integers
        QVariant(std::numeric_limits<qint64>::min()),
        QVariant(1.5),
        QVariant(-0.1),
        QVariant(1e-300),
        QVariant(QString()),
        QVariant(QStringLiteral("  spaces kept  ")),
        QVariant(QStringLiteral("😀 漢字")),
        QVariant(QByteArray("\x00\x01\xff bytes", 9)),
        QVariant(date),
        QVariant(nested),
        QVariant(QVariantList{QVariantList{QVariantList{}}, QStringLiteral("x")}),
    };
    for (const QVariant &value : values) {
        EXPECT_EQ(roundTrip(value), value) << value.toString().toStdString();
    }
    EXPECT_EQ(roundTrip(QVariant()), QVariant()); // <nil/>
}

TEST(XMLRPCCodec, WritesSmallIntegersAsIntAndLargeOnesAsI8)
{
    QString error;
    EXPECT_TRUE(XMLRPCCodec::encodeCall(QStringLiteral("m"), {qint64(5)}).contains("<int>5</int>"));
    EXPECT_TRUE(XMLRPCCodec::encodeCall(QStringLiteral("m"), {qint64(1) << 40}).contains("<i8>1099511627776</i8>"));
    EXPECT_TRUE(XMLRPCCodec::encodeCall(QStringLiteral("m"), {QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))})
                    .contains("<dateTime.iso8601>20240102T03:04:05</dateTime.iso8601>"));
    EXPECT_TRUE(XMLRPCCodec::encodeCall(QStringLiteral("m"), {quint64(1) << 63}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(XMLRPCCodec, RefusesWhatXmlRpcCannotCarry)
{
    const QVariant refused[] = {
        QVariant(QStringLiteral("bell \x07 char")),
        QVariant(std::numeric_limits<double>::quiet_NaN()),
        QVariant(std::numeric_limits<double>::infinity()),
        QVariant(QUrl(QStringLiteral("http://x"))),
        QVariant(QDateTime()),
        QVariant(QVariantMap{{QStringLiteral("deep"), QVariantList{QString(QChar(0xDC00))}}}),
    };
    for (const QVariant &value : refused) {
        QString error;
        EXPECT_TRUE(XMLRPCCodec::encodeCall(QStringLiteral("m"), {value}, &error).isEmpty()) << value.typeName();
        EXPECT_FALSE(error.isEmpty()) << value.typeName();
    }
}

TEST(XMLRPCCodec, ReadsUntypedValuesIntegersAndDatesTheWayServersWriteThem)
{
    const struct {
        const char *xml;
        QVariant expected;
    } cases[] = {
        {"<value>plain text</value>", QVariant(QStringLiteral("plain text"))},
        {"<value></value>", QVariant(QString())},
        {"<value><i4> 42 </i4></value>", QVariant(qint64(42))},
        {"<value><i8>-9223372036854775808</i8></value>", QVariant(std::numeric_limits<qint64>::min())},
        {"<value><boolean>1</boolean></value>", QVariant(true)},
        {"<value><string><![CDATA[<b>]]>&amp;&#x263A;</string></value>", QVariant(QStringLiteral("<b>&☺"))},
        {"<value><base64>aGVs\n bG8=</base64></value>", QVariant(QByteArray("hello"))},
        {"<value><dateTime.iso8601>20240102T03:04:05</dateTime.iso8601></value>",
         QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)))},
        {"<value><dateTime.iso8601>2024-01-02T03:04:05Z</dateTime.iso8601></value>",
         QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)))},
        {"<value><dateTime.iso8601>20240102T03:04:05+01:00</dateTime.iso8601></value>",
         QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)))},
    };
    for (const auto &c : cases) {
        const XMLRPCCodec::Response response = XMLRPCCodec::decodeResponse(responseWith(c.xml));
        ASSERT_TRUE(response.ok) << c.xml << ": " << response.error.toStdString();
        EXPECT_EQ(response.value, c.expected) << c.xml;
    }
}

TEST(XMLRPCCodec, FaultsGiveTheirCodeAndText)
{
    const XMLRPCCodec::Response fault = XMLRPCCodec::decodeResponse(XMLRPCCodec::encodeFault(403, QStringLiteral("Incorrect username or password.")));
    ASSERT_TRUE(fault.ok);
    EXPECT_TRUE(fault.isFault);
    EXPECT_EQ(fault.faultCode, 403);
    EXPECT_EQ(fault.faultString, QStringLiteral("Incorrect username or password."));

    const XMLRPCCodec::Response noCode = XMLRPCCodec::decodeResponse(
        "<methodResponse><fault><value><struct><member><name>faultString</name><value>x</value></member></struct>"
        "</value></fault></methodResponse>");
    EXPECT_FALSE(noCode.ok);
}

TEST(XMLRPCCodec, RefusesDtdsDeepNestingAndMalformedResponses)
{
    QByteArray deep64 = "<value>x</value>";
    for (int i = 1; i < XMLRPCCodec::kMaxDepth; ++i) {
        deep64 = "<value><array><data>" + deep64 + "</data></array></value>";
    }
    EXPECT_TRUE(XMLRPCCodec::decodeResponse(responseWith(deep64)).ok);
    const QByteArray deep65 = "<value><array><data>" + deep64 + "</data></array></value>";

    const QByteArray bad[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY lol \"lol\">]><methodResponse><params><param><value>&lol;"
        "</value></param></params></methodResponse>",
        responseWith(deep65),
        responseWith("<value><int>12x</int></value>"),
        responseWith("<value><boolean>true</boolean></value>"),
        responseWith("<value><int>1</int><int>2</int></value>"),
        responseWith("<value><float>1</float></value>"),
        responseWith("<value><base64>***</base64></value>"),
        responseWith("<value><dateTime.iso8601>2024-13-40T00:00:00</dateTime.iso8601></value>"),
        responseWith("<value><struct><member><value>1</value></member></struct></value>"),
        "<methodResponse><params><param><value>1</value></param></params>",
        "<methodResponse/>",
        "<html><body>Not found</body></html>",
        "",
        responseWith("<value>1</value>") + "<extra/>",
    };
    for (const QByteArray &xml : bad) {
        const XMLRPCCodec::Response response = XMLRPCCodec::decodeResponse(xml);
        EXPECT_FALSE(response.ok) << xml.left(120).constData();
        EXPECT_FALSE(response.error.isEmpty()) << xml.left(120).constData();
    }
}

TEST(XMLRPCCodec, CallsDecodeToTheirMethodAndParameters)
{
    const QVariantList params{qint64(1), QStringLiteral("user"), QVariantMap{{QStringLiteral("k"), true}}};
    const QByteArray xml = XMLRPCCodec::encodeCall(QStringLiteral("wp.getUsersBlogs"), params);
    QString method;
    QVariantList decoded;
    QString error;
    ASSERT_TRUE(XMLRPCCodec::decodeCall(xml, &method, &decoded, &error)) << error.toStdString();
    EXPECT_EQ(method, QStringLiteral("wp.getUsersBlogs"));
    EXPECT_EQ(decoded, params);
    EXPECT_FALSE(XMLRPCCodec::decodeCall("<methodResponse/>", &method, &decoded, &error));
}
