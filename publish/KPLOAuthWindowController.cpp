#include "publish/KPLOAuthWindowController.h"

#include "publish/KPLExternalBrowser.h"
#include "publish/KPLOAuthLoopbackRedirect.h"
#include "publish/KPLOAuthSchemeGuard.h"
#include "publish/KPLOAuthWebPage.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "platform/web/WebEngineContext.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

using LocalizedText::loc;

// Chromium's code of a load that was stopped on purpose: a navigation the policy refused, or a
// load that a newer one replaced.
constexpr int kLoadAborted = -3;

QString domainName(QWebEngineLoadingInfo::ErrorDomain domain)
{
    switch (domain) {
    case QWebEngineLoadingInfo::NoErrorDomain: return QStringLiteral("NoErrorDomain");
    case QWebEngineLoadingInfo::InternalErrorDomain: return QStringLiteral("InternalErrorDomain");
    case QWebEngineLoadingInfo::ConnectionErrorDomain: return QStringLiteral("ConnectionErrorDomain");
    case QWebEngineLoadingInfo::CertificateErrorDomain: return QStringLiteral("CertificateErrorDomain");
    case QWebEngineLoadingInfo::HttpErrorDomain: return QStringLiteral("HttpErrorDomain");
    case QWebEngineLoadingInfo::FtpErrorDomain: return QStringLiteral("FtpErrorDomain");
    case QWebEngineLoadingInfo::DnsErrorDomain: return QStringLiteral("DnsErrorDomain");
    case QWebEngineLoadingInfo::HttpStatusCodeDomain: return QStringLiteral("HttpStatusCodeDomain");
    }
    return QStringLiteral("UnknownErrorDomain");
}

} // namespace

KPLOAuthWindowController::KPLOAuthWindowController(const QUrl &authorizationURL, const QString &oauthCallbackPrefix,
                                                   KPLOAuthDelegate *delegate, Mode mode, QObject *parent)
    : QObject(parent), m_mode(mode), m_authorizationURL(authorizationURL), m_oauthCallbackPrefix(oauthCallbackPrefix),
      m_delegate(delegate)
{
}

KPLOAuthWindowController::~KPLOAuthWindowController()
{
    // The page must go before its profile.
    delete m_window.data();
    delete m_profile;
}

QDialog *KPLOAuthWindowController::window()
{
    if (!m_window) {
        m_window = new QDialog;
        m_window->setWindowModality(Qt::WindowModal);
        // Escape and the window's close button cancel.
        connect(m_window, &QDialog::rejected, this, &KPLOAuthWindowController::doCancel);
        windowDidLoad();
    }
    return m_window;
}

void KPLOAuthWindowController::windowDidLoad()
{
    auto *layout = new QVBoxLayout(m_window);
    m_activityIndicator = new QProgressBar(m_window);
    m_activityIndicator->setRange(0, 0);
    m_activityIndicator->setTextVisible(false);
    m_activityIndicator->setMaximumWidth(120);
    m_activityIndicator->setVisible(false);
    m_tranClose = new QPushButton(m_window);
    m_tranClose->setObjectName(QStringLiteral("tranClose"));
    m_tranClose->setAutoDefault(false);
    connect(m_tranClose, &QPushButton::clicked, this, &KPLOAuthWindowController::doCancel);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_activityIndicator);
    buttons->addStretch(1);
    buttons->addWidget(m_tranClose);

    if (m_mode == Mode::WebView) {
        // A profile of the sheet's own, off the record: the sign-in leaves nothing on disk and
        // shares nothing with the program's other pages.
        // (Kept when the dialog is made again after its parent window took the first one away.)
        if (!m_profile) {
            WebEngineContext::prepareGraphics();
            m_profile = new QWebEngineProfile;
            m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
            m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
            m_guard = new KPLOAuthSchemeGuard(m_profile);
            m_profile->installUrlSchemeHandler(WebEngineContext::callbackSchemeName().toLatin1(), m_guard);
        }
        m_webView = new QWebEngineView(m_window);
        m_page = new KPLOAuthWebPage(m_profile, this, m_webView);
        m_webView->setPage(m_page);
        connect(m_page, &QWebEnginePage::loadingChanged, this, &KPLOAuthWindowController::loadingChanged);
        layout->addWidget(m_webView, 1);
        m_window->resize(820, 680);
    } else {
        m_browserLabel = new QLabel(m_window);
        m_browserLabel->setWordWrap(true);
        layout->addWidget(m_browserLabel, 1);
        m_continueButton = new QPushButton(m_window);
        m_continueButton->setObjectName(QStringLiteral("continueButton"));
        m_continueButton->setDefault(true);
        connect(m_continueButton, &QPushButton::clicked, this, &KPLOAuthWindowController::continueInBrowser);
        buttons->addWidget(m_continueButton);
        m_window->resize(460, 150);
    }
    layout->addLayout(buttons);
    translateUI();
}

