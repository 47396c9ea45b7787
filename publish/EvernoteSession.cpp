#include "publish/EvernoteSession.h"

#include "publish/KPLOAuthWindowController.h"
#include "publish/core/KPLTumblrClient.h"
#include "core/LocalizedStrings.h"
#include "core/net/HTTPClient.h"
#include "core/net/ServiceConfiguration.h"
#include "platform/keychain/SecretStore.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

using LocalizedText::loc;

QString failureText(const HTTPResult &result)
{
    if (!result.ok()) {
        return result.errorDescription;
    }
    return loc("The service answered with HTTP status %@.").replace(QStringLiteral("%@"), QString::number(result.status));
}

} // namespace

EvernoteSession::EvernoteSession(QObject *parent) : QObject(parent), m_http(new HTTPClient(this))
{
}

EvernoteSession::~EvernoteSession()
{
    if (m_sheet) {
        m_sheet->setDelegate(nullptr);
    }
}

KPLOAuthWindowController *EvernoteSession::signInSheet() const
{
    return m_sheet;
}

std::shared_ptr<EvernoteSession> EvernoteSession::makeConfigured(bool china)
{
    const ServiceConfiguration &configuration = ServiceConfiguration::shared();
    auto session = std::make_shared<EvernoteSession>();
    session->setHost(configuration.value(china ? QStringLiteral("evernote.chinaHost") : QStringLiteral("evernote.host")));
    session->setConsumerKey(configuration.value(QStringLiteral("evernote.consumerKey")));
    session->setConsumerSecret(configuration.value(QStringLiteral("evernote.consumerSecret")));
    return session;
}

bool EvernoteSession::isConfigured() const
{
    const QString scheme = m_baseURL.scheme();
    return !m_consumerKey.isEmpty() && !m_consumerSecret.isEmpty() && !m_baseURL.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

QString EvernoteSession::host() const
{
    const QString name = m_baseURL.host();
    return m_baseURL.port() >= 0 ? name + QLatin1Char(':') + QString::number(m_baseURL.port()) : name;
}

QUrl EvernoteSession::endpoint(const QString &path) const
{
    QString text = m_baseURL.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return QUrl(text + path, QUrl::StrictMode);
}

EvernoteSession::Credentials EvernoteSession::credentials(QString *error) const
{
    Credentials credentials;
    const std::shared_ptr<SecretStore> store = SecretStore::shared();
    if (!store || host().isEmpty()) {
        return credentials;
    }
    const SecretStore::ReadResult read = store->read(QLatin1String(kKeychainService), host());
    if (!read.ok) {
        if (error) {
            *error = read.error;
        }
        return credentials;
    }
    if (!read.found) {
        return credentials;
    }
    const QJsonObject object = QJsonDocument::fromJson(read.secret.toUtf8()).object();
    credentials.token = object.value(QLatin1String("token")).toString();
    credentials.noteStoreUrl = QUrl(object.value(QLatin1String("noteStoreUrl")).toString(), QUrl::StrictMode);
    credentials.expires = object.value(QLatin1String("expires")).toInteger();
    if (!isAcceptableNoteStoreUrl(credentials.noteStoreUrl)) {
        credentials.token.clear();
    }
    return credentials;
}

bool EvernoteSession::isAuthenticated()
{
    const Credentials stored = credentials();
    return !stored.token.isEmpty()
        && (stored.expires <= 0 || stored.expires > QDateTime::currentMSecsSinceEpoch());
}

bool EvernoteSession::hasStoredSignIn() const
{
    const std::shared_ptr<SecretStore> store = SecretStore::shared();
    return store && !host().isEmpty() && store->read(QLatin1String(kKeychainService), host()).found;
}

void EvernoteSession::logout()
{
    if (const std::shared_ptr<SecretStore> store = SecretStore::shared(); store && !host().isEmpty()) {
        store->remove(QLatin1String(kKeychainService), host());
    }
}

bool EvernoteSession::isAcceptableNoteStoreUrl(const QUrl &url) const
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    // A plain-http note store only for a plain-http service (a stand-in on this machine).
    return scheme == QLatin1String("http") && m_baseURL.scheme() == QLatin1String("http");
}

// ---- Sign-in ----

