/*
 * Runs the interactive sign-ins that add publishing and image-upload accounts, from the button
 * press to the saved account. An add action checks the configuration, records the pending kind and
 * shows a sheet; the sheet's callback then picks the parse step for that kind, which trades the
 * code for tokens and refreshes a matching account or adds a new one. The pending kinds, states
 * and redirect addresses are shared by these steps, so startPending() comes before anything is
 * recorded. Tumblr and Evernote leave the token exchange to their own client or session and return
 * through a completion. A flow ends with signInFinished.
 */
#include "publish/KPLAccountSignInFlows.h"

#include "app/SharedServices.h"
#include "publish/EvernoteSession.h"
#include "publish/EvernoteSessions.h"
#include "publish/KPLOAuthWindowController.h"
#include "publish/core/BloggerClient.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "publish/core/KPLTumblrClient.h"
#include "publish/core/OAuthTokenClient.h"
#include "publish/core/WordPressComClient.h"
#include "app/AppOwners.h"
#include "app/DocumentOpener.h"
#include "app/KPLAlertPresenter.h"
#include "core/KPLUtilities.h"
#include "core/LocalizedStrings.h"
#include "core/StringExt.h"
#include "core/net/HTTPBody.h"
#include "core/net/ServiceConfiguration.h"
#include "upload/core/KPLImagesUploadServiceManager.h"

#include <QAction>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>

Q_LOGGING_CATEGORY(lcSignIn, "vorn.publish.signin")

namespace {

using LocalizedText::loc;

QString config(const char *key)
{
    return ServiceConfiguration::shared().value(QString::fromUtf8(key));
}

// A JSON number or a text of digits as a 64-bit integer (blog ids come both ways); 0 otherwise.
qint64 integerValue(const QJsonValue &value)
{
    if (value.isDouble()) {
        return value.toInteger();
    }
    // toLongLong() gives 0 unless the whole text is a number, so "12a" and a missing value both
    // read as 0.
    return value.toString().toLongLong();
}

// A JSON text, or a number written as text; empty otherwise.
QString textValue(const QJsonValue &value)
{
    // toString() of a JSON number is empty, so numbers are written out first: 1234 and "1234" both
    // give "1234" and compare equal as account keys.
    if (value.isDouble()) {
        return QString::number(value.toInteger());
    }
    return value.toString();
}

// What storing a token for an account already in the list did.
enum class SecretRefresh { Failed, Replaced, Added };

// Stores `token` as the secret of an account already in the list. An account that had no secret
// yet keeps none when that fails (`error` says why).
SecretRefresh refreshAccountSecret(KPLPublishingServiceManager *manager, KPLPublishingServiceItem &account,
                                   const QString &token, QString *error)
{
    // Read before the store, because an account without a keyring name may have one afterwards,
    // and the two cases could no longer be told apart.
    const bool hadAccount = !account.serviceValue().isEmpty();
    if (!manager->storeSecret(account, token, error)) {
        // Puts the empty value back, so that the account does not name a secret that was not
        // written.
        if (!hadAccount) {
            account.setServiceValue(QString());
        }
        return SecretRefresh::Failed;
    }
    // Added means that the item itself changed and the caller must save the list; Replaced changed
    // the stored secret alone.
    return hadAccount ? SecretRefresh::Replaced : SecretRefresh::Added;
}


} // namespace

// The window is given as a function and asked for when a sheet is shown, so it need not exist yet
// when this object is made.
KPLAccountSignInFlows::KPLAccountSignInFlows(std::function<QWidget *()> window, QObject *parent)
    : QObject(parent), m_window(std::move(window)), m_tokens(new OAuthTokenClient(this)),
      m_wordpressCOM(std::make_unique<WordPressComClient>()), m_blogger(std::make_unique<BloggerClient>())
{
}

KPLAccountSignInFlows::~KPLAccountSignInFlows()
{
    // The sheets are children and are deleted later, by the QObject destructor. Until then they
    // must not call a delegate whose own part is already destroyed.
    for (KPLOAuthWindowController *sheet : signInSheets()) {
        sheet->setDelegate(nullptr);
    }
    // The client is not owned here and can outlast this object, so a sign-in still running is
    // ended rather than left waiting for a sheet that is about to go.
    if (KPLTumblrClient *client = tumblrClient(); client && client->isAuthenticating()) {
        client->cancelAuthentication();
    }
}

// ---- Collaborators ----

KPLPublishingServiceManager *KPLAccountSignInFlows::publishingServiceManager() const
{
    // A manager set on this object comes before the running application's. The result is null when
    // there is neither, and callers have to check for that.
    if (m_publishing) {
        return m_publishing;
    }
    const AppOwners owners = AppOwners::ofRunningApplication();
    return owners.isEmpty() ? nullptr : owners.services->publishingServiceManager();
}

KPLImagesUploadServiceManager *KPLAccountSignInFlows::imagesUploadServiceManager() const
{
    if (m_images) {
        return m_images;
    }
    const AppOwners owners = AppOwners::ofRunningApplication();
    return owners.isEmpty() ? nullptr : owners.services->imagesUploadServiceManager();
}

KPLTumblrClient *KPLAccountSignInFlows::tumblrClient() const
{
    if (m_tumblrClient) {
        return m_tumblrClient;
    }
    const AppOwners owners = AppOwners::ofRunningApplication();
    return owners.isEmpty() ? nullptr : owners.services->tumblrClient();
}

// ---- Sheets ----

KPLOAuthWindowController *KPLAccountSignInFlows::makeSheet(int mode)
{
    // The sheet starts with empty addresses. The add action sets the authorization URL, and the
    // callback prefix or loopback redirect, before the sheet is presented.
    auto *sheet = new KPLOAuthWindowController(QUrl(), QString(), this, KPLOAuthWindowController::Mode(mode), this);
    connect(sheet, &KPLOAuthWindowController::cancelled, this, [this, sheet] {
        if (sheet == m_tumblrWC) {
            // The client's completion re-enables the button and ends the sign-in.
            if (KPLTumblrClient *client = tumblrClient(); client && client->isAuthenticating()) {
                // Returning here keeps signInFinished from being sent twice, because the
                // completion given in addTumblrOAuthServicesAction() calls finish() itself.
                client->cancelAuthentication();
                return;
            }
        }
        // With the states gone, a code that still arrives after the cancel fails the check in
        // codeFromCallback().
        m_states.clear();
        m_redirects.clear();
        finish();
    });
    return sheet;
}

KPLOAuthWindowController *KPLAccountSignInFlows::sheetIn(QPointer<KPLOAuthWindowController> &slot, int mode)
{
    // The slot is a QPointer: it reads as null once its sheet has been deleted, and a new sheet is
    // made then. Otherwise the same sheet serves the next sign-in as well.
    if (!slot) {
        slot = makeSheet(mode);
    }
    return slot;
}

