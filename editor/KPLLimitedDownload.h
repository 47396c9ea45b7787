#pragma once

#include <QtGlobal>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// A download of an image from the web with a size bound: redirects only to places no less safe, a
// transfer time-out, and a body announced or received larger than the bound is aborted and the
// reply marked too large.
class KPLLimitedDownload
{
public:
    // Starts the GET of `url` on `network`; the caller connects to the reply's end.
    static QNetworkReply *get(QNetworkAccessManager *network, const QUrl &url, qint64 maxBytes, int timeoutMs);
    // Whether the reply was aborted for its size.
    static bool isTooLarge(const QNetworkReply *reply);
};
