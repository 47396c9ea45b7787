#include "upload/core/KPLImagesUploadManager.h"

#include "upload/core/KPLAccessTokenCache.h"
#include "upload/core/KPLImageHostReply.h"
#include "upload/core/KPLUpYunFormClient.h"
#include "core/LocalizedStrings.h"
#include "core/StringExt.h"
#include "core/net/HTTPClient.h"
#include "core/net/MultipartForm.h"
#include "core/net/ServiceConfiguration.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

QString hostOf(const QString &key)
{
    QString host = ServiceConfiguration::shared().value(key);
    while (host.endsWith(QLatin1Char('/'))) {
        host.chop(1);
    }
    return host;
}

QByteArray urlSafeBase64(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding);
}

QString filled(const char *key, const QString &value)
{
    return KPLLocalizedString(QLatin1String(key)).replace(QStringLiteral("%@"), value);
}

} // namespace

KPLImagesUploadManager::KPLImagesUploadManager(KPLImagesUploadServiceItemPtr serviceItem, QObject *parent)
    : QObject(parent), m_serviceItem(std::move(serviceItem)), m_client(new HTTPClient(this)),
      m_upYun(new KPLUpYunFormClient(this))
{
}

KPLImagesUploadManager::~KPLImagesUploadManager() = default;

KPLAccessTokenCache &KPLImagesUploadManager::dicGoogleAccessTokenCache()
{
    return KPLAccessTokenCache::shared();
}

KPLAccessTokenCache &KPLImagesUploadManager::tokenCache()
{
    return m_tokens ? *m_tokens : dicGoogleAccessTokenCache();
}

QUrl KPLImagesUploadManager::imgurUploadURL()
{
    const QString host = hostOf(QStringLiteral("imgur.apiHost"));
    return host.isEmpty() ? QUrl() : QUrl(host + QStringLiteral("/3/image"));
}

QUrl KPLImagesUploadManager::googlePhotosUploadURL()
{
    const QString host = hostOf(QStringLiteral("googlePhotos.host"));
    return host.isEmpty() ? QUrl() : QUrl(host + QStringLiteral("/data/feed/api/user/default/albumid/default?imgmax=d"));
}

QByteArray KPLImagesUploadManager::mimeTypeOfFileName(const QString &fileName)
{
    const QString mime = StringExt::theMIMETypeByPathExtension(QFileInfo(fileName).suffix());
    return mime.isEmpty() ? QByteArrayLiteral("application/octet-stream") : mime.toLatin1();
}

void KPLImagesUploadManager::cancel()
{
    ++m_generation; // before the aborts, whose completions may run at once
    m_client->cancelAll();
    m_upYun->cancelAll();
}

KPLImagesUploadManager::Completion KPLImagesUploadManager::keepingAlive(Completion completion)
{
    std::shared_ptr<KPLImagesUploadManager> self = weak_from_this().lock();
    const QPointer<KPLImagesUploadManager> guard(this);
    const quint64 generation = m_generation;
    return [self, guard, generation, completion](const QString &url, const QString &error) mutable {
        // Whatever a host answered reaches documents only as a plain web address.
        const QString address = KPLImageHostReply::usableImageAddress(url);
        if (completion && !(guard && guard->cancelledSince(generation))) {
            if (url.isEmpty() || !address.isEmpty()) {
                completion(address, error);
            } else {
                completion(QString(), KPLLocalizedString(QStringLiteral("the reply holds no usable image address")));
            }
        }
        self.reset();
    };
}

void KPLImagesUploadManager::uploadImageWithData(const QByteArray &data, const QString &fileName, Completion completion)
{
    completion = keepingAlive(std::move(completion));
    const quint64 type = m_serviceItem ? m_serviceItem->serviceType() : 0;
    switch (type) {
    case KPLImagesUploadServiceTypeImgur:
        uploadImagesToImgurWithData(data, fileName, completion);
        return;
    case KPLImagesUploadServiceTypeGooglePhotos:
        uploadImagesToGooglePhotosWithData(data, fileName, completion);
        return;
    case KPLImagesUploadServiceTypeCustom:
        uploadImagesToCustomWithData(data, fileName, completion);
        return;
    case KPLImagesUploadServiceTypeQiniu:
        uploadImagesToQiniuWithData(data, fileName, completion);
        return;
    case KPLImagesUploadServiceTypeUpYun:
        uploadImagesToUPYunWithData(data, fileName, completion);
        return;
    default:
        // Nothing is sent for a kind of account this program does not know.
        completion(QString(), filled("Images can't be uploaded to this kind of account (code %@).", QString::number(type)));
        return;
    }
}