KPLOAuthWindowController *KPLAccountSignInFlows::wordpressCOMWC()
{
    // WebView sheets go with a configured redirect address, handed over by
    // setOAuthCallbackPrefix(). Browser sheets go with a loopback address from
    // startLoopbackRedirect().
    return sheetIn(m_wordpressCOMWC, int(KPLOAuthWindowController::Mode::WebView));
}

KPLOAuthWindowController *KPLAccountSignInFlows::bloggerWC()
{
    return sheetIn(m_bloggerWC, int(KPLOAuthWindowController::Mode::Browser));
}

KPLOAuthWindowController *KPLAccountSignInFlows::imgUploadImgurWC()
{
    return sheetIn(m_imgUploadImgurWC, int(KPLOAuthWindowController::Mode::WebView));
}

// Kept apart from the Blogger sheet although both sign in to Google, because the callback is
// matched against the sheet as well as the pending kind.
KPLOAuthWindowController *KPLAccountSignInFlows::imgUploadGoogleWC()
{
    return sheetIn(m_imgUploadGoogleWC, int(KPLOAuthWindowController::Mode::Browser));
}

KPLOAuthWindowController *KPLAccountSignInFlows::tumblrWC()
{
    return sheetIn(m_tumblrWC, int(KPLOAuthWindowController::Mode::Browser));
}

// Lists the sheets that exist at the moment. Unlike the accessors above it makes none, which the
// destructor relies on.
QList<KPLOAuthWindowController *> KPLAccountSignInFlows::signInSheets() const
{
    QList<KPLOAuthWindowController *> sheets;
    for (KPLOAuthWindowController *sheet :
         {m_wordpressCOMWC.data(), m_bloggerWC.data(), m_imgUploadImgurWC.data(), m_imgUploadGoogleWC.data(),
          m_tumblrWC.data()}) {
        if (sheet) {
            sheets << sheet;
        }
    }
    return sheets;
}

void KPLAccountSignInFlows::present(KPLOAuthWindowController *sheet)
{
    // The window can be null, and both ways of presenting are then given null.
    QWidget *window = m_window ? m_window() : nullptr;
    if (m_presenter) {
        m_presenter(sheet, window);
    } else {
        sheet->presentSheetForWindow(window);
    }
}

// Makes the sheet listen on a loopback address that accepts a callback carrying this state. This
// comes before the authorization URL is built, because that URL has to contain the loopback
// address. On false the flow has already ended with an alert, so the caller just returns.
bool KPLAccountSignInFlows::startBrowserSheet(KPLOAuthWindowController *sheet, const QString &state)
{
    QString error;
    if (!sheet->startLoopbackRedirect(QStringLiteral("state"), state, &error)) {
        endWithError(error);
        return false;
    }
    return true;
}

// ---- Building blocks ----

