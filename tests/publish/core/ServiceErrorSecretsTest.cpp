// What a service writes about a failed request never shows the secrets the request carried: a
// table of error bodies that quote a blog password, an authorisation code, a refresh token and a
// client secret as they were sent, percent-encoded, form-encoded, XML-escaped as an XML-RPC call
// carries them, form-encoded and then percent-encoded again by a server that quotes the request,
// or across the length an error is cut to, through the XML-RPC blog client, the sign-in's token
// exchange and the image host's token refresh, against a loopback stand-in.
#include "tests/publish/core/ClientTestSupport.h"

#include "core/net/SecretRemover.h"
#include "core/net/ServerText.h"
#include "platform/keychain/MemorySecretStore.h"
#include "publish/core/OAuthTokenClient.h"
#include "publish/core/WordPressXmlRpcClient.h"
#include "upload/core/KPLAccessTokenCache.h"
#include "upload/core/KPLImagesUploadServiceItem.h"
#include "upload/core/KPLImagesUploadServiceManager.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kPassword = QStringLiteral("Pw§ 7+x/Q&z=9<k>");
const QString kCode = QStringLiteral("code-a b+c/d§e&f");
const QString kRefreshToken = QStringLiteral("RT-1/2+3 4§5&6=7");
const QString kClientSecret = QStringLiteral("cs-9 8+7/6§5&4=3");

QString percentEncoded(const QString &secret)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(secret));
}

QString percentEncodedLowerCase(const QString &secret)
{
    QString text = percentEncoded(secret);
    static const QRegularExpression escape(QStringLiteral("%[0-9A-F]{2}"));
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        text.replace(match.capturedStart(), 3, match.captured().toLower());
    }
    return text;
}

QString formEncoded(const QString &secret)
{
    return percentEncoded(secret).replace(QStringLiteral("%20"), QStringLiteral("+"));
}

// How a secret is written into an error body.
enum class Form { Plain, Percent, PercentLowerCase, FormEncoded, XmlEscaped, FormEncodedTwice, AcrossTheCut };

QString written(const QString &secret, Form form)
{
    switch (form) {
    case Form::Percent: return percentEncoded(secret);
    case Form::PercentLowerCase: return percentEncodedLowerCase(secret);
    case Form::FormEncoded: return formEncoded(secret);
    case Form::XmlEscaped: return secret.toHtmlEscaped();
    case Form::FormEncodedTwice: return percentEncoded(formEncoded(secret));
    case Form::Plain:
    case Form::AcrossTheCut: break;
    }
    return secret;
}

// The error words quoting `secret`; across the cut, its first eight characters lie before the
// `cut`-th character and the rest after it.
QString errorWords(const QString &secret, Form form, qsizetype cut = ServerText::kMaximumLength)
{
    if (form == Form::AcrossTheCut) {
        const QString lead = QStringLiteral("invalid request: ");
        return lead + QString(cut - 8 - lead.size(), QLatin1Char('x')) + secret + QStringLiteral(" was refused");
    }
    return QStringLiteral("refresh_token %1 rejected for client_secret %1").arg(written(secret, form));
}

// Any form of a secret's first eight characters in `text`: what would be left of it.
QString leakIn(const QString &text, const QString &secret)
{
    const QString start = secret.left(8);
    for (const QString &form : {start, percentEncoded(start), percentEncodedLowerCase(start), formEncoded(start),
                                start.toHtmlEscaped(), percentEncoded(formEncoded(start))}) {
        if (text.contains(form)) {
            return form;
        }
    }
    return {};
}

const Form kForms[] = {Form::Plain,      Form::Percent,          Form::PercentLowerCase, Form::FormEncoded,
                       Form::XmlEscaped, Form::FormEncodedTwice, Form::AcrossTheCut};

class ServiceErrorSecrets : public ClientTest
{
protected:
    void SetUp() override
    {
        startService(QStringLiteral("echo.py"), {QStringLiteral("imgur.apiHost")});
        ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(
            QJsonObject{{"imgur.clientId", "client-7"}, {"imgur.clientSecret", kClientSecret}}));
    }

    void answer(const QString &path, int status, const QString &type, const QByteArray &body)
    {
        ASSERT_TRUE(service.setScenario(QJsonObject{{"routes", QJsonArray{QJsonObject{
                                                                   {"path", path},
                                                                   {"status", status},
                                                                   {"type", type},
                                                                   {"body", QString::fromUtf8(body)},
                                                               }}}}));
    }
    static QByteArray oauthError(const QString &words)
    {
        return QJsonDocument(QJsonObject{{"error", "invalid_request"}, {"error_description", words}}).toJson();
    }

    // The blog's error through the account's discovery, with the blog's password.
    QString xmlRpcError(const QString &path)
    {
        WordPressXmlRpcClient client;
        std::optional<WordPressXmlRpcClient::BlogResult> found;
        client.discoverBlog(service.url(path), QStringLiteral("writer"), kPassword, false, into(found));
        return await(found).errorText;
    }
    QString tokenExchangeError()
    {
        OAuthTokenClient client;
        OAuthTokenClient::Exchange exchange;
        exchange.tokenURL = service.url(QStringLiteral("/token"));
        exchange.clientId = QStringLiteral("client-7");
        exchange.clientSecret = kClientSecret;
        exchange.code = kCode;
        std::optional<OAuthTokenClient::Result> result;
        client.exchangeCode(exchange, into(result));
        return await(result).error;
    }
    QString imageRefreshError()
    {
        auto secrets = std::make_shared<MemorySecretStore>();
        KPLAccessTokenCache tokens;
        tokens.setSecretStore(secrets);
        KPLImagesUploadServiceItem item;
        item.setServiceType(KPLImagesUploadServiceTypeImgur);
        item.setName(QStringLiteral("Pictures"));
        item.setServiceValue(QStringLiteral("UUID-pictures"));
        secrets->write(QLatin1String(KPLImagesUploadServiceManager::kKeychainService), item.serviceValue(), kRefreshToken);
        std::optional<KPLAccessTokenCache::Result> result;
        tokens.accessTokenForServiceItem(item, QString(), into(result));
        return await(result).error;
    }
};

