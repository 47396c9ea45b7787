#include "core/URLSessionDataTask.h"

#include "platform/Dispatch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

QByteArray URLSessionDataTask::Response::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

namespace {

URLSessionDataTask::Response urlOnly(const QUrl &url,
                                     URLSessionDataTask::Failure failure = URLSessionDataTask::Failure::Network)
{
    URLSessionDataTask::Response response;
    response.url = url;
    response.failure = failure;
    return response;
}

} // namespace

URLSessionDataTask::URLSessionDataTask(QNetworkAccessManager *session, const QNetworkRequest &request,
                                       const QByteArray &verb, const QByteArray &body,
                                       CompletionHandler completionHandler)
    : m_session(session), m_request(request), m_verb(verb.isEmpty() ? QByteArray("GET") : verb), m_body(body),
      m_completionHandler(std::move(completionHandler))
{
}

URLSessionDataTask::~URLSessionDataTask() = default;

void URLSessionDataTask::resume()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Suspended) {
            return;
        }
        m_state = State::Running;
    }
    QNetworkAccessManager *session = m_session.data();
    if (!session) {
        complete({}, urlOnly(m_request.url()), QStringLiteral("The network session no longer exists."));
        return;
    }
    auto self = shared_from_this();
    if (QThread::currentThread() == session->thread()) {
        start();
    } else {
        QMetaObject::invokeMethod(session, [self] { self->start(); }, Qt::QueuedConnection);
    }
}

void URLSessionDataTask::cancel()
{
    bool wasSuspended = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Completed) {
            return;
        }
        wasSuspended = m_state == State::Suspended;
        if (wasSuspended) {
            m_state = State::Running; // complete() moves it on
        }
        m_cancelRequested = true;
    }
    if (wasSuspended) {
        complete({}, urlOnly(m_request.url(), Failure::Cancelled), QStringLiteral("cancelled"));
        return;
    }
    QNetworkAccessManager *session = m_session.data();
    if (!session) {
        return;
    }
    auto self = shared_from_this();
    QMetaObject::invokeMethod(
        session,
        [self] {
            if (self->m_reply) {
                self->m_reply->abort();
            }
        },
        Qt::QueuedConnection);
}

void URLSessionDataTask::start()
{
    QNetworkAccessManager *session = m_session.data();
    bool cancelled = false;
    {
        std::lock_guard lock(m_mutex);
        cancelled = m_cancelRequested;
    }
    if (!session || cancelled) {
        complete({}, urlOnly(m_request.url(), cancelled ? Failure::Cancelled : Failure::Network),
                 cancelled ? QStringLiteral("cancelled") : QStringLiteral("The network session no longer exists."));
        return;
    }
    QNetworkReply *reply = m_body.isEmpty() && m_verb == "GET"
        ? session->get(m_request)
        : session->sendCustomRequest(m_request, m_verb, m_body);
    m_reply = reply;
    auto self = shared_from_this();
    if (m_maximumBodySize > 0) {
        const qint64 limit = m_maximumBodySize;
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [self, reply, limit](qint64 received, qint64 total) {
            if (!self->m_tooLarge && (received > limit || total > limit)) {
                self->m_tooLarge = true;
                reply->abort();
            }
        });
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [self, reply] { self->finish(reply); });
}

void URLSessionDataTask::finish(QNetworkReply *reply)
{
    Response response;
    response.url = reply->url();
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply->rawHeaderPairs();
    QByteArray data = reply->readAll();
    QString error;
    const QNetworkReply::NetworkError code = reply->error();
    bool cancelRequested = false;
    {
        std::lock_guard lock(m_mutex);
        cancelRequested = m_cancelRequested;
    }
    if (m_tooLarge) {
        response.failure = Failure::TooLarge;
        error = QStringLiteral("The response is larger than %1 bytes.").arg(m_maximumBodySize);
    } else if (code == QNetworkReply::OperationCanceledError && cancelRequested) {
        response.failure = Failure::Cancelled;
        error = QStringLiteral("cancelled");
    } else if (code == QNetworkReply::OperationCanceledError || code == QNetworkReply::TimeoutError) {
        // Nothing else aborts a reply: its transfer time-out passed.
        response.failure = Failure::TimedOut;
        error = QStringLiteral("The request timed out.");
    } else if (response.statusCode == 0) {
        response.failure = Failure::Network;
        error = reply->errorString();
        if (error.isEmpty()) {
            error = QStringLiteral("No response.");
        }
    }
    if (response.failure != Failure::None) {
        response.statusCode = 0;
        response.networkError = int(code);
        data.clear();
    }
    reply->deleteLater();
    complete(data, response, error);
}

void URLSessionDataTask::complete(const QByteArray &data, const Response &response, const QString &error)
{
    {
        std::lock_guard lock(m_mutex);
        m_state = State::Completed;
    }
    CompletionHandler handler = std::move(m_completionHandler);
    m_completionHandler = nullptr;
    if (!handler) {
        return;
    }
    Dispatch::mainAsync([handler = std::move(handler), data, response, error] { handler(data, response, error); });
}
