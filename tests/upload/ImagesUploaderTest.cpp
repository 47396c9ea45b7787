#include "tests/upload/UploadTestSupport.h"

#include "core/net/HTTPResult.h"
#include "upload/core/KPLImageHostReply.h"
#include "upload/core/KPLImagesUploadManager.h"
#include "upload/core/KPLUpYunFormClient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

using namespace UploadTest;

namespace {

struct Outcome {
    QString url;
    QString error;
    int calls = 0;
    bool synchronous = false;
};

class ImagesUploaderTest : public HostsTest
{
protected:
    Outcome upload(const KPLImagesUploadServiceItemPtr &item, const QString &fileName = QStringLiteral("a.png"),
                   const QByteArray &data = png())
    {
        auto uploader = std::make_shared<KPLImagesUploadManager>(item);
        uploader->setTokenCache(&tokens);
        auto outcome = std::make_shared<Outcome>();
        bool returned = false;
        uploader->uploadImageWithData(data, fileName, [outcome, &returned](const QString &url, const QString &error) {
            outcome->url = url;
            outcome->error = error;
            outcome->synchronous = !returned;
            ++outcome->calls;
        });
        returned = true;
        uploader.reset(); // the uploader keeps itself alive until it has answered
        EXPECT_TRUE(waitUntil([outcome] { return outcome->calls > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(outcome->calls, 1);
        return *outcome;
    }
};

} // namespace

TEST(ImagesUploader, WalksTheResponsePathPassingOverWhatIsNotAnObjectOrText)
{
    const struct {
        const char *reply;
        const char *path;
        const char *found;
    } cases[] = {
        {R"({"data": {"url": "A"}})", "data/url", "A"},
        {R"({"url": "A"})", "data/url", "A"},                                   // a missing step is passed over
        {R"({"data": {"link": "B"}})", "data/url", ""},                         // no text reached
        {R"({"data": [1], "url": "A"})", "data/url", "A"},                      // an array leaves the level
        {R"({"data": {"size": 3, "links": {"url": "C"}}})", "data/size/links/url", "C"},
        {R"({"result": {"data": {"url": "D"}}})", "result/data/url", "D"},
        {R"({"data": {"url": "A"}})", "", ""},
        {R"({"data": {"url": 5}})", "data/url", ""},
    };
    for (const auto &c : cases) {
        const QJsonValue reply = QJsonDocument::fromJson(c.reply).object();
        EXPECT_EQ(KPLImagesUploadManager::valueAtResponseURLPath(reply, QLatin1String(c.path)), QLatin1String(c.found))
            << c.reply << " " << c.path;
    }
}

TEST(ImagesUploader, QiniuTokenIsUrlSafeOnOneLineAndSignsItsPolicy)
{
    auto item = account(KPLImagesUploadServiceTypeQiniu, QStringLiteral("Qn"));
    item->setServiceKey(QStringLiteral("AK"));
    item->setServiceValue(QStringLiteral("SK"));
    item->setFileDataName(QStringLiteral("bucket"));
    // A key long enough that the policy crosses 64 Base64 characters and holds "+" and "/" bytes.
    const QString key = QStringLiteral("2024-01-02-\u00fe\u00ff\u00fb a long file name for the policy~~~.png");
    const qint64 now = 1700000000;
    const QString token = KPLImagesUploadManager::generateQiniuTokenWithServiceItem(*item, key, now);
    const QStringList parts = token.split(QLatin1Char(':'));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], QStringLiteral("AK"));
    for (const QString &part : parts) {
        EXPECT_FALSE(part.contains(QLatin1Char('+')) || part.contains(QLatin1Char('/')) || part.contains(QLatin1Char('\n'))
                     || part.contains(QLatin1Char('\r')))
            << part.toStdString();
    }
    const QJsonObject policy =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[2].toLatin1(), QByteArray::Base64UrlEncoding)).object();
    EXPECT_EQ(policy.value(QStringLiteral("scope")).toString(), QStringLiteral("bucket:") + key);
    EXPECT_EQ(policy.value(QStringLiteral("deadline")).toInteger(), now + 43200);
    const QByteArray sign =
        QMessageAuthenticationCode::hash(parts[2].toLatin1(), "SK", QCryptographicHash::Sha1).toBase64(QByteArray::Base64UrlEncoding);
    EXPECT_EQ(parts[1].toLatin1(), sign);

    item->setServiceValue(QString());
    EXPECT_TRUE(KPLImagesUploadManager::generateQiniuTokenWithServiceItem(*item, key, now).isEmpty());
}

