#pragma once

#include "publish/KPLOAuthDelegate.h"
#include "core/net/OAuth1Signer.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class HTTPClient;
class KPLOAuthWindowController;
class QWidget;

// A sign-in to the note service (Evernote or Evernote China) in the user's browser, and the
// credentials it gave, kept only in the desktop keyring.
//
// Sign-in (OAuth 1.0a): "<base>/oauth" signed with the consumer pair and an oauth_callback that is
// a loopback address of the sign-in sheet gives a request token; the user approves at
// "<base>/OAuth.action?oauth_token=..." in the browser; the browser comes back to the loopback
// address, whose oauth_token must be the request token; "<base>/oauth" with the oauth_verifier,
// signed with the request token pair, gives the authentication token ("oauth_token"), the note
// store's address ("edam_noteStoreUrl") and the expiry ("edam_expires", ms since 1970).
//
// Stored under the keyring service "VornEvernoteSession", account host(): JSON {"token",
// "noteStoreUrl", "expires"}. The note-store address must be http(s); an https base takes only an
// https note store. Main thread only.
class EvernoteSession : public QObject, public KPLOAuthDelegate
{
    Q_OBJECT
public:
    static constexpr const char *kKeychainService = "VornEvernoteSession";

    struct Credentials {
        QString token;
        QUrl noteStoreUrl;
        qint64 expires = 0; // ms since 1970; 0 when the service gave none
    };

    explicit EvernoteSession(QObject *parent = nullptr);
    ~EvernoteSession() override;

    // The session of the run's configuration: "evernote.host" or "evernote.chinaHost", one
    // consumer pair for both.
    static std::shared_ptr<EvernoteSession> makeConfigured(bool china);

    // The service's base URL with scheme ("https://www.evernote.com").
    void setHost(const QString &baseURL) { m_baseURL = QUrl(baseURL); }
    QUrl baseURL() const { return m_baseURL; }
    void setConsumerKey(const QString &key) { m_consumerKey = key; }
    void setConsumerSecret(const QString &secret) { m_consumerSecret = secret; }
    bool isConfigured() const;

    // host[:port] of the base URL; it names the session's accounts ("serviceKey").
    QString host() const;
    // A stored, unexpired sign-in.
    bool isAuthenticated();
    // Something is stored for the host (a sign-in, expired or not).
    bool hasStoredSignIn() const;
    // Forgets the stored sign-in.
    void logout();

    // The stored credentials (empty token when there are none or the keyring could not be read).
    Credentials credentials(QString *error = nullptr) const;

    // Opens a sign-in sheet on `window`; ok: the credentials are stored; cancelled: the user
    // closed the sheet; otherwise `error` says why. The completion runs once. A sign-in still
    // running is ended (cancelled) first.
    using Completion = std::function<void(bool ok, bool cancelled, const QString &error)>;
    void authenticateWithWindow(QWidget *window, Completion completion);
    bool isAuthenticating() const { return static_cast<bool>(m_completion); }
    void cancelAuthentication();

    // How the sheet is opened (the developer tool and tests press "Continue in your browser").
    using SheetPresenter = std::function<void(KPLOAuthWindowController *sheet, QWidget *window)>;
    void setSheetPresenter(SheetPresenter presenter) { m_presenter = std::move(presenter); }
    KPLOAuthWindowController *signInSheet() const;

    // Whether a note-store address the service gave may receive the token.
    bool isAcceptableNoteStoreUrl(const QUrl &url) const;

    // KPLOAuthDelegate
    void oauthViewControllerDidCancel(KPLOAuthWindowController *sheet) override;
    void oauthViewController(KPLOAuthWindowController *sheet, const KPLOAuthError &error) override;
    void oauthViewController(KPLOAuthWindowController *sheet, const QUrl &callbackURL) override;

signals:
    // The browser came back with a callback address (of a sign-in in progress).
    void callbackDelivered(KPLOAuthWindowController *sheet, const QUrl &url);

private:
    QUrl endpoint(const QString &path) const;
    void finish(bool ok, bool cancelled, const QString &error);
    void requestAccessToken(const QString &verifier);

    QUrl m_baseURL;
    QString m_consumerKey;
    QString m_consumerSecret;
    HTTPClient *m_http;
    QPointer<KPLOAuthWindowController> m_sheet;
    QPointer<QWidget> m_window;
    SheetPresenter m_presenter;
    Completion m_completion;
    QString m_requestToken;
    QString m_requestTokenSecret;
    quint64 m_generation = 0;
};
