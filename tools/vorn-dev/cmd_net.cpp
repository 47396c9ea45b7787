// vorn-dev net: the network kit from the command line.
//   net http METHOD URL [--header N:V]... [--form N=V]... [--file NAME=PATH]... [--json TEXT]
//       sends the request expecting JSON; prints {status, errorCode, json}; exit 1 on an error.
//   net xmlrpc URL METHOD [JSON]...
//       calls the method with the parameters ({"$base64": ...} for bytes, {"$dateTime":
//       "yyyy-MM-ddTHH:mm:ss"} for dates); prints {value} or {faultCode, faultString}, or {error}
//       and exit 1.
//   net oauth1 METHOD URL --consumer KEY:SECRET [--token TOKEN:SECRET] [--form N=V]...
//       [--nonce N --timestamp T]
//       prints the OAuth 1.0a Authorization header.
// --service-config FILE is taken as everywhere.
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"

#include "core/net/HTTPClient.h"
#include "core/net/MultipartForm.h"
#include "core/net/OAuth1Signer.h"
#include "core/net/XMLRPCClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>

#include <cstdio>
#include <optional>

namespace CmdNet {

namespace {

// Turns command-line words into one network request or one signature and prints the outcome.
// runNet takes the general run options out of the words, creates the application object, applies
// the options and hands the rest to the function of the chosen verb. Those functions eat their
// words from the front, pass the URL through checkedURL and cut pairs with splitAt, so malformed
// input ends the command before a request is sent. The two sending verbs wait in a local event
// loop until the client's callback has stored a result, while the signing verb only computes its
// header.
const char *const kUsage = "net http METHOD URL [--header N:V]... [--form N=V]... [--file NAME=PATH]... [--json TEXT] | "
                           "net xmlrpc URL METHOD [JSON]... | net oauth1 METHOD URL --consumer K:S [--token T:S] "
                           "[--form N=V]... [--nonce N --timestamp T]";

// Cuts at the first separator only, so "X-Time:10:30" gives "X-Time" and "10:30". A missing
// separator or an empty first part returns false and leaves both outputs untouched; an empty
// second part is accepted, so "a=" gives "a" and "".
bool splitAt(const QString &text, QChar separator, QString *first, QString *second)
{
    const qsizetype at = text.indexOf(separator);
    if (at <= 0) {
        return false;
    }
    *first = text.left(at);
    *second = text.mid(at + 1);
    return true;
}

// Failure is signalled by an empty URL with *error filled in, which is why the callers test
// isEmpty(). StrictMode makes QUrl refuse malformed text instead of repairing it.
QUrl checkedURL(const QString &text, QString *error)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty()) {
        *error = QStringLiteral("\"%1\" is not an http(s) URL").arg(text);
        return {};
    }
    return url;
}

