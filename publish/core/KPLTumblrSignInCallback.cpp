#include "publish/core/KPLTumblrSignInCallback.h"

#include <QUrlQuery>

void KPLTumblrSignInCallback::beginSignIn(const QString &requestToken, Completion completion)
{
    if (m_completion) {
        finish(false, QString(), QString());
    }
    m_requestToken = requestToken;
    m_completion = std::move(completion);
}

void KPLTumblrSignInCallback::cancelSignIn()
{
    if (m_completion) {
        finish(false, QString(), QString());
    }
}

bool KPLTumblrSignInCallback::handleIncomingURL(const QUrl &url)
{
    if (!m_completion || url.host().compare(QLatin1String("tumblr-authorize"), Qt::CaseInsensitive) != 0) {
        return false;
    }
    const QUrlQuery query(url);
    if (query.isEmpty()) {
        finish(false, QString(), QString());
        return false;
    }
    const QString token = query.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
    if (m_requestToken.isEmpty() || token != m_requestToken) {
        return false; // not the sign-in we started: leave it to the other handlers
    }
    finish(true, token, query.queryItemValue(QStringLiteral("oauth_verifier"), QUrl::FullyDecoded));
    return true;
}

void KPLTumblrSignInCallback::finish(bool ok, const QString &token, const QString &verifier)
{
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    m_requestToken.clear();
    if (completion) {
        completion(ok, token, verifier);
    }
}
