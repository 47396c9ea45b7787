/*
 * Talks to Google for Blogger publishing: renews the access token, uploads images, sends posts,
 * and fetches a profile and the list of blogs for the sign-in. A publish goes through prepare,
 * uploadMedia and sendPost in that order, because the renewed token is kept in m_accessToken and
 * the later two put it in their headers. The sign-in calls take their token as an argument
 * instead. Requests go out through m_calls, which also delivers later the failures a single call
 * finds before sending. The publish functions wrap those single calls and turn their results into
 * the forms the publish job takes.
 */
#include "publish/core/BloggerClient.h"

#include "publish/core/BlogServiceSupport.h"
#include "core/LocalizedStrings.h"
#include "core/StringExt.h"
#include "core/net/ServiceConfiguration.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QXmlStreamReader>

#include <memory>

namespace {

using Support = BlogServiceSupport;

using LocalizedText::loc;

QString config(const char *key)
{
    return ServiceConfiguration::shared().value(QString::fromUtf8(key));
}

// The base URL with `path` after it (one slash between them), as the sign-in has always joined it.
QUrl joinedURL(const QString &base, const QString &path)
{
    QString text = base;
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return QUrl(text + path);
}

// A JSON number or a text of digits as a 64-bit integer (blog ids come both ways); 0 otherwise.
qint64 integerValue(const QJsonValue &value)
{
    // A number with a fraction gives 0, as does text that is not a whole number; any other type
    // reads as empty text and gives 0 too.
    if (value.isDouble()) {
        return value.toInteger();
    }
    return value.toString().toLongLong();
}

// A request for JSON that carries `token` as its bearer.
HTTPClient::Request bearerRequest(const QUrl &url, const QString &token)
{
    HTTPClient::Request request;
    request.url = url;
    request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    request.expect = HTTPClient::Expect::JSON;
    return request;
}

// A Slug header value: the file name with every byte outside printable ASCII, and "%", written as
// %XX (the header can then never be split or carry control characters).
QByteArray slugHeader(const QString &fileName)
{
    QByteArray out;
    for (const char c : fileName.toUtf8()) {
        // Plain char can be signed, and a byte such as 0xC3 would then compare as negative. "ä
        // b%.png" becomes "%C3%A4 b%25.png"; the space is printable and stays.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || byte == '%') {
            out += '%' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
        } else {
            out += char(byte);
        }
    }
    return out;
}

bool goodStatus(const HTTPResult &result)
{
    return result.ok() && result.status >= 200 && result.status <= 299;
}

} // namespace

BloggerClient::BloggerClient() = default;

BloggerClient::~BloggerClient() = default;

QString BloggerClient::imageAddressInAtomEntry(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Stops at a document type declaration, so entities declared there never reach the
        // address.
        if (token == QXmlStreamReader::DTD) {
            return QString();
        }
        // The first content element decides, at any depth and with any namespace prefix, since
        // name() is the local part. Without a src it gives an empty address, and malformed XML
        // before it ends the loop with the same result.
        if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("content")) {
            return reader.attributes().value(QLatin1String("src")).toString().trimmed();
        }
    }
    return QString();
}

QString BloggerClient::describe(const HTTPResult &result) const
{
    // A reply may repeat what was sent, so both kept tokens and the client secret are taken out of
    // the text.
    return Support::errorText(result, Support::Service::Google,
                              {m_refreshToken, m_accessToken,
                               ServiceConfiguration::shared().value(QStringLiteral("google.clientSecret"))});
}

// ---- Token -----------------------------------------------------------------------------------------