// The list is taken by value because parsing consumes it word by word.
int runHttp(QStringList args)
{
    if (args.size() < 2) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
    }
    HTTPClient::Request request;
    request.method = args.takeFirst().toUpper().toLatin1();
    QString error;
    request.url = checkedURL(args.takeFirst(), &error);
    if (request.url.isEmpty()) {
        return DevCommand::fail(error);
    }
    request.expect = HTTPClient::Expect::JSON;
    HTTPBody::Fields form;
    QList<QPair<QString, QString>> files;
    std::optional<QJsonDocument> json;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        // Each option here takes a value, so this test comes before the name is looked at: an
        // unknown word standing last is also reported as needing a value.
        if (args.isEmpty()) {
            return DevCommand::fail(QStringLiteral("%1 needs a value").arg(option));
        }
        const QString value = args.takeFirst();
        QString first;
        QString second;
        // A pair that does not split fails its own condition and falls through to the last branch,
        // so "--form x" is reported as "bad option --form x".
        if (option == QLatin1String("--header") && splitAt(value, QLatin1Char(':'), &first, &second)) {
            request.headers.append({first.trimmed().toLatin1(), second.trimmed().toUtf8()});
        } else if (option == QLatin1String("--form") && splitAt(value, QLatin1Char('='), &first, &second)) {
            form.append({first, second});
        } else if (option == QLatin1String("--file") && splitAt(value, QLatin1Char('='), &first, &second)) {
            files.append({first, second});
        } else if (option == QLatin1String("--json")) {
            QJsonParseError parseError;
            // A repeated --json replaces the earlier document. QJsonDocument wants an object or
            // array at the top, so a bare 5 ends in the error below.
            json = QJsonDocument::fromJson(value.toUtf8(), &parseError);
            if (parseError.error != QJsonParseError::NoError) {
                return DevCommand::fail(QStringLiteral("--json: %1").arg(parseError.errorString()));
            }
        } else {
            return DevCommand::fail(QStringLiteral("bad option %1 %2").arg(option, value));
        }
    }
    // The request carries a single body, so JSON cannot be combined with form fields or files.
    if (json && (!form.isEmpty() || !files.isEmpty())) {
        return DevCommand::fail(QStringLiteral("--json goes alone, without --form or --file"));
    }
    // One file is enough to make the whole body multipart, and the form fields then go in as parts
    // ahead of the files. Without files the fields are sent as a plain form.
    if (!files.isEmpty()) {
        MultipartForm multipart;
        for (const auto &[name, value] : form) {
            multipart.addField(name, value);
        }
        for (const auto &[name, path] : files) {
            if (!multipart.addFileWithPath(name, path, &error)) {
                return DevCommand::fail(error);
            }
        }
        request.body = HTTPBody::multipart(multipart);
    } else if (!form.isEmpty()) {
        request.body = HTTPBody::form(form);
    } else if (json) {
        request.body = HTTPBody::json(json->isArray() ? QJsonValue(json->array()) : QJsonValue(json->object()));
    }

    HTTPClient client;
    std::optional<HTTPResult> result;
    QEventLoop loop;
    // The callback writes to locals by reference, which works because this function stays in
    // loop.exec() until quit() is called. It has to arrive while the loop runs, since quit() on a
    // loop not yet started has no effect.
    client.send(request, [&](const HTTPResult &r) {
        result = r;
        loop.quit();
    });
    loop.exec();
    // An undefined value would drop the key from a QJsonObject, so it is turned into null and
    // "json" is present in every printed line.
    QJsonObject line{{QStringLiteral("status"), result->status}, {QStringLiteral("errorCode"), result->errorCode},
                     {QStringLiteral("json"), result->json.isUndefined() ? QJsonValue(QJsonValue::Null) : result->json}};
    // Printed before the success test, so a failed request still shows its status and any JSON on
    // standard output, with the description going to standard error.
    DevJSON::printLine(line);
    if (!result->ok()) {
        std::fprintf(stderr, "vorn-dev: %s\n", result->errorDescription.toUtf8().constData());
        return 1;
    }
    return 0;
}

int runXmlrpc(QStringList args)
{
    if (args.size() < 2) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
    }
    QString error;
    const QUrl url = checkedURL(args.takeFirst(), &error);
    if (url.isEmpty()) {
        return DevCommand::fail(error);
    }
    const QString method = args.takeFirst();
    QVariantList params;
    for (const QString &text : std::as_const(args)) {
        // Each parameter is one JSON value; a bare scalar is read inside an array.
        QJsonParseError parseError;
        // The brackets turn 5 into [5], which parses. The size test then refuses "1,2", which
        // would give two elements, and an empty word, which gives none.
        const QJsonDocument document = QJsonDocument::fromJson(("[" + text + "]").toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError || document.array().size() != 1) {
            return DevCommand::fail(QStringLiteral("parameter %1 is not one JSON value").arg(text));
        }
        QVariant value;
        if (!DevJSON::toVariant(document.array().first(), &value, &error)) {
            return DevCommand::fail(error);
        }
        params.append(value);
    }
    XMLRPCClient client;
    std::optional<XMLRPCResult> result;
    QEventLoop loop;
    client.call(url, method, params, [&](const XMLRPCResult &r) {
        result = r;
        loop.quit();
    });
    loop.exec();
    // A fault is an answer from the server and counts as a completed call, so it is tested before
    // ok() and exits with 0.
    if (result->isFault) {
        DevJSON::printLine({{QStringLiteral("faultCode"), result->faultCode},
                            {QStringLiteral("faultString"), result->faultString}});
        return 0;
    }
    if (!result->ok()) {
        DevJSON::printLine({{QStringLiteral("error"), result->errorDescription}});
        return 1;
    }
    DevJSON::printLine({{QStringLiteral("value"), DevJSON::fromVariant(result->value)}});
    return 0;
}