void KPLOAuthWindowController::translateUI()
{
    m_tranClose->setText(KPLMnemonicSafe(loc("Publish/tranCancel")));
    if (m_continueButton) {
        m_continueButton->setText(KPLMnemonicSafe(loc("Continue in your browser")));
        m_browserLabel->setText(loc("The sign-in page opens in your web browser. Sign in there and allow Vorn "
                                    "access; this window closes by itself when the sign-in comes back."));
    }
}

void KPLOAuthWindowController::presentSheetForWindow(QWidget *window)
{
    QDialog *dialog = this->window();
    beginPresentation();
    if (window && dialog->parentWidget() != window) {
        dialog->setParent(window, dialog->windowFlags() | Qt::Dialog);
    }
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    if (m_mode == Mode::WebView) {
        loadWebView();
    } else if (m_continueButton) {
        m_continueButton->setFocus();
    }
}

void KPLOAuthWindowController::beginPresentation()
{
    ++m_presentation;
    m_endQueued = false;
    m_isDidSendCallback = false;
    m_presented = true;
    m_cancelSignalled = false;
}

void KPLOAuthWindowController::loadWebView()
{
    m_retryLoadAuthTime = 0;
    window();
    if (!m_page) {
        return;
    }
    setBusy(true);
    m_page->load(m_authorizationURL);
}

void KPLOAuthWindowController::dismissSheet()
{
    // The listener stops taking answers at once; the window closes after the current event.
    if (m_loopback) {
        m_loopback->close();
    }
    if (m_endQueued) {
        return;
    }
    m_endQueued = true;
    // An end queued for one presentation never ends the next one.
    const quint64 presentation = m_presentation;
    QMetaObject::invokeMethod(
        this,
        [this, presentation] {
            if (presentation == m_presentation) {
                endSheet();
            }
        },
        Qt::QueuedConnection);
}

void KPLOAuthWindowController::endSheet()
{
    m_endQueued = false;
    // A listener started for a sign-in that never showed the sheet closes too.
    if (m_loopback) {
        m_loopback->close();
    }
    if (!m_presented) {
        return;
    }
    m_presented = false;
    setBusy(false);
    if (m_page) {
        // Nothing of the sign-in page keeps running behind the closed sheet.
        m_page->triggerAction(QWebEnginePage::Stop);
        m_page->setUrl(QUrl(QStringLiteral("about:blank")));
    }
    if (m_window && m_window->isVisible()) {
        m_window->done(QDialog::Accepted);
    }
    emit dismissed();
}

void KPLOAuthWindowController::doCancel()
{
    if (m_presented && !m_cancelSignalled) {
        m_cancelSignalled = true;
        if (m_loopback) {
            m_loopback->close();
        }
        emit cancelled();
    }
    dismissSheet();
}

bool KPLOAuthWindowController::isImgurOAuthAndFixedTheBugWithRequestURL(const QUrl &url)
{
    if (m_imgurAuthorizationAddress.isEmpty()) {
        return false;
    }
    const QString text = url.toString(QUrl::FullyEncoded);
    if (!text.startsWith(m_imgurAuthorizationAddress) || text.contains(QLatin1String("response_type"))) {
        return false;
    }
    if (m_retryLoadAuthTime++ >= 2) {
        return false;
    }
    // Not from inside the page's own navigation callback.
    QPointer<KPLOAuthWebPage> page = m_page;
    const QUrl authorizationURL = m_authorizationURL;
    QMetaObject::invokeMethod(
        this,
        [page, authorizationURL] {
            if (page) {
                page->load(authorizationURL);
            }
        },
        Qt::QueuedConnection);
    return true;
}

