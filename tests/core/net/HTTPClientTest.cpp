#include "tests/core/net/NetTestSupport.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestSupport.h"

#include "core/net/HTTPClient.h"
#include "core/net/MultipartForm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <optional>

namespace {

class HTTPClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(echo.start(QStringLiteral("echo.py"), {}, &error)) << error.toStdString();
    }

    HTTPResult run(const HTTPClient::Request &request)
    {
        std::optional<HTTPResult> result;
        client.send(request, [&](const HTTPResult &r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(HTTPResult());
    }

    HTTPResult get(const QString &path, HTTPClient::Expect expect = HTTPClient::Expect::JSON)
    {
        HTTPClient::Request request;
        request.url = echo.url(path);
        request.expect = expect;
        return run(request);
    }

    StandIn echo;
    HTTPClient client;
};

} // namespace

TEST_F(HTTPClientTest, FormBodiesArriveAsTheServerParsesThem)
{
    HTTPClient::Request request;
    request.method = "POST";
    request.url = echo.url(QStringLiteral("/form?q=a%20b"));
    request.body = HTTPBody::form({{QStringLiteral("title"), QStringLiteral("Tom & Jerry + 漢")},
                                   {QStringLiteral("empty"), QString()}});
    request.expect = HTTPClient::Expect::JSON;
    const HTTPResult result = run(request);
    ASSERT_TRUE(result.ok()) << result.errorDescription.toStdString();
    EXPECT_EQ(result.status, 200);
    const QJsonObject echoed = result.json.toObject();
    EXPECT_EQ(echoed[QStringLiteral("method")].toString(), QStringLiteral("POST"));
    EXPECT_EQ(echoed[QStringLiteral("query")][QStringLiteral("q")].toString(), QStringLiteral("a b"));
    EXPECT_EQ(echoed[QStringLiteral("form")][QStringLiteral("title")].toString(), QStringLiteral("Tom & Jerry + 漢"));
    EXPECT_EQ(echoed[QStringLiteral("form")][QStringLiteral("empty")].toString(), QString());
    EXPECT_EQ(echoed[QStringLiteral("headers")][QStringLiteral("accept")].toString(), QStringLiteral("application/json"));
}

TEST_F(HTTPClientTest, JsonAndMultipartBodiesAndHeadersReachTheServer)
{
    client.setHeader("X-Client", "vorn");
    HTTPClient::Request request;
    request.method = "PUT";
    request.url = echo.url(QStringLiteral("/json"));
    request.headers = {{"X-Request", "one"}};
    request.body = HTTPBody::json(QJsonObject{{QStringLiteral("n"), 1}, {QStringLiteral("s"), QStringLiteral("é")}});
    request.expect = HTTPClient::Expect::JSON;
    HTTPResult result = run(request);
    ASSERT_TRUE(result.ok());
    QJsonObject echoed = result.json.toObject();
    EXPECT_EQ(echoed[QStringLiteral("json")].toObject(),
              (QJsonObject{{QStringLiteral("n"), 1}, {QStringLiteral("s"), QStringLiteral("é")}}));
    EXPECT_EQ(echoed[QStringLiteral("headers")][QStringLiteral("x-client")].toString(), QStringLiteral("vorn"));
    EXPECT_EQ(echoed[QStringLiteral("headers")][QStringLiteral("x-request")].toString(), QStringLiteral("one"));

    MultipartForm form;
    form.addFile(QStringLiteral("image"), QStringLiteral("my pic.png"), "image/png", QByteArray("\x89PNG\r\n\x1a\n", 8));
    form.addField(QStringLiteral("album"), QStringLiteral("holiday"));
    request.method = "POST";
    request.body = HTTPBody::multipart(form);
    client.setHeader("X-Client", QByteArray()); // removed again
    result = run(request);
    ASSERT_TRUE(result.ok());
    echoed = result.json.toObject();
    EXPECT_EQ(echoed[QStringLiteral("form")][QStringLiteral("album")].toString(), QStringLiteral("holiday"));
    const QJsonObject file = echoed[QStringLiteral("files")][QStringLiteral("image")].toObject();
    EXPECT_EQ(file[QStringLiteral("filename")].toString(), QStringLiteral("my pic.png"));
    EXPECT_EQ(file[QStringLiteral("type")].toString(), QStringLiteral("image/png"));
    EXPECT_FALSE(echoed[QStringLiteral("headers")].toObject().contains(QStringLiteral("x-client")));
}

