#pragma once

#include "core/net/HTTPResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

// What the WordPress.com, Blogger and Medium clients and sheets share, without widgets: their
// services' addresses, the texts of their errors, putting uploaded images into a post body, and
// dates and tags as the services take them.
class BlogServiceSupport
{
public:
    // Whose words an error reply carries.
    enum class Service { WordPressCOM, Google, Medium };

    // The address of `pathAndQuery` on the service whose base URL is the configuration value
    // `configKey` ("wpcom.apiHost"); invalid with `error` set when the build has no such base or it
    // is not an http(s) URL.
    static QUrl serviceURL(const QString &configKey, const QString &pathAndQuery, QString *error = nullptr);

    // A path segment for text a service gave (a post id, a user id): percent-encoded, so it can
    // never leave its place in the path.
    static QString pathSegment(const QString &text);

    // What went wrong with a request, for an "Error:" alert: for a reply outside 200-299 its status
    // and the service's own message (WordPress.com "message"; Google "error.message" or
    // "error_description"; Medium "errors[0].message"), and after a 401 the advice to sign in
    // again; otherwise the failure's description. Every text of `secrets` is blotted out.
    static QString errorText(const HTTPResult &result, Service service, const QStringList &secrets = {});
    // The service's own message in a reply body, without any form of the `secrets` (taken out
    // before the message is cut to its shown length); empty when there is none.
    static QString serviceMessage(const QJsonValue &json, const QByteArray &body, Service service,
                                  const QStringList &secrets = {});
    // `text` with every form of every (non-empty) secret replaced by "…" (SecretRemover).
    static QString withoutSecrets(QString text, const QStringList &secrets);

    // Records local -> remote in `map` unless the local source is there already, and replaces in
    // `html` every attribute value written ="<local>" (in any letter case) by ="<remote>".
    static void replaceLocalMedia(QString &html, QVariantMap &map, const QString &local, const QString &remote);

    // The date as "yyyy-MM-dd'T'HH:mm:ssZZZ" in local time: "2024-05-06T07:08:09+0200".
    static QString dateStringWithZone(const QDateTime &date);

    // Comma-separated tags as a list: each trimmed, empty ones dropped.
    static QStringList tagsFromText(const QString &text);

    // Text a blog wrote is HTML text ("Tom &amp; Jerry&#8217;s"): it shows with its character
    // references decoded, and what is sent back and matched stays as the blog wrote it.
    // The text as it shows.
    static QString shownText(const QString &asWritten);
    // What to keep of a field that showed shownText(asWritten): `asWritten` while the field still
    // shows it, else the field's text as the user left it.
    static QString keptText(const QString &shown, const QString &asWritten);
    // The same for comma-separated tags, tag by tag: each tag the user left as it showed is sent
    // as the blog wrote it; new or changed tags as typed.
    static QString keptTags(const QString &shown, const QString &asWritten);
};