bool KPLOAuthWindowController::shouldAllowNavigationToURL(const QUrl &url)
{
    if (isImgurOAuthAndFixedTheBugWithRequestURL(url)) {
        return false;
    }
    const QString text = url.toString(QUrl::FullyEncoded);
    if (m_oauthCallbackPrefix.isEmpty() || !text.startsWith(m_oauthCallbackPrefix)) {
        return true;
    }
    if (m_delegate) {
        if (!m_isDidSendCallback) {
            m_isDidSendCallback = true;
            m_delegate->oauthViewController(this, url);
        }
        dismissSheet();
    }
    return false;
}

void KPLOAuthWindowController::loadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        setBusy(true);
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        setBusy(false);
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        break;
    }
    QString detail;
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        detail = QStringLiteral("HTTP %1").arg(info.errorCode());
    } else {
        // Chromium's error name ("net::ERR_CONNECTION_REFUSED"); its page texts are templates.
        detail = info.errorString().startsWith(QLatin1String("net::")) ? info.errorString()
                                                                         : QString::number(info.errorCode());
    }
    didFailLoadWithError({domainName(info.errorDomain()), info.errorCode(), loadFailedDescription(detail)});
}

QString KPLOAuthWindowController::loadFailedDescription(const QString &detail)
{
    return KPLLocalizedString(QStringLiteral("The sign-in page could not be loaded (%@)."))
        .replace(QStringLiteral("%@"), detail);
}

void KPLOAuthWindowController::didFailLoadWithError(const KPLOAuthError &error)
{
    setBusy(false);
    if (error.code == kLoadAborted && error.domain == QLatin1String("InternalErrorDomain")) {
        return;
    }
    if (!m_presented) {
        return;
    }
    if (m_page) {
        m_page->triggerAction(QWebEnginePage::Stop);
    }
    if (m_delegate) {
        m_delegate->oauthViewController(this, error);
        dismissSheet();
    }
}

KPLOAuthLoopbackRedirect *KPLOAuthWindowController::loopback()
{
    if (!m_loopback) {
        m_loopback = new KPLOAuthLoopbackRedirect(this);
        connect(m_loopback, &KPLOAuthLoopbackRedirect::delivered, this, [this](const QUrl &url) {
            shouldAllowNavigationToURL(url);
        });
        connect(m_loopback, &KPLOAuthLoopbackRedirect::timedOut, this, [this] {
            if (!m_presented) {
                return;
            }
            const KPLOAuthError error{QStringLiteral("KPLOAuthErrorDomain"), -1001,
                                      KPLLocalizedString(QStringLiteral("The sign-in did not come back within 10 minutes."))};
            if (m_delegate) {
                m_delegate->oauthViewController(this, error);
            }
            dismissSheet();
        });
    }
    return m_loopback;
}

bool KPLOAuthWindowController::startLoopbackRedirect(const QString &key, const QString &expectedValue, QString *error)
{
    // A new sign-in: an end still queued for the one before (which may never have shown the
    // sheet) must not close the listener started here.
    ++m_presentation;
    m_endQueued = false;
    if (!loopback()->start(key, expectedValue, error)) {
        return false;
    }
    m_oauthCallbackPrefix = m_loopback->redirectURL();
    return true;
}

void KPLOAuthWindowController::setLoopbackExpectedValue(const QString &value)
{
    loopback()->setExpectedValue(value);
}

QString KPLOAuthWindowController::loopbackRedirectURL() const
{
    return m_loopback ? m_loopback->redirectURL() : QString();
}

bool KPLOAuthWindowController::isLoopbackListening() const
{
    return m_loopback && m_loopback->isListening();
}

void KPLOAuthWindowController::setLoopbackTimeoutInterval(int milliseconds)
{
    loopback()->setTimeoutInterval(milliseconds);
}

void KPLOAuthWindowController::continueInBrowser()
{
    if (!m_presented) {
        return;
    }
    if (KPLExternalBrowser::open(m_authorizationURL)) {
        return;
    }
    const KPLOAuthError error{QStringLiteral("KPLOAuthErrorDomain"), -1,
                              KPLLocalizedString(QStringLiteral("No web browser could be opened for the sign-in."))};
    if (m_delegate) {
        m_delegate->oauthViewController(this, error);
    }
    dismissSheet();
}

int KPLOAuthWindowController::caughtRequestCount() const
{
    return m_guard ? m_guard->caughtCount() : 0;
}

void KPLOAuthWindowController::setBusy(bool busy)
{
    if (m_activityIndicator) {
        m_activityIndicator->setVisible(busy);
    }
}