TEST(ImagesUploader, QiniuKeyHasTheDatePrefixUnlessTheAccountSaysNo)
{
    auto item = account(KPLImagesUploadServiceTypeQiniu, QStringLiteral("Qn"));
    const QDate day(2024, 3, 9);
    EXPECT_EQ(KPLImagesUploadManager::qiniuObjectKey(*item, QStringLiteral("/tmp/x/a b.png"), day), QStringLiteral("2024-03-09-a b.png"));
    item->setExtData({{QStringLiteral("noDatePrefix"), false}}); // present is enough
    EXPECT_EQ(KPLImagesUploadManager::qiniuObjectKey(*item, QStringLiteral("a b.png"), day), QStringLiteral("a b.png"));
}

TEST(ImagesUploader, UpYunPrefixJoinsWithOneSlashAndFallsBackToTheDefaultDomain)
{
    ServiceConfiguration::shared().overrideWith({{QStringLiteral("upyun.bucketDomain"), QStringLiteral("upyun.example")}});
    auto item = account(KPLImagesUploadServiceTypeUpYun, QStringLiteral("Up"));
    item->setFileDataName(QStringLiteral("bk"));
    EXPECT_EQ(KPLImagesUploadManager::upYunURLPrefix(*item), QStringLiteral("https://bk.upyun.example"));
    item->setResponsePrefix(QStringLiteral("https://img.example/"));
    EXPECT_EQ(KPLImagesUploadManager::upYunURLPrefix(*item), QStringLiteral("https://img.example"));
}

TEST(ImagesUploader, AtomEntryGivesTheContentSourceAndRefusesDocumentTypes)
{
    EXPECT_EQ(KPLImagesUploadManager::photoURLFromAtomEntry(
                  "<entry xmlns='http://www.w3.org/2005/Atom'><id>1</id><content type='image/png' src='https://p/1.png'/></entry>"),
              QStringLiteral("https://p/1.png"));
    EXPECT_TRUE(KPLImagesUploadManager::photoURLFromAtomEntry("<entry><id><content src='deep'/></id></entry>").isEmpty());
    EXPECT_TRUE(KPLImagesUploadManager::photoURLFromAtomEntry("not xml").isEmpty());
    EXPECT_TRUE(KPLImagesUploadManager::photoURLFromAtomEntry(
                    "<!DOCTYPE entry [<!ENTITY x 'https://evil'>]><entry><content src='&x;'/></entry>")
                    .isEmpty());
}

TEST(ImagesUploader, HostMessagesAreFoundWhereEachHostPutsThem)
{
    const struct {
        const char *body;
        const char *message;
    } cases[] = {
        {R"({"error": "invalid_grant", "error_description": "Token revoked"})", "Token revoked"},
        {R"({"code": 40100016, "message": "sign error"})", "sign error"},
        {R"({"data": {"error": "The access token provided is invalid."}, "status": 403})", "The access token provided is invalid."},
        {R"({"data": {"error": {"message": "Too large"}}})", "Too large"},
        {R"({"ok": false})", ""},
        {"plain text", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLImageHostReply::serverMessage(QByteArray(c.body)), QLatin1String(c.message)) << c.body;
    }
}

TEST_F(ImagesUploaderTest, UnknownKindAndMissingSignInFailAtOnceWithoutARequest)
{
    startImgur({QStringLiteral("--refresh-token"), QStringLiteral("r0")});
    Outcome odd = upload(account(199, QStringLiteral("Odd")));
    EXPECT_TRUE(odd.synchronous);
    EXPECT_TRUE(odd.url.isEmpty());
    EXPECT_TRUE(odd.error.contains(QStringLiteral("199"))) << odd.error.toStdString();

    Outcome unsigned_ = upload(oauthAccount(KPLImagesUploadServiceTypeImgur, QStringLiteral("nobody"), QString()));
    EXPECT_TRUE(unsigned_.synchronous);
    EXPECT_TRUE(unsigned_.error.contains(QStringLiteral("sign in"))) << unsigned_.error.toStdString();
    EXPECT_TRUE(imgur.requests().isEmpty());
}

