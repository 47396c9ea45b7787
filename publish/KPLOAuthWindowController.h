#pragma once

#include "publish/KPLOAuthDelegate.h"

#include "publish/KPLOAuthWebPage.h"

#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

class KPLOAuthLoopbackRedirect;
class KPLOAuthSchemeGuard;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWidget;

// The sign-in sheet: the user signs in to a service and grants Vorn access (the browser step of
// OAuth 2), and the redirect to Vorn's callback address, which carries the authorization code, is
// handed to the delegate exactly once and never loaded. A window-modal dialog, made once per
// service and reused: each presentation starts a new sign-in.
//
// Two kinds:
// - Web view: the authorization page loads in a web view of the sheet, on a private off-the-record
//   profile of its own. Every navigation (link clicks and redirects, in any frame) goes through
//   shouldAllowNavigationToURL; callback addresses are caught by their prefix. The profile also
//   refuses and counts every request for the "vorn" scheme, so no callback address ever loads.
// - Browser: the sheet says "Continue in your browser" and opens the authorization page in the
//   user's own browser (KPLExternalBrowser); the redirect comes back to a loopback listener of the
//   sheet (KPLOAuthLoopbackRedirect), whose one expected request goes through the same policy.
//
// The sheet ends after the callback, after a load failure, or on Cancel (silently); closing is
// queued, so it runs after the current web-view callback returns. Main thread only.
class KPLOAuthWindowController : public QObject
{
    Q_OBJECT
public:
    enum class Mode { WebView, Browser };

    KPLOAuthWindowController(const QUrl &authorizationURL, const QString &oauthCallbackPrefix,
                             KPLOAuthDelegate *delegate, Mode mode = Mode::WebView, QObject *parent = nullptr);
    ~KPLOAuthWindowController() override;

    Mode mode() const { return m_mode; }

    // The page the sheet opens.
    QUrl authorizationURL() const { return m_authorizationURL; }
    void setAuthorizationURL(const QUrl &url) { m_authorizationURL = url; }
    // The text a callback address's full text begins with (plain, case-sensitive).
    QString oauthCallbackPrefix() const { return m_oauthCallbackPrefix; }
    void setOAuthCallbackPrefix(const QString &prefix) { m_oauthCallbackPrefix = prefix; }
    // Held weakly: a delegate that goes away must set null first.
    KPLOAuthDelegate *delegate() const { return m_delegate; }
    void setDelegate(KPLOAuthDelegate *delegate) { m_delegate = delegate; }

    // The callback of the current presentation has been delivered.
    bool isDidSendCallback() const { return m_isDidSendCallback; }
    // Reloads the Imgur rule made since the page was last loaded.
    int retryLoadAuthTime() const { return m_retryLoadAuthTime; }
    // The Imgur authorization address (API host and "/oauth2/authorize"): the Imgur reload rule
    // applies only to a sheet that has one.
    void setImgurAuthorizationAddress(const QString &address) { m_imgurAuthorizationAddress = address; }

    // The sheet's dialog, made (and its controls titled) on first use.
    QDialog *window();
    // The web view of a web-view sheet; null before window() and for browser sheets.
    QWebEngineView *webView() const { return m_webView; }
    bool isPresented() const { return m_presented; }

    // Starts a new sign-in: clears the callback flag, opens the dialog window-modal on `window`
    // and, for a web-view sheet, loads the authorization page.
    void presentSheetForWindow(QWidget *window);
    // Starts a new sign-in without showing anything (the callback flag cleared): the first step
    // of presentSheetForWindow, for drivers that show the page elsewhere.
    void beginPresentation();
    // Loads the authorization page afresh (reload count cleared).
    void loadWebView();
    // Ends the sheet once the current event is handled (and closes a loopback listener, also when
    // the sheet was never presented).
    void dismissSheet();
    // The Cancel button: closes the sheet without a message.
    void doCancel();
    // The Imgur reload rule: an Imgur authorization address without "response_type" in it loads
    // the authorization page again, at most twice per loadWebView. True when it reloaded.
    bool isImgurOAuthAndFixedTheBugWithRequestURL(const QUrl &url);

    // The navigation policy, for every navigation the page is about to make: true lets it happen.
    // A callback address is delivered to the delegate once per presentation and the sheet closes
    // (without a delegate it is only refused, and the sheet stays open).
    bool shouldAllowNavigationToURL(const QUrl &url);
    // A failed load of the page: refused and cancelled loads are ignored, others reach the
    // delegate and end the sheet.
    void didFailLoadWithError(const KPLOAuthError &error);

    // ---- Browser sheets ----
    // Starts the loopback listener that waits for the request whose query item `key` equals
    // `expectedValue` (see KPLOAuthLoopbackRedirect); its address "http://127.0.0.1:<port>/"
    // becomes the callback prefix. False with `error` set when it can't listen.
    bool startLoopbackRedirect(const QString &key, const QString &expectedValue, QString *error = nullptr);
    void setLoopbackExpectedValue(const QString &value);
    QString loopbackRedirectURL() const;
    bool isLoopbackListening() const;
    void setLoopbackTimeoutInterval(int milliseconds);
    // "Continue in your browser": opens the authorization page in the user's browser.
    void continueInBrowser();

    // Requests for the program's callback scheme that the page made and the profile refused.
    int caughtRequestCount() const;

    // Texts of failures the sheet reports itself.
    static QString loadFailedDescription(const QString &detail);

signals:
    // The user cancelled (Cancel, Escape or the window's close button).
    void cancelled();
    // The sheet closed, for whatever reason.
    void dismissed();

protected:
    // Builds the dialog's controls; runs once, right after the dialog was made.
    virtual void windowDidLoad();
    void translateUI();

private:
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void endSheet();
    void setBusy(bool busy);
    KPLOAuthLoopbackRedirect *loopback();

    Mode m_mode;
    QUrl m_authorizationURL;
    QString m_oauthCallbackPrefix;
    KPLOAuthDelegate *m_delegate = nullptr;
    bool m_isDidSendCallback = false;
    int m_retryLoadAuthTime = 0;
    QString m_imgurAuthorizationAddress;
    bool m_presented = false;
    bool m_cancelSignalled = false;
    bool m_endQueued = false;
    quint64 m_presentation = 0;

    QPointer<QDialog> m_window;
    QWebEngineProfile *m_profile = nullptr;
    KPLOAuthSchemeGuard *m_guard = nullptr;
    QPointer<QWebEngineView> m_webView;
    QPointer<KPLOAuthWebPage> m_page;
    QPointer<QProgressBar> m_activityIndicator;
    QPointer<QPushButton> m_tranClose;
    QPointer<QPushButton> m_continueButton;
    QPointer<QLabel> m_browserLabel;
    KPLOAuthLoopbackRedirect *m_loopback = nullptr;
};
