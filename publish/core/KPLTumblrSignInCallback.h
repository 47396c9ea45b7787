#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The callback half of a Tumblr sign-in: it waits for the "tumblr-authorize" URL that belongs to
// the sign-in it started.
//
// A URL is consumed only while a sign-in is pending, only once, and only when its "oauth_token"
// equals the request token issued for that sign-in; the completion then gets the verifier. A
// callback URL with an empty query while a sign-in is pending fails that sign-in (and is not
// consumed). Every other URL is answered false and left alone.
class KPLTumblrSignInCallback
{
public:
    virtual ~KPLTumblrSignInCallback() = default;

    // ok, oauth_token, oauth_verifier
    using Completion = std::function<void(bool ok, const QString &token, const QString &verifier)>;

    // Starts waiting for the callback of the sign-in that was issued `requestToken`; a sign-in
    // that was still pending is failed first.
    void beginSignIn(const QString &requestToken, Completion completion);
    bool isSignInPending() const { return static_cast<bool>(m_completion); }
    // Gives up the pending sign-in (reported as failed).
    void cancelSignIn();

    // True when the URL was consumed as the callback of the pending sign-in; the URL handler offers
    // every URL handed to the running program here first.
    bool handleIncomingURL(const QUrl &url);

private:
    void finish(bool ok, const QString &token, const QString &verifier);

    QString m_requestToken;
    Completion m_completion;
};