int runOAuth1(QStringList args)
{
    if (args.size() < 2) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
    }
    const QByteArray method = args.takeFirst().toUpper().toLatin1();
    QString error;
    const QUrl url = checkedURL(args.takeFirst(), &error);
    if (url.isEmpty()) {
        return DevCommand::fail(error);
    }
    QString consumerKey, consumerSecret, token, tokenSecret, nonce, timestamp;
    // Set only after a successful split, so the key is known to be non-empty, while "KEY:" with an
    // empty secret still counts as given.
    bool haveConsumer = false;
    OAuth1Signer::Parameters form;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (args.isEmpty()) {
            return DevCommand::fail(QStringLiteral("%1 needs a value").arg(option));
        }
        const QString value = args.takeFirst();
        QString first;
        QString second;
        if (option == QLatin1String("--consumer") && splitAt(value, QLatin1Char(':'), &first, &second)) {
            consumerKey = first;
            consumerSecret = second;
            haveConsumer = true;
        } else if (option == QLatin1String("--token") && splitAt(value, QLatin1Char(':'), &first, &second)) {
            token = first;
            tokenSecret = second;
        } else if (option == QLatin1String("--form") && splitAt(value, QLatin1Char('='), &first, &second)) {
            form.append({first, second});
        } else if (option == QLatin1String("--nonce")) {
            nonce = value;
        } else if (option == QLatin1String("--timestamp")) {
            timestamp = value;
        } else {
            return DevCommand::fail(QStringLiteral("bad option %1 %2").arg(option, value));
        }
    }
    if (!haveConsumer) {
        return DevCommand::fail(QStringLiteral("--consumer KEY:SECRET is required"));
    }
    // Comparing the two isEmpty() results lets through both or neither. An option given with an
    // empty value counts as absent.
    if (nonce.isEmpty() != timestamp.isEmpty()) {
        return DevCommand::fail(QStringLiteral("--nonce and --timestamp go together"));
    }
    const OAuth1Signer signer(consumerKey, consumerSecret, token, tokenSecret);
    // The form fields are handed to the signer as input to the header; they are not printed
    // separately.
    DevCommand::outBytes(signer.authorizationHeader(method, url, form, {}, nonce, timestamp) + '\n');
    return 0;
}

int runNet(int argc, char **argv, const QStringList &arguments)
{
    // A copy is needed because take() works on the list itself and the parameter is const.
    QStringList args = arguments;
    DevRun run;
    QString error;
    if (!run.take(args, &error)) {
        return DevCommand::fail(error);
    }
    if (args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
    }
    const QString verb = args.takeFirst();
    // With a count of 1 Qt sees only the program name and leaves the command's own words alone.
    // QCoreApplication keeps a reference to this variable, so it must outlive app.
    int appArgc = 1;
    QCoreApplication app(appArgc, argv);
    // Comes after the application object exists and before a verb runs, so the options are in
    // force when a client is created.
    if (!run.apply(&error)) {
        return DevCommand::fail(error);
    }
    if (verb == QLatin1String("http")) {
        return runHttp(args);
    }
    if (verb == QLatin1String("xmlrpc")) {
        return runXmlrpc(args);
    }
    if (verb == QLatin1String("oauth1")) {
        return runOAuth1(args);
    }
    return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
}

// This global is built before main() starts; kUsage is a constant pointer to a literal and is
// therefore already set by then.
DevCommand cmd("net", kUsage, runNet);

} // namespace

} // namespace CmdNet
