#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>

class QNetworkAccessManager;
class QNetworkReply;

// One HTTP request sent through a QNetworkAccessManager, created suspended. Its completion handler
// runs on the main thread (queued, even when the request finishes there). As with a URL session,
// an HTTP answer of any status is no error: the error text is set only when no response came
// (refused connection, time-out, cancelled). Keep the task alive with its shared pointer until
// resumed; a running task keeps itself alive until its handler has been called.
class URLSessionDataTask : public std::enable_shared_from_this<URLSessionDataTask>
{
public:
    // Why no response came (Failure::None when one did, whatever its status).
    enum class Failure { None, Cancelled, TimedOut, TooLarge, Network };
    struct Response {
        QUrl url;
        int statusCode = 0; // 0 when no HTTP response arrived
        QList<QPair<QByteArray, QByteArray>> headers;
        Failure failure = Failure::None;
        int networkError = 0; // QNetworkReply::NetworkError of a failure
        QByteArray header(const QByteArray &name) const;
    };
    using CompletionHandler =
        std::function<void(const QByteArray &data, const Response &response, const QString &error)>;

    URLSessionDataTask(QNetworkAccessManager *session, const QNetworkRequest &request, const QByteArray &verb,
                       const QByteArray &body, CompletionHandler completionHandler);
    ~URLSessionDataTask();

    // Sends the request (on the session's thread). Does nothing once sent, finished or cancelled.
    // A request whose transfer time-out (QNetworkRequest::setTransferTimeout) passes fails with
    // Failure::TimedOut.
    void resume();
    // Before resume(): a response body longer than `bytes` is abandoned and the task fails with
    // Failure::TooLarge. 0 (the default) sets no limit.
    void setMaximumBodySize(qint64 bytes) { m_maximumBodySize = bytes; }
    // Aborts a running request, or finishes a suspended one; the handler then gets an error.
    void cancel();

    const QNetworkRequest &request() const { return m_request; }

private:
    enum class State { Suspended, Running, Completed };

    void start();
    void finish(QNetworkReply *reply);
    void complete(const QByteArray &data, const Response &response, const QString &error);

    QPointer<QNetworkAccessManager> m_session;
    QNetworkRequest m_request;
    QByteArray m_verb;
    QByteArray m_body;
    CompletionHandler m_completionHandler;

    std::mutex m_mutex;
    State m_state = State::Suspended;
    bool m_cancelRequested = false;
    QPointer<QNetworkReply> m_reply; // touched only on the session's thread
    qint64 m_maximumBodySize = 0;
    bool m_tooLarge = false;         // session's thread
};
