#include "core/net/HTTPBody.h"
#include "core/net/MultipartForm.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(HTTPBody, PercentEncodingKeepsOnlyUnreservedCharacters)
{
    const struct {
        const char *text;
        const char *encoded;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"1+1=2&x", "1%2B1%3D2%26x"},
        {"*'()!/?#%", "%2A%27%28%29%21%2F%3F%23%25"},
        {"é漢", "%C3%A9%E6%BC%A2"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HTTPBody::percentEncode(QString::fromUtf8(c.text)), QString::fromLatin1(c.encoded)) << c.text;
    }
}

TEST(HTTPBody, FormKeepsFieldOrderAndEncodesNamesAndValues)
{
    const HTTPBody body = HTTPBody::form({{QStringLiteral("b name"), QStringLiteral("x&y")},
                                          {QStringLiteral("a"), QString()}});
    EXPECT_EQ(body.bytes(), QByteArray("b%20name=x%26y&a="));
    EXPECT_TRUE(body.contentType().startsWith("application/x-www-form-urlencoded"));
    EXPECT_TRUE(body.isForm());
    EXPECT_EQ(body.formFields().size(), 2);
}

TEST(HTTPBody, JsonWritesObjectsArraysAndScalarsCompactly)
{
    EXPECT_EQ(HTTPBody::json(QJsonObject{{QStringLiteral("a"), 1}}).bytes(), QByteArray("{\"a\":1}"));
    EXPECT_EQ(HTTPBody::json(QJsonArray{1, QStringLiteral("x")}).bytes(), QByteArray("[1,\"x\"]"));
    EXPECT_EQ(HTTPBody::json(QJsonValue(QStringLiteral("q\""))).bytes(), QByteArray("\"q\\\"\""));
    EXPECT_EQ(HTTPBody::json(QJsonValue(true)).contentType(), QByteArray("application/json"));
}

TEST(MultipartForm, SendsFieldsBeforeFilesAndKeepsHeadersClosed)
{
    MultipartForm form;
    form.addFile(QStringLiteral("file"), QStringLiteral("a\"b\r\n.png"), "image/png\r\nX-Evil: 1", "PNGDATA");
    form.addField(QStringLiteral("title"), QStringLiteral("Hello"));
    const QByteArray body = form.body();
    const QByteArray boundary = form.boundary();
    EXPECT_EQ(form.contentType(), "multipart/form-data; boundary=" + boundary);
    EXPECT_LT(body.indexOf("name=\"title\""), body.indexOf("name=\"file\""));
    EXPECT_TRUE(body.contains("filename=\"a%22b%0D%0A.png\""));
    EXPECT_TRUE(body.contains("Content-Type: image/pngX-Evil: 1\r\n"));
    EXPECT_TRUE(body.endsWith("--" + boundary + "--\r\n"));
    EXPECT_EQ(body.count("--" + boundary + "\r\n"), 2);
}

TEST(MultipartForm, BoundariesDifferAndUnreadableFilesAreReported)
{
    EXPECT_NE(MultipartForm().boundary(), MultipartForm().boundary());
    MultipartForm form;
    QString error;
    EXPECT_FALSE(form.addFileWithPath(QStringLiteral("f"), QStringLiteral("/no/such/file.png"), &error));
    EXPECT_FALSE(error.isEmpty());
}
