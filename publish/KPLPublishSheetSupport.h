#pragma once

#include "core/net/HTTPResult.h"
#include "publish/core/BlogServiceSupport.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

// What the WordPress.com, Blogger and Medium sheets share: their services' addresses, the texts of
// their errors, putting uploaded images into a post body, dates for the services (all as
// BlogServiceSupport has them), their alerts, and opening a published blog or post in the
// desktop's browser.
class KPLPublishSheetSupport
{
public:
    // Whose words an error reply carries.
    using Service = BlogServiceSupport::Service;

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
    // The service's own message in a reply body; empty when there is none.
    static QString serviceMessage(const QJsonValue &json, const QByteArray &body, Service service);
    // `text` with every (non-empty) secret replaced by "…".
    static QString withoutSecrets(QString text, const QStringList &secrets);

    // Records local -> remote in `map` unless the local source is there already, and replaces in
    // `html` every attribute value written ="<local>" (in any letter case) by ="<remote>".
    static void replaceLocalMedia(QString &html, QVariantMap &map, const QString &local, const QString &remote);

    // The date as "yyyy-MM-dd'T'HH:mm:ssZZZ" in local time: "2024-05-06T07:08:09+0200".
    static QString dateStringWithZone(const QDateTime &date);

    // Comma-separated tags as a list: each trimmed, empty ones dropped.
    static QStringList tagsFromText(const QString &text);

    // The sheets' own alert: application-modal, the localised "Error:", the text, one button titled
    // `button` (localised).
    static void sheetAlert(const QString &text, const QString &button = QStringLiteral("Ok"));
    // The application's alert (message, text, "OK").
    static void appAlert(const QString &message, const QString &text);
    // The same as news of something done, with the information icon.
    static void appNotice(const QString &message, const QString &text);

    // Opens a web address in the desktop's browser; only http and https addresses are opened (an
    // address a service gave could name any handler). False when it was refused or not opened.
    static bool openURL(const QString &address);
    // Replaces what opens addresses (tests and tools record them); an empty function brings the
    // desktop's browser back.
    static void setURLOpener(std::function<bool(const QUrl &url)> opener);
};
