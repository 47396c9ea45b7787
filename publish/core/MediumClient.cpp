#include "publish/core/MediumClient.h"

#include "publish/core/BlogServiceSupport.h"
#include "core/LocalizedStrings.h"
#include "core/net/MultipartForm.h"

#include <QJsonArray>

#include <memory>

namespace {

using Support = BlogServiceSupport;

using LocalizedText::loc;

QUrl apiURL(const QString &path, QString *error)
{
    return Support::serviceURL(QStringLiteral("medium.apiHost"), path, error);
}

} // namespace

MediumClient::MediumClient() = default;

MediumClient::~MediumClient() = default;

void MediumClient::setToken(const QString &token)
{
    m_token = token;
    m_calls.http().setHeader("Authorization", "Bearer " + token.toUtf8());
}

QString MediumClient::apiAddressError()
{
    QString error;
    return apiURL(QStringLiteral("/v1/me"), &error).isValid() ? QString() : error;
}

QString MediumClient::describe(const HTTPResult &result) const
{
    return Support::errorText(result, Support::Service::Medium, {m_token});
}

// ---- The token's user ------------------------------------------------------------------------------

quint64 MediumClient::me(const QString &token, std::function<void(const UserResult &)> completion)
{
    QString error;
    const QUrl url = apiURL(QStringLiteral("/v1/me"), &error);
    if (!url.isValid()) {
        return m_calls.failLater(error, std::move(completion));
    }
    HTTPClient::Request request;
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
    request.expect = HTTPClient::Expect::JSON;
    return m_calls.send(request, [token, completion = std::move(completion)](const HTTPResult &result) {
        UserResult answer;
        if (!result.ok()) {
            answer.error = result.status == 401 || result.status == 403
                ? loc("The integration Token is invalid or has been revoked.")
                : Support::errorText(result, Support::Service::Medium, {token});
            completion(answer);
            return;
        }
        const QJsonValue data = result.json.toObject().value(QLatin1String("data"));
        if (data.isObject()) {
            answer.data = data.toObject();
        }
        completion(answer);
    });
}

// ---- Images ----------------------------------------------------------------------------------------

quint64 MediumClient::uploadImage(const QString &path, std::function<void(const ImageResult &)> completion)
{
    QString error;
    const QUrl url = apiURL(QStringLiteral("/v1/images"), &error);
    if (!url.isValid()) {
        return m_calls.failLater(error, std::move(completion));
    }
    MultipartForm form;
    QString reason;
    if (!form.addFileWithPath(QStringLiteral("image"), path, &reason)) {
        return m_calls.failLater(reason, std::move(completion));
    }
    HTTPClient::Request request;
    request.method = "POST";
    request.url = url;
    request.body = HTTPBody::multipart(form);
    request.expect = HTTPClient::Expect::JSON;
    return m_calls.send(request, [this, completion = std::move(completion)](const HTTPResult &result) {
        ImageResult answer;
        const QJsonValue address = result.json.toObject().value(QLatin1String("data")).toObject().value(QLatin1String("url"));
        if (!result.ok()) {
            answer.error = describe(result);
        } else if (address.isString() && !address.toString().isEmpty()) {
            answer.address = address.toString();
        } else {
            answer.error = loc("An image upload gave no image address.");
        }
        completion(answer);
    });
}

// ---- Posts -----------------------------------------------------------------------------------------

quint64 MediumClient::sendPost(const Post &post, std::function<void(const PostResult &)> completion)
{
    QString error;
    const QUrl url = apiURL(QStringLiteral("/v1/users/%1/posts").arg(Support::pathSegment(post.userId)), &error);
    if (!url.isValid()) {
        return m_calls.failLater(error, std::move(completion));
    }
    QJsonArray tags;
    for (const QString &tag : post.tags) {
        tags.append(tag);
    }
    const QJsonObject body{
        {QStringLiteral("title"), post.title},
        {QStringLiteral("contentFormat"), QStringLiteral("html")},
        {QStringLiteral("content"), post.content},
        {QStringLiteral("canonicalUrl"), post.canonicalUrl},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("publishStatus"), post.publishStatus},
        {QStringLiteral("license"), post.license},
    };
    HTTPClient::Request request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + m_token.toUtf8()}};
    request.body = HTTPBody::json(body);
    request.expect = HTTPClient::Expect::JSON;
    return m_calls.send(request, [this, completion = std::move(completion)](const HTTPResult &result) {
        PostResult answer;
        if (!result.ok()) {
            answer.error = describe(result);
            completion(answer);
            return;
        }
        answer.url = result.json.toObject().value(QLatin1String("data")).toObject().value(QLatin1String("url")).toString();
        completion(answer);
    });
}

// ---- The publish job's client ----

namespace {

// What is left to do of one group of image uploads.
struct MediumUploadGroup {
    qsizetype pending = 0;
    QVariantMap addresses;
    QString errors; // each failure's description followed by a space
    BlogPublishClient::UploadDone done;
};

} // namespace

void MediumClient::prepare(PrepareDone done)
{
    // Without the API's address neither an image nor the post can go: stop before any upload.
    done(apiAddressError());
}

void MediumClient::uploadMedia(const QList<BlogPublishMedia> &media, UploadDone done)
{
    if (media.isEmpty()) {
        done({});
        return;
    }
    auto group = std::make_shared<MediumUploadGroup>();
    group->pending = media.size();
    group->done = std::move(done);
    for (const BlogPublishMedia &file : media) {
        uploadImage(file.path, [group, source = file.source](const ImageResult &result) {
            if (!result.error.isEmpty()) {
                group->errors += result.error + QLatin1Char(' ');
            } else if (!group->addresses.contains(source)) {
                group->addresses.insert(source, result.address);
            }
            if (--group->pending == 0) {
                group->done({group->addresses, group->errors});
            }
        });
    }
}

void MediumClient::sendPost(const QString &body, bool, const QString &, PostDone done)
{
    Post post = m_post;
    post.content = body;
    sendPost(post, [done = std::move(done)](const PostResult &result) {
        BlogPostResult posted;
        posted.errorText = result.error;
        posted.address = result.url;
        done(posted);
    });
}
