// AppDelegate: following links clicked inside the program's windows.
#include "app/AppDelegate.h"
#include "app/SharedServices.h"

#include "app/KPLLibraryWindowControllerInterface.h"
#include "librarydb/KPLDBManager.h"
#include "platform/UrlOpener.h"

#include <QFileInfo>

namespace {

const QString kVornlibPrefix = QStringLiteral("vornlib://");
constexpr qint64 kInnerLinkMinimumId = 10000;

// The number after "vornlib://"; 0 when there is none. A URL reads a number of up to 32 bits as
// an IPv4 address ("vornlib://123456" becomes "vornlib://0.1.226.64"): that is read back too.
qint64 vornlibNumber(const QUrl &url)
{
    QString rest = url.toString().mid(kVornlibPrefix.size());
    while (rest.endsWith(QLatin1Char('/'))) {
        rest.chop(1);
    }
    bool ok = false;
    const qint64 number = rest.toLongLong(&ok);
    if (ok) {
        return number;
    }
    const QStringList parts = rest.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return 0;
    }
    qint64 address = 0;
    for (const QString &part : parts) {
        const int byte = part.toInt(&ok);
        if (!ok || byte < 0 || byte > 255) {
            return 0;
        }
        address = address * 256 + byte;
    }
    return address;
}

} // namespace

bool AppDelegate::openInnerClickURL(const QUrl &url, KPLBaseWindowControllerInterface *windowController)
{
    if (url.isEmpty() || !windowController) {
        return false;
    }
    // Only a local file counts: the path of a web address is no file of ours.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        if (!checkIsSupportedDocumentWithPath(path)) {
            UrlOpener::reveal(QFileInfo(path).absoluteFilePath());
            return true;
        }
        if (windowController->isLibraryWindow()) {
            if (m_sharedServices->documentController()) {
                m_sharedServices->documentController()->openDocumentWithContentsOfURL(url, true, [](KPLDocument *, bool) {});
            }
            return true;
        }
        if (windowController->isExternalWindow()) {
            windowController->addNewOrReplaceTabByUUID(0, path, false, true);
            return true;
        }
    }
    const QString text = url.toString();
    if (!text.startsWith(kVornlibPrefix) || !windowController->isLibraryWindow()) {
        return false;
    }
    const qint64 uuid = vornlibNumber(url);
    if (uuid < kInnerLinkMinimumId) {
        return false;
    }
    auto *library = dynamic_cast<KPLLibraryWindowControllerInterface *>(windowController);
    const std::shared_ptr<KPLDBManager> manager = libraryModeDBManagerByURL(library ? library->libraryURL() : QUrl());
    if (!manager || !manager->itemDBArticleWithUUID(uuid)) {
        return false;
    }
    windowController->addNewOrReplaceTabByUUID(uuid, QString(), false, true);
    return true;
}
