#pragma once

#include "core/URLSessionDataTask.h"

#include <memory>

// Operations on a network session (a QNetworkAccessManager).
namespace URLSessionExt {

// A data task for the request, not yet started (call resume()), whose completion handler runs on
// the main thread with the data, the response and an error text (empty when a response came).
std::shared_ptr<URLSessionDataTask> kpl_dataTaskWithRequest(QNetworkAccessManager *session,
                                                            const QNetworkRequest &request,
                                                            URLSessionDataTask::CompletionHandler completionHandler,
                                                            const QByteArray &verb = "GET",
                                                            const QByteArray &body = {});

} // namespace URLSessionExt
