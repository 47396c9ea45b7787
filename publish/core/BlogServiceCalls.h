#pragma once

#include "core/net/HTTPClient.h"

#include <QSet>

#include <functional>
#include <memory>

// The calls of one blog-service client: its HTTP client, and the failures it knows before
// anything is sent (no address for the service, a file that can't be read), which are delivered
// on a later turn of the event loop like any answer, so a caller is never re-entered from inside
// its own call. A cancelled call's completion never runs; neither does any completion once this
// object is gone. Main thread only.
class BlogServiceCalls
{
public:
    BlogServiceCalls();
    ~BlogServiceCalls();
    BlogServiceCalls(const BlogServiceCalls &) = delete;
    BlogServiceCalls &operator=(const BlogServiceCalls &) = delete;

    HTTPClient &http() { return *m_http; }

    // Sends `request`; `completion` runs with its result unless the call is cancelled first.
    quint64 send(const HTTPClient::Request &request, std::function<void(const HTTPResult &result)> completion);
    // Runs `failure` on a later turn of the event loop unless it is cancelled first.
    quint64 failLater(std::function<void()> failure);
    // Hands `completion` a result carrying only `error`, on a later turn of the event loop unless
    // the call is cancelled first.
    template<typename Result>
    quint64 failLater(const QString &error, std::function<void(const Result &)> completion)
    {
        return failLater([error, completion = std::move(completion)] {
            Result result;
            result.error = error;
            completion(result);
        });
    }

    void cancel(quint64 call);
    void cancelAll();
    // Calls under way, sent or failed-to-be-delivered.
    int runningCount() const { return m_http->runningCount() + int(m_failures.size()); }

private:
    std::unique_ptr<HTTPClient> m_http;
    QSet<quint64> m_failures;
    quint64 m_nextFailure = 0;
};
