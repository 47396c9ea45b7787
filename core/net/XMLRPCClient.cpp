#include "core/net/XMLRPCClient.h"

#include "platform/Dispatch.h"

#include <QPointer>

XMLRPCClient::XMLRPCClient(QObject *parent) : QObject(parent), m_http(new HTTPClient(this)) {}

quint64 XMLRPCClient::call(const QUrl &endpoint, const QString &method, const QVariantList &params,
                           Completion completion, const SecretRemover &secrets)
{
    QString error;
    const QByteArray xml = XMLRPCCodec::encodeCall(method, params, &error);
    if (xml.isEmpty()) {
        QPointer<XMLRPCClient> self(this);
        Dispatch::mainAsync([self, error, completion = std::move(completion)] {
            if (!self || !completion) {
                return;
            }
            XMLRPCResult result;
            result.errorCode = HTTPResult::kUnknown;
            result.errorDescription = error;
            completion(result);
        });
        return 0;
    }
    HTTPClient::Request request;
    request.method = "POST";
    request.url = endpoint;
    request.body = HTTPBody::raw(xml, "text/xml");
    return m_http->send(request, [completion = std::move(completion), secrets](const HTTPResult &http) {
        XMLRPCResult result;
        result.status = http.status;
        result.body = http.body;
        if (!http.ok()) {
            result.errorCode = http.errorCode;
            result.errorDescription = secrets.removedFrom(http.errorDescription);
        } else {
            const XMLRPCCodec::Response response = XMLRPCCodec::decodeResponse(http.body);
            const bool statusOk = http.status >= 200 && http.status <= 299;
            if (response.ok && response.isFault) {
                // A fault counts whatever the status (some servers send it with 500).
                result.isFault = true;
                result.faultCode = response.faultCode;
                result.faultString = secrets.shownText(response.faultString);
            } else if (!statusOk) {
                result.errorCode = HTTPResult::kBadServerResponse;
                result.errorDescription = QStringLiteral("The server answered with status %1.").arg(http.status);
            } else if (!response.ok) {
                result.errorCode = XMLRPCResult::kCannotParseResponse;
                result.errorDescription = secrets.shownText(response.error);
            } else {
                result.value = response.value;
            }
        }
        if (completion) {
            completion(result);
        }
    });
}