// ---- Imgur and Google Photos ---------------------------------------------------------------------

void KPLImagesUploadManager::uploadImagesToImgurWithData(const QByteArray &data, const QString &fileName,
                                                         Completion completion)
{
    uploadWithAccessToken(TokenService::Imgur, data, fileName, std::move(completion));
}

void KPLImagesUploadManager::uploadImagesToGooglePhotosWithData(const QByteArray &data, const QString &fileName,
                                                                Completion completion)
{
    uploadWithAccessToken(TokenService::GooglePhotos, data, fileName, std::move(completion));
}

void KPLImagesUploadManager::doUploadImagesToImgurWithToken(const QString &token, const QByteArray &data,
                                                            const QString &fileName, Completion completion)
{
    sendWithToken(TokenService::Imgur, token, data, fileName, true, keepingAlive(std::move(completion)));
}

void KPLImagesUploadManager::doUploadImagesToGooglePhotosWithToken(const QString &token, const QByteArray &data,
                                                                   const QString &fileName, Completion completion)
{
    sendWithToken(TokenService::GooglePhotos, token, data, fileName, true, keepingAlive(std::move(completion)));
}

void KPLImagesUploadManager::uploadWithAccessToken(TokenService service, const QByteArray &data,
                                                   const QString &fileName, Completion completion)
{
    const KPLImagesUploadServiceItemPtr item = m_serviceItem;
    QPointer<KPLImagesUploadManager> self(this);
    const quint64 generation = m_generation;
    tokenCache().accessTokenForServiceItem(*item, QString(), [self, service, data, fileName, completion, generation](
                                                                 const KPLAccessTokenCache::Result &token) {
        if (!token.ok()) {
            completion(QString(), token.error);
            return;
        }
        if (!self || self->cancelledSince(generation)) {
            completion(QString(), QStringLiteral("The upload was abandoned."));
            return;
        }
        self->sendWithToken(service, token.token, data, fileName, true, completion);
    });
}

void KPLImagesUploadManager::sendWithToken(TokenService service, const QString &token, const QByteArray &data,
                                           const QString &fileName, bool mayRenew, Completion completion)
{
    const bool imgur = service == TokenService::Imgur;
    HTTPClient::Request request;
    request.method = "POST";
    request.url = imgur ? imgurUploadURL() : googlePhotosUploadURL();
    if (request.url.isEmpty()) {
        completion(QString(), filled("%@ is not set up in this build of the program (its client id, secret or host is missing).",
                                     imgur ? QStringLiteral("Imgur") : QStringLiteral("Google Photos")));
        return;
    }
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()},
                       {"Slug", QFileInfo(fileName).fileName().toUtf8()}};
    request.body = HTTPBody::raw(data, mimeTypeOfFileName(fileName));
    request.expect = imgur ? HTTPClient::Expect::JSON : HTTPClient::Expect::Data;
    const KPLImagesUploadServiceItemPtr item = m_serviceItem;
    QPointer<KPLImagesUploadManager> self(this);
    const quint64 generation = m_generation;
    m_client->send(request, [self, service, token, data, fileName, mayRenew, completion, item, imgur,
                             generation](const HTTPResult &result) {
        if (KPLImageHostReply::isAuthorizationRefused(result) && mayRenew && self && item
            && !self->cancelledSince(generation)) {
            // The token was turned down: renew it (once for everyone who saw it refused) and try
            // this upload again, once.
            self->tokenCache().removeCachedToken(item->serviceValue());
            self->tokenCache().accessTokenForServiceItem(*item, token, [self, service, data, fileName, completion,
                                                                        generation](
                                                                           const KPLAccessTokenCache::Result &renewed) {
                if (!renewed.ok()) {
                    completion(QString(), renewed.error);
                } else if (!self || self->cancelledSince(generation)) {
                    completion(QString(), QStringLiteral("The upload was abandoned."));
                } else {
                    self->sendWithToken(service, renewed.token, data, fileName, false, completion);
                }
            });
            return;
        }
        if (imgur) {
            if (!result.ok()) {
                completion(QString(), KPLImageHostReply::errorDescription(result, {token}));
                return;
            }
            const QString link = result.json.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("link")).toString();
            if (link.isEmpty()) {
                completion(QString(), KPLLocalizedString(QStringLiteral("The reply of Imgur has no image link.")));
            } else {
                completion(link, QString());
            }
            return;
        }
        if (!result.ok() || result.status < 200 || result.status > 299) {
            completion(QString(), KPLImageHostReply::errorDescription(result, {token}));
            return;
        }
        const QString src = photoURLFromAtomEntry(result.body);
        if (src.isEmpty()) {
            completion(QString(), KPLLocalizedString(QStringLiteral("The reply of Google Photos has no image address.")));
        } else {
            completion(src, QString());
        }
    });
}

