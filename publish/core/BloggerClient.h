#pragma once

#include "publish/core/BlogPublishClient.h"
#include "publish/core/BlogServiceCalls.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Google's calls for a Blogger blog: the access token traded for the account's refresh token, one
// image upload to the photo-album feed, new and replaced posts of the Blogger API (version 3), and
// the profile and blog list a sign-in reads after its token. The hosts are the configuration
// values "google.apiHost" and "googlePhotos.host"; the client pair "google.clientId" and
// "google.clientSecret".
//
// Every error of the publishing calls is a text for the user ("Request failed with status 401:
// ..." with Google's own words, or the failure's description), never showing the refresh or access
// token. Completions run on a later turn of the event loop, failures known before sending too; a
// cancelled call's completion never runs. Main thread only.
//
// As the publish job's client it trades the refresh token set with setRefreshToken() for an access
// token, uploads each file to the photo-album feed (one request per file), and sends the post set
// with setPost() (read from the sheet's fields once, when Publish is pressed) with the job's body as
// its content; an update replaces the post the job names. An upload that fails names its image;
// the images that went up are remembered (uploadedImages()) so that a retry need not send them again.
class BloggerClient : public BlogPublishClient
{
public:
    BloggerClient();
    ~BloggerClient();

    // The address of the image in a photo-feed Atom entry (its "content" element's "src"); empty
    // when there is none or the reply is not such XML (documents with a DTD are refused).
    static QString imageAddressInAtomEntry(const QByteArray &xml);

    // The token the uploads and posts carry; refreshAccessToken() sets it.
    QString accessToken() const { return m_accessToken; }
    void setAccessToken(const QString &token) { m_accessToken = token; }

    // ---- Token ----
    struct TokenResult {
        QString error;
        QString accessToken;
    };
    // POST "/oauth2/v3/token" with grant_type=refresh_token. A reply without an access token is
    // an error ("Google gave no access token." and Google's words). The token is kept.
    quint64 refreshAccessToken(const QString &refreshToken, std::function<void(const TokenResult &result)> completion);

    // ---- Images ----
    struct ImageResult {
        QString error; // why this image did not go up
        QString address;
    };
    // Why no image can go up in this build (no address for the photo-album feed); empty when they can.
    static QString photoFeedError();
    // POST the file's bytes to the photo-album feed (its name in "Slug", its type as the content
    // type), with the access token.
    quint64 uploadImage(const QString &path, std::function<void(const ImageResult &result)> completion);

    // ---- Posts ----
    struct Post {
        qint64 blogId = 0;
        QString title;
        QString content;
        QStringList labels;
        QString published; // "yyyy-MM-dd'T'HH:mm:ssZZZ"
        bool isPublished = true; // not a draft
    };
    struct PostResult {
        QString error;
        QString postId; // the reply's "id" (text or number); empty when there is none
    };
    // POST "/blogger/v3/blogs/<blog>/posts/?fetchImages=true&isDraft=..." for a new post, or PUT
    // "/blogger/v3/blogs/<blog>/posts/<postId>?fetchImages=true&publish=..&revert=.." to replace
    // that post, as JSON with the access token.
    quint64 sendPost(const Post &post, const QString &postId, std::function<void(const PostResult &result)> completion);

    // ---- Sign-in (errors: the failure's description) ----
    struct ProfileResult {
        bool ok = false;
        QString error;
        QJsonObject profile; // the answer: "id", "displayName", ...
    };
    // GET "/plus/v1/people/me" with `accessToken`.
    quint64 profile(const QString &accessToken, std::function<void(const ProfileResult &result)> completion);
    struct Blog {
        qint64 id = 0;
        QString name;
        QString url;
    };
    struct BlogsResult {
        bool ok = false;
        QString error;
        QList<Blog> blogs; // empty when the answer is not an object or has no "items"
    };
    // GET "/blogger/v3/users/self/blogs" with `accessToken`.
    quint64 blogs(const QString &accessToken, std::function<void(const BlogsResult &result)> completion);

    void cancel(quint64 call) { m_calls.cancel(call); }
    void cancelAll() { m_calls.cancelAll(); }
    int runningCount() const { return m_calls.runningCount(); }

    // ---- The publish job's client ----
    // The account's refresh token, traded for an access token before the uploads.
    void setRefreshToken(const QString &refreshToken) { m_publishRefreshToken = refreshToken; }
    // The post the job's next sendPost() sends (its content is the job's body).
    void setPost(const Post &post) { m_post = post; }
    const Post &pendingPost() const { return m_post; }
    // The sources of the files the job's uploads put up since forgetUploadedImages().
    const QSet<QString> &uploadedImages() const { return m_uploadedImages; }
    void forgetUploadedImages() { m_uploadedImages.clear(); }
    // The token trade.
    void prepare(PrepareDone done) override;
    // One request per file, all at once; the answer comes when every one has answered, with one
    // line "Upload image <name> error: <why>" per failed file, in the files' order.
    void uploadMedia(const QList<BlogPublishMedia> &media, UploadDone done) override;
    void sendPost(const QString &body, bool isUpdate, const QString &postId, PostDone done) override;
    // Stops every call under way.
    void cancel() override { cancelAll(); }

private:
    QString describe(const HTTPResult &result) const;

    BlogServiceCalls m_calls;
    QString m_publishRefreshToken;
    Post m_post;
    QSet<QString> m_uploadedImages;
    QString m_refreshToken; // the last one traded, kept out of error texts
    QString m_accessToken;
};
