#include "HTTPClient.h"

#include "core/URLSessionExt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

int codeForNetworkError(int networkError)
{
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return HTTPResult::kCannotConnectToHost;
    case QNetworkReply::HostNotFoundError:
        return HTTPResult::kCannotFindHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return HTTPResult::kNetworkConnectionLost;
    case QNetworkReply::SslHandshakeFailedError:
        return HTTPResult::kSecureConnectionFailed;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return HTTPResult::kTimedOut;
    default:
        return HTTPResult::kUnknown;
    }
}

bool isAcceptableJSONType(const QByteArray &contentType)
{
    const QByteArray mediaType = contentType.split(';').first().trimmed().toLower();
    return mediaType == "application/json" || mediaType == "text/json" || mediaType == "text/javascript";
}

} // namespace

HTTPClient::HTTPClient(QObject *parent) : QObject(parent), m_session(new QNetworkAccessManager(this)) {}

HTTPClient::~HTTPClient()
{
    // The completions check the client is still there; abandon the requests without them.
    const auto tasks = m_tasks;
    m_tasks.clear();
    for (const auto &task : tasks) {
        task->cancel();
    }
}

void HTTPClient::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (qsizetype i = m_headers.size() - 1; i >= 0; --i) {
        if (m_headers[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            m_headers.removeAt(i);
        }
    }
    if (!value.isEmpty()) {
        m_headers.append({name, value});
    }
}

HTTPResult HTTPClient::makeResult(Expect expect, const QByteArray &data, const URLSessionDataTask::Response &response,
                                  const QString &error)
{
    HTTPResult result;
    using Failure = URLSessionDataTask::Failure;
    switch (response.failure) {
    case Failure::None:
        break;
    case Failure::Cancelled:
        result.errorCode = HTTPResult::kCancelled;
        result.errorDescription = QStringLiteral("cancelled");
        return result;
    case Failure::TimedOut:
        result.errorCode = HTTPResult::kTimedOut;
        result.errorDescription = QStringLiteral("The request timed out.");
        return result;
    case Failure::TooLarge:
        result.errorCode = HTTPResult::kDataLengthExceedsMaximum;
        result.errorDescription = error;
        return result;
    case Failure::Network:
        result.errorCode = codeForNetworkError(response.networkError);
        result.errorDescription = error.isEmpty() ? QStringLiteral("The request failed.") : error;
        return result;
    }
    result.status = response.statusCode;
    result.headers = response.headers;
    result.body = data;
    if (expect != Expect::JSON) {
        return result;
    }
    const QByteArray type = response.header("Content-Type");
    const bool typeOk = isAcceptableJSONType(type) || (type.isEmpty() && data.isEmpty());
    if (typeOk && !data.trimmed().isEmpty()) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
        if (parseError.error == QJsonParseError::NoError) {
            result.json = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        } else {
            result.errorCode = HTTPResult::kJSONReadCorrupt;
            result.errorDescription =
                QStringLiteral("The reply is not JSON: %1 at offset %2.").arg(parseError.errorString()).arg(parseError.offset);
        }
    }
    // The status outranks the other complaints, as it tells most about what went wrong.
    if (response.statusCode < 200 || response.statusCode > 299) {
        result.errorCode = HTTPResult::kBadServerResponse;
        result.errorDescription = QStringLiteral("Request failed with status %1.").arg(response.statusCode);
    } else if (!typeOk) {
        result.errorCode = HTTPResult::kCannotDecodeContentData;
        result.errorDescription = QStringLiteral("Request failed: unacceptable content type \"%1\".")
                                      .arg(QString::fromLatin1(type.isEmpty() ? QByteArray("none") : type));
    }
    return result;
}

quint64 HTTPClient::send(const Request &request, Completion completion)
{
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    networkRequest.setTransferTimeout(m_timeoutMs);
    for (const auto &[name, value] : m_headers) {
        networkRequest.setRawHeader(name, value);
    }
    if (request.expect == Expect::JSON) {
        networkRequest.setRawHeader("Accept", "application/json");
    }
    if (!request.body.contentType().isEmpty()) {
        networkRequest.setRawHeader("Content-Type", request.body.contentType());
    }
    for (const auto &[name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
    }

    const quint64 id = m_nextId++;
    QPointer<HTTPClient> self(this);
    const Expect expect = request.expect;
    auto task = URLSessionExt::kpl_dataTaskWithRequest(
        m_session, networkRequest,
        [self, id, expect, completion = std::move(completion)](const QByteArray &data,
                                                              const URLSessionDataTask::Response &response,
                                                              const QString &error) {
            if (!self || !self->m_tasks.remove(id)) {
                return; // the client is gone
            }
            if (completion) {
                completion(makeResult(expect, data, response, error));
            }
        },
        request.method.isEmpty() ? QByteArray("GET") : request.method, request.body.bytes());
    task->setMaximumBodySize(m_maximumBodySize);
    m_tasks.insert(id, task);
    task->resume();
    return id;
}

quint64 HTTPClient::get(const QUrl &url, Expect expect, Completion completion)
{
    Request request;
    request.url = url;
    request.expect = expect;
    return send(request, std::move(completion));
}

quint64 HTTPClient::post(const QUrl &url, const HTTPBody &body, Expect expect, Completion completion)
{
    Request request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.expect = expect;
    return send(request, std::move(completion));
}

void HTTPClient::cancel(quint64 id)
{
    if (auto task = m_tasks.value(id)) {
        task->cancel();
    }
}

void HTTPClient::cancelAll()
{
    const auto tasks = m_tasks;
    for (const auto &task : tasks) {
        task->cancel();
    }
}
