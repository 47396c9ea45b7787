#include "upload/core/KPLUpYunFormClient.h"

#include "upload/core/KPLImageHostReply.h"
#include "core/StringExt.h"
#include "core/net/HTTPClient.h"
#include "core/net/MultipartForm.h"
#include "core/net/ServiceConfiguration.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QMessageAuthenticationCode>

KPLUpYunFormClient::KPLUpYunFormClient(QObject *parent) : QObject(parent), m_client(new HTTPClient(this)) {}

void KPLUpYunFormClient::cancelAll()
{
    m_client->cancelAll();
}

QString KPLUpYunFormClient::formHost()
{
    QString host = ServiceConfiguration::shared().value(QStringLiteral("upyun.formHost"));
    while (host.endsWith(QLatin1Char('/'))) {
        host.chop(1);
    }
    return host;
}

QString KPLUpYunFormClient::rfc1123Date(const QDateTime &when)
{
    return QLocale::c().toString(when.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

QString KPLUpYunFormClient::policy(const QString &bucket, const QString &saveKey, const QDateTime &now)
{
    const QJsonObject object{{QStringLiteral("bucket"), bucket},
                             {QStringLiteral("save-key"), saveKey},
                             {QStringLiteral("expiration"), now.toSecsSinceEpoch() + kPolicyLifetimeSeconds},
                             {QStringLiteral("date"), rfc1123Date(now)}};
    return QString::fromLatin1(QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64());
}

QString KPLUpYunFormClient::signature(const QString &bucket, const QString &password, const QString &date,
                                      const QString &policy)
{
    const QByteArray key = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex();
    const QByteArray message = QStringLiteral("POST&/%1&%2&%3").arg(bucket, date, policy).toUtf8();
    return QString::fromLatin1(QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1).toBase64());
}

void KPLUpYunFormClient::uploadWithBucket(const QString &bucket, const QString &operatorName, const QString &password,
                                          const QByteArray &data, const QString &fileName, const QString &saveKey,
                                          Completion completion)
{
    const QString host = formHost();
    if (host.isEmpty() || bucket.isEmpty()) {
        completion({}, bucket.isEmpty() ? QStringLiteral("The UpYun account names no service (bucket).")
                                        : QStringLiteral("The UpYun form host is not set up in this build of the program."));
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString date = rfc1123Date(now);
    const QString policyText = policy(bucket, saveKey, now);
    MultipartForm form;
    form.addField(QStringLiteral("policy"), policyText);
    form.addField(QStringLiteral("authorization"),
                  QStringLiteral("UPYUN %1:%2").arg(operatorName, signature(bucket, password, date, policyText)));
    const QString name = QFileInfo(fileName).fileName();
    QString mime = StringExt::theMIMETypeByPathExtension(QFileInfo(name).suffix());
    form.addFile(QStringLiteral("file"), name, mime.toLatin1(), data);
    const QUrl url(host + QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(bucket)));
    m_client->post(url, HTTPBody::multipart(form), HTTPClient::Expect::Data, [completion](const HTTPResult &result) {
        const QJsonDocument document = QJsonDocument::fromJson(result.body);
        const QJsonObject reply = document.isObject() ? document.object() : QJsonObject();
        if (result.ok() && result.status >= 200 && result.status <= 299 && document.isObject()) {
            completion(reply, QString());
            return;
        }
        // The host's own sentence when it gave one, else what the client knows.
        QString error = KPLImageHostReply::serverMessage(QJsonValue(reply));
        if (error.isEmpty()) {
            error = result.ok() && result.status >= 200 && result.status <= 299
                ? QStringLiteral("The reply of UpYun is not JSON.")
                : KPLImageHostReply::errorDescription(result);
        }
        completion(reply, error);
    });
}
