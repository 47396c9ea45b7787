/*
 * Talks to one WordPress.com site over REST and translates between its JSON and plain result
 * structs. The site's calls share a path: apiURL() builds the address from m_blogId, an unusable
 * address goes to failLater(), and otherwise m_calls sends the request and a handler fills the
 * result or an error from describe(). site() stands apart, taking its blog id and token as
 * arguments. The publish job's two overrides are thin adapters over the public uploadMedia() and
 * sendPost(), and rely on setBlogId(), setAccessToken() and setPost() having been called first.
 */
#include "publish/core/WordPressComClient.h"

#include "publish/core/BlogServiceSupport.h"
#include "core/net/MultipartForm.h"
#include "core/net/ServiceConfiguration.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using Support = BlogServiceSupport;

// Reads an id that may arrive as a number or as text: 42 and "42" both give 42. Text that is not a
// whole number, and values of other types, give 0, which categories() then treats as no id.
qint64 integerOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        return value.toVariant().toLongLong();
    }
    if (value.isString()) {
        return value.toString().toLongLong();
    }
    return 0;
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

} // namespace

WordPressComClient::WordPressComClient() = default;

WordPressComClient::~WordPressComClient() = default;

// The token is needed in two places: the header goes out with the calls made through m_calls, and
// m_accessToken lets describe() name the text that an error must not show. Changing one without
// the other would break that pairing.
void WordPressComClient::setAccessToken(const QString &token)
{
    m_accessToken = token;
    m_calls.http().setHeader("Authorization", "BEARER " + token.toUtf8());
}

// With blog id 12, "/categories/?number=900" becomes "/rest/v1.1/sites/12/categories/?number=900".
// arg() runs before the path is appended, so percent escapes in a post id are not mistaken for
// placeholders. Callers test the returned URL with isValid() and read *error only when it is
// invalid.
QUrl WordPressComClient::apiURL(const QString &pathAndQuery, QString *error) const
{
    return Support::serviceURL(QStringLiteral("wpcom.apiHost"),
                               QStringLiteral("/rest/v1.1/sites/%1").arg(m_blogId) + pathAndQuery, error);
}

QString WordPressComClient::describe(const HTTPResult &result) const
{
    return Support::errorText(result, Support::Service::WordPressCOM, {m_accessToken});
}

// ---- Categories ------------------------------------------------------------------------------------

quint64 WordPressComClient::categories(std::function<void(const CategoriesResult &)> completion)
{
    QString error;
    const QUrl url = apiURL(QStringLiteral("/categories/?number=900"), &error);
    if (!url.isValid()) {
        // Handing the error to failLater() keeps the completion out of this call, so a caller has
        // the returned call number before its completion runs.
        return m_calls.failLater(error, std::move(completion));
    }
    HTTPClient::Request request;
    request.url = url;
    request.expect = HTTPClient::Expect::JSON;
    return m_calls.send(request, [this, completion = std::move(completion)](const HTTPResult &result) {
        CategoriesResult answer;
        if (!result.ok()) {
            answer.error = describe(result);
            completion(answer);
            return;
        }
        const QJsonValue list = result.json.toObject().value(QLatin1String("categories"));
        // toArray() gives an empty array for a missing or differently typed value, so the loop
        // below can't tell "no categories" from "no list". This flag keeps the two apart.
        answer.listed = list.isArray();
        for (const QJsonValue &value : list.toArray()) {
            const QJsonObject category = value.toObject();
            const qint64 id = integerOf(category.value(QLatin1String("ID")));
            const qint64 parent = integerOf(category.value(QLatin1String("parent")));
            QString name = category.value(QLatin1String("name")).toString();
            if (name.isEmpty()) {
                name = category.value(QLatin1String("description")).toString();
            }
            // The two ids treat 0 differently: an own id of 0 becomes an empty text, while a
            // parent of 0 stays "0" as the mark of a top-level category. A row with "ID": "7" and
            // "parent": 0 gives "7" and "0".
            answer.categories.append({id > 0 ? QString::number(id) : QString(), QString::number(parent), name});
        }
        completion(answer);
    });
}

// ---- A published post ------------------------------------------------------------------------------