QString KPLImagesUploadManager::photoURLFromAtomEntry(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            return {};
        }
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && reader.name() == QLatin1String("content")) {
                return reader.attributes().value(QLatin1String("src")).toString();
            }
            if (depth > 64) {
                return {};
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return {};
}

// ---- The user's own service ----------------------------------------------------------------------

QString KPLImagesUploadManager::valueAtResponseURLPath(const QJsonValue &reply, const QString &path)
{
    if (path.isEmpty()) {
        return {};
    }
    QJsonValue current = reply;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (!current.isObject()) {
            continue;
        }
        const QJsonObject object = current.toObject();
        if (!object.contains(part)) {
            continue;
        }
        const QJsonValue value = object.value(part);
        if (value.isObject()) {
            current = value;
        } else if (value.isString()) {
            return value.toString();
        }
    }
    return {};
}

void KPLImagesUploadManager::uploadImagesToCustomWithData(const QByteArray &data, const QString &fileName,
                                                          Completion completion)
{
    const KPLImagesUploadServiceItemPtr item = m_serviceItem;
    const QUrl url(item->apiURL().trimmed());
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        completion(QString(), filled("The upload address \"%@\" is not a web address.", item->apiURL()));
        return;
    }
    // Form fields: named pairs only; a name given twice keeps its last value.
    QList<QPair<QString, QString>> fields;
    for (const auto &[name, value] : item->formData()) {
        if (name.isEmpty()) {
            continue;
        }
        auto same = std::find_if(fields.begin(), fields.end(), [&name](const auto &field) { return field.first == name; });
        if (same != fields.end()) {
            same->second = value;
        } else {
            fields.append({name, value});
        }
    }
    MultipartForm form;
    for (const auto &[name, value] : fields) {
        form.addField(name, value);
    }
    form.addFile(item->fileDataName(), QFileInfo(fileName).fileName(), mimeTypeOfFileName(fileName), data);
    HTTPClient::Request request;
    request.method = "POST";
    request.url = url;
    for (const auto &[name, value] : item->headerData()) {
        if (!name.isEmpty()) {
            request.headers.append({name.toUtf8(), value.toUtf8()});
        }
    }
    request.body = HTTPBody::multipart(form);
    request.expect = HTTPClient::Expect::JSON;
    m_client->send(request, [item, completion](const HTTPResult &result) {
        if (!result.ok()) {
            completion(QString(), KPLImageHostReply::errorDescription(result));
            return;
        }
        const QString value = valueAtResponseURLPath(result.json, item->responseURLPath());
        if (value.isEmpty()) {
            // A prefix alone is no image address.
            completion(QString(), filled("The reply has no image address at \"%@\".", item->responseURLPath()));
            return;
        }
        completion(item->responsePrefix() + value, QString());
    });
}

// ---- Qiniu ---------------------------------------------------------------------------------------

QString KPLImagesUploadManager::qiniuObjectKey(const KPLImagesUploadServiceItem &item, const QString &fileName,
                                               const QDate &today)
{
    const QString name = QFileInfo(fileName).fileName();
    if (item.extData().contains(QLatin1String(KPLImagesUploadServiceItem::kNoDatePrefixKey))) {
        return name;
    }
    return today.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('-') + name;
}

