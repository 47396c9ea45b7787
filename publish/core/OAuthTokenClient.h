#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class HTTPClient;

// The code-for-token step of an OAuth 2 sign-in (authorization code grant): the code the service's
// consent page handed back is posted as a form with the client's id and secret (and the redirect
// address the authorization named, where the service wants it repeated) to the service's token
// address, and the answer's tokens come back.
//
// Every outcome comes as one Result, never inside the call:
// - a JSON object with every required field: ok, the answer kept whole for the sign-in's other
//   fields (a blog id, a user name);
// - a status outside 200-299: "Request failed with status N", with the service's own words (its
//   "error_description", else "error") after a colon;
// - an answer that is not JSON, or a failed connection: the request's own description;
// - a required field missing or empty: "The service's answer has no "field"."
// Error texts never carry the client secret or the code. Main thread only.
class OAuthTokenClient : public QObject
{
    Q_OBJECT
public:
    struct Exchange {
        QUrl tokenURL;
        QString clientId;
        QString clientSecret;
        QString code;
        // Sent as redirect_uri when not empty.
        QString redirectURL;
        // The answer's fields the sign-in can't go on without, checked in this order.
        QStringList requiredFields = {QStringLiteral("access_token")};
    };

    struct Result {
        // Empty when the tokens came.
        QString error;
        QJsonObject answer;

        bool ok() const { return error.isEmpty(); }
        QString accessToken() const { return answer.value(QLatin1String("access_token")).toString(); }
        QString refreshToken() const { return answer.value(QLatin1String("refresh_token")).toString(); }
    };
    using Completion = std::function<void(const Result &result)>;

    explicit OAuthTokenClient(QObject *parent = nullptr);
    ~OAuthTokenClient() override;

    void exchangeCode(const Exchange &exchange, Completion done);
    // Stops every exchange under way; their completions never run.
    void cancelAll();

    // "The service's answer has no "field"."
    static QString missingFieldText(const QString &field);

private:
    HTTPClient *m_http;
    quint64 m_generation = 0;
};