void EvernoteSession::authenticateWithWindow(QWidget *window, Completion completion)
{
    cancelAuthentication();
    m_completion = std::move(completion);
    const quint64 generation = ++m_generation;
    if (!isConfigured()) {
        finish(false, false,
               loc("Signing in to %@ is not set up in this build of Vorn.").replace(QStringLiteral("%@"), QStringLiteral("Evernote")));
        return;
    }
    m_window = window;
    if (!m_sheet) {
        m_sheet = new KPLOAuthWindowController(QUrl(), QString(), this, KPLOAuthWindowController::Mode::Browser, this);
        connect(m_sheet, &KPLOAuthWindowController::cancelled, this, [this] {
            if (isAuthenticating()) {
                m_http->cancelAll();
                finish(false, true, QString());
            }
        });
    }
    QString error;
    if (!m_sheet->startLoopbackRedirect(QStringLiteral("oauth_token"), QString(), &error)) {
        finish(false, false, error);
        return;
    }
    HTTPClient::Request request;
    request.method = "POST";
    request.url = endpoint(QStringLiteral("/oauth"));
    const OAuth1Signer signer(m_consumerKey, m_consumerSecret);
    signer.sign(request, {{QStringLiteral("oauth_callback"), m_sheet->loopbackRedirectURL()}});
    m_http->send(request, [this, generation](const HTTPResult &result) {
        if (generation != m_generation || !isAuthenticating()) {
            return;
        }
        if (!result.ok() || result.status < 200 || result.status > 299) {
            finish(false, false, failureText(result));
            return;
        }
        const QHash<QString, QString> fields = KPLTumblrClient::formFields(result.body);
        m_requestToken = fields.value(QStringLiteral("oauth_token"));
        m_requestTokenSecret = fields.value(QStringLiteral("oauth_token_secret"));
        if (m_requestToken.isEmpty()) {
            finish(false, false, loc("The service gave no request token."));
            return;
        }
        QUrl authorize = endpoint(QStringLiteral("/OAuth.action"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("oauth_token"), QString::fromLatin1(QUrl::toPercentEncoding(m_requestToken)));
        authorize.setQuery(query);
        m_sheet->setLoopbackExpectedValue(m_requestToken);
        m_sheet->setAuthorizationURL(authorize);
        if (m_presenter) {
            m_presenter(m_sheet, m_window);
        } else {
            m_sheet->presentSheetForWindow(m_window);
        }
    });
}

void EvernoteSession::cancelAuthentication()
{
    if (!isAuthenticating()) {
        return;
    }
    m_http->cancelAll();
    if (m_sheet && m_sheet->isPresented()) {
        m_sheet->dismissSheet();
    }
    finish(false, true, QString());
}

void EvernoteSession::finish(bool ok, bool cancelled, const QString &error)
{
    ++m_generation;
    m_requestToken.clear();
    m_requestTokenSecret.clear();
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion) {
        completion(ok, cancelled, error);
    }
}

void EvernoteSession::oauthViewControllerDidCancel(KPLOAuthWindowController *)
{
}

void EvernoteSession::oauthViewController(KPLOAuthWindowController *, const KPLOAuthError &error)
{
    if (isAuthenticating()) {
        m_http->cancelAll();
        finish(false, false, error.description);
    }
}

void EvernoteSession::oauthViewController(KPLOAuthWindowController *sheet, const QUrl &callbackURL)
{
    if (!isAuthenticating() || m_requestToken.isEmpty()) {
        return;
    }
    emit callbackDelivered(sheet, callbackURL);
    const QUrlQuery query(callbackURL);
    const QString token = query.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
    const QString verifier = query.queryItemValue(QStringLiteral("oauth_verifier"), QUrl::FullyDecoded);
    if (token != m_requestToken) {
        finish(false, false, loc("The sign-in came back for another request."));
        return;
    }
    if (verifier.isEmpty()) {
        // The user declined at the service.
        finish(false, false, loc("The sign-in was not approved."));
        return;
    }
    requestAccessToken(verifier);
}

void EvernoteSession::requestAccessToken(const QString &verifier)
{
    const quint64 generation = m_generation;
    HTTPClient::Request request;
    request.method = "POST";
    request.url = endpoint(QStringLiteral("/oauth"));
    const OAuth1Signer signer(m_consumerKey, m_consumerSecret, m_requestToken, m_requestTokenSecret);
    signer.sign(request, {{QStringLiteral("oauth_verifier"), verifier}});
    m_http->send(request, [this, generation](const HTTPResult &result) {
        if (generation != m_generation || !isAuthenticating()) {
            return;
        }
        if (!result.ok() || result.status < 200 || result.status > 299) {
            finish(false, false, failureText(result));
            return;
        }
        const QHash<QString, QString> fields = KPLTumblrClient::formFields(result.body);
        const QString token = fields.value(QStringLiteral("oauth_token"));
        const QUrl noteStoreUrl(fields.value(QStringLiteral("edam_noteStoreUrl")), QUrl::StrictMode);
        if (token.isEmpty() || !isAcceptableNoteStoreUrl(noteStoreUrl)) {
            finish(false, false, loc("The service gave no usable sign-in."));
            return;
        }
        const QJsonObject stored{
            {QStringLiteral("token"), token},
            {QStringLiteral("noteStoreUrl"), noteStoreUrl.toString(QUrl::FullyEncoded)},
            {QStringLiteral("expires"), fields.value(QStringLiteral("edam_expires")).toLongLong()},
        };
        QString error;
        const std::shared_ptr<SecretStore> store = SecretStore::shared();
        if (!store || !store->write(QLatin1String(kKeychainService), host(),
                                    QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)), &error)) {
            finish(false, false, loc("Save Access Token Error:") + QLatin1Char(' ') + error);
            return;
        }
        finish(true, false, QString());
    });
}