quint64 WordPressComClient::post(const QString &postId, std::function<void(const PostInfo &)> completion)
{
    QString error;
    // The id is passed through pathSegment() because it becomes part of the path; sendPost() does
    // the same when editing.
    const QUrl url = apiURL(QStringLiteral("/posts/") + Support::pathSegment(postId), &error);
    if (!url.isValid()) {
        return m_calls.failLater(error, std::move(completion));
    }
    HTTPClient::Request request;
    request.url = url;
    request.expect = HTTPClient::Expect::JSON;
    return m_calls.send(request, [this, completion = std::move(completion)](const HTTPResult &result) {
        PostInfo info;
        if (!result.ok()) {
            info.error = describe(result);
            completion(info);
            return;
        }
        // A successful reply that is not an object is no error here: found stays false and the
        // fields below keep their defaults, so callers have to look at both error and found.
        info.found = result.json.isObject();
        const QJsonObject post = result.json.toObject();
        const QJsonValue categories = post.value(QLatin1String("categories"));
        // The names are the object's keys, in the sorted order keys() returns. An empty object
        // gives a present but empty list, whereas an array or a missing field leaves the optional
        // unset.
        if (categories.isObject()) {
            info.categoryNames = categories.toObject().keys();
        }
        const QJsonValue tags = post.value(QLatin1String("tags"));
        // Unlike categoryNames, tags is a plain list, so a missing field and an empty object look
        // the same to the caller.
        if (tags.isObject()) {
            info.tags = tags.toObject().keys();
        }
        if (post.contains(QLatin1String("date"))) {
            const QDateTime date = QDateTime::fromString(post.value(QLatin1String("date")).toString(), Qt::ISODate);
            if (date.isValid()) {
                info.date = date;
            }
        }
        // The optional is set whenever the key exists, even if its value is null or not text; the
        // slug is then empty rather than unset. As an example of the decoding, "caf%C3%A9" becomes
        // "café".
        if (post.contains(QLatin1String("slug"))) {
            info.slug = QUrl::fromPercentEncoding(post.value(QLatin1String("slug")).toString().toUtf8());
        }
        if (post.contains(QLatin1String("title"))) {
            info.title = post.value(QLatin1String("title")).toString();
        }
        info.published = post.value(QLatin1String("status")).toString() == QLatin1String("publish");
        completion(info);
    });
}

// ---- Images ----------------------------------------------------------------------------------------

quint64 WordPressComClient::uploadMedia(const QStringList &paths, std::function<void(const MediaResult &)> completion)
{
    QString error;
    const QUrl url = apiURL(QStringLiteral("/media/new"), &error);
    MultipartForm form;
    QStringList unreadable;
    // The loop goes on past a file that fails, so the user learns of all the unreadable files at
    // once instead of one per attempt.
    for (const QString &path : paths) {
        QString reason;
        if (!form.addFileWithPath(QStringLiteral("media[]"), path, &reason)) {
            unreadable << reason;
        }
    }
    if (!url.isValid() || !unreadable.isEmpty()) {
        // A bad address takes precedence over unreadable files: only its error is reported when
        // both occur.
        return m_calls.failLater(url.isValid() ? unreadable.join(QLatin1Char('\n')) : error, std::move(completion));
    }
    HTTPClient::Request request;
    request.method = "POST";
    request.url = url;
    request.body = HTTPBody::multipart(form);
    request.expect = HTTPClient::Expect::JSON;
    return m_calls.send(request, [this, completion = std::move(completion)](const HTTPResult &result) {
        MediaResult answer;
        if (!result.ok()) {
            answer.error = describe(result);
            completion(answer);
            return;
        }
        for (const QJsonValue &element : result.json.toObject().value(QLatin1String("media")).toArray()) {
            const QJsonValue address = element.toObject().value(QLatin1String("URL"));
            // An element without a text address still takes up a slot. Dropping it would shift the
            // later addresses, and the publish job's uploadMedia() pairs them with files by
            // position.
            answer.addresses.append(address.isString() ? std::optional<QString>(address.toString()) : std::nullopt);
        }
        completion(answer);
    });
}

// ---- Posts -----------------------------------------------------------------------------------------

