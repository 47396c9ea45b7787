#pragma once

#include "core/net/HTTPClient.h"
#include "core/net/SecretRemover.h"
#include "core/net/XMLRPCCodec.h"

#include <QObject>
#include <QUrl>
#include <QVariant>

#include <functional>

// What one XML-RPC call gave.
struct XMLRPCResult
{
    // The call's answer: a value, or a fault the server sent.
    QVariant value;
    bool isFault = false;
    qint64 faultCode = 0;
    QString faultString;

    // The transport: the HTTP status and the reply's body, kept whatever it holds.
    int status = 0;
    QByteArray body;
    // 0, an HTTPResult code, -1011 for a status outside 200-299 that carries no fault, or -1017
    // when the reply is no XML-RPC response (the reason in errorDescription).
    int errorCode = 0;
    QString errorDescription;

    static constexpr int kCannotParseResponse = -1017;

    // A value came back.
    bool ok() const { return errorCode == 0 && !isFault; }
};

// Calls XML-RPC methods: POSTs "text/xml" to the endpoint through an HTTPClient of its own and
// decodes the answer with XMLRPCCodec. Completions run on the main thread; cancelled calls complete
// with -999; nothing runs once the client is gone. Main thread only.
class XMLRPCClient : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const XMLRPCResult &result)>;

    explicit XMLRPCClient(QObject *parent = nullptr);

    // A parameter XML-RPC can't carry completes the call at once (queued) with -1 and the reason.
    // The fault string and the error description come without the call's `secrets` (its password
    // or token), taken out before they are cut to their shown length; the body is kept as it came.
    quint64 call(const QUrl &endpoint, const QString &method, const QVariantList &params, Completion completion,
                 const SecretRemover &secrets = SecretRemover());
    void cancelAll() { m_http->cancelAll(); }
    HTTPClient *httpClient() const { return m_http; }

private:
    HTTPClient *m_http;
};
