#pragma once

#include "publish/KPLOAuthDelegate.h"
#include "publish/EvernoteSessions.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "upload/core/KPLImagesUploadServiceManager.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class BloggerClient;
class EvernoteSession;
class OAuthTokenClient;
class KPLOAuthWindowController;
class KPLTumblrClient;
class QWidget;
class WordPressComClient;

// The accounts the Publishing pane adds by signing in instead of through a dialog: WordPress.com
// and Imgur in a sign-in sheet with a web view; Blogger, Google Photos (OAuth 2), Tumblr and
// Evernote (OAuth 1.0a, through the run's note-service sessions) in the user's own browser,
// coming back to a loopback address. Each sign-in adds its
// accounts, or refreshes the stored token of an account already there, with every token in the
// keyring only; a forged, refused or failed sign-in adds nothing and says why.
//
// Every OAuth 2 authorization carries a `state` of its own, random per attempt, and the callback
// must bring it back. Addresses, client ids and secrets come from the run's ServiceConfiguration
// ("wpcom.", "google.", "imgur.", "tumblr." keys); a service without a client id is "not set up".
//
// The pane owns one of these, gives it the window its sheets open on and refreshes its lists when
// told that accounts were added; the managers and the Tumblr client are the application
// delegate's unless others were set.
// Main thread only; network answers arrive on it.
class KPLAccountSignInFlows : public QObject, public KPLOAuthDelegate
{
    Q_OBJECT
public:
    // The pending sign-in kinds.
    static constexpr quint64 kWordPressCOM = KPLPublishingServiceTypeWordPressCOM; // 11
    static constexpr quint64 kBlogger = KPLPublishingServiceTypeBlogger;           // 17
    static constexpr quint64 kTumblr = KPLPublishingServiceTypeTumblr;             // 20
    static constexpr quint64 kGooglePhotos = KPLImagesUploadServiceTypeGooglePhotos; // 200
    static constexpr quint64 kImgur = KPLImagesUploadServiceTypeImgur;               // 201
    // The scheme of the Tumblr callback the running program is handed.
    static constexpr const char *kTumblrURLScheme = "vornapp";

    // `window` answers the window the sign-in sheets open on (null while there is none).
    explicit KPLAccountSignInFlows(std::function<QWidget *()> window, QObject *parent = nullptr);
    ~KPLAccountSignInFlows() override;

    // ---- Collaborators ----
    void setPublishingServiceManager(KPLPublishingServiceManager *manager) { m_publishing = manager; }
    void setImagesUploadServiceManager(KPLImagesUploadServiceManager *manager) { m_images = manager; }
    void setTumblrClient(KPLTumblrClient *client) { m_tumblrClient = client; }
    // The run's note-service sessions Evernote accounts sign in through (none: "not set up").
    void setEvernoteSessions(EvernoteSessions *sessions) { m_evernoteSessions = sessions; }
    KPLPublishingServiceManager *publishingServiceManager() const;
    KPLImagesUploadServiceManager *imagesUploadServiceManager() const;
    KPLTumblrClient *tumblrClient() const;
    // Opens a sign-in sheet on the pane's window; presentSheetForWindow unless replaced (the
    // developer tool and tests watch or drive the sheets through it).
    using SheetPresenter = std::function<void(KPLOAuthWindowController *sheet, QWidget *window)>;
    void setSheetPresenter(SheetPresenter presenter) { m_presenter = std::move(presenter); }

    // ---- Pending sign-in kinds ----
    quint64 nowClickServiceType() const { return m_nowClickServiceType; }
    void setNowClickServiceType(quint64 type) { m_nowClickServiceType = type; }
    quint64 nowClickImageUploadServiceType() const { return m_nowClickImageUploadServiceType; }
    void setNowClickImageUploadServiceType(quint64 type) { m_nowClickImageUploadServiceType = type; }

    // ---- The sign-in sheets, made on first use and kept ----
    KPLOAuthWindowController *wordpressCOMWC();
    KPLOAuthWindowController *bloggerWC();
    KPLOAuthWindowController *imgUploadImgurWC();
    KPLOAuthWindowController *imgUploadGoogleWC();
    KPLOAuthWindowController *tumblrWC();
    // The sheets made so far.
    QList<KPLOAuthWindowController *> signInSheets() const;

    // ---- Add actions (sender: the clicked control) ----
    Q_INVOKABLE void addWordpressComServicesAction(QObject *sender = nullptr);
    Q_INVOKABLE void addBloggerServicesAction(QObject *sender = nullptr);
    Q_INVOKABLE void addImgUploadImgurAction(QObject *sender = nullptr);
    Q_INVOKABLE void addImgUploadGooglePhotosAction(QObject *sender = nullptr);
    // Disables the sender until the sign-in has ended.
    Q_INVOKABLE void addTumblrOAuthServicesAction(QObject *sender = nullptr);
    // Evernote (code 15) and Evernote China (16): the application delegate's session signs in in
    // the user's browser; the sender is usable again after one second whatever happens.
    Q_INVOKABLE void addEvernoteServicesAction(QObject *sender = nullptr);
    Q_INVOKABLE void addEvernoteChinaServicesAction(QObject *sender = nullptr);

    // ---- Sign-in sheet delegate ----
    void oauthViewControllerDidCancel(KPLOAuthWindowController *sheet) override;
    // "Error:" with the failure's description.
    void oauthViewController(KPLOAuthWindowController *sheet, const KPLOAuthError &error) override;
    // Runs the parse step of the sheet's pending kind, then clears both pending kinds.
    void oauthViewController(KPLOAuthWindowController *sheet, const QUrl &callbackURL) override;