TEST_F(HTTPClientTest, JsonRepliesAreCheckedForStatusTypeAndSyntax)
{
    ASSERT_TRUE(echo.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral("/broken")}, {QStringLiteral("body"), QStringLiteral("{not json")},
        {QStringLiteral("type"), QStringLiteral("application/json")}}}}}));
    const struct {
        const char *path;
        int errorCode;
        int status;
        bool hasJson;
    } cases[] = {
        {"/ok", 0, 200, true},
        {"/type/text/json", 0, 200, true},
        {"/type/text/javascript; charset=utf-8", 0, 200, true},
        {"/status/201", 0, 201, true},
        {"/status/404", HTTPResult::kBadServerResponse, 404, true}, // the error body stays readable
        {"/status/500", HTTPResult::kBadServerResponse, 500, true},
        {"/type/text/html", HTTPResult::kCannotDecodeContentData, 200, false},
        {"/broken", HTTPResult::kJSONReadCorrupt, 200, false},
    };
    for (const auto &c : cases) {
        const HTTPResult result = get(QString::fromLatin1(c.path));
        EXPECT_EQ(result.errorCode, c.errorCode) << c.path;
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_EQ(result.json.isObject(), c.hasJson) << c.path;
        EXPECT_FALSE(result.body.isEmpty()) << c.path;
        EXPECT_EQ(result.errorDescription.isEmpty(), c.errorCode == 0) << c.path;
    }
    // A data request takes any status and type.
    const HTTPResult data = get(QStringLiteral("/status/500"), HTTPClient::Expect::Data);
    EXPECT_TRUE(data.ok());
    EXPECT_EQ(data.status, 500);
    EXPECT_TRUE(data.json.isUndefined());
}

TEST_F(HTTPClientTest, SlowRepliesTimeOutAndLargeOnesStopAtTheLimit)
{
    ASSERT_TRUE(echo.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral("/slow")}, {QStringLiteral("delay"), 3}}}}}));
    client.setTimeoutInterval(300);
    QElapsedTimer timer;
    timer.start();
    HTTPResult result = get(QStringLiteral("/slow"));
    EXPECT_EQ(result.errorCode, HTTPResult::kTimedOut);
    EXPECT_EQ(result.status, 0);
    EXPECT_LT(timer.elapsed(), 2500);

    client.setTimeoutInterval(HTTPClient::kTimeoutMs);
    client.setMaximumBodySize(4096);
    result = get(QStringLiteral("/bytes/100000"), HTTPClient::Expect::Data);
    EXPECT_EQ(result.errorCode, HTTPResult::kDataLengthExceedsMaximum);
    EXPECT_TRUE(result.body.isEmpty());
    result = get(QStringLiteral("/bytes/4096"), HTTPClient::Expect::Data);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.body.size(), 4096);
}

TEST_F(HTTPClientTest, CancelledRequestsCompleteWithCancelled)
{
    ASSERT_TRUE(echo.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral("/slow.*")}, {QStringLiteral("delay"), 3}}}}}));
    QList<int> codes;
    const quint64 first = client.get(echo.url(QStringLiteral("/slow1")), HTTPClient::Expect::JSON,
                                     [&](const HTTPResult &r) { codes << r.errorCode; });
    client.cancel(first);
    ASSERT_TRUE(waitUntil([&] { return codes.size() == 1; }));
    EXPECT_EQ(codes.value(0), HTTPResult::kCancelled);

    for (int i = 0; i < 3; ++i) {
        client.get(echo.url(QStringLiteral("/slow2")), HTTPClient::Expect::JSON,
                   [&](const HTTPResult &r) { codes << r.errorCode; });
    }
    EXPECT_EQ(client.runningCount(), 3);
    QElapsedTimer timer;
    timer.start();
    client.cancelAll();
    ASSERT_TRUE(waitUntil([&] { return codes.size() == 4; }));
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_EQ(codes, (QList<int>{-999, -999, -999, -999}));
    EXPECT_EQ(client.runningCount(), 0);
}

