#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

struct HTTPResult;

// Reading what an image host answered: the message a host puts into a failed reply and the
// sentence that tells the user why a request failed.
class KPLImageHostReply
{
public:
    // The host's own words in a reply: "error_description", "message", "error" (a text, or an
    // object with "message"), or the same inside "data"; empty when there are none.
    // Any form of the `secrets` (the request's tokens and client secret) is taken out before the
    // words are cut to their shown length.
    static QString serverMessage(const QJsonValue &reply, const QStringList &secrets = {});
    // The same from a body that may be JSON.
    static QString serverMessage(const QByteArray &body, const QStringList &secrets = {});
    // Why the request failed: the client's description followed by the host's message, if any,
    // without any form of the `secrets`.
    static QString errorDescription(const HTTPResult &result, const QStringList &secrets = {});
    // The image address a reply gave, as it may enter a document's Markdown and HTML: an absolute
    // http or https URL (white space around it dropped) without line breaks, tabs or other white
    // space but the plain space, nor control characters, with the space and ( ) < > " '
    // percent-encoded. Empty when the reply holds no such address.
    static QString usableImageAddress(const QString &address);
    // True when a host turned down the request's credentials (status 401 or 403).
    static bool isAuthorizationRefused(const HTTPResult &result);
};