    // ---- The code-for-token steps ----
    void doParseWordpressCOMOAuthCallback(const QUrl &url);
    void doParseBloggerOAuthCallback(const QUrl &url);
    void doParseImgUpladGooglePhotosOAuthCallback(const QUrl &url);
    void doParseImgUploadImgurOAuthCallback(const QUrl &url);

    // ---- Existence checks over the managers' current lists ----
    // An account of code 11 with the same blog id; its stored token becomes `token` first. False
    // with `error` set also when that token could not be stored.
    bool checkWordpressCOMBlogExsit(const KPLPublishingServiceItem &item, const QString &token,
                                    QString *storeError = nullptr);
    // Every code-17 account of the same Google user gets `token`, up to the first one with the same
    // blog id, which answers true. Store failures are collected in `storeErrors`.
    bool checkBloggerBlogExsit(const KPLPublishingServiceItem &item, const QString &token,
                               QStringList *storeErrors = nullptr);
    // The first image account of the same code and `serviceKey`; its stored token becomes `token`.
    bool checkImagesUploadExsit(const KPLImagesUploadServiceItem &item, const QString &token,
                                QString *storeError = nullptr);
    // The code-20 account of the same user name (`exString1`) and blog name, or null.
    KPLPublishingServiceItemPtr checkTumblrBlogExsit(const KPLPublishingServiceItem &item);
    // An account of code 15 or 16 whose `serviceKey` is the session's host.
    bool checkEvernoteSessionExsit(EvernoteSession *session);

    // ---- Building blocks ----
    // A new random `state` (43 URL-safe characters).
    static QString makeState();
    // `base` with the pairs appended to its query, names and values percent-encoded.
    static QUrl urlWithQuery(const QString &base, const QList<QPair<QString, QString>> &pairs);
    // The base URL with `path` after it.
    static QUrl joinedURL(const QString &base, const QString &path);

signals:
    // A sheet delivered a callback address to the flows.
    void callbackDelivered(KPLOAuthWindowController *sheet, const QUrl &url);
    // A sign-in ended: accounts added, a message shown, or the user cancelled.
    void signInFinished();
    // Accounts were added to (or refreshed in) the publishing list, or to the image-hosting list:
    // the pane shows the list again.
    void servicesListChanged();
    void imagesUploadServicesListChanged();

private:
    struct GoogleTokens {
        QString accessToken;
        QString refreshToken;
    };

    KPLOAuthWindowController *makeSheet(int mode);
    // The sheet kept in `slot`, made (in `mode`) when there is none.
    KPLOAuthWindowController *sheetIn(QPointer<KPLOAuthWindowController> &slot, int mode);
    void present(KPLOAuthWindowController *sheet);
    bool startBrowserSheet(KPLOAuthWindowController *sheet, const QString &state);
    void startPending(quint64 publishingKind, quint64 imageKind);
    bool checkConfigured(const QStringList &keys, const QString &serviceName);
    // Sends the user to Google's consent page for `scopes` (the sheet waits on a loopback address)
    // as the pending sign-in of `kind`.
    void startGoogleSignIn(quint64 kind, KPLOAuthWindowController *sheet, const QStringList &scopes);
    // The code of a callback whose state is the one expected for `kind`; empty (and the sign-in
    // finished, with "Error:" for a foreign state) otherwise.
    QString codeFromCallback(const QUrl &url, quint64 kind);
    void exchangeGoogleCode(quint64 kind, const QString &code,
                            std::function<void(const GoogleTokens &tokens, const QJsonObject &profile)> next);
    void handleTumblrCallback(const QUrl &url);
    void tumblrSignedIn(QPointer<QObject> sender);
    void addTumblrBlogs(const QJsonObject &response);
    void addEvernoteAccount(bool china, QObject *sender);
    // Adds an image account (after the existence check) with its refresh token in the keyring.
    void addImageAccount(const KPLImagesUploadServiceItemPtr &item, const QString &refreshToken);

    void alert(const QString &message, const QString &info);
    void alertError(const QString &info);
    void finish();
    // "Error:" with `info`, and the sign-in ends.
    void endWithError(const QString &info);
    // "Error:" that signing in to `serviceName` is not set up in this build, and the sign-in ends.
    void endNotSetUp(const QString &serviceName);
    static void setSenderEnabled(QObject *sender, bool enabled);
    static QString missingFieldText(const QString &field);

    std::function<QWidget *()> m_window;
    QPointer<KPLPublishingServiceManager> m_publishing;
    QPointer<KPLImagesUploadServiceManager> m_images;
    KPLTumblrClient *m_tumblrClient = nullptr;
    QPointer<EvernoteSessions> m_evernoteSessions;
    SheetPresenter m_presenter;
    OAuthTokenClient *m_tokens; // the code-for-token steps
    // The calls a sign-in makes with its new token.
    std::unique_ptr<WordPressComClient> m_wordpressCOM;
    std::unique_ptr<BloggerClient> m_blogger;

    quint64 m_nowClickServiceType = 0;
    quint64 m_nowClickImageUploadServiceType = 0;
    // The state each pending kind's authorization was sent with, and the redirect address the
    // Google token request must repeat.
    QHash<quint64, QString> m_states;
    QHash<quint64, QString> m_redirects;

    QPointer<KPLOAuthWindowController> m_wordpressCOMWC;
    QPointer<KPLOAuthWindowController> m_bloggerWC;
    QPointer<KPLOAuthWindowController> m_imgUploadImgurWC;
    QPointer<KPLOAuthWindowController> m_imgUploadGoogleWC;
    QPointer<KPLOAuthWindowController> m_tumblrWC;
};