TEST_F(ImagesUploaderTest, ImgurStoresTheRotatedRefreshTokenBeforeUploading)
{
    startImgur({QStringLiteral("--refresh-token"), QStringLiteral("r0")});
    auto item = oauthAccount(KPLImagesUploadServiceTypeImgur, QStringLiteral("someone"), QStringLiteral("r0"));
    const Outcome first = upload(item, QStringLiteral("dir/shot.png"));
    EXPECT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    EXPECT_TRUE(first.url.startsWith(QStringLiteral("https://i.imgur.example/img"))) << first.url.toStdString();
    const QString rotated = secrets->read(kService, item->serviceValue()).secret;
    EXPECT_TRUE(rotated.startsWith(QStringLiteral("imgur-refresh-"))) << rotated.toStdString();

    const QList<QJsonObject> uploads = requestsTo(imgur, QStringLiteral("/3/image"));
    ASSERT_EQ(uploads.size(), 1);
    const QJsonObject headers = uploads[0].value(QStringLiteral("headers")).toObject();
    EXPECT_EQ(headers.value(QStringLiteral("slug")).toString(), QStringLiteral("shot.png"));
    EXPECT_EQ(headers.value(QStringLiteral("content-type")).toString(), QStringLiteral("image/png"));

    // A new run (an empty cache) refreshes with the rotated token, which the host accepts.
    tokens.clear();
    EXPECT_TRUE(upload(item).error.isEmpty());
    EXPECT_EQ(requestsTo(imgur, QStringLiteral("/oauth2/token")).size(), 2);
}

TEST_F(ImagesUploaderTest, RefusedTokenRefreshCompletesOnceWithTheReason)
{
    startImgur({QStringLiteral("--refresh-token"), QStringLiteral("r0"), QStringLiteral("--client-secret"), QStringLiteral("other")});
    startGoogle({QStringLiteral("--refresh-token"), QStringLiteral("g0"), QStringLiteral("--client-secret"), QStringLiteral("other")});
    for (const quint64 type : {quint64(KPLImagesUploadServiceTypeImgur), quint64(KPLImagesUploadServiceTypeGooglePhotos)}) {
        const Outcome outcome = upload(oauthAccount(type, QStringLiteral("acct%1").arg(type), QStringLiteral("r0")));
        EXPECT_TRUE(outcome.url.isEmpty());
        EXPECT_TRUE(outcome.error.contains(QStringLiteral("status 401"))) << outcome.error.toStdString();
    }
    // A revoked refresh token asks for a new sign-in.
    auto revoked = oauthAccount(KPLImagesUploadServiceTypeGooglePhotos, QStringLiteral("old"), QStringLiteral("spent"));
    ServiceConfiguration::shared().overrideWith({{QStringLiteral("google.clientSecret"), QStringLiteral("other")}});
    const Outcome outcome = upload(revoked);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("Token has been expired or revoked.")));
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("sign in"))) << outcome.error.toStdString();
}

TEST_F(ImagesUploaderTest, OneRefreshServesConcurrentUploadsAndExpiredTokensAreRenewed)
{
    startImgur({QStringLiteral("--refresh-token"), QStringLiteral("r0")});
    QDateTime now = QDateTime::currentDateTimeUtc();
    tokens.setClock([&now] { return now; });
    auto item = oauthAccount(KPLImagesUploadServiceTypeImgur, QStringLiteral("someone"), QStringLiteral("r0"));

    int done = 0;
    QStringList urls;
    std::vector<std::shared_ptr<KPLImagesUploadManager>> uploaders;
    for (int i = 0; i < 3; ++i) {
        auto uploader = std::make_shared<KPLImagesUploadManager>(item);
        uploader->setTokenCache(&tokens);
        uploader->uploadImageWithData(png(i), QStringLiteral("%1.png").arg(i), [&](const QString &url, const QString &) {
            urls << url;
            ++done;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return done == 3; }));
    EXPECT_EQ(requestsTo(imgur, QStringLiteral("/oauth2/token")).size(), 1); // the rotating token is spent once
    EXPECT_FALSE(urls.contains(QString()));

    // The host's expires_in (3600 s) passes: the next upload gets a new token first.
    now = now.addSecs(3600);
    EXPECT_TRUE(upload(item).error.isEmpty());
    EXPECT_EQ(requestsTo(imgur, QStringLiteral("/oauth2/token")).size(), 2);
}