TEST_F(HTTPClientTest, ACompletionNeverRunsAfterItsClientIsGone)
{
    ASSERT_TRUE(echo.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral("/slow")}, {QStringLiteral("delay"), 0.3}}}}}));
    bool called = false;
    auto *owned = new HTTPClient;
    owned->get(echo.url(QStringLiteral("/slow")), HTTPClient::Expect::JSON, [&](const HTTPResult &) { called = true; });
    delete owned;
    waitUntil([] { return false; }, 800);
    EXPECT_FALSE(called);
}

TEST_F(HTTPClientTest, UnreachableServersAndOtherHostsFailWithoutAStatus)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    HTTPClient::Request request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort));
    HTTPResult result = run(request);
    EXPECT_EQ(result.errorCode, HTTPResult::kCannotConnectToHost);
    EXPECT_EQ(result.status, 0);
    // Tests never reach another machine: other hosts go to a proxy that is not there.
    request.url = QUrl(QStringLiteral("http://example.com/"));
    result = run(request);
    EXPECT_NE(result.errorCode, 0);
    EXPECT_EQ(result.status, 0);
}

TEST_F(HTTPClientTest, RedirectsToAnotherHostCarryNoCredentialsAndNoBody)
{
    StandIn other;
    other.setHost(QStringLiteral("127.0.0.2"));
    QString error;
    ASSERT_TRUE(other.start(QStringLiteral("echo.py"), {}, &error)) << error.toStdString();
    const QString away = other.url(QStringLiteral("/landed")).toString();
    auto redirect = [](const QString &path, int status, const QString &location) {
        return QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("status"), status},
                           {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Location"), location}}}};
    };
    ASSERT_TRUE(echo.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{
        redirect(QStringLiteral("/same/307"), 307, QStringLiteral("/landed")),
        redirect(QStringLiteral("/away/307"), 307, away),
        redirect(QStringLiteral("/away/308"), 308, away),
        redirect(QStringLiteral("/away/302"), 302, away),
        redirect(QStringLiteral("/away/303"), 303, away),
        redirect(QStringLiteral("/loop"), 302, QStringLiteral("/loop")),
    }}}));
    client.setHeader("Authorization", "Bearer secret-token");
    client.setHeader("Cookie", "session=secret");
    const struct {
        const char *path;
        const char *method;
        bool sent;            // the request reached a host after the redirect
        bool elsewhere;       // ... the other one
        const char *arrivedAs;
        bool credentials;     // Authorization, Cookie and the caller's own header came along
        bool body;
    } cases[] = {
        {"/same/307", "POST", true, false, "POST", true, true},
        {"/away/307", "POST", false, true, "", false, false},
        {"/away/308", "PUT", false, true, "", false, false},
        {"/away/302", "POST", true, true, "GET", false, false},
        {"/away/303", "PUT", true, true, "GET", false, false},
        {"/away/307", "GET", true, true, "GET", false, false},
        {"/loop", "GET", false, false, "", false, false},
    };
    for (const auto &c : cases) {
        echo.clearRequests();
        other.clearRequests();
        HTTPClient::Request request;
        request.method = c.method;
        request.url = echo.url(QString::fromLatin1(c.path));
        request.headers = {{"X-Custom-Key", "user-secret"}};
        if (request.method != "GET") {
            request.body = HTTPBody::form({{QStringLiteral("password"), QStringLiteral("blog-password")}});
        }
        request.expect = HTTPClient::Expect::JSON;
        const HTTPResult result = run(request);
        const std::string label = std::string(c.method) + " " + c.path;
        EXPECT_EQ(result.ok(), c.sent) << label << " " << result.errorDescription.toStdString();
        if (!c.sent) {
            EXPECT_FALSE(result.errorDescription.isEmpty()) << label;
        }
        const QList<QJsonObject> there = other.requests();
        EXPECT_EQ(there.size(), c.sent && c.elsewhere ? 1 : 0) << label;
        const QList<QJsonObject> here = echo.requests();
        const QJsonObject landed = c.elsewhere ? there.value(0) : (here.size() > 1 ? here.last() : QJsonObject());
        if (!c.sent) {
            continue;
        }
        EXPECT_EQ(landed[QStringLiteral("path")].toString(), QStringLiteral("/landed")) << label;
        EXPECT_EQ(landed[QStringLiteral("method")].toString(), QLatin1String(c.arrivedAs)) << label;
        const QJsonObject headers = landed[QStringLiteral("headers")].toObject();
        for (const char *name : {"authorization", "cookie", "x-custom-key"}) {
            EXPECT_EQ(headers.contains(QLatin1String(name)), c.credentials) << label << name;
        }
        EXPECT_EQ(headers[QStringLiteral("accept")].toString(), QStringLiteral("application/json")) << label;
        EXPECT_EQ(landed[QStringLiteral("body")].toString().contains(QStringLiteral("blog-password")), c.body) << label;
    }
}