QString KPLAccountSignInFlows::makeState()
{
    // The bytes are filled as eight 32-bit words, so the size must stay a multiple of 4 or the
    // tail would remain uninitialized. Base64 turns 32 bytes into 44 characters, one of them
    // padding; 43 are left, none of which needs escaping in a query.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl KPLAccountSignInFlows::urlWithQuery(const QString &base, const QList<QPair<QString, QString>> &pairs)
{
    QStringList parts;
    for (const auto &[name, value] : pairs) {
        // Encoding comes before joining, so an '&' or '=' inside a value cannot be read as a
        // separator.
        parts << HTTPBody::percentEncode(name) + QLatin1Char('=') + HTTPBody::percentEncode(value);
    }
    QString text = base;
    if (!parts.isEmpty()) {
        // A base that has a query already is extended: "/a?x=1" with the pair b, 2 gives
        // "/a?x=1&b=2", while "/a" gives "/a?b=2".
        text += (base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + parts.join(QLatin1Char('&'));
    }
    return QUrl(text);
}

QUrl KPLAccountSignInFlows::joinedURL(const QString &base, const QString &path)
{
    QString text = base;
    // Strips trailing slashes, so a base ending in "//" joined with "/oauth2/token" has a single
    // slash between them. The path must bring its own leading slash, as none is added.
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return QUrl(text + path);
}

void KPLAccountSignInFlows::startPending(quint64 publishingKind, quint64 imageKind)
{
    // One sign-in at a time: a kind left over from a cancelled sheet must not take the next
    // sheet's callback.
    m_nowClickServiceType = publishingKind;
    // Zero means that nothing of that group is pending. An add action passes a kind for at most
    // one of the two groups.
    m_nowClickImageUploadServiceType = imageKind;
    // States of an earlier sheet go as well, so a late answer to it cannot pass as the answer to
    // the new one.
    m_states.clear();
    m_redirects.clear();
}

bool KPLAccountSignInFlows::checkConfigured(const QStringList &keys, const QString &serviceName)
{
    // The first key that is not configured ends the flow with an alert and signInFinished. A
    // caller that gets false must return without calling finish() again.
    for (const QString &key : keys) {
        if (!ServiceConfiguration::shared().isConfigured(key)) {
            endNotSetUp(serviceName);
            return false;
        }
    }
    return true;
}

void KPLAccountSignInFlows::alert(const QString &message, const QString &info)
{
    // Without a running application there is nobody to show the alert, so the text goes to the log
    // instead.
    if (const AppOwners owners = AppOwners::ofRunningApplication(); !owners.isEmpty()) {
        owners.services->alertPresenter()->alertWithMessage(message, info);
    } else {
        qCWarning(lcSignIn) << message << info;
    }
}

void KPLAccountSignInFlows::alertError(const QString &info)
{
    alert(loc("Error:"), info);
}

void KPLAccountSignInFlows::finish()
{
    emit signInFinished();
}

void KPLAccountSignInFlows::endWithError(const QString &info)
{
    // The alert comes first, so listeners of signInFinished hear of the end after the message was
    // handed over.
    alertError(info);
    finish();
}

void KPLAccountSignInFlows::endNotSetUp(const QString &serviceName)
{
    endWithError(KPLFormatString(loc("Signing in to %@ is not set up in this build of Vorn."), {serviceName}));
}

void KPLAccountSignInFlows::setSenderEnabled(QObject *sender, bool enabled)
{
    // The sender may be a button or a menu action. Null, as from a QPointer whose object was
    // deleted meanwhile, fits neither cast and is ignored.
    if (auto *widget = qobject_cast<QWidget *>(sender)) {
        widget->setEnabled(enabled);
    } else if (auto *action = qobject_cast<QAction *>(sender)) {
        action->setEnabled(enabled);
    }
}

QString KPLAccountSignInFlows::missingFieldText(const QString &field)
{
    return OAuthTokenClient::missingFieldText(field);
}

// ---- Add actions ----

void KPLAccountSignInFlows::addWordpressComServicesAction(QObject *)
{
    // Some of these keys are read only after the callback, the token URL and the client secret
    // among them. Checking them here reports a gap before the user has signed in.
    if (!checkConfigured({QStringLiteral("wpcom.clientId"), QStringLiteral("wpcom.clientSecret"),
                          QStringLiteral("wpcom.authorizeURL"), QStringLiteral("wpcom.tokenURL"),
                          QStringLiteral("wpcom.redirectURL"), QStringLiteral("wpcom.apiHost")},
                         QStringLiteral("WordPress.com"))) {
        return;
    }
    // This must precede the insert below, because startPending() clears m_states.
    startPending(kWordPressCOM, 0);
    const QString state = makeState();
    m_states.insert(kWordPressCOM, state);
    // The same redirect address goes into the authorization request, the sheet's callback prefix
    // and later the token exchange. If they differed, the callback would be missed or the exchange
    // refused.
    const QString redirect = config("wpcom.redirectURL");
    KPLOAuthWindowController *sheet = wordpressCOMWC();
    sheet->setAuthorizationURL(urlWithQuery(config("wpcom.authorizeURL"),
                                            {{QStringLiteral("client_id"), config("wpcom.clientId")},
                                             {QStringLiteral("redirect_uri"), redirect},
                                             {QStringLiteral("response_type"), QStringLiteral("code")},
                                             {QStringLiteral("state"), state}}));
    sheet->setOAuthCallbackPrefix(redirect);
    present(sheet);
}

void KPLAccountSignInFlows::addBloggerServicesAction(QObject *)
{
    if (!checkConfigured({QStringLiteral("google.clientId"), QStringLiteral("google.clientSecret"),
                          QStringLiteral("google.authorizeURL"), QStringLiteral("google.apiHost"),
                          QStringLiteral("google.scopeProfile"), QStringLiteral("google.scopePhotos"),
                          QStringLiteral("google.scopeBlogger")},
                         QStringLiteral("Blogger"))) {
        return;
    }
    // Sets the kind before the Google steps run, because the callback handler finds the parse step
    // by it.
    startPending(kBlogger, 0);
    startGoogleSignIn(kBlogger, bloggerWC(),
                      {config("google.scopeProfile"), config("google.scopePhotos"), config("google.scopeBlogger")});
}

void KPLAccountSignInFlows::addImgUploadGooglePhotosAction(QObject *)
{
    // The profile host is needed here but not for Blogger: the address of the account's page is
    // built from it.
    if (!checkConfigured({QStringLiteral("google.clientId"), QStringLiteral("google.clientSecret"),
                          QStringLiteral("google.authorizeURL"), QStringLiteral("google.apiHost"),
                          QStringLiteral("google.scopeProfile"), QStringLiteral("google.scopePhotos"),
                          QStringLiteral("google.profileHost")},
                         QStringLiteral("Google Photos"))) {
        return;
    }
    startPending(0, kGooglePhotos);
    startGoogleSignIn(kGooglePhotos, imgUploadGoogleWC(), {config("google.scopeProfile"), config("google.scopePhotos")});
}

void KPLAccountSignInFlows::startGoogleSignIn(quint64 kind, KPLOAuthWindowController *sheet, const QStringList &scopes)
{
    const QString state = makeState();
    // The state is recorded only after the sheet listens, so a failed start leaves nothing behind
    // in m_states.
    if (!startBrowserSheet(sheet, state)) {
        return;
    }
    m_states.insert(kind, state);
    // Kept for exchangeGoogleCode(). The loopback address belongs to this start of the sheet and
    // cannot be worked out again from the configuration.
    m_redirects.insert(kind, sheet->loopbackRedirectURL());
    // Offline access is what makes Google give a refresh token, and the forced approval makes it
    // give one again to a user who has approved before. exchangeGoogleCode() fails without that
    // token.
    sheet->setAuthorizationURL(urlWithQuery(config("google.authorizeURL"),
                                            {{QStringLiteral("client_id"), config("google.clientId")},
                                             {QStringLiteral("redirect_uri"), sheet->loopbackRedirectURL()},
                                             {QStringLiteral("response_type"), QStringLiteral("code")},
                                             {QStringLiteral("scope"), scopes.join(QLatin1Char(' '))},
                                             {QStringLiteral("access_type"), QStringLiteral("offline")},
                                             {QStringLiteral("approval_prompt"), QStringLiteral("force")},
                                             {QStringLiteral("state"), state}}));
    present(sheet);
}

void KPLAccountSignInFlows::addImgUploadImgurAction(QObject *)
{
    if (!checkConfigured({QStringLiteral("imgur.clientId"), QStringLiteral("imgur.clientSecret"),
                          QStringLiteral("imgur.apiHost"), QStringLiteral("imgur.webHost"),
                          QStringLiteral("imgur.redirectURL")},
                         QStringLiteral("Imgur"))) {
        return;
    }
    startPending(0, kImgur);
    const QString state = makeState();
    m_states.insert(kImgur, state);
    // Used in two forms: the sheet gets this bare address, and the authorization URL is the same
    // address with the query added.
    const QString authorize = joinedURL(config("imgur.apiHost"), QStringLiteral("/oauth2/authorize")).toString();
    KPLOAuthWindowController *sheet = imgUploadImgurWC();
    sheet->setImgurAuthorizationAddress(authorize);
    // No redirect address is sent, so Imgur uses the one registered for the client. The configured
    // imgur.redirectURL, which the sheet watches for, has to be that same address.
    sheet->setAuthorizationURL(urlWithQuery(authorize, {{QStringLiteral("client_id"), config("imgur.clientId")},
                                                        {QStringLiteral("response_type"), QStringLiteral("code")},
                                                        {QStringLiteral("state"), state}}));
    sheet->setOAuthCallbackPrefix(config("imgur.redirectURL"));
    present(sheet);
}

void KPLAccountSignInFlows::addTumblrOAuthServicesAction(QObject *sender)
{
    startPending(kTumblr, 0);
    KPLTumblrClient *client = tumblrClient();
    // The consumer pair and the addresses are asked of the client instead of the configuration,
    // because the client makes the requests itself.
    if (!client || !client->hasConsumer() || client->oauthBase().isEmpty() || client->apiBase().isEmpty()) {
        endNotSetUp(QStringLiteral("Tumblr"));
        return;
    }
    // From here on, each way out has to enable the sender again: the failed start below, the
    // completion, or tumblrSignedIn().
    setSenderEnabled(sender, false);
    KPLOAuthWindowController *sheet = tumblrWC();
    QString error;
    // The request token is what the callback must bring back; it is known once Tumblr gave it.
    if (!sheet->startLoopbackRedirect(QStringLiteral("oauth_token"), QString(), &error)) {
        setSenderEnabled(sender, true);
        endWithError(error);
        return;
    }
    // The client's answers can arrive after this object, the sheet or the button is gone, so the
    // callbacks hold guarded pointers and test them.
    QPointer<KPLAccountSignInFlows> self(this);
    QPointer<KPLOAuthWindowController> sheetRef(sheet);
    QPointer<QObject> senderRef(sender);
    // The client gets two callbacks. The first runs once the request token is known and opens the
    // sheet; the second runs when the sign-in has ended, well or not.
    client->authenticateWithURLScheme(
        QString::fromLatin1(kTumblrURLScheme), sheet->loopbackRedirectURL(),
        [self, sheetRef](const QUrl &authorizeURL, const QString &requestToken) {
            if (!self || !sheetRef) {
                return;
            }
            // The loopback was started with an empty expected value, so the token has to be filled
            // in before the user can reach the page and come back.
            sheetRef->setLoopbackExpectedValue(requestToken);
            sheetRef->setAuthorizationURL(authorizeURL);
            self->present(sheetRef);
        },
        [self, sheetRef, senderRef](bool ok, bool cancelled, const QString &error) {
            if (!self) {
                return;
            }
            if (!ok) {
                if (sheetRef) {
                    // The sign-in can fail in the client while the sheet is still open, so it is
                    // closed from here.
                    sheetRef->dismissSheet();
                }
                setSenderEnabled(senderRef, true);
                // A cancel is the user's own doing and ends the flow without a message.
                if (!cancelled) {
                    self->alertError(error);
                }
                self->finish();
                return;
            }
            // The sender stays disabled for now; tumblrSignedIn() enables it once the request for
            // the user's blogs has been answered.
            self->tumblrSignedIn(senderRef);
        });
}

// ---- Sheet delegate ----

void KPLAccountSignInFlows::oauthViewControllerDidCancel(KPLOAuthWindowController *)
{
}

void KPLAccountSignInFlows::oauthViewController(KPLOAuthWindowController *sheet, const KPLOAuthError &error)
{
    if (sheet && sheet == m_tumblrWC) {
        if (KPLTumblrClient *client = tumblrClient(); client && client->isAuthenticating()) {
            // Ends through the client's completion, quietly; the failure is shown here.
            alertError(error.description);
            // Returning at once matters, as the code below would show the alert again and send a
            // second signInFinished.
            client->cancelAuthentication();
            return;
        }
    }
    m_states.clear();
    m_redirects.clear();
    endWithError(error.description);
}

void KPLAccountSignInFlows::oauthViewController(KPLOAuthWindowController *sheet, const QUrl &callbackURL)
{
    // Sent before the callback is examined, so listeners also hear of one that no parse step
    // accepts.
    emit callbackDelivered(sheet, callbackURL);
    const quint64 kind = m_nowClickServiceType;
    const quint64 imageKind = m_nowClickImageUploadServiceType;
    // The kinds are zeroed before a parse step runs. A second callback from the same sheet then
    // matches nothing below and just ends the flow.
    m_nowClickServiceType = 0;
    m_nowClickImageUploadServiceType = 0;
    // Tumblr's callback is recognised by its sheet alone. The client that holds the request token
    // does the rest, so no state is looked up here.
    if (sheet && sheet == m_tumblrWC) {
        handleTumblrCallback(callbackURL);
        return;
    }
    // Each parse step runs only for the callback of its own sheet.
    bool ran = false;
    // Both the kind and the sheet must fit. With Blogger pending, a callback from the
    // WordPress.com sheet runs neither branch.
    if (kind == kBlogger && sheet == m_bloggerWC) {
        ran = true;
        doParseBloggerOAuthCallback(callbackURL);
    } else if (kind == kWordPressCOM && sheet == m_wordpressCOMWC) {
        ran = true;
        doParseWordpressCOMOAuthCallback(callbackURL);
    }
    if (imageKind == kGooglePhotos && sheet == m_imgUploadGoogleWC) {
        ran = true;
        doParseImgUpladGooglePhotosOAuthCallback(callbackURL);
    } else if (imageKind == kImgur && sheet == m_imgUploadImgurWC) {
        ran = true;
        doParseImgUploadImgurOAuthCallback(callbackURL);
    }
    // A callback that fits nothing still ends the flow, without an alert, so that listeners are
    // not left waiting for signInFinished.
    if (!ran) {
        finish();
    }
}

QString KPLAccountSignInFlows::codeFromCallback(const QUrl &url, quint64 kind)
{
    // The query is handed over still encoded, so that an escaped '&' inside a value is not taken
    // for a separator before the parameters are split.
    const QVariantMap parameters = KPLUtilities::parametersFromQueryString(url.query(QUrl::FullyEncoded));
    // take() also removes the state, so it serves for one answer whatever comes of it.
    const QString expected = m_states.take(kind);
    const QString code = parameters.value(QStringLiteral("code")).toString();
    if (code.isEmpty()) {
        // Refused at the service, or an answer without a code: nothing to do.
        m_redirects.remove(kind);
        finish();
        return {};
    }
    // A missing expected state is refused too. Compared alone, an answer without a state would
    // equal the empty text and pass.
    if (expected.isEmpty() || parameters.value(QStringLiteral("state")).toString() != expected) {
        // On failure the redirect address is dropped here. On success it stays in m_redirects,
        // where exchangeGoogleCode() picks it up.
        m_redirects.remove(kind);
        endWithError(loc("This sign-in answer does not belong to the sign-in Vorn started; nothing was added."));
        return {};
    }
    return code;
}

// ---- WordPress.com ----

void KPLAccountSignInFlows::doParseWordpressCOMOAuthCallback(const QUrl &url)
{
    const QString code = codeFromCallback(url, kWordPressCOM);
    // An empty code means that codeFromCallback() has already ended the flow, so there is nothing
    // left to finish here.
    if (code.isEmpty()) {
        return;
    }
    OAuthTokenClient::Exchange exchange;
    exchange.tokenURL = QUrl(config("wpcom.tokenURL"));
    exchange.clientId = config("wpcom.clientId");
    exchange.clientSecret = config("wpcom.clientSecret");
    exchange.code = code;
    // The token request has to repeat the redirect address of the authorization request.
    exchange.redirectURL = config("wpcom.redirectURL");
    m_tokens->exchangeCode(exchange, [this](const OAuthTokenClient::Result &result) {
        if (!result.ok()) {
            endWithError(result.error);
            return;
        }
        const QJsonObject &answer = result.answer;
        const QString token = result.accessToken();
        auto item = std::make_shared<KPLPublishingServiceItem>();
        item->setServiceType(KPLPublishingServiceTypeWordPressCOM);
        // The blog id may arrive as a number or as text. It is also what
        // checkWordpressCOMBlogExsit() compares to find an account of the same blog.
        item->setBlogId(integerValue(answer.value(QStringLiteral("blog_id"))));
        item->setUrl(answer.value(QStringLiteral("blog_url")).toString());
        QString storeError;
        // True means that the blog is in the list already. An empty storeError then says that its
        // token was refreshed, a filled one that the refresh failed; either way no second entry is
        // made.
        if (checkWordpressCOMBlogExsit(*item, token, &storeError)) {
            if (storeError.isEmpty()) {
                alertError(KPLFormatString(loc("%@ already added!"), {item->url()}));
            } else {
                alert(loc("Save Access Token Error:"), storeError);
            }
            finish();
            return;
        }
        // The answer to the exchange is gone by the time the site arrives, so the item is shared
        // with the callback and the token copied into it.
        m_wordpressCOM->site(item->blogId(), token, [this, item, token](const WordPressComClient::SiteResult &site) {
            if (!site.ok) {
                endWithError(site.error);
                return;
            }
            QString name = site.name;
            // The name falls back in two steps: a site with an empty name and the description
            // "Notes" is listed as "Notes", and one with neither is listed under its URL.
            if (name.isEmpty()) {
                name = site.description;
            }
            item->setName(name.isEmpty() ? item->url() : name);
            KPLPublishingServiceManager *manager = publishingServiceManager();
            QString error;
            if (!manager) {
                alertError(loc("The account list is not available."));
            } else if (!manager->storeSecret(*item, token, &error)) {
                alert(loc("Save Access Token Error:"), error);
            } else {
                // Reached only when the secret has been stored, so an account without a stored
                // token does not enter the list.
                if (!manager->addServiceItem(item, &error)) {
                    alertError(error);
                }
                emit servicesListChanged();
            }
            finish();
        });
    });
}

bool KPLAccountSignInFlows::checkWordpressCOMBlogExsit(const KPLPublishingServiceItem &item, const QString &token,
                                                      QString *storeError)
{
    KPLPublishingServiceManager *manager = publishingServiceManager();
    // Without a manager the blog counts as new. The caller looks for the manager again before it
    // adds anything and reports the missing list there.
    if (!manager) {
        return false;
    }
    for (const KPLPublishingServiceItemPtr &existing : manager->serviceItems()) {
        // The blog id alone identifies an account of this type; a changed URL or name does not
        // make it a different one.
        if (existing->serviceType() != KPLPublishingServiceTypeWordPressCOM || existing->blogId() != item.blogId()) {
            continue;
        }
        QString error;
        const SecretRefresh refresh = refreshAccountSecret(manager, *existing, token, &error);
        if (refresh == SecretRefresh::Failed && storeError) {
            *storeError = error;
        } else if (refresh == SecretRefresh::Added) {
            // The account has just received its keyring name, which would be lost with the program
            // if the list were not saved. A replaced secret keeps the old name and needs no save.
            manager->saveServices();
        }
        // Also true when the refresh failed: the blog is still in the list, and storeError carries
        // the reason.
        return true;
    }
    return false;
}

// ---- Google: Blogger and Google Photos ----

void KPLAccountSignInFlows::exchangeGoogleCode(quint64 kind, const QString &code,
                                              std::function<void(const GoogleTokens &, const QJsonObject &)> next)
{
    // The token request names the very redirect address the authorization went with.
    const QString redirect = m_redirects.take(kind);
    OAuthTokenClient::Exchange exchange;
    exchange.tokenURL = joinedURL(config("google.apiHost"), QStringLiteral("/oauth2/v3/token"));
    exchange.clientId = config("google.clientId");
    exchange.clientSecret = config("google.clientSecret");
    exchange.code = code;
    exchange.redirectURL = redirect;
    // Both tokens are demanded: the access token serves the requests of this flow, and the refresh
    // token is what gets stored for the account.
    exchange.requiredFields = {QStringLiteral("access_token"), QStringLiteral("refresh_token")};
    m_tokens->exchangeCode(exchange,
                 [this, next = std::move(next)](const OAuthTokenClient::Result &result) {
                     if (!result.ok()) {
                         endWithError(result.error);
                         return;
                     }
                     GoogleTokens tokens{result.accessToken(), result.refreshToken()};
                     // The profile is fetched before going on, because both Google flows key their
                     // accounts by the user's id.
                     m_blogger->profile(tokens.accessToken, [this, tokens, next](const BloggerClient::ProfileResult &result) {
                         if (!result.ok) {
                             endWithError(result.error);
                             return;
                         }
                         const QJsonObject answer = result.profile;
                         if (textValue(answer.value(QStringLiteral("id"))).isEmpty()) {
                             // Without the user, accounts of other users would look like this one's.
                             endWithError(missingFieldText(QStringLiteral("id")));
                             return;
                         }
                         // From here the duty to end the flow passes to the callback, which has to
                         // reach finish() on each of its paths.
                         next(tokens, answer);
                     });
                 });
}

void KPLAccountSignInFlows::doParseBloggerOAuthCallback(const QUrl &url)
{
    const QString code = codeFromCallback(url, kBlogger);
    if (code.isEmpty()) {
        return;
    }
    exchangeGoogleCode(kBlogger, code, [this](const GoogleTokens &tokens, const QJsonObject &profile) {
        const QString userId = textValue(profile.value(QStringLiteral("id")));
        m_blogger->blogs(tokens.accessToken, [this, tokens, userId](const BloggerClient::BlogsResult &result) {
            if (!result.ok) {
                endWithError(result.error);
                return;
            }
            // A Google user without a blog is a valid answer, but there is nothing to add, so it
            // ends as an error.
            if (result.blogs.isEmpty()) {
                endWithError(loc("Can't find any blog in Blogger!"));
                return;
            }
            KPLPublishingServiceManager *manager = publishingServiceManager();
            if (!manager) {
                endWithError(loc("The account list is not available."));
                return;
            }
            QString alreadyAdded;
            QStringList storeErrors;
            QStringList listErrors;
            // The blogs are handled one by one, and a failure with one does not stop the rest.
            // Known blogs and list errors are gathered for alerts after the loop.
            for (const BloggerClient::Blog &blog : result.blogs) {
                auto item = std::make_shared<KPLPublishingServiceItem>();
                item->setServiceType(KPLPublishingServiceTypeBlogger);
                item->setBlogId(blog.id);
                item->setUrl(blog.url);
                item->setName(blog.name.isEmpty() ? QStringLiteral("Blogger Blog") : blog.name);
                // The key is the Google user, shared by the blogs of that user.
                // checkBloggerBlogExsit() uses it to find the accounts that the new token serves.
                item->setServiceKey(userId);
                if (checkBloggerBlogExsit(*item, tokens.refreshToken, &storeErrors)) {
                    alreadyAdded += item->url() + QLatin1Char(' ');
                    continue;
                }
                QString error;
                // The refresh token is stored, not the access token, which soon expires. The store
                // comes before the list, so a blog whose secret fails is left out.
                if (!manager->storeSecret(*item, tokens.refreshToken, &error)) {
                    alert(loc("Save Access Token Error:"), error);
                    continue;
                }
                if (!manager->addServiceItem(item, &error)) {
                    listErrors << error;
                }
            }
            if (!alreadyAdded.isEmpty()) {
                alertError(KPLFormatString(loc("%@ already added!"), {alreadyAdded}));
            }
            if (!storeErrors.isEmpty()) {
                alert(loc("Save Access Token Error:"), storeErrors.join(QLatin1Char('\n')));
            }
            if (!listErrors.isEmpty()) {
                alertError(listErrors.join(QLatin1Char('\n')));
            }
            emit servicesListChanged();
            finish();
        });
    });
}

bool KPLAccountSignInFlows::checkBloggerBlogExsit(const KPLPublishingServiceItem &item, const QString &token,
                                                 QStringList *storeErrors)
{
    KPLPublishingServiceManager *manager = publishingServiceManager();
    if (!manager) {
        return false;
    }
    // Saving waits until after the loop, so several accounts that gain a keyring name cost one
    // write of the list.
    bool listChanged = false;
    bool found = false;
    for (const KPLPublishingServiceItemPtr &existing : manager->serviceItems()) {
        if (existing->serviceType() != KPLPublishingServiceTypeBlogger) {
            continue;
        }
        // Blogs of one user share the sign-in, so the new token goes to the user's accounts met on
        // the way, not just to the blog asked about. With blogs 7, 8 and 9 listed and 8 asked for,
        // this call refreshes 7 and 8, then stops.
        if (existing->serviceKey() == item.serviceKey()) {
            QString error;
            const SecretRefresh refresh = refreshAccountSecret(manager, *existing, token, &error);
            if (refresh == SecretRefresh::Failed && storeErrors) {
                *storeErrors << error;
            } else if (refresh == SecretRefresh::Added) {
                listChanged = true;
            }
        }
        // The blog id decides whether the blog is in the list; the user id above decides only
        // whose token is refreshed.
        if (existing->blogId() == item.blogId()) {
            found = true;
            break;
        }
    }
    if (listChanged) {
        manager->saveServices();
    }
    return found;
}

void KPLAccountSignInFlows::doParseImgUpladGooglePhotosOAuthCallback(const QUrl &url)
{
    const QString code = codeFromCallback(url, kGooglePhotos);
    if (code.isEmpty()) {
        return;
    }
    exchangeGoogleCode(kGooglePhotos, code, [this](const GoogleTokens &tokens, const QJsonObject &profile) {
        const QString userId = textValue(profile.value(QStringLiteral("id")));
        const QString displayName = profile.value(QStringLiteral("displayName")).toString();
        auto item = std::make_shared<KPLImagesUploadServiceItem>();
        item->setServiceType(KPLImagesUploadServiceTypeGooglePhotos);
        item->setName(displayName.isEmpty() ? QStringLiteral("Google Photos Account") : displayName);
        // Together with the type, the user id is what checkImagesUploadExsit() compares, so a
        // changed display name still leads to the same account.
        item->setServiceKey(userId);
        // The page address is put together from its parts: with the user id 42 the path is "/42"
        // on the configured profile host.
        QUrl page;
        page.setScheme(QStringLiteral("https"));
        page.setHost(config("google.profileHost"));
        page.setPath(QLatin1Char('/') + userId);
        item->setApiURL(page.toString());
        // addImageAccount() ends the flow itself, so no finish() follows here.
        addImageAccount(item, tokens.refreshToken);
    });
}

// ---- Imgur ----

void KPLAccountSignInFlows::doParseImgUploadImgurOAuthCallback(const QUrl &url)
{
    const QString code = codeFromCallback(url, kImgur);
    if (code.isEmpty()) {
        return;
    }
    OAuthTokenClient::Exchange exchange;
    exchange.tokenURL = joinedURL(config("imgur.apiHost"), QStringLiteral("/oauth2/token"));
    exchange.clientId = config("imgur.clientId");
    exchange.clientSecret = config("imgur.clientSecret");
    exchange.code = code;
    // Only the refresh token is demanded, because it is what gets stored. No further request is
    // made with the access token: the user name comes in this same answer.
    exchange.requiredFields = {QStringLiteral("refresh_token")};
    m_tokens->exchangeCode(exchange,
                 [this](const OAuthTokenClient::Result &result) {
                     if (!result.ok()) {
                         endWithError(result.error);
                         return;
                     }
                     const QJsonObject &answer = result.answer;
                     const QString refreshToken = result.refreshToken();
                     const QString userName = answer.value(QStringLiteral("account_username")).toString();
                     auto item = std::make_shared<KPLImagesUploadServiceItem>();
                     item->setServiceType(KPLImagesUploadServiceTypeImgur);
                     item->setName(userName.isEmpty() ? QStringLiteral("Imgur Account") : userName);
                     // The name doubles as the key by which checkImagesUploadExsit() finds the
                     // account at a later sign-in.
                     item->setServiceKey(item->name());
                     // The account's page is "https://<user>.<web host>/"; a name that can't be a
                     // host name has none.
                     QUrl page;
                     page.setScheme(QStringLiteral("https"));
                     // Strict mode makes setHost() refuse a name with characters that a host
                     // cannot have, instead of mending it into some other host.
                     page.setHost(userName + QLatin1Char('.') + config("imgur.webHost"), QUrl::StrictMode);
                     page.setPath(QStringLiteral("/"));
                     // The empty name is tested separately, as it would leave a host that starts
                     // with a dot. An account that fails this check is added without a page
                     // address.
                     if (!userName.isEmpty() && page.isValid() && !page.host().isEmpty()) {
                         item->setApiURL(page.toString());
                     }
                     addImageAccount(item, refreshToken);
                 });
}

// Shared last step of the Google Photos and Imgur flows: refreshes the matching account or adds
// the new one, and ends the flow on each path, so callers must not call finish() after it.
void KPLAccountSignInFlows::addImageAccount(const KPLImagesUploadServiceItemPtr &item, const QString &refreshToken)
{
    KPLImagesUploadServiceManager *manager = imagesUploadServiceManager();
    if (!manager) {
        endWithError(loc("The account list is not available."));
        return;
    }
    QString storeError;
    // A known account stops here. The new item is dropped, and its token has gone to the existing
    // account unless storeError says otherwise.
    if (checkImagesUploadExsit(*item, refreshToken, &storeError)) {
        if (storeError.isEmpty()) {
            alertError(KPLFormatString(loc("%@ already added!"), {item->name()}));
        } else {
            alert(loc("Save Access Token Error:"), storeError);
        }
        finish();
        return;
    }
    // The item holds just this fresh identifier, under which the token is filed in the secret
    // store. The token itself is not put into the item.
    item->setServiceValue(StringExt::makeUUIDString());
    QString error;
    // The secret is written before the item is added, so a failed write leaves no account that
    // lacks its token.
    if (!manager->secretStore().write(QLatin1String(KPLImagesUploadServiceManager::kKeychainService),
                                      item->serviceValue(), refreshToken, &error)) {
        alert(loc("Save Access Token Error:"), error);
    } else {
        const KPLImagesUploadServiceManager::SaveResult saved = manager->addServiceItem(item);
        if (!saved.written) {
            alertError(saved.error);
        }
    }
    emit imagesUploadServicesListChanged();
    finish();
}

bool KPLAccountSignInFlows::checkImagesUploadExsit(const KPLImagesUploadServiceItem &item, const QString &token,
                                                  QString *storeError)
{
    KPLImagesUploadServiceManager *manager = imagesUploadServiceManager();
    if (!manager) {
        return false;
    }
    for (const KPLImagesUploadServiceItemPtr &existing : manager->serviceItems()) {
        // The type is compared as well as the key, since Google Photos and Imgur accounts stand in
        // the same list and their keys have different sources.
        if (existing->serviceType() != item.serviceType() || existing->serviceKey() != item.serviceKey()) {
            continue;
        }
        const bool hadAccount = !existing->serviceValue().isEmpty();
        // A listed account may have no keyring name yet. It needs one before the write, because
        // the write files the token under that name.
        if (!hadAccount) {
            existing->setServiceValue(StringExt::makeUUIDString());
        }
        QString error;
        if (!manager->secretStore().write(QLatin1String(KPLImagesUploadServiceManager::kKeychainService),
                                          existing->serviceValue(), token, &error)) {
            // Takes the new name back, so that the account does not point to a secret that was
            // never written.
            if (!hadAccount) {
                existing->setServiceValue(QString());
            }
            if (storeError) {
                *storeError = error;
            }
        } else if (!hadAccount) {
            // Saved only when the name is new. With an older name the write replaced the secret,
            // and the list stays as it was.
            manager->saveServices();
        }
        return true;
    }
    return false;
}

// ---- Tumblr ----

void KPLAccountSignInFlows::handleTumblrCallback(const QUrl &url)
{
    // The browser came back to the loopback address: the callback goes on to the running program
    // as the URL the Tumblr client waits for.
    QString text = QString::fromLatin1(kTumblrURLScheme) + QStringLiteral("://tumblr-authorize");
    // The query is passed on in its encoded form, so the token and verifier reach the client as
    // the browser sent them. "oauth_token=a&oauth_verifier=b" is appended unchanged after a '?'.
    const QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) {
        text += QLatin1Char('?') + query;
    }
    KPLTumblrClient *client = tumblrClient();
    if (const AppOwners owners = AppOwners::ofRunningApplication(); !owners.isEmpty()) {
        owners.opener->handleURLEvent(text);
    }
    // Asked after the URL handler has had its turn: if that already reached this client, the
    // sign-in is no longer pending and the callback is not delivered twice.
    if (client && client->isSignInPending()) {
        // The program's URL handler knows another client: hand it to this one directly.
        client->handleIncomingURL(QUrl(text));
    }
}

void KPLAccountSignInFlows::tumblrSignedIn(QPointer<QObject> sender)
{
    KPLTumblrClient *client = tumblrClient();
    // The application's services can be gone by now. Nothing can be added then, but the sender is
    // enabled and the flow still ends.
    if (!client) {
        setSenderEnabled(sender, true);
        finish();
        return;
    }
    QPointer<KPLAccountSignInFlows> self(this);
    client->userInfo([self, sender](const QJsonObject &response, const QString &error) {
        // Done before the test of self, because the button can outlive this object and would
        // otherwise stay disabled.
        setSenderEnabled(sender, true);
        if (!self) {
            return;
        }
        if (!error.isEmpty()) {
            self->endWithError(error);
            return;
        }
        // addTumblrBlogs() shows its own alerts but does not end the flow, so finish() follows
        // here and covers its early returns too.
        self->addTumblrBlogs(response);
        self->finish();
    });
}

void KPLAccountSignInFlows::addTumblrBlogs(const QJsonObject &response)
{
    const QJsonObject user = response.value(QStringLiteral("user")).toObject();
    const QJsonValue blogsValue = user.value(QStringLiteral("blogs"));
    // Only a missing user or a missing list leaves here. An empty list goes on and is reported at
    // the end as no blog found.
    if (user.isEmpty() || !blogsValue.isArray()) {
        return;
    }
    KPLPublishingServiceManager *manager = publishingServiceManager();
    KPLTumblrClient *client = tumblrClient();
    if (!manager || !client) {
        alertError(loc("The account list is not available."));
        return;
    }
    const QString userName = user.value(QStringLiteral("name")).toString();
    // One token pair serves the whole Tumblr user, so it is read once and stored with each blog's
    // account.
    const QString token = client->oauthToken();
    const QString tokenSecret = client->oauthTokenSecret();
    QString result;
    int count = 0;
    for (const QJsonValue &value : blogsValue.toArray()) {
        const QJsonObject blog = value.toObject();
        // Counts the blogs in the answer, including those whose secret could not be stored, so
        // their errors still appear in the result alert.
        ++count;
        auto item = std::make_shared<KPLPublishingServiceItem>();
        item->setServiceType(KPLPublishingServiceTypeTumblr);
        // The id is the same for each Tumblr account and tells nothing apart.
        // checkTumblrBlogExsit() goes by the user name and the blog name instead.
        item->setBlogId(1);
        item->setUrl(blog.value(QStringLiteral("url")).toString());
        item->setName(blog.value(QStringLiteral("name")).toString());
        item->setExString1(userName);
        item->setServiceValue(StringExt::makeUUIDString());
        const KPLPublishingServiceItemPtr existing = checkTumblrBlogExsit(*item);
        // The secret goes to the listed account when there is one. The new item then serves only
        // for the texts of the result, and the identifier just made for it is not used.
        const KPLPublishingServiceItemPtr target = existing ? existing : item;
        const bool hadAccount = !target->serviceValue().isEmpty();
        // A new item has its identifier from above, so this concerns a listed account that has no
        // keyring name yet.
        if (!hadAccount) {
            target->setServiceValue(StringExt::makeUUIDString());
        }
        // The secret is stored first; an account whose secret could not be stored is not added.
        QString error;
        // The account's own value is part of the joined secret, so it has to be set before this
        // call.
        if (!manager->storeSecret(*target, KPLTumblrClient::joinSecret(token, target->serviceValue(), tokenSecret),
                                  &error)) {
            if (!hadAccount) {
                target->setServiceValue(QString());
            }
            result += KPLFormatString(loc("Save Access Token Error: %@\n"), {error});
            continue;
        }
        if (existing) {
            // Only a newly given keyring name changes the item. A refreshed secret alone needs no
            // save of the list.
            if (!hadAccount) {
                manager->saveServices();
            }
            result += KPLFormatString(loc("Blog: %@ (%@) auth info is updated!\n"), {item->name(), item->url()});
        } else {
            if (!manager->addServiceItem(item, &error)) {
                result += KPLFormatString(loc("The account list could not be saved: %@\n"), {error});
            }
            result += KPLFormatString(loc("The blog: %@ (%@) is added!\n"), {item->name(), item->url()});
        }
    }
    emit servicesListChanged();
    if (count > 0) {
        alert(loc("Result:"), result);
    } else {
        alertError(loc("The blog is not found in you tumblr account!"));
    }
}

// Returns the listed item itself, not a copy, so what the caller sets on it changes the account in
// the list.
KPLPublishingServiceItemPtr KPLAccountSignInFlows::checkTumblrBlogExsit(const KPLPublishingServiceItem &item)
{
    KPLPublishingServiceManager *manager = publishingServiceManager();
    if (!manager) {
        return nullptr;
    }
    for (const KPLPublishingServiceItemPtr &existing : manager->serviceItems()) {
        // The user must match as well as the blog: one blog reached through two Tumblr users makes
        // two accounts, each with the token of its own user.
        if (existing->serviceType() == KPLPublishingServiceTypeTumblr && existing->exString1() == item.exString1()
            && existing->name() == item.name()) {
            return existing;
        }
    }
    return nullptr;
}

// ---- Evernote ----

void KPLAccountSignInFlows::addEvernoteServicesAction(QObject *sender)
{
    addEvernoteAccount(false, sender);
}

void KPLAccountSignInFlows::addEvernoteChinaServicesAction(QObject *sender)
{
    addEvernoteAccount(true, sender);
}

bool KPLAccountSignInFlows::checkEvernoteSessionExsit(EvernoteSession *session)
{
    KPLPublishingServiceManager *manager = publishingServiceManager();
    if (!manager || !session) {
        return false;
    }
    const QString host = session->host();
    for (const KPLPublishingServiceItemPtr &existing : manager->serviceItems()) {
        // Either Evernote type will do, because the host in the service key already says which
        // service the account belongs to.
        if ((existing->serviceType() == KPLPublishingServiceTypeEvernote
             || existing->serviceType() == KPLPublishingServiceTypeEvernoteChina)
            && existing->serviceKey() == host) {
            return true;
        }
    }
    return false;
}

void KPLAccountSignInFlows::addEvernoteAccount(bool china, QObject *sender)
{
    // Evernote's session is the delegate of its own sheet, so no kind is pending here. The call
    // still clears what an earlier flow left behind.
    startPending(0, 0);
    const QString serviceName = china ? QStringLiteral("印象笔记") : QStringLiteral("Evernote");
    setSenderEnabled(sender, false);
    QPointer<QObject> senderRef(sender);
    // The sender comes back after a second even while the sign-in is running, so a user who closed
    // the browser page can start again; the session ends the running sign-in first.
    QTimer::singleShot(1000, this, [senderRef] { setSenderEnabled(senderRef, true); });

    // The plain pointer is enough here, as m_evernoteSessions shares ownership of the session and
    // keeps it from then on.
    EvernoteSession *session = m_evernoteSessions ? m_evernoteSessions->session(china).get() : nullptr;
    if (!session || !session->isConfigured()) {
        setSenderEnabled(sender, true);
        endNotSetUp(serviceName);
        return;
    }
    // Only a valid sign-in together with a listed account ends here. A stored sign-in whose
    // account is not in the list goes on to a new sign-in.
    if (session->isAuthenticated()) {
        setSenderEnabled(sender, true);
        if (checkEvernoteSessionExsit(session)) {
            endWithError(loc(china ? "印象笔记 service already added!" : "Evernote service already added!"));
            return;
        }
    }
    // The session is shared with other parts of the program that may show its sheet in their own
    // way, so the presenter is set anew for each sign-in.
    session->setSheetPresenter([this](KPLOAuthWindowController *sheet, QWidget *) { present(sheet); });
    // The session lives on between sign-ins. Without the unique connection, a second attempt would
    // forward each callback twice.
    connect(session, &EvernoteSession::callbackDelivered, this, &KPLAccountSignInFlows::callbackDelivered,
            Qt::UniqueConnection);
    QPointer<KPLAccountSignInFlows> self(this);
    QPointer<EvernoteSession> sessionRef(session);
    session->authenticateWithWindow(m_window ? m_window() : nullptr,
                                    [self, sessionRef, senderRef, china, serviceName](bool ok, bool cancelled,
                                                                                     const QString &error) {
        setSenderEnabled(senderRef, true);
        if (!self) {
            return;
        }
        if (!ok) {
            if (!cancelled) {
                self->alertError(error);
            }
            self->finish();
            return;
        }
        KPLPublishingServiceManager *manager = self->publishingServiceManager();
        // The session is asked again rather than relying on ok alone: an account is listed only if
        // the stored sign-in can be read back and has not expired.
        if (sessionRef && sessionRef->isAuthenticated() && manager) {
            // Signing in again for an account that is there refreshes its sign-in only.
            if (!self->checkEvernoteSessionExsit(sessionRef)) {
                // No secret is stored with this item. The session already keeps the credentials in
                // the keyring under its host, and the service key below leads to them.
                auto item = std::make_shared<KPLPublishingServiceItem>();
                item->setServiceType(china ? KPLPublishingServiceTypeEvernoteChina : KPLPublishingServiceTypeEvernote);
                // EvernoteSessions::signOutOfHost() compares this same host, so the key has to be
                // the session's host() unchanged.
                item->setServiceKey(sessionRef->host());
                item->setName(serviceName);
                item->setUrl(config(china ? "evernote.chinaWebURL" : "evernote.webURL"));
                QString saveError;
                if (!manager->addServiceItem(item, &saveError)) {
                    self->alertError(KPLFormatString(loc("The account list could not be saved: %@\n"), {saveError}));
                }
            }
            // Sent for a refreshed sign-in too, not just for a new account.
            emit self->servicesListChanged();
        }
        self->finish();
    });
}
