#pragma once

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
class MediumClient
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

private:
    QString describe(const HTTPResult &result) const;

    BlogServiceCalls m_calls;
    QString m_token;
};