TEST_F(HTTPClientTest, AMoveToHttpsOnTheSameHostAndPortKeepsTheRequest)
{
    // A blog's XML-RPC address moved from http to https: the server answers the old address with a
    // 307 or 308 to the same host and port, now over TLS (a certificate made for 127.0.0.1, which
    // the client trusts for this test).
    QTemporaryDir keys;
    ASSERT_TRUE(keys.isValid());
    const QString cert = keys.filePath(QStringLiteral("cert.pem"));
    const QString key = keys.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    ASSERT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0) << openssl.readAllStandardError().toStdString();
    QFile certFile(cert);
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly));
    const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = previous;
    trusting.addCaCertificates(QSslCertificate::fromData(certFile.readAll()));
    QSslConfiguration::setDefaultConfiguration(trusting);

    StandIn blog;
    QString error;
    ASSERT_TRUE(blog.start(QStringLiteral("echo.py"), {QStringLiteral("--tls"), cert, key}, &error)) << error.toStdString();
    const QString secure = QStringLiteral("https://127.0.0.1:%1").arg(blog.port());
    const QString plain = QStringLiteral("http://127.0.0.1:%1").arg(blog.port());
    // Another port of the same host is another server: nothing that was sent goes there.
    const QString elsewhere = QStringLiteral("https://127.0.0.1:%1").arg(echo.port());
    auto redirect = [](const QString &path, int status, const QString &location) {
        return QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("status"), status},
                           {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Location"), location}}}};
    };
    ASSERT_TRUE(blog.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{
        redirect(QStringLiteral("/xmlrpc/307"), 307, secure + QStringLiteral("/landed")),
        redirect(QStringLiteral("/xmlrpc/308"), 308, secure + QStringLiteral("/landed")),
        redirect(QStringLiteral("/xmlrpc/other-port"), 307, elsewhere + QStringLiteral("/landed")),
    }}}));
    client.setHeader("Authorization", "Basic c2VjcmV0");
    const QByteArray call = "<?xml version=\"1.0\"?><methodCall><methodName>blogger.getUsersBlogs</methodName>"
                            "<params><param><value><string>blog-password</string></value></param></params></methodCall>";
    const struct {
        const char *url;
        bool followed;
    } cases[] = {
        {"/xmlrpc/307", true},
        {"/xmlrpc/308", true},
        {"/xmlrpc/other-port", false},
    };
    for (const auto &c : cases) {
        blog.clearRequests();
        HTTPClient::Request request;
        request.method = "POST";
        request.url = QUrl(plain + QLatin1String(c.url));
        request.body = HTTPBody::raw(call, "text/xml");
        request.expect = HTTPClient::Expect::JSON;
        const HTTPResult result = run(request);
        if (!c.followed) {
            EXPECT_FALSE(result.ok()) << c.url;
            EXPECT_TRUE(result.errorDescription.contains(plain) && result.errorDescription.contains(elsewhere))
                << c.url << ": the refusal names both addresses: " << result.errorDescription.toStdString();
            EXPECT_EQ(blog.requests().size(), 1) << c.url;
            continue;
        }
        ASSERT_TRUE(result.ok()) << c.url << ": " << result.errorDescription.toStdString();
        const QList<QJsonObject> seen = blog.requests();
        ASSERT_EQ(seen.size(), 2) << c.url;
        const QJsonObject landed = seen.last();
        EXPECT_TRUE(landed[QStringLiteral("secure")].toBool()) << c.url << ": the second request went over TLS";
        EXPECT_EQ(landed[QStringLiteral("method")].toString(), QStringLiteral("POST")) << c.url;
        EXPECT_EQ(landed[QStringLiteral("body")].toString().toUtf8(), call) << c.url;
        EXPECT_EQ(landed[QStringLiteral("headers")][QStringLiteral("authorization")].toString(),
                  QStringLiteral("Basic c2VjcmV0"))
            << c.url;
    }
    QSslConfiguration::setDefaultConfiguration(previous);
}