quint64 BloggerClient::refreshAccessToken(const QString &refreshToken, std::function<void(const TokenResult &)> completion)
{
    // Kept before anything can fail, because describe() needs it to take the token out of an error
    // text.
    m_refreshToken = refreshToken;
    QString error;
    const QUrl tokenURL = Support::serviceURL(QStringLiteral("google.apiHost"), QStringLiteral("/oauth2/v3/token"), &error);
    const ServiceConfiguration &configuration = ServiceConfiguration::shared();
    // Checked only with a valid address, so a missing address keeps its own message.
    if (tokenURL.isValid() && !configuration.isConfigured(QStringLiteral("google.clientId"))) {
        error = loc("Google sign-in is not set up in this build (it has no client id).");
    }
    if (!error.isEmpty()) {
        return m_calls.failLater(error, std::move(completion));
    }
    const HTTPBody::Fields form{
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("client_id"), configuration.value(QStringLiteral("google.clientId"))},
        {QStringLiteral("client_secret"), configuration.value(QStringLiteral("google.clientSecret"))},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
    };
    HTTPClient::Request request;
    request.method = "POST";
    request.url = tokenURL;
    request.body = HTTPBody::form(form);
    request.expect = HTTPClient::Expect::JSON;
    return m_calls.send(request, [this, refreshToken, completion = std::move(completion)](const HTTPResult &result) {
        TokenResult answer;
        if (!result.ok()) {
            answer.error = describe(result);
            completion(answer);
            return;
        }
        const QJsonValue token = result.json.toObject().value(QLatin1String("access_token"));
        if (!token.isString() || token.toString().isEmpty()) {
            // Going on would send the post without a token, or the images nowhere.
            answer.error = loc("Google gave no access token.");
            // errorText() reads the service's message only for a status outside 200-299, so it is
            // fetched directly for a reply that was taken as good.
            const QString message = Support::serviceMessage(
                result.json, result.body, Support::Service::Google,
                {refreshToken, ServiceConfiguration::shared().value(QStringLiteral("google.clientSecret"))});
            if (!message.isEmpty()) {
                answer.error += QLatin1Char(' ') + message;
            }
            completion(answer);
            return;
        }
        // Reached only with a usable token: a failed renewal leaves the earlier one in place.
        m_accessToken = token.toString();
        answer.accessToken = m_accessToken;
        completion(answer);
    });
}

// ---- Images ----------------------------------------------------------------------------------------

namespace {

QUrl photoFeedURL(QString *error)
{
    return BlogServiceSupport::serviceURL(QStringLiteral("googlePhotos.host"),
                                          QStringLiteral("/data/feed/api/user/default/albumid/default?imgmax=d"), error);
}

} // namespace

QString BloggerClient::photoFeedError()
{
    // Lets a group of uploads fail once with this text instead of once per image.
    QString error;
    return photoFeedURL(&error).isValid() ? QString() : error;
}

quint64 BloggerClient::uploadImage(const QString &path, std::function<void(const ImageResult &)> completion)
{
    QString error;
    const QUrl feed = photoFeedURL(&error);
    if (!feed.isValid()) {
        return m_calls.failLater(error, std::move(completion));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return m_calls.failLater(file.errorString(), std::move(completion));
    }
    const QFileInfo info(path);
    QByteArray type = StringExt::theMIMETypeByPathExtension(info.suffix()).toUtf8();
    if (type.isEmpty()) {
        type = "application/octet-stream";
    }
    HTTPClient::Request request;
    request.method = "POST";
    request.url = feed;
    request.headers = {{"Authorization", "Bearer " + m_accessToken.toUtf8()}, {"Slug", slugHeader(info.fileName())}};
    // The file is read whole into the request, so it is not needed on disk once this call returns.
    request.body = HTTPBody::raw(file.readAll(), type);
    return m_calls.send(request, [this, completion = std::move(completion)](const HTTPResult &result) {
        ImageResult answer;
        // The body is searched only after a good status, so an error reply can't supply an
        // address. A good status without an address is a failure of its own.
        answer.address = goodStatus(result) ? imageAddressInAtomEntry(result.body) : QString();
        if (!answer.address.isEmpty()) {
            // taken as it is
        } else if (!goodStatus(result)) {
            answer.error = describe(result);
        } else {
            answer.error = loc("the reply names no image address.");
        }
        completion(answer);
    });
}

