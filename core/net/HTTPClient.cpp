#include "core/net/HTTPClient.h"

#include "core/URLSessionExt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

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

// Sending a body takes a second more for every this many bytes.
constexpr qint64 kDeadlineBytesPerSecond = 32 * 1024;

// The headers a request keeps when a redirect sends it to another origin.
bool isKeptAcrossOrigins(const QByteArray &name)
{
    for (const char *kept : {"Accept", "Accept-Language", "User-Agent"}) {
        if (name.compare(kept, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool isBodyHeader(const QByteArray &name)
{
    return name.compare("Content-Type", Qt::CaseInsensitive) == 0
        || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const int defaultA = a.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    const int defaultB = b.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultA) == b.port(defaultB);
}

// scheme://host[:port] of `url`, as a message names it.
QString originOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toDisplayString();
}

bool isAcceptableJSONType(const QByteArray &contentType)
{
    const QByteArray mediaType = contentType.split(';').first().trimmed().toLower();
    return mediaType == "application/json" || mediaType == "text/json" || mediaType == "text/javascript";
}

} // namespace

// One call: the request as its next hop sends it, and how it is going.
struct HTTPClient::Call {
    quint64 id = 0;
    QByteArray method;
    QUrl url;
    Headers headers;
    QByteArray body;
    Expect expect = Expect::Data;
    Completion completion;
    QString server; // the host the call was made to, for its errors
    int redirects = 0;
    bool deadlinePassed = false;
    qint64 deadlineMs = 0;
    QTimer *deadline = nullptr;
    std::shared_ptr<URLSessionDataTask> task;
};

HTTPClient::HTTPClient(QObject *parent) : QObject(parent), m_session(new QNetworkAccessManager(this)) {}

HTTPClient::~HTTPClient()
{
    // The completions check the client is still there; abandon the requests without them.
    const auto calls = m_calls;
    m_calls.clear();
    for (const auto &call : calls) {
        if (call->task) {
            call->task->cancel();
        }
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

qint64 HTTPClient::deadlineFor(qint64 bodyBytes) const
{
    return m_deadlineMs + std::max<qint64>(bodyBytes, 0) * 1000 / kDeadlineBytesPerSecond;
}

quint64 HTTPClient::send(const Request &request, Completion completion)
{
    auto call = std::make_shared<Call>();
    call->id = m_nextId++;
    call->method = request.method.isEmpty() ? QByteArray("GET") : request.method;
    call->url = request.url;
    call->headers = m_headers;
    if (request.expect == Expect::JSON) {
        call->headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    }
    if (!request.body.contentType().isEmpty()) {
        call->headers.append(qMakePair(QByteArray("Content-Type"), request.body.contentType()));
    }
    call->headers += request.headers;
    call->body = request.body.bytes();
    call->expect = request.expect;
    call->completion = std::move(completion);
    call->server = request.url.host();
    call->deadlineMs = deadlineFor(call->body.size());
    call->deadline = new QTimer(this);
    call->deadline->setSingleShot(true);
    std::weak_ptr<Call> weak = call;
    connect(call->deadline, &QTimer::timeout, this, [weak] {
        if (auto running = weak.lock()) {
            running->deadlinePassed = true;
            if (running->task) {
                running->task->cancel();
            }
        }
    });
    m_calls.insert(call->id, call);
    call->deadline->start(int(std::min<qint64>(call->deadlineMs, std::numeric_limits<int>::max())));
    startHop(call);
    return call->id;
}

void HTTPClient::startHop(const std::shared_ptr<Call> &call)
{
    QNetworkRequest networkRequest(call->url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setTransferTimeout(m_timeoutMs);
    for (const auto &[name, value] : std::as_const(call->headers)) {
        networkRequest.setRawHeader(name, value);
    }
    QPointer<HTTPClient> self(this);
    const quint64 id = call->id;
    call->task = URLSessionExt::kpl_dataTaskWithRequest(
        m_session, networkRequest,
        [self, id](const QByteArray &data, const URLSessionDataTask::Response &response, const QString &error) {
            if (!self) {
                return; // the client is gone
            }
            if (const std::shared_ptr<Call> running = self->m_calls.value(id)) {
                self->hopEnded(running, data, response, error);
            }
        },
        call->method, call->body);
    call->task->setMaximumBodySize(m_maximumBodySize);
    call->task->resume();
}

void HTTPClient::hopEnded(const std::shared_ptr<Call> &call, const QByteArray &data,
                          const URLSessionDataTask::Response &response, const QString &error)
{
    if (call->deadlinePassed) {
        HTTPResult result;
        result.errorCode = HTTPResult::kTimedOut;
        result.errorDescription = QStringLiteral("%1 did not answer within %2 seconds.")
                                      .arg(call->server.isEmpty() ? QStringLiteral("The server") : call->server)
                                      .arg((call->deadlineMs + 999) / 1000);
        finishCall(call, result);
        return;
    }
    const int status = response.statusCode;
    const bool redirect = response.failure == URLSessionDataTask::Failure::None
        && (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
    const QByteArray location = response.header("Location");
    if (!redirect || location.isEmpty()) {
        finishCall(call, makeResult(call->expect, data, response, error));
        return;
    }
    auto refuse = [&](const QString &why) {
        HTTPResult result;
        result.errorCode = HTTPResult::kUnknown;
        result.errorDescription = why;
        finishCall(call, result);
    };
    if (++call->redirects > kMaximumRedirects) {
        refuse(QStringLiteral("%1 redirected the request more than %2 times.").arg(call->server).arg(kMaximumRedirects));
        return;
    }
    const QUrl next = call->url.resolved(QUrl::fromEncoded(location.trimmed()));
    const QString scheme = next.scheme().toLower();
    if (!next.isValid() || next.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        || (scheme == QLatin1String("http") && call->url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)) {
        refuse(QStringLiteral("%1 redirected the request to an address it was not sent to: %2")
                   .arg(call->server, next.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).left(200)));
        return;
    }
    // 303, and 301 or 302 after a POST, go on as a GET without the body.
    if (status == 303 || ((status == 301 || status == 302) && call->method == "POST")) {
        if (call->method != "HEAD") {
            call->method = "GET";
        }
        call->body.clear();
        call->headers.removeIf([](const QPair<QByteArray, QByteArray> &header) { return isBodyHeader(header.first); });
    }
    if (!sameOrigin(call->url, next) && !isSecureUpgrade(call->url, next)) {
        if (!call->body.isEmpty()) {
            refuse(QStringLiteral("%1 redirected the request to %2, which may not receive what it sends.")
                       .arg(originOf(call->url), originOf(next)));
            return;
        }
        call->headers.removeIf([](const QPair<QByteArray, QByteArray> &header) { return !isKeptAcrossOrigins(header.first); });
    }
    call->url = next;
    startHop(call);
}

bool HTTPClient::isSecureUpgrade(const QUrl &from, const QUrl &to)
{
    if (from.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0
        || to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || from.host().isEmpty()
        || from.host().compare(to.host(), Qt::CaseInsensitive) != 0) {
        return false;
    }
    const int fromPort = from.port(80);
    const int toPort = to.port(443);
    return fromPort == toPort || (fromPort == 80 && toPort == 443);
}

void HTTPClient::finishCall(const std::shared_ptr<Call> &call, const HTTPResult &result)
{
    if (!m_calls.remove(call->id)) {
        return;
    }
    delete call->deadline;
    call->deadline = nullptr;
    call->task.reset();
    const Completion completion = std::move(call->completion);
    if (completion) {
        completion(result);
    }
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
    if (auto call = m_calls.value(id); call && call->task) {
        call->task->cancel();
    }
}

void HTTPClient::cancelAll()
{
    const auto calls = m_calls;
    for (const auto &call : calls) {
        if (call->task) {
            call->task->cancel();
        }
    }
}
