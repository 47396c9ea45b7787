/*
 * Passes address, error, media, date and tag work on to BlogServiceSupport, and adds the sheets'
 * alerts and the opening of web addresses. Alerts go through the presenter of the running
 * application's services when there are owners, and through a temporary KPLAlertPresenter
 * otherwise. The one state kept here is a replaceable opener function, which openURL consults only
 * after its own checks of the address.
 */
#include "publish/KPLPublishSheetSupport.h"

#include "app/AppOwners.h"
#include "app/KPLAlertPresenter.h"
#include "app/SharedServices.h"
#include "core/LocalizedStrings.h"

#include <QDesktopServices>

namespace {

// A function-local static is built on first use, so the order of static initialisers doesn't
// matter. It has no lock: set it and open addresses from one thread.
std::function<bool(const QUrl &)> &urlOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

} // namespace

QUrl KPLPublishSheetSupport::serviceURL(const QString &configKey, const QString &pathAndQuery, QString *error)
{
    return BlogServiceSupport::serviceURL(configKey, pathAndQuery, error);
}

QString KPLPublishSheetSupport::pathSegment(const QString &text)
{
    return BlogServiceSupport::pathSegment(text);
}

QString KPLPublishSheetSupport::serviceMessage(const QJsonValue &json, const QByteArray &body, Service service)
{
    return BlogServiceSupport::serviceMessage(json, body, service);
}

QString KPLPublishSheetSupport::withoutSecrets(QString text, const QStringList &secrets)
{
    return BlogServiceSupport::withoutSecrets(std::move(text), secrets);
}

QString KPLPublishSheetSupport::errorText(const HTTPResult &result, Service service, const QStringList &secrets)
{
    return BlogServiceSupport::errorText(result, service, secrets);
}

void KPLPublishSheetSupport::replaceLocalMedia(QString &html, QVariantMap &map, const QString &local, const QString &remote)
{
    BlogServiceSupport::replaceLocalMedia(html, map, local, remote);
}

QString KPLPublishSheetSupport::dateStringWithZone(const QDateTime &date)
{
    return BlogServiceSupport::dateStringWithZone(date);
}

QStringList KPLPublishSheetSupport::tagsFromText(const QString &text)
{
    return BlogServiceSupport::tagsFromText(text);
}

void KPLPublishSheetSupport::sheetAlert(const QString &text, const QString &button)
{
    KPLAlert alert;
    alert.messageText = KPLLocalizedString(QStringLiteral("Error:"));
    alert.informativeText = text;
    // `button` is a localisation key looked up here, while `text` is shown as it comes, so callers
    // localise that first.
    alert.buttons = {KPLLocalizedString(button)};
    if (const AppOwners owners = AppOwners::ofRunningApplication(); !owners.isEmpty()) {
        owners.services->alertPresenter()->runModal(alert);
    } else {
        KPLAlertPresenter().runModal(alert);
    }
}

void KPLPublishSheetSupport::appAlert(const QString &message, const QString &text)
{
    if (const AppOwners owners = AppOwners::ofRunningApplication(); !owners.isEmpty()) {
        owners.services->alertPresenter()->alertWithMessage(message, text);
    } else {
        KPLAlert alert;
        alert.messageText = message;
        alert.informativeText = text;
        alert.buttons = {KPLLocalizedString(QStringLiteral("OK"))};
        KPLAlertPresenter().runModal(alert);
    }
}

void KPLPublishSheetSupport::appNotice(const QString &message, const QString &text)
{
    if (const AppOwners owners = AppOwners::ofRunningApplication(); !owners.isEmpty()) {
        owners.services->alertPresenter()->noticeWithMessage(message, text);
    } else {
        KPLAlert alert;
        alert.style = KPLAlert::Informational;
        alert.messageText = message;
        alert.informativeText = text;
        alert.buttons = {KPLLocalizedString(QStringLiteral("OK"))};
        KPLAlertPresenter().runModal(alert);
    }
}

bool KPLPublishSheetSupport::openURL(const QString &address)
{
    // Strict parsing makes a malformed address invalid instead of letting QUrl repair it. Trimming
    // first keeps a stray space or line break at either end from causing a refusal.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host test refuses text that parses but names no site: "example.com/blog" is read as a
    // relative path, with neither scheme nor host.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return false;
    }
    // A replacement sees only addresses that passed the checks, and its answer becomes the result.
    if (urlOpener()) {
        return urlOpener()(url);
    }
    return QDesktopServices::openUrl(url);
}

void KPLPublishSheetSupport::setURLOpener(std::function<bool(const QUrl &url)> opener)
{
    urlOpener() = std::move(opener);
}
