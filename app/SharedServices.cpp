#include "app/SharedServices.h"

#include "core/URLExt.h"
#include "app/FilePanel.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLLibraryRecentDocumentManager.h"
#include "external/core/KPLExternalRecentDocumentManager.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "publish/core/KPLTumblrClient.h"
#include "upload/core/KPLImagesUploadServiceManager.h"

namespace {

using URLExt::localPath;

} // namespace

SharedServices::SharedServices(std::function<QUrl()> supportFolder)
    : m_supportFolder(std::move(supportFolder)),
      // Made at once: a worker asks for the presenter of an alert it hands to the main thread.
      m_alertPresenter(std::make_shared<KPLAlertPresenter>())
{
}

SharedServices::~SharedServices() = default;

void SharedServices::setLibraryRecentDocumentManager(std::shared_ptr<KPLLibraryRecentDocumentManagerInterface> manager)
{
    m_libraryRecentDocumentManager = std::move(manager);
}

KPLLibraryRecentDocumentManagerInterface *SharedServices::libraryRecentDocumentManager()
{
    if (!m_libraryRecentDocumentManager) {
        const QUrl support = m_supportFolder();
        if (!support.isEmpty()) {
            m_libraryRecentDocumentManager = std::make_shared<KPLLibraryRecentDocumentManager>(support.toLocalFile());
        }
    }
    return m_libraryRecentDocumentManager.get();
}

KPLExternalRecentDocumentManager *SharedServices::externalRecentDocumentManager()
{
    if (!m_externalRecentDocumentManager) {
        const QUrl support = m_supportFolder();
        if (!support.isEmpty()) {
            m_externalRecentDocumentManager = std::make_shared<KPLExternalRecentDocumentManager>(support.toLocalFile());
        }
    }
    return m_externalRecentDocumentManager.get();
}

void SharedServices::setTumblrClient(std::shared_ptr<KPLTumblrClient> client)
{
    m_tumblrClient = std::move(client);
}

KPLTumblrClient *SharedServices::tumblrClient()
{
    if (!m_tumblrClient) {
        m_tumblrClient = std::make_shared<KPLTumblrClient>();
    }
    return m_tumblrClient.get();
}

void SharedServices::setAlertPresenter(std::shared_ptr<KPLAlertPresenter> presenter)
{
    m_alertPresenter = std::move(presenter);
}

KPLAlertPresenter *SharedServices::alertPresenter()
{
    if (!m_alertPresenter) {
        m_alertPresenter = std::make_shared<KPLAlertPresenter>();
    }
    return m_alertPresenter.get();
}

void SharedServices::setFilePanel(std::shared_ptr<FilePanelInterface> panel)
{
    m_filePanel = std::move(panel);
}

FilePanelInterface *SharedServices::filePanel()
{
    if (!m_filePanel) {
        m_filePanel = std::make_shared<FilePanel>();
    }
    return m_filePanel.get();
}

void SharedServices::setImagesUploadServiceManager(std::shared_ptr<KPLImagesUploadServiceManager> manager)
{
    m_imagesUploadServiceManager = std::move(manager);
}

KPLImagesUploadServiceManager *SharedServices::imagesUploadServiceManager()
{
    if (!m_imagesUploadServiceManager) {
        m_imagesUploadServiceManager = std::make_shared<KPLImagesUploadServiceManager>(localPath(m_supportFolder()));
    }
    return m_imagesUploadServiceManager.get();
}

void SharedServices::setPublishingServiceManager(std::shared_ptr<KPLPublishingServiceManager> manager)
{
    m_publishingServiceManager = std::move(manager);
}

KPLPublishingServiceManager *SharedServices::publishingServiceManager()
{
    if (!m_publishingServiceManager) {
        m_publishingServiceManager = std::make_shared<KPLPublishingServiceManager>(localPath(m_supportFolder()));
    }
    return m_publishingServiceManager.get();
}

KPLImagesUploadManagerPtr SharedServices::makeImagesUploadManager(const KPLImagesUploadServiceItemPtr &item) const
{
    if (!item) {
        return nullptr;
    }
    return m_imagesUploaderStandIn ? m_imagesUploaderStandIn(item) : std::make_shared<KPLImagesUploadManager>(item);
}
