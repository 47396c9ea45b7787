#include "publish/core/BlogServiceCalls.h"

#include <QTimer>

namespace {

// Failures delivered later are numbered apart from the HTTP client's requests.
constexpr quint64 kFailureBit = quint64(1) << 63;

} // namespace

BlogServiceCalls::BlogServiceCalls() : m_http(std::make_unique<HTTPClient>()) {}

BlogServiceCalls::~BlogServiceCalls() = default;

quint64 BlogServiceCalls::send(const HTTPClient::Request &request, std::function<void(const HTTPResult &)> completion)
{
    return m_http->send(request, [completion = std::move(completion)](const HTTPResult &result) {
        if (result.errorCode != HTTPResult::kCancelled) {
            completion(result);
        }
    });
}

quint64 BlogServiceCalls::failLater(std::function<void()> failure)
{
    const quint64 id = kFailureBit | ++m_nextFailure;
    m_failures.insert(id);
    // The HTTP client is the context: nothing runs once it (and this object) is gone.
    QTimer::singleShot(0, m_http.get(), [this, id, failure = std::move(failure)] {
        if (m_failures.remove(id)) {
            failure();
        }
    });
    return id;
}

void BlogServiceCalls::cancel(quint64 call)
{
    if (call & kFailureBit) {
        m_failures.remove(call);
    } else if (call != 0) {
        m_http->cancel(call);
    }
}

void BlogServiceCalls::cancelAll()
{
    m_failures.clear();
    m_http->cancelAll();
}