TEST_F(ImagesUploaderTest, TokenTurnedDownIsRenewedAndTheUploadSentOnceMore)
{
    startImgur({QStringLiteral("--refresh-token"), QStringLiteral("r0")});
    auto item = oauthAccount(KPLImagesUploadServiceTypeImgur, QStringLiteral("someone"), QStringLiteral("r0"));
    ASSERT_TRUE(upload(item).error.isEmpty());
    // The host forgets every token it gave out; the cached one is still within its lifetime.
    ASSERT_TRUE(expireTokens(imgur));

    const Outcome retried = upload(item);
    EXPECT_TRUE(retried.error.isEmpty()) << retried.error.toStdString();
    EXPECT_EQ(requestsTo(imgur, QStringLiteral("/oauth2/token")).size(), 2);
    EXPECT_EQ(requestsTo(imgur, QStringLiteral("/3/image")).size(), 3); // one, then refused and sent again

    // A second refusal is not retried again.
    startGoogle({QStringLiteral("--refresh-token"), QStringLiteral("g0"), QStringLiteral("--expires-in"), QStringLiteral("0")});
    const Outcome photos = upload(oauthAccount(KPLImagesUploadServiceTypeGooglePhotos, QStringLiteral("me"), QStringLiteral("g0")));
    EXPECT_TRUE(photos.error.contains(QStringLiteral("status 401"))) << photos.error.toStdString();
    EXPECT_EQ(requestsTo(google, QStringLiteral("/data/feed/api/user/default/albumid/default")).size(), 2);
}

TEST_F(ImagesUploaderTest, GooglePhotosGivesTheAtomContentSource)
{
    startGoogle({QStringLiteral("--refresh-token"), QStringLiteral("g0")});
    const Outcome outcome = upload(oauthAccount(KPLImagesUploadServiceTypeGooglePhotos, QStringLiteral("me"), QStringLiteral("g0")),
                                   QStringLiteral("a&b.jpg"));
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.url.endsWith(QStringLiteral("/a%26b.jpg"))) << outcome.url.toStdString();
    const QList<QJsonObject> uploads = requestsTo(google, QStringLiteral("/data/feed/api/user/default/albumid/default"));
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].value(QStringLiteral("query")).toObject().value(QStringLiteral("imgmax")).toString(), QStringLiteral("d"));
    EXPECT_EQ(uploads[0].value(QStringLiteral("headers")).toObject().value(QStringLiteral("content-type")).toString(),
              QStringLiteral("image/jpeg"));
}

TEST_F(ImagesUploaderTest, CustomServiceSendsNamedPairsAndNeedsTheAddressInTheReply)
{
    startHosts();
    auto item = customAccount();
    item->setResponsePrefix(QStringLiteral("https://cdn.example/?from="));
    item->setHeaderData({{QStringLiteral("X-Key"), QStringLiteral("abc")}, {QString(), QStringLiteral("dropped")}});
    item->setFormData({{QStringLiteral("album"), QStringLiteral("1")}, {QString(), QStringLiteral("x")},
                       {QStringLiteral("album"), QStringLiteral("7")}, {QStringLiteral("empty"), QString()}});
    const Outcome outcome = upload(item, QStringLiteral("noext"));
    EXPECT_EQ(outcome.url, QStringLiteral("https://cdn.example/?from=https://img.example/custom/noext")) << outcome.error.toStdString();
    const QJsonObject request = requestsTo(hosts, QStringLiteral("/custom/upload")).value(0);
    EXPECT_EQ(request.value(QStringLiteral("formList")).toArray(),
              (QJsonArray{QJsonArray{QStringLiteral("album"), QStringLiteral("7")}, QJsonArray{QStringLiteral("empty"), QString()}}));
    EXPECT_EQ(request.value(QStringLiteral("files")).toObject().value(QStringLiteral("file")).toObject().value(QStringLiteral("type")).toString(),
              QStringLiteral("application/octet-stream"));

    // No address in the reply: an error naming the path, even with a prefix.
    auto noURL = customAccount(QStringLiteral("/custom/no-url"));
    noURL->setResponsePrefix(QStringLiteral("https://img.example/"));
    const Outcome missing = upload(noURL);
    EXPECT_TRUE(missing.url.isEmpty());
    EXPECT_TRUE(missing.error.contains(QStringLiteral("\"data/url\""))) << missing.error.toStdString();

    // The host's refusal carries its message.
    item->setHeaderData({});
    const Outcome refused = upload(item);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("status 400"))) << refused.error.toStdString();
    EXPECT_TRUE(refused.error.contains(QStringLiteral("missing header X-Key"))) << refused.error.toStdString();
}

