#include "URLSessionDataTask.h"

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

URLSessionDataTask::Response urlOnly(const QUrl &url)
{
    URLSessionDataTask::Response response;
    response.url = url;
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
        complete({}, urlOnly(m_request.url()), QStringLiteral("cancelled"));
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
        complete({}, urlOnly(m_request.url()),
                 cancelled ? QStringLiteral("cancelled") : QStringLiteral("The network session no longer exists."));
        return;
    }
    QNetworkReply *reply = m_body.isEmpty() && m_verb == "GET"
        ? session->get(m_request)
        : session->sendCustomRequest(m_request, m_verb, m_body);
    m_reply = reply;
    auto self = shared_from_this();
    QObject::connect(reply, &QNetworkReply::finished, reply, [self, reply] { self->finish(reply); });
}

void URLSessionDataTask::finish(QNetworkReply *reply)
{
    Response response;
    response.url = reply->url();
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply->rawHeaderPairs();
    const QByteArray data = reply->readAll();
    QString error;
    if (response.statusCode == 0 || reply->error() == QNetworkReply::OperationCanceledError) {
        error = reply->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("cancelled")
                                                                         : reply->errorString();
        if (error.isEmpty()) {
            error = QStringLiteral("No response.");
        }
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
