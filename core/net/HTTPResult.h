#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// What came back from one HTTP request.
//
// Error codes (those of the URL-loading system, so callers and logs read alike):
//   0      no error
//   -999   cancelled
//   -1001  timed out
//   -1003  host not found
//   -1004  cannot connect (refused)
//   -1005  connection lost
//   -1011  a JSON request answered with a status outside 200-299 (status, body and json are kept)
//   -1016  a JSON request answered with another content type
//   -1103  the response body is larger than the client's limit
//   -1200  TLS failure
//   -1     any other network failure
//   3840   a JSON request answered with text that is not JSON
struct HTTPResult
{
    static constexpr int kCancelled = -999;
    static constexpr int kTimedOut = -1001;
    static constexpr int kCannotFindHost = -1003;
    static constexpr int kCannotConnectToHost = -1004;
    static constexpr int kNetworkConnectionLost = -1005;
    static constexpr int kBadServerResponse = -1011;
    static constexpr int kCannotDecodeContentData = -1016;
    static constexpr int kDataLengthExceedsMaximum = -1103;
    static constexpr int kSecureConnectionFailed = -1200;
    static constexpr int kUnknown = -1;
    static constexpr int kJSONReadCorrupt = 3840;

    int status = 0; // 0 when no response came
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QJsonValue json = QJsonValue(QJsonValue::Undefined); // the parsed body of a JSON request, if any
    int errorCode = 0;
    QString errorDescription;

    bool ok() const { return errorCode == 0; }
    // A response header by name, in any letter case; empty when absent.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return {};
    }
};