TEST_F(ServiceErrorSecrets, NoFormOfASecretShowsInAnyServiceError)
{
    const QByteArray faultTemplate =
        "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
        "<member><name>faultCode</name><value><int>403</int></value></member>"
        "<member><name>faultString</name><value><string>%1</string></value></member>"
        "</struct></value></fault></methodResponse>";
    for (const Form form : kForms) {
        SCOPED_TRACE(testing::Message() << "form " << int(form));
        // A blog's fault, and its error page (the first 200 characters of which are shown).
        answer(QStringLiteral("/fault"), 200, QStringLiteral("text/xml"),
               QString::fromLatin1(faultTemplate).arg(errorWords(kPassword, form).toHtmlEscaped()).toUtf8());
        QString error = xmlRpcError(QStringLiteral("/fault"));
        EXPECT_TRUE(error.endsWith(QLatin1String("Error Code:403"))) << error.toStdString();
        EXPECT_EQ(leakIn(error, kPassword), QString()) << "XML-RPC fault: " << error.toStdString();

        answer(QStringLiteral("/page"), 500, QStringLiteral("text/html"),
               (QStringLiteral("<html><body>") + errorWords(kPassword, form, 200 - 12) + QStringLiteral("</body></html>")).toUtf8());
        error = xmlRpcError(QStringLiteral("/page"));
        EXPECT_TRUE(error.startsWith(QLatin1String("<html><body>"))) << error.toStdString();
        EXPECT_EQ(leakIn(error, kPassword), QString()) << "XML-RPC error page: " << error.toStdString();

        // The sign-in's exchange of its code, with the client's secret.
        for (const QString &secret : {kClientSecret, kCode}) {
            answer(QStringLiteral("/token"), 400, QStringLiteral("application/json"), oauthError(errorWords(secret, form)));
            error = tokenExchangeError();
            EXPECT_TRUE(error.startsWith(QLatin1String("Request failed with status 400: "))) << error.toStdString();
            for (const QString &any : {kClientSecret, kCode}) {
                EXPECT_EQ(leakIn(error, any), QString()) << "token exchange: " << error.toStdString();
            }
        }

        // The image host's refresh of an access token.
        for (const QString &secret : {kRefreshToken, kClientSecret}) {
            answer(QStringLiteral("/oauth2/token"), 400, QStringLiteral("application/json"), oauthError(errorWords(secret, form)));
            error = imageRefreshError();
            EXPECT_TRUE(error.startsWith(QLatin1String("Request failed with status 400. "))) << error.toStdString();
            for (const QString &any : {kRefreshToken, kClientSecret}) {
                EXPECT_EQ(leakIn(error, any), QString()) << "image token refresh: " << error.toStdString();
            }
        }
    }
}

TEST(SecretRemover, EveryFormOfEverySecretBecomesOneMark)
{
    const SecretRemover remover({QStringLiteral("a b+c"), QStringLiteral("a b+c/longer"), QStringLiteral("p<w&d"), QString()});
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"x a b+c y", "x … y"},
        {"x a%20b%2Bc y", "x … y"},
        {"x a%20b%2bc y", "x … y"},
        {"x a+b%2Bc y", "x … y"},
        {"x %61 b+c y", "x … y"},              // even a letter written as its escape
        {"x a b+c/longer y", "x … y"},         // the longer secret first, whole
        {"x a%20b%2Bc%2Flonger y", "x … y"},
        {"x a b c y", "x a b c y"},            // "+" stands for a space only, not for itself
        {"x A B+C y", "x A B+C y"},            // secrets are matched in their own letter case
        {"x a%2520b%252Bc y", "x … y"},        // percent-encoded twice
        {"x p&lt;w&amp;d y", "x … y"},          // XML-escaped
        {"x p&#60;w&#x26;d y", "x … y"},        // as character references
        {"x p&#060;w&#038;d y", "x … y"},
        {"x p%26lt%3Bw%26amp%3Bd y", "x … y"},  // XML-escaped, then percent-encoded
        {"x p&amp;lt;w&amp;amp;d y", "x … y"},  // XML-escaped twice
        {"x p&lt;w&amp;e y", "x p&lt;w&amp;e y"},
        {"x p&#61;w&d y", "x p&#61;w&d y"},     // a reference to another character
    };
    for (const auto &c : cases) {
        EXPECT_EQ(remover.removedFrom(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
    }
    // A secret is taken out before the cut, so no piece of it is left at the cut.
    const QString across = QString(ServerText::kMaximumLength - 2, QLatin1Char('x')) + QStringLiteral("a b+c and more");
    const QString shown = remover.shownText(across);
    EXPECT_TRUE(shown.startsWith(QString(ServerText::kMaximumLength - 2, QLatin1Char('x')) + QStringLiteral("…")));
    EXPECT_FALSE(shown.contains(QLatin1String("a b"))) << shown.toStdString();
}

} // namespace
