#pragma once

#include "upload/core/KPLImagesUploadServiceItem.h"

#include <QByteArray>
#include <QDate>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class HTTPClient;
class KPLAccessTokenCache;
class KPLUpYunFormClient;

// Uploads one image (bytes and a file name) to one image-hosting account and hands back the
// image's public URL, or why there is none. One protocol per service:
// - Imgur (201): the image as the body of POST <imgur.apiHost>/3/image, with a bearer token; the
//   URL is the reply's data.link.
// - Google Photos (200): the image as the body of POST to the photo-album feed
//   (<googlePhotos.host>/data/feed/api/user/default/albumid/default?imgmax=d); the URL is the src
//   of the Atom entry's content.
// - custom (202): a multipart form to the account's address (its form fields, then the file
//   part `fileDataName`) with its header fields; the URL is `responsePrefix` followed by the text
//   found along `responseURLPath` in the JSON reply.
// - Qiniu (203): a multipart form with the object key ("yyyy-MM-dd-" and the file name unless the
//   account says "noDatePrefix") and an upload token made here; the URL is `responsePrefix`, the
//   reply's key and the account's "imgSuffix".
// - UpYun (204): the host's form upload (KPLUpYunFormClient); the URL is the account's prefix (or
//   the bucket's default domain), the stored path and "imgSuffix".
// Imgur and Google Photos take an access token from the run's token cache (made from the refresh
// token in the keyring when needed); a host that turns the token down (401 or 403) gets one
// upload again with a renewed token.
//
// An address reaches the completion only as KPLImageHostReply::usableImageAddress makes it: a host
// that answers with anything but a plain http or https address fails the upload with "the reply
// holds no usable image address", so a hostile reply never enters a document.
//
// Every failure completes with a sentence saying why, never with nothing. The completion runs
// once, on the main thread; it runs before uploadImageWithData returns when nothing could be sent
// (an unknown kind of account, no refresh token). An uploader owned by a shared pointer keeps
// itself alive until its uploads have completed. cancel() aborts the uploads under way: nothing
// more of them is sent and their completions never run. Main thread only.
class KPLImagesUploadManager : public QObject, public std::enable_shared_from_this<KPLImagesUploadManager>
{
    Q_OBJECT
public:
    // Exactly one of the two is set: the public URL of the uploaded image, or why there is none
    // (a sentence the caller shows under "Error:").
    using Completion = std::function<void(const QString &url, const QString &error)>;

    static constexpr const char *kDefaultUpYunSaveKey = "/{year}/{mon}/{day}/{filename}{.suffix}";

    explicit KPLImagesUploadManager(KPLImagesUploadServiceItemPtr serviceItem = nullptr, QObject *parent = nullptr);
    ~KPLImagesUploadManager() override;

    KPLImagesUploadServiceItemPtr serviceItem() const { return m_serviceItem; }
    void setServiceItem(KPLImagesUploadServiceItemPtr item) { m_serviceItem = std::move(item); }

    // The tokens used for Imgur and Google Photos; the run's cache unless one was set.
    void setTokenCache(KPLAccessTokenCache *cache) { m_tokens = cache; }
    KPLAccessTokenCache &tokenCache();
    // The run's access-token cache (by `serviceValue`).
    static KPLAccessTokenCache &dicGoogleAccessTokenCache();

    // Starts the upload of `data` named `fileName` and returns; `completion` runs once, on the main
    // thread. (Virtual: a stand-in host that answers out of order or refuses named files takes
    // its place in the editor's tests and the developer tool.)
    virtual void uploadImageWithData(const QByteArray &data, const QString &fileName, Completion completion);

    // Aborts every upload started so far (also those still waiting for an access token): no
    // further request of theirs is sent and their completions never run. Later uploads run as usual.
    void cancel();

    // The per-service steps (uploadImageWithData picks one by the account's code).
    void uploadImagesToImgurWithData(const QByteArray &data, const QString &fileName, Completion completion);
    void uploadImagesToGooglePhotosWithData(const QByteArray &data, const QString &fileName, Completion completion);
    void uploadImagesToCustomWithData(const QByteArray &data, const QString &fileName, Completion completion);
    void uploadImagesToQiniuWithData(const QByteArray &data, const QString &fileName, Completion completion);
    void uploadImagesToUPYunWithData(const QByteArray &data, const QString &fileName, Completion completion);
    // The Imgur and Google Photos uploads with an access token in hand; a refused token is renewed
    // and the upload sent once more.
    void doUploadImagesToImgurWithToken(const QString &token, const QByteArray &data, const QString &fileName,
                                        Completion completion);
    void doUploadImagesToGooglePhotosWithToken(const QString &token, const QByteArray &data, const QString &fileName,
                                               Completion completion);

    // ---- The pieces, public for the sheets and tests ----
    // The Qiniu upload token "<access key>:<sign>:<policy>": the policy {"scope": "<bucket>:<key>",
    // "deadline": now + 12 hours} in URL-safe Base64 without line breaks, the sign the URL-safe
    // Base64 HMAC-SHA1 of that text keyed with the secret key. Empty when the account lacks a key.
    // `nowSeconds` below 0 means the current time.
    static QString generateQiniuTokenWithServiceItem(const KPLImagesUploadServiceItem &item, const QString &key,
                                                     qint64 nowSeconds = -1);
    // The Qiniu object key of a file uploaded on `today`.
    static QString qiniuObjectKey(const KPLImagesUploadServiceItem &item, const QString &fileName, const QDate &today);
    // The first text reached by walking `path` ("data/url") through the reply: a missing step is
    // passed over, an object is entered, a text ends the walk, any other value leaves the level
    // as it is. Empty when no text is reached.
    static QString valueAtResponseURLPath(const QJsonValue &reply, const QString &path);
    // The src of the content element of an Atom entry; empty when there is none or the text is not
    // such XML (document type declarations are refused).
    static QString photoURLFromAtomEntry(const QByteArray &xml);
    // Where an UpYun account's images are: its prefix, else its bucket's default domain, without
    // a trailing "/".
    static QString upYunURLPrefix(const KPLImagesUploadServiceItem &item);
    // The MIME type of a file name's extension; "application/octet-stream" when it has none.
    static QByteArray mimeTypeOfFileName(const QString &fileName);
    static QUrl imgurUploadURL();
    static QUrl googlePhotosUploadURL();

private:
    enum class TokenService { Imgur, GooglePhotos };
    void uploadWithAccessToken(TokenService service, const QByteArray &data, const QString &fileName, Completion completion);
    void sendWithToken(TokenService service, const QString &token, const QByteArray &data, const QString &fileName,
                       bool mayRenew, Completion completion);
    // The completion, holding this uploader alive until it has run; dropped once cancel() ran.
    Completion keepingAlive(Completion completion);
    // Whether cancel() ran since `generation` was current.
    bool cancelledSince(quint64 generation) const { return m_generation != generation; }

    KPLImagesUploadServiceItemPtr m_serviceItem;
    KPLAccessTokenCache *m_tokens = nullptr;
    HTTPClient *m_client;
    KPLUpYunFormClient *m_upYun;
    quint64 m_generation = 0;
};

using KPLImagesUploadManagerPtr = std::shared_ptr<KPLImagesUploadManager>;