// ---- Posts -----------------------------------------------------------------------------------------

quint64 BloggerClient::sendPost(const Post &post, const QString &postId, std::function<void(const PostResult &)> completion)
{
    // An empty post id makes a new post with POST, a given one changes that post with PUT.
    // isPublished is written as publish and revert for an update, but turned round as isDraft for
    // a new post: true gives isDraft=false.
    const bool update = !postId.isEmpty();
    // The post id goes in by the two-argument arg(), which fills both places in one pass. An id
    // "a/b" is encoded as "a%2Fb", and with chained arg() calls its "%2" would be taken for a
    // place still to fill.
    const QString path = update
        ? QStringLiteral("/blogger/v3/blogs/%1/posts/%2?fetchImages=true&%3")
              .arg(post.blogId)
              .arg(Support::pathSegment(postId), post.isPublished ? QStringLiteral("publish=true&revert=false")
                                                                  : QStringLiteral("publish=false&revert=true"))
        : QStringLiteral("/blogger/v3/blogs/%1/posts/?fetchImages=true&isDraft=%2")
              .arg(post.blogId)
              .arg(post.isPublished ? QStringLiteral("false") : QStringLiteral("true"));
    QString error;
    const QUrl url = Support::serviceURL(QStringLiteral("google.apiHost"), path, &error);
    if (!url.isValid()) {
        return m_calls.failLater(error, std::move(completion));
    }
    QJsonArray labels;
    for (const QString &label : post.labels) {
        labels.append(label);
    }
    const QJsonObject body{
        {QStringLiteral("title"), post.title},
        {QStringLiteral("content"), post.content},
        {QStringLiteral("kind"), QStringLiteral("blogger#post")},
        {QStringLiteral("labels"), labels},
        {QStringLiteral("published"), post.published},
        {QStringLiteral("blog"), QJsonObject{{QStringLiteral("id"), post.blogId}}},
    };
    HTTPClient::Request request;
    request.method = update ? "PUT" : "POST";
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + m_accessToken.toUtf8()}};
    request.body = HTTPBody::json(body);
    request.expect = HTTPClient::Expect::JSON;
    return m_calls.send(request, [this, completion = std::move(completion)](const HTTPResult &result) {
        PostResult answer;
        if (!result.ok()) {
            answer.error = describe(result);
            completion(answer);
            return;
        }
        // A reply that names no id is not a failure; postId then stays empty with no error.
        const QJsonValue id = result.json.toObject().value(QLatin1String("id"));
        if (id.isString()) {
            answer.postId = id.toString();
        } else if (id.isDouble()) {
            // Going through a 64-bit integer writes plain digits; formatting a large double would
            // give a form like "1.23e+18".
            answer.postId = QString::number(id.toVariant().toLongLong());
        }
        completion(answer);
    });
}

// ---- Sign-in ---------------------------------------------------------------------------------------

quint64 BloggerClient::profile(const QString &accessToken, std::function<void(const ProfileResult &)> completion)
{
    // Uses the token handed in and not m_accessToken, so it needs no earlier renewal. The error is
    // the plain description, without the service's message that describe() can add.
    const HTTPClient::Request request =
        bearerRequest(joinedURL(config("google.apiHost"), QStringLiteral("/plus/v1/people/me")), accessToken);
    return m_calls.send(request, [completion = std::move(completion)](const HTTPResult &result) {
        ProfileResult answer;
        answer.ok = result.ok();
        if (!answer.ok) {
            answer.error = result.errorDescription;
        } else {
            answer.profile = result.json.toObject();
        }
        completion(answer);
    });
}

