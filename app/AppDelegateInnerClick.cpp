// AppDelegate: following links clicked inside the program's windows.
#include "AppDelegate.h"

#include "KPLLibraryWindowControllerInterface.h"
#include "librarydb/KPLDBManager.h"
#include "platform/UrlOpener.h"

#include <QFileInfo>

namespace {

const QString kVornlibPrefix = QStringLiteral("vornlib://");
constexpr qint64 kInnerLinkMinimumId = 10000;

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
            if (m_documentController) {
                m_documentController->openDocumentWithContentsOfURL(url, true, [](KPLDocumentInterface *, bool) {});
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
    bool ok = false;
    const qint64 uuid = text.mid(kVornlibPrefix.size()).toLongLong(&ok);
    if (!ok || uuid < kInnerLinkMinimumId) {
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
