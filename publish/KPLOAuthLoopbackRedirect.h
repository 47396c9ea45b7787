#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

class QOAuthHttpServerReplyHandler;

// The redirect address of a sign-in that runs in the user's own browser: a listener on
// 127.0.0.1 (never another interface) at a free port, "http://127.0.0.1:<port>/".
//
// Only the first request whose query carries the expected value under the expected key (the
// sign-in's `state`, or Tumblr's request token) is delivered, once; the browser then shows a page
// that says the sign-in went on. Every other request gets an error page and is dropped. The
// listener closes after the delivery, on close(), and when the time-out (10 minutes) passes.
// Main thread only.
class KPLOAuthLoopbackRedirect : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 10 * 60 * 1000;

    explicit KPLOAuthLoopbackRedirect(QObject *parent = nullptr);
    ~KPLOAuthLoopbackRedirect() override;

    // Starts listening afresh (a listener still open is closed first) for the request whose query
    // item `key` equals `expectedValue`; an empty expected value delivers nothing until one is set.
    // False with `error` set when no port could be had.
    bool start(const QString &key, const QString &expectedValue, QString *error = nullptr);
    void setExpectedValue(const QString &value) { m_expected = value; }
    QString expectedValue() const { return m_expected; }
    void close();

    bool isListening() const;
    bool isDelivered() const { return m_delivered; }
    // "http://127.0.0.1:<port>/" while listening (and after, for the token request); else empty.
    QString redirectURL() const { return m_redirectURL; }

    void setTimeoutInterval(int milliseconds);
    int timeoutInterval() const { return m_timer.interval(); }

    // The pages the browser shows (plain text, written into a small HTML page).
    static QString deliveredPageText();
    static QString refusedPageText();

signals:
    // The expected request arrived: the redirect address with the request's query.
    void delivered(const QUrl &url);
    // Nothing was delivered within the time-out; the listener is closed.
    void timedOut();

private:
    void callbackReceived(const QVariantMap &values);
    void timeout();

    QPointer<QOAuthHttpServerReplyHandler> m_handler;
    QList<QPointer<QOAuthHttpServerReplyHandler>> m_closed; // children of this object
    QString m_key;
    QString m_expected;
    QString m_redirectURL;
    bool m_delivered = false;
    QTimer m_timer;
};
