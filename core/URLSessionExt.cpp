#include "core/URLSessionExt.h"

namespace URLSessionExt {

std::shared_ptr<URLSessionDataTask> kpl_dataTaskWithRequest(QNetworkAccessManager *session,
                                                            const QNetworkRequest &request,
                                                            URLSessionDataTask::CompletionHandler completionHandler,
                                                            const QByteArray &verb, const QByteArray &body)
{
    return std::make_shared<URLSessionDataTask>(session, request, verb, body, std::move(completionHandler));
}

} // namespace URLSessionExt