QString KPLImagesUploadManager::generateQiniuTokenWithServiceItem(const KPLImagesUploadServiceItem &item,
                                                                  const QString &key, qint64 nowSeconds)
{
    if (item.serviceKey().isEmpty() || item.serviceValue().isEmpty()) {
        return {};
    }
    const qint64 now = nowSeconds >= 0 ? nowSeconds : QDateTime::currentSecsSinceEpoch();
    const QJsonObject policy{{QStringLiteral("scope"), item.fileDataName() + QLatin1Char(':') + key},
                             {QStringLiteral("deadline"), now + 43200}};
    const QByteArray encodedPolicy = urlSafeBase64(QJsonDocument(policy).toJson(QJsonDocument::Compact));
    const QByteArray sign = urlSafeBase64(
        QMessageAuthenticationCode::hash(encodedPolicy, item.serviceValue().toUtf8(), QCryptographicHash::Sha1));
    return item.serviceKey() + QLatin1Char(':') + QString::fromLatin1(sign) + QLatin1Char(':')
        + QString::fromLatin1(encodedPolicy);
}

void KPLImagesUploadManager::uploadImagesToQiniuWithData(const QByteArray &data, const QString &fileName,
                                                         Completion completion)
{
    const KPLImagesUploadServiceItemPtr item = m_serviceItem;
    const QUrl url(item->apiURL().trimmed());
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        completion(QString(), filled("The upload address \"%@\" is not a web address.", item->apiURL()));
        return;
    }
    const QString key = qiniuObjectKey(*item, fileName, QDate::currentDate());
    const QString token = generateQiniuTokenWithServiceItem(*item, key);
    if (token.isEmpty()) {
        completion(QString(), KPLLocalizedString(QStringLiteral("The Qiniu account has no access key or secret key.")));
        return;
    }
    MultipartForm form;
    form.addField(QStringLiteral("key"), key);
    form.addField(QStringLiteral("token"), token);
    form.addFile(QStringLiteral("file"), QFileInfo(fileName).fileName(), mimeTypeOfFileName(fileName), data);
    m_client->post(url, HTTPBody::multipart(form), HTTPClient::Expect::JSON, [item, token, completion](const HTTPResult &result) {
        if (!result.ok()) {
            completion(QString(), KPLImageHostReply::errorDescription(result, {token}));
            return;
        }
        const QString storedKey = result.json.toObject().value(QStringLiteral("key")).toString();
        if (storedKey.isEmpty()) {
            completion(QString(), KPLLocalizedString(QStringLiteral("The reply of Qiniu has no key.")));
            return;
        }
        completion(item->responsePrefix() + storedKey
                       + item->extData().value(QLatin1String(KPLImagesUploadServiceItem::kImgSuffixKey)).toString(),
                   QString());
    });
}

// ---- UpYun ---------------------------------------------------------------------------------------

QString KPLImagesUploadManager::upYunURLPrefix(const KPLImagesUploadServiceItem &item)
{
    QString prefix = item.responsePrefix();
    if (prefix.isEmpty()) {
        prefix = QStringLiteral("https://%1.%2/").arg(item.fileDataName(),
                                                    ServiceConfiguration::shared().value(QStringLiteral("upyun.bucketDomain")));
    }
    if (prefix.endsWith(QLatin1Char('/'))) {
        prefix.chop(1);
    }
    return prefix;
}

void KPLImagesUploadManager::uploadImagesToUPYunWithData(const QByteArray &data, const QString &fileName,
                                                         Completion completion)
{
    const KPLImagesUploadServiceItemPtr item = m_serviceItem;
    const QVariantMap ext = item->extData();
    const QString saveKey = ext.contains(QLatin1String(KPLImagesUploadServiceItem::kImgSaveKeyKey))
        ? ext.value(QLatin1String(KPLImagesUploadServiceItem::kImgSaveKeyKey)).toString()
        : QLatin1String(kDefaultUpYunSaveKey);
    m_upYun->uploadWithBucket(item->fileDataName(), item->serviceKey(), item->serviceValue(), data, fileName, saveKey,
                              [item, completion](const QJsonObject &reply, const QString &error) {
                                  if (!error.isEmpty()) {
                                      completion(QString(), error);
                                      return;
                                  }
                                  const QString path = reply.value(QStringLiteral("url")).toString();
                                  if (path.isEmpty()) {
                                      completion(QString(), KPLLocalizedString(QStringLiteral("The reply of UpYun has no url.")));
                                      return;
                                  }
                                  completion(upYunURLPrefix(*item) + path
                                                 + item->extData().value(QLatin1String(KPLImagesUploadServiceItem::kImgSuffixKey)).toString(),
                                             QString());
                              });
}