quint64 BloggerClient::blogs(const QString &accessToken, std::function<void(const BlogsResult &)> completion)
{
    const HTTPClient::Request request =
        bearerRequest(joinedURL(config("google.apiHost"), QStringLiteral("/blogger/v3/users/self/blogs")), accessToken);
    return m_calls.send(request, [completion = std::move(completion)](const HTTPResult &result) {
        BlogsResult answer;
        answer.ok = result.ok();
        if (!answer.ok) {
            answer.error = result.errorDescription;
            completion(answer);
            return;
        }
        // A reply without "items" gives an empty list with ok set: having no blogs is not an
        // error. An id that can't be read becomes 0.
        for (const QJsonValue &value : result.json.toObject().value(QLatin1String("items")).toArray()) {
            const QJsonObject blog = value.toObject();
            answer.blogs.append({integerValue(blog.value(QLatin1String("id"))), blog.value(QLatin1String("name")).toString(),
                                 blog.value(QLatin1String("url")).toString()});
        }
        completion(answer);
    });
}

// ---- The publish job's client ----

namespace {

// What is left to do of one group of image uploads.
struct BloggerUploadGroup {
    // Set to the full count before the first upload starts; the answer that brings it to 0 reports
    // for the group.
    qsizetype pending = 0;
    QVariantMap addresses;
    QStringList failures; // one line per image, in the files' order; empty for those that went up
    BlogPublishClient::UploadDone done;
};

} // namespace

void BloggerClient::prepare(PrepareDone done)
{
    // An empty error means the token is stored. m_publishRefreshToken must be set before the run.
    refreshAccessToken(m_publishRefreshToken, [done = std::move(done)](const TokenResult &result) { done(result.error); });
}

void BloggerClient::uploadMedia(const QList<BlogPublishMedia> &media, UploadDone done)
{
    if (const QString error = photoFeedError(); !error.isEmpty()) {
        done({{}, error});
        return;
    }
    // With no uploads no completion would count down, and done would never run.
    if (media.isEmpty()) {
        done({});
        return;
    }
    // Shared by the completions, which outlive this call. A cancelled upload never answers, so
    // pending then stays above 0 and done is not called.
    auto group = std::make_shared<BloggerUploadGroup>();
    group->pending = media.size();
    // One slot per image, so the lines keep the files' order although answers can come in another.
    group->failures.resize(media.size());
    group->done = std::move(done);
    for (qsizetype i = 0; i < media.size(); ++i) {
        // Copied, because the answer comes when the caller's list may be gone.
        const BlogPublishMedia file = media[i];
        uploadImage(file.path, [this, group, i, file](const ImageResult &result) {
            if (!result.address.isEmpty() && !file.source.isEmpty()) {
                group->addresses.insert(file.source, result.address);
                m_uploadedImages.insert(file.source);
            } else if (!result.error.isEmpty()) {
                const QString name = file.filename.isEmpty() ? QFileInfo(file.path).fileName() : file.filename;
                // Both values go in at once, so a "%2" in a file name is not filled with the
                // error.
                group->failures[i] = loc("Upload image %1 error: %2").arg(name, result.error);
            }
            if (--group->pending > 0) {
                return;
            }
            // With three images of which the second failed, the slots are empty, one line, empty:
            // done gets the addresses that were recorded together with that one line, so a partial
            // success shows as both.
            QStringList failures = group->failures;
            failures.removeAll(QString()); // the images that went up
            group->done({group->addresses, failures.join(QLatin1Char('\n'))});
        });
    }
}

void BloggerClient::sendPost(const QString &body, bool isUpdate, const QString &postId, PostDone done)
{
    // A copy, so m_post keeps its own content and can serve a later send.
    Post post = m_post;
    post.content = body;
    // The other sendPost() knows an update only by a non-empty id, so a new post is given none
    // whatever postId holds, and an update needs one.
    sendPost(post, isUpdate ? postId : QString(), [done = std::move(done)](const PostResult &result) {
        BlogPostResult posted;
        posted.errorText = result.error;
        if (!result.postId.isEmpty()) {
            posted.postId = result.postId;
        }
        done(posted);
    });
}
