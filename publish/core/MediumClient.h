#pragma once

#include "publish/core/BlogPublishClient.h"
#include "publish/core/BlogServiceCalls.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The Medium API (version 1) with an integration token: the token's user, one image upload and a
// new post. Every call carries "Authorization: Bearer <token>"; the host is the configuration
// value "medium.apiHost".
//
// Every error is a text for the user ("Request failed with status 401: ..." with Medium's own
// words, or the failure's description), never showing the token. Completions run on a later turn
// of the event loop, failures known before sending too; a cancelled call's completion never runs.
// Main thread only.
//
// As the publish job's client it needs the API's address before anything is sent, uploads each file
// (one request per file, all at once; a failed one adds its description and a space to the
// answer's error text) and sends the post set with setPost() (read from the sheet's fields once,
// when Publish is pressed) with the job's body as its content. Medium posts are always new: the
// job's update and post id are not read.
class MediumClient : public BlogPublishClient
{
public:
    MediumClient();
    ~MediumClient();

    // The token the uploads and posts carry.
    void setToken(const QString &token);
    QString token() const { return m_token; }

    // Why nothing can be sent in this build (no address for the API); empty when it can.
    static QString apiAddressError();

    // ---- The token's user ----
    struct UserResult {
        QString error; // a refused token (401, 403) is named as such
        std::optional<QJsonObject> data; // the answer's "data" when it is an object
    };
    // GET "/v1/me" with `token` (not the one set).
    quint64 me(const QString &token, std::function<void(const UserResult &result)> completion);

    // ---- Images ----
    struct ImageResult {
        QString error;
        QString address;
    };
    // POST "/v1/images": a multipart form with the file as its one "image" part.
    quint64 uploadImage(const QString &path, std::function<void(const ImageResult &result)> completion);

    // ---- Posts ----
    struct Post {
        QString userId;
        QString title;
        QString content; // HTML
        QString canonicalUrl;
        QStringList tags;
        QString publishStatus; // "public", "draft" or "unlisted"
        QString license;
    };
    struct PostResult {
        QString error;
        QString url; // the post's address ("data" "url"); empty when there is none
    };
    // POST "/v1/users/<userId>/posts" as JSON.
    quint64 sendPost(const Post &post, std::function<void(const PostResult &result)> completion);

    void cancel(quint64 call) { m_calls.cancel(call); }
    void cancelAll() { m_calls.cancelAll(); }
    int runningCount() const { return m_calls.runningCount(); }

    // ---- The publish job's client ----
    // The post the job's next sendPost() sends (its content is the job's body).
    void setPost(const Post &post) { m_post = post; }
    const Post &pendingPost() const { return m_post; }
    // Ready when the build has the API's address; apiAddressError() otherwise.
    void prepare(PrepareDone done) override;
    // The first address of a file shown twice is the one the answer keeps.
    void uploadMedia(const QList<BlogPublishMedia> &media, UploadDone done) override;
    void sendPost(const QString &body, bool isUpdate, const QString &postId, PostDone done) override;
    // Stops every call under way.
    void cancel() override { cancelAll(); }

private:
    QString describe(const HTTPResult &result) const;

    BlogServiceCalls m_calls;
    Post m_post;
    QString m_token;
};
