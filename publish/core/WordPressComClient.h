#pragma once

#include "publish/core/BlogPublishClient.h"
#include "publish/core/BlogServiceCalls.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// The WordPress.com REST API (version 1.1) of one site: its categories, a published post, one
// upload of many images, new and edited posts, and the site lookup of a sign-in. The site's
// calls carry "Authorization: BEARER <access token>"; the host is the configuration value
// "wpcom.apiHost".
//
// Every error is a text for the user ("Request failed with status 401: ..." with the service's own
// words, or the failure's description), never showing the access token. Completions run on a
// later turn of the event loop, failures known before sending too; a cancelled call's completion
// never runs. Main thread only.
//
// As the publish job's client it uploads the document's files in one request and sends the post
// set with setPost() (read from the sheet's fields once, when Publish is pressed), the job's body
// as its content; an update edits the post the job names.
class WordPressComClient : public BlogPublishClient
{
public:
    WordPressComClient();
    ~WordPressComClient();

    // The site the calls go to and the access token they carry.
    void setBlogId(qint64 blogId) { m_blogId = blogId; }
    qint64 blogId() const { return m_blogId; }
    void setAccessToken(const QString &token);

    // ---- Categories ----
    struct Category {
        QString id;       // empty when the row has no positive "ID"
        QString parentId; // "0" for a top-level category
        QString name;     // "name", or "description" when the name is empty
    };
    struct CategoriesResult {
        QString error;
        bool listed = false; // the reply held a "categories" list
        QList<Category> categories;
    };
    // GET "/rest/v1.1/sites/<blog>/categories/?number=900".
    quint64 categories(std::function<void(const CategoriesResult &result)> completion);

    // ---- A published post ----
    struct PostInfo {
        QString error;
        bool found = false;                       // the reply was a JSON object
        std::optional<QStringList> categoryNames; // the keys of "categories" when it is an object
        QStringList tags;                         // the keys of "tags"
        std::optional<QDateTime> date;            // "date", when it reads as a date
        std::optional<QString> slug;              // "slug", percent escapes decoded
        std::optional<QString> title;
        bool published = false;                   // "status" is "publish"
    };
    // GET "/rest/v1.1/sites/<blog>/posts/<id>".
    quint64 post(const QString &postId, std::function<void(const PostInfo &info)> completion);

    // ---- Images ----
    struct MediaResult {
        QString error;
        // The "URL" of each element of the reply's "media", in order; none where it is not text.
        QList<std::optional<QString>> addresses;
    };
    // POST "/rest/v1.1/sites/<blog>/media/new": one multipart request, a "media[]" part per file in
    // order. Files that can't be read fail it before anything is sent, one line each.
    quint64 uploadMedia(const QStringList &paths, std::function<void(const MediaResult &result)> completion);

    // ---- Posts ----
    struct Post {
        QString title;
        QString content;
        QString date; // "yyyy-MM-dd'T'HH:mm:ssZZZ"
        bool published = true;
        QStringList categoryIds;
        QString tags; // comma-separated
        QString slug;
    };
    struct PostResult {
        QString error;
        QVariant postId; // the reply's "ID": a number (qint64) or a text; invalid when there is none
    };
    // POST "/rest/v1.1/sites/<blog>/posts/new", or "/posts/<postId>" to edit that post, as a form.
    quint64 sendPost(const Post &post, const QString &postId, std::function<void(const PostResult &result)> completion);

    // ---- The publish job's client ----
    // The post the job's next sendPost() sends (its content is the job's body).
    void setPost(const Post &post) { m_post = post; }
    const Post &pendingPost() const { return m_post; }
    // The files in one request; a reply with fewer addresses leaves the rest local.
    void uploadMedia(const QList<BlogPublishMedia> &media, UploadDone done) override;
    void sendPost(const QString &body, bool isUpdate, const QString &postId, PostDone done) override;
    // Stops every call under way.
    void cancel() override { cancelAll(); }

    // ---- Sign-in ----
    struct SiteResult {
        bool ok = false;
        QString error; // the failure's description
        QString name;
        QString description;
    };
    // GET "/rest/v1.1/sites/<blogId>/" with "Authorization: Bearer <token>".
    quint64 site(qint64 blogId, const QString &token, std::function<void(const SiteResult &result)> completion);

    void cancel(quint64 call) { m_calls.cancel(call); }
    void cancelAll() { m_calls.cancelAll(); }
    int runningCount() const { return m_calls.runningCount(); }

private:
    QUrl apiURL(const QString &pathAndQuery, QString *error) const;
    QString describe(const HTTPResult &result) const;

    BlogServiceCalls m_calls;
    Post m_post;
    qint64 m_blogId = 0;
    QString m_accessToken;
};
