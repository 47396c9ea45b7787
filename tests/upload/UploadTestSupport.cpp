#include "tests/upload/UploadTestSupport.h"

#include "core/net/HTTPClient.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace UploadTest {

QByteArray png(int red, int green, int blue)
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(QColor(red, green, blue));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QList<QJsonObject> requestsTo(const StandIn &standIn, const QString &path)
{
    QList<QJsonObject> list;
    for (const QJsonObject &request : standIn.requests()) {
        if (request.value(QStringLiteral("path")).toString() == path) {
            list << request;
        }
    }
    return list;
}

bool expireTokens(const StandIn &standIn)
{
    HTTPClient admin;
    bool expired = false;
    admin.post(standIn.url(QStringLiteral("/_admin/expire")), HTTPBody(), HTTPClient::Expect::JSON,
               [&expired](const HTTPResult &result) { expired = result.ok(); });
    return waitUntil([&expired] { return expired; });
}

void HostsTest::startHosts(const QStringList &extra)
{
    QString error;
    ASSERT_TRUE(hosts.start(QStringLiteral("image_hosts.py"),
                            QStringList{QStringLiteral("--custom-header"), QStringLiteral("X-Key:abc"),
                                        QStringLiteral("--custom-field"), QStringLiteral("album=7")} + extra,
                            &error))
        << error.toStdString();
    ServiceConfiguration::shared().overrideWith(
        {{QStringLiteral("upyun.formHost"), hosts.url(QStringLiteral("/upyun")).toString()},
         {QStringLiteral("upyun.bucketDomain"), QStringLiteral("upyun.example")}});
}

void HostsTest::startImgur(const QStringList &extra)
{
    QString error;
    ASSERT_TRUE(imgur.start(QStringLiteral("imgur.py"), extra, &error)) << error.toStdString();
    ServiceConfiguration::shared().overrideWith({{QStringLiteral("imgur.apiHost"), imgur.url(QStringLiteral("")).toString()},
                                                 {QStringLiteral("imgur.clientId"), QStringLiteral("imgur-client")},
                                                 {QStringLiteral("imgur.clientSecret"), QStringLiteral("imgur-secret")}});
}

void HostsTest::startGoogle(const QStringList &extra)
{
    QString error;
    ASSERT_TRUE(google.start(QStringLiteral("google.py"), extra, &error)) << error.toStdString();
    const QString host = google.url(QStringLiteral("")).toString();
    ServiceConfiguration::shared().overrideWith({{QStringLiteral("google.apiHost"), host},
                                                 {QStringLiteral("googlePhotos.host"), host},
                                                 {QStringLiteral("google.clientId"), QStringLiteral("google-client")},
                                                 {QStringLiteral("google.clientSecret"), QStringLiteral("google-secret")}});
}

KPLImagesUploadServiceItemPtr HostsTest::customAccount(const QString &path)
{
    auto item = account(KPLImagesUploadServiceTypeCustom, QStringLiteral("Mine"), hosts.url(path).toString());
    item->setFileDataName(QStringLiteral("file"));
    item->setResponseURLPath(QStringLiteral("data/url"));
    item->setHeaderData({{QStringLiteral("X-Key"), QStringLiteral("abc")}});
    item->setFormData({{QStringLiteral("album"), QStringLiteral("7")}});
    return item;
}

KPLImagesUploadServiceItemPtr HostsTest::qiniuAccount()
{
    auto item = account(KPLImagesUploadServiceTypeQiniu, QStringLiteral("Qn"), hosts.url(QStringLiteral("/qiniu")).toString());
    item->setServiceKey(QStringLiteral("qiniu-ak"));
    item->setServiceValue(QStringLiteral("qiniu-sk"));
    item->setFileDataName(QStringLiteral("bucket"));
    item->setResponsePrefix(QStringLiteral("https://cdn.example/"));
    item->setExtData({{QStringLiteral("imgSuffix"), QStringLiteral("-w")}});
    return item;
}

KPLImagesUploadServiceItemPtr HostsTest::upYunAccount()
{
    auto item = account(KPLImagesUploadServiceTypeUpYun, QStringLiteral("Up"));
    item->setServiceKey(QStringLiteral("operator"));
    item->setServiceValue(QStringLiteral("password"));
    item->setFileDataName(QStringLiteral("bucket"));
    return item;
}

KPLImagesUploadServiceItemPtr HostsTest::oauthAccount(quint64 type, const QString &name, const QString &refreshToken)
{
    auto item = account(type, name, QStringLiteral("https://accounts.example/") + name);
    item->setServiceKey(name);
    item->setServiceValue(QStringLiteral("UUID-") + name);
    if (!refreshToken.isEmpty()) {
        secrets->write(kService, item->serviceValue(), refreshToken);
    }
    return item;
}

} // namespace UploadTest