quint64 WordPressComClient::sendPost(const Post &post, const QString &postId,
                                     std::function<void(const PostResult &)> completion)
{
    QString error;
    // An empty postId is what selects creation, so an edit must come with a real id.
    const QUrl url = apiURL(postId.isEmpty() ? QStringLiteral("/posts/new") : QStringLiteral("/posts/") + Support::pathSegment(postId),
                            &error);
    if (!url.isValid()) {
        return m_calls.failLater(error, std::move(completion));
    }
    // The whole set of fields is sent for new posts and edits alike, including those that are
    // empty. Category ids 3 and 8 travel as "3,8".
    const HTTPBody::Fields fields{
        {QStringLiteral("title"), post.title},
        {QStringLiteral("content"), post.content},
        {QStringLiteral("type"), QStringLiteral("post")},
        {QStringLiteral("date"), post.date},
        {QStringLiteral("status"), post.published ? QStringLiteral("publish") : QStringLiteral("draft")},
        {QStringLiteral("categories"), post.categoryIds.join(QLatin1Char(','))},
        {QStringLiteral("tags"), post.tags},
        {QStringLiteral("slug"), post.slug},
    };
    HTTPClient::Request request;
    request.method = "POST";
    request.url = url;
    request.body = HTTPBody::form(fields);
    request.expect = HTTPClient::Expect::JSON;
    return m_calls.send(request, [this, completion = std::move(completion)](const HTTPResult &result) {
        PostResult answer;
        if (!result.ok()) {
            answer.error = describe(result);
            completion(answer);
            return;
        }
        const QJsonValue id = result.json.toObject().value(QLatin1String("ID"));
        // The id keeps the kind the service used: 57 becomes a qint64 and "57" a text. A missing,
        // empty or differently typed "ID" leaves postId invalid with no error set, so callers have
        // to check it.
        if (id.isDouble()) {
            answer.postId = QVariant(qint64(id.toVariant().toLongLong()));
        } else if (id.isString() && !id.toString().isEmpty()) {
            answer.postId = QVariant(id.toString());
        }
        completion(answer);
    });
}

// ---- Sign-in ---------------------------------------------------------------------------------------

quint64 WordPressComClient::site(qint64 blogId, const QString &token, std::function<void(const SiteResult &)> completion)
{
    // The id and token come from the arguments and the members stay untouched, so a sign-in can
    // look up a site before the client is set up for it.
    HTTPClient::Request request;
    request.url = joinedURL(ServiceConfiguration::shared().value(QStringLiteral("wpcom.apiHost")),
                            QStringLiteral("/rest/v1.1/sites/%1/").arg(blogId));
    request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    request.expect = HTTPClient::Expect::JSON;
    return m_calls.send(request, [completion = std::move(completion)](const HTTPResult &result) {
        SiteResult answer;
        if (!result.ok()) {
            answer.error = result.errorDescription;
            completion(answer);
            return;
        }
        // Success has its own flag because a site may come back with an empty name and
        // description.
        answer.ok = true;
        const QJsonObject site = result.json.toObject();
        answer.name = site.value(QLatin1String("name")).toString();
        answer.description = site.value(QLatin1String("description")).toString();
        completion(answer);
    });
}

// ---- The publish job's client ----

void WordPressComClient::uploadMedia(const QList<BlogPublishMedia> &media, UploadDone done)
{
    QStringList paths;
    for (const BlogPublishMedia &file : media) {
        paths << file.path;
    }
    // The list is captured by value because the reply arrives after this function, and perhaps the
    // caller's list, has gone.
    uploadMedia(paths, [media, done = std::move(done)](const MediaResult &result) {
        BlogUploadResult uploaded;
        uploaded.errorText = result.error;
        // The reply's addresses are the files' in order; a shorter list leaves the rest local.
        for (qsizetype i = 0; i < result.addresses.size() && i < media.size(); ++i) {
            // Files without a source have no key to be looked up by, so their addresses are left
            // out. With three files and a reply of one address and one non-text entry, only the
            // first file is mapped.
            if (result.addresses[i] && !media[i].source.isEmpty()) {
                uploaded.addresses.insert(media[i].source, *result.addresses[i]);
            }
        }
        done(uploaded);
    });
}

void WordPressComClient::sendPost(const QString &body, bool isUpdate, const QString &postId, PostDone done)
{
    // Works on a copy, so pendingPost() still returns what setPost() stored and a repeated send
    // starts from the same fields.
    Post post = m_post;
    post.content = body;
    // The id counts only for an update; a new post passes an empty one even if the job supplied an
    // id, since sendPost() would otherwise edit.
    sendPost(post, isUpdate ? postId : QString(), [done = std::move(done)](const PostResult &result) {
        BlogPostResult posted;
        posted.errorText = result.error;
        posted.postId = result.postId;
        done(posted);
    });
}
