#pragma once

#include "core/net/HTTPBody.h"
#include "core/net/HTTPResult.h"
#include "core/URLSessionDataTask.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

// The one HTTP layer of the web-service clients, on URLSessionDataTask: requests with form, JSON,
// multipart or raw bodies; completions on the main thread with an HTTPResult.
//
// A request expecting JSON sends "Accept: application/json" and is checked: a status outside
// 200-299 fails with -1011, a content type other than application/json, text/json or
// text/javascript with -1016 (an empty body without a type passes), text that is not JSON with
// 3840. A data request takes any status. Every request fails with -1001 when no byte moves for the
// time-out (60 s), and with -1103 when the body grows past the limit (64 MiB). A whole call, its
// redirects included, has a deadline too (120 s, plus a second for every 32 KB it sends): a server
// that keeps a call open by trickling bytes fails it with -1001 and an error naming the server.
//
// Redirects are followed here, never by the network layer: up to 10 of them, never from https to
// http. Within the request's origin (scheme, host and port), and from http to https on the same
// host and port (a site that moved to https), a redirect keeps every header. To another origin it
// carries only Accept, Accept-Language and User-Agent (no Authorization, Cookie or other header the
// caller or the client set), and never a body: a 307 or 308 redirect of a request with a body to
// another origin fails, naming both origins. As browsers do, 303 (and 301 or 302 after a POST)
// continue as a GET without the body.
//
// Cancelled requests complete with -999. When the client is destroyed, its running requests are
// abandoned and their completions never run, so a completion may safely reach its owner.
// Main thread only.
class HTTPClient : public QObject
{
    Q_OBJECT
public:
    enum class Expect { Data, JSON };
    using Completion = std::function<void(const HTTPResult &result)>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method = "GET";
        QUrl url;
        Headers headers; // in addition to the client's own
        HTTPBody body;
        Expect expect = Expect::Data;
    };

    static constexpr int kTimeoutMs = 60000;
    static constexpr int kDeadlineMs = 120000;
    static constexpr qint64 kMaximumBodySize = 64LL * 1024 * 1024;
    static constexpr int kMaximumRedirects = 10;

    explicit HTTPClient(QObject *parent = nullptr);
    ~HTTPClient() override;

    // A header sent with every request of this client; an empty value removes it.
    void setHeader(const QByteArray &name, const QByteArray &value);
    void setTimeoutInterval(int milliseconds) { m_timeoutMs = milliseconds; }
    // The deadline of a call that sends no body; calls that send one get more time for it.
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }
    // How long a call sending `bodyBytes` may take in all.
    qint64 deadlineFor(qint64 bodyBytes) const;
    void setMaximumBodySize(qint64 bytes) { m_maximumBodySize = bytes; }

    // Starts the request; returns its id (for cancel).
    quint64 send(const Request &request, Completion completion);
    quint64 get(const QUrl &url, Expect expect, Completion completion);
    quint64 post(const QUrl &url, const HTTPBody &body, Expect expect, Completion completion);

    // Cancels one request or all of them; each completes with -999.
    void cancel(quint64 id);
    void cancelAll();
    int runningCount() const { return int(m_calls.size()); }

    // The result of a response as a request expecting `expect` sees it (what send() completes
    // with); public for the clients built on top.
    static HTTPResult makeResult(Expect expect, const QByteArray &data, const URLSessionDataTask::Response &response,
                                 const QString &error);
    // Whether a redirect from `from` to `to` only moves the request to https on the same host and
    // port (http's default port 80 counting as https's 443).
    static bool isSecureUpgrade(const QUrl &from, const QUrl &to);

    struct Call;

private:
    void startHop(const std::shared_ptr<Call> &call);
    void hopEnded(const std::shared_ptr<Call> &call, const QByteArray &data, const URLSessionDataTask::Response &response,
                  const QString &error);
    void finishCall(const std::shared_ptr<Call> &call, const HTTPResult &result);

    QNetworkAccessManager *m_session;
    Headers m_headers;
    int m_timeoutMs = kTimeoutMs;
    int m_deadlineMs = kDeadlineMs;
    qint64 m_maximumBodySize = kMaximumBodySize;
    quint64 m_nextId = 1;
    QHash<quint64, std::shared_ptr<Call>> m_calls;
};
