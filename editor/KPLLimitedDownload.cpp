#include "editor/KPLLimitedDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

const char *const kTooLargeProperty = "vornTooLarge";

} // namespace

QNetworkReply *KPLLimitedDownload::get(QNetworkAccessManager *network, const QUrl &url, qint64 maxBytes, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = network->get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes) {
            reply->setProperty(kTooLargeProperty, true);
            reply->abort();
        }
    });
    return reply;
}

bool KPLLimitedDownload::isTooLarge(const QNetworkReply *reply)
{
    return reply->property(kTooLargeProperty).toBool();
}