TEST(HTTPClientRedirect, OnlyHttpToHttpsOfTheSameHostAndPortIsAnUpgrade)
{
    const struct {
        const char *from;
        const char *to;
        bool upgrade;
    } cases[] = {
        {"http://blog.example/xmlrpc.php", "https://blog.example/xmlrpc.php", true},
        {"http://blog.example:80/xmlrpc.php", "https://BLOG.example:443/x", true},
        {"http://blog.example:8080/xmlrpc.php", "https://blog.example:8080/xmlrpc.php", true},
        {"http://blog.example:8080/xmlrpc.php", "https://blog.example/xmlrpc.php", false},
        {"http://blog.example/xmlrpc.php", "https://blog.example:8443/xmlrpc.php", false},
        {"http://blog.example/xmlrpc.php", "https://www.blog.example/xmlrpc.php", false},
        {"https://blog.example/xmlrpc.php", "http://blog.example/xmlrpc.php", false},
        {"http://blog.example/xmlrpc.php", "http://blog.example/other.php", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HTTPClient::isSecureUpgrade(QUrl(QLatin1String(c.from)), QUrl(QLatin1String(c.to))), c.upgrade)
            << c.from << " -> " << c.to;
    }
}

TEST_F(HTTPClientTest, ACallThatOutlastsItsDeadlineFailsNamingTheServer)
{
    // The server keeps the connection busy longer than the whole call may take, though never long
    // enough for the transfer time-out.
    ASSERT_TRUE(echo.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral("/slow")}, {QStringLiteral("delay"), 5}}}}}));
    client.setDeadline(300);
    const HTTPResult result = get(QStringLiteral("/slow"));
    EXPECT_EQ(result.errorCode, HTTPResult::kTimedOut);
    EXPECT_TRUE(result.errorDescription.contains(QStringLiteral("127.0.0.1"))) << result.errorDescription.toStdString();
    EXPECT_EQ(client.runningCount(), 0);
    // Sending a body earns time in proportion to its size.
    EXPECT_EQ(client.deadlineFor(0), 300);
    EXPECT_GT(client.deadlineFor(10 * 1024 * 1024), client.deadlineFor(1024 * 1024));
    EXPECT_GT(HTTPClient().deadlineFor(0), HTTPClient::kTimeoutMs);
}

TEST(HTTPClientResult, StatusOutranksTypeAndEmptyBodiesPass)
{
    URLSessionDataTask::Response response;
    response.statusCode = 204;
    HTTPResult result = HTTPClient::makeResult(HTTPClient::Expect::JSON, QByteArray(), response, QString());
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(result.json.isUndefined());
    response.statusCode = 503;
    response.headers = {{"Content-Type", "text/html"}};
    result = HTTPClient::makeResult(HTTPClient::Expect::JSON, "<html>busy</html>", response, QString());
    EXPECT_EQ(result.errorCode, HTTPResult::kBadServerResponse);
    EXPECT_EQ(result.body, QByteArray("<html>busy</html>"));
    EXPECT_EQ(result.header("content-type"), QByteArray("text/html"));
}