TEST_F(ImagesUploaderTest, QiniuAndUpYunPassTheHostsChecks)
{
    startHosts({QStringLiteral("--refuse"), QStringLiteral("refused.png")});
    const Outcome qiniu = upload(qiniuAccount(), QStringLiteral("q.png"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(qiniu.url, QStringLiteral("https://cdn.example/%1-q.png-w").arg(today)) << qiniu.error.toStdString();

    auto wrongSecret = qiniuAccount();
    wrongSecret->setServiceValue(QStringLiteral("guess"));
    const Outcome signature = upload(wrongSecret);
    EXPECT_TRUE(signature.error.contains(QStringLiteral("the sign does not match"))) << signature.error.toStdString();

    auto up = upYunAccount();
    up->setExtData({{QStringLiteral("imgSaveKey"), QStringLiteral("/img/{filename}{.suffix}")}, {QStringLiteral("imgSuffix"), QStringLiteral("!w")}});
    up->setResponsePrefix(QStringLiteral("https://u.example/"));
    EXPECT_EQ(upload(up, QStringLiteral("u.png")).url, QStringLiteral("https://u.example/img/u.png!w"));

    // The host's own sentence, and nothing else, is the error.
    EXPECT_EQ(upload(up, QStringLiteral("refused.png")).error, QStringLiteral("refused.png is not allowed here"));
    up->setServiceValue(QStringLiteral("wrong"));
    EXPECT_EQ(upload(up).error, QStringLiteral("sign error"));
}

TEST(ImagesUploader, OnlyPlainWebAddressesAreUsableAndTheirMarkupCharactersAreEncoded)
{
    const struct {
        const char *reply;
        const char *usable; // "" when refused
    } cases[] = {
        {"https://img.example/a.png", "https://img.example/a.png"},
        {"  http://img.example/a.png\n", "http://img.example/a.png"},
        {"https://img.example/a(1)\"'<b>.png?x=1", "https://img.example/a%281%29%22%27%3Cb%3E.png?x=1"},
        {"https://img.example/a.png\n<script>alert(1)</script>", ""},
        {"https://img.example/a b.png) ![y](file:///etc/passwd", "https://img.example/a%20b.png%29%20![y]%28file:///etc/passwd"},
        {"x.png) ![y](file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"data:image/png;base64,AAAA", ""},
        {"https:///no-host.png", ""},
        {"https://img.example/a\tb.png", ""},
        {"https://img.example/a\u00a0b.png", ""},
        {"https://img.example/a\u200bb.png", ""},
        {"//img.example/a.png", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLImageHostReply::usableImageAddress(QString::fromUtf8(c.reply)), QString::fromUtf8(c.usable)) << c.reply;
    }
}

TEST_F(ImagesUploaderTest, AHostileReplyAddressNeverReachesTheCaller)
{
    startHosts();
    const QString hostile[] = {
        QStringLiteral("https://img.example/a.png\n<script>alert(1)</script>"),
        QStringLiteral("javascript:alert(1)"),
        QStringLiteral("x.png) ![y](file:///etc/passwd"),
    };
    for (const QString &address : hostile) {
        ASSERT_TRUE(hosts.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
            {QStringLiteral("path"), QStringLiteral("/custom/upload")},
            {QStringLiteral("json"), QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("url"), address}}}}}}}}}));
        const Outcome outcome = upload(customAccount());
        EXPECT_TRUE(outcome.url.isEmpty()) << outcome.url.toStdString();
        EXPECT_EQ(outcome.error, QStringLiteral("the reply holds no usable image address"));
    }
}
