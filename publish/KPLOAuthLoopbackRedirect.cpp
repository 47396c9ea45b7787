#include "publish/KPLOAuthLoopbackRedirect.h"

#include "core/LocalizedStrings.h"

#include <QHostAddress>
#include <QOAuthHttpServerReplyHandler>
#include <QUrlQuery>

KPLOAuthLoopbackRedirect::KPLOAuthLoopbackRedirect(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDefaultTimeoutMs);
    connect(&m_timer, &QTimer::timeout, this, &KPLOAuthLoopbackRedirect::timeout);
}

KPLOAuthLoopbackRedirect::~KPLOAuthLoopbackRedirect()
{
    close();
}

bool KPLOAuthLoopbackRedirect::start(const QString &key, const QString &expectedValue, QString *error)
{
    close();
    // Handlers closed earlier have long answered their last request.
    for (QOAuthHttpServerReplyHandler *old : std::as_const(m_closed)) {
        if (old) {
            old->deleteLater();
        }
    }
    m_closed.clear();
    m_key = key;
    m_expected = expectedValue;
    m_delivered = false;
    m_redirectURL.clear();
    // The handler's other constructors listen on every interface: only loopback here.
    auto *handler = new QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), 0, this);
    if (!handler->isListening()) {
        delete handler;
        if (error) {
            *error = KPLLocalizedString(QStringLiteral("No local port is free for the sign-in to come back to."));
        }
        return false;
    }
    m_handler = handler;
    // Emitted while the request is answered: the page text set here is the one the browser gets.
    connect(handler, &QAbstractOAuthReplyHandler::callbackReceived, this, &KPLOAuthLoopbackRedirect::callbackReceived,
            Qt::DirectConnection);
    m_redirectURL = QStringLiteral("http://127.0.0.1:%1/").arg(handler->port());
    m_timer.start();
    return true;
}

void KPLOAuthLoopbackRedirect::close()
{
    m_timer.stop();
    if (m_handler) {
        m_handler->close();
        // It may be answering a request right now, and its socket still sends the page after
        // that: it is kept (closed, so nothing new comes in) until the next start.
        m_handler->disconnect(this);
        m_closed.append(m_handler);
        m_handler = nullptr;
    }
}

bool KPLOAuthLoopbackRedirect::isListening() const
{
    return m_handler && m_handler->isListening();
}

void KPLOAuthLoopbackRedirect::setTimeoutInterval(int milliseconds)
{
    m_timer.setInterval(milliseconds);
    if (m_timer.isActive()) {
        m_timer.start();
    }
}

QString KPLOAuthLoopbackRedirect::deliveredPageText()
{
    return KPLLocalizedString(QStringLiteral("The sign-in goes on in Vorn. You can close this page."));
}

QString KPLOAuthLoopbackRedirect::refusedPageText()
{
    return KPLLocalizedString(QStringLiteral("This page does not belong to a sign-in that Vorn is waiting for."));
}

void KPLOAuthLoopbackRedirect::callbackReceived(const QVariantMap &values)
{
    QOAuthHttpServerReplyHandler *handler = m_handler;
    if (!handler) {
        return;
    }
    const bool expected = !m_delivered && !m_expected.isEmpty() && values.value(m_key).toString() == m_expected;
    // The page is plain text of our own, never anything from the request.
    handler->setCallbackText((expected ? deliveredPageText() : refusedPageText()).toHtmlEscaped());
    if (!expected) {
        return;
    }
    m_delivered = true;
    // The handler hands the values on partly decoded, the form its query items take back.
    QUrlQuery query;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        query.addQueryItem(it.key(), it.value().toString());
    }
    QUrl url(m_redirectURL);
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    close();
    // After the browser has its page.
    QMetaObject::invokeMethod(
        this, [this, url] { emit delivered(url); }, Qt::QueuedConnection);
}

void KPLOAuthLoopbackRedirect::timeout()
{
    if (!m_handler) {
        return;
    }
    close();
    emit timedOut();
}
