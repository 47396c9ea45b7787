#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class HTTPClient;

// UpYun's form upload, as the host documents it: a multipart POST to "<form host>/<bucket>" with
// the fields "policy" (Base64 of a JSON object: bucket, save-key, expiration = now + 30 minutes,
// date in RFC 1123 form) and "authorization" ("UPYUN <operator>:<signature>", the signature the
// Base64 HMAC-SHA1, keyed with the hex MD5 of the operator's password, of
// "POST&/<bucket>&<date>&<policy>"), then the file part "file". The host answers JSON: "url" (the
// stored path, starting with "/") on success, "code" and "message" on failure.
// Main thread only.
class KPLUpYunFormClient : public QObject
{
    Q_OBJECT
public:
    // `reply` is the host's JSON object (also on failure, when it sent one); `error` is empty on
    // success and else the host's "message", or the client's description without one.
    using Completion = std::function<void(const QJsonObject &reply, const QString &error)>;

    static constexpr qint64 kPolicyLifetimeSeconds = 30 * 60;

    explicit KPLUpYunFormClient(QObject *parent = nullptr);

    // The form host of the service configuration ("upyun.formHost"), without a trailing "/".
    static QString formHost();

    void uploadWithBucket(const QString &bucket, const QString &operatorName, const QString &password,
                          const QByteArray &data, const QString &fileName, const QString &saveKey, Completion completion);
    // Aborts every upload under way; each completes with the cancelled request's error.
    void cancelAll();

    // The parts of a request, public for tests: the policy text (Base64) and the signature.
    static QString policy(const QString &bucket, const QString &saveKey, const QDateTime &now);
    static QString rfc1123Date(const QDateTime &when);
    static QString signature(const QString &bucket, const QString &password, const QString &date, const QString &policy);

private:
    HTTPClient *m_client;
};
