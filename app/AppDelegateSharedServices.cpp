// The application delegate's shared services and collaborators, kept by its SharedServices.
#include "app/AppDelegate.h"

#include "app/SharedServices.h"

void AppDelegate::setDocumentController(KPLDocumentControllerInterface *controller)
{
    m_sharedServices->setDocumentController(controller);
}

KPLDocumentControllerInterface *AppDelegate::documentController() const
{
    return m_sharedServices->documentController();
}

void AppDelegate::setLibraryRecentDocumentManager(std::shared_ptr<KPLLibraryRecentDocumentManagerInterface> manager)
{
    m_sharedServices->setLibraryRecentDocumentManager(std::move(manager));
}

KPLLibraryRecentDocumentManagerInterface *AppDelegate::libraryRecentDocumentManager()
{
    return m_sharedServices->libraryRecentDocumentManager();
}

KPLExternalRecentDocumentManager *AppDelegate::externalRecentDocumentManager()
{
    return m_sharedServices->externalRecentDocumentManager();
}

void AppDelegate::setTumblrClient(std::shared_ptr<KPLTumblrClient> client)
{
    m_sharedServices->setTumblrClient(std::move(client));
}

KPLTumblrClient *AppDelegate::tumblrClient()
{
    return m_sharedServices->tumblrClient();
}

void AppDelegate::setAlertPresenter(std::shared_ptr<KPLAlertPresenter> presenter)
{
    m_sharedServices->setAlertPresenter(std::move(presenter));
}

KPLAlertPresenter *AppDelegate::alertPresenter()
{
    return m_sharedServices->alertPresenter();
}

void AppDelegate::setFilePanel(std::shared_ptr<FilePanelInterface> panel)
{
    m_sharedServices->setFilePanel(std::move(panel));
}

FilePanelInterface *AppDelegate::filePanel()
{
    return m_sharedServices->filePanel();
}

void AppDelegate::setImagesUploadServiceManager(std::shared_ptr<KPLImagesUploadServiceManager> manager)
{
    m_sharedServices->setImagesUploadServiceManager(std::move(manager));
}

KPLImagesUploadServiceManager *AppDelegate::imagesUploadServiceManager()
{
    return m_sharedServices->imagesUploadServiceManager();
}

KPLImagesUploadManagerPtr AppDelegate::makeImagesUploadManager(const KPLImagesUploadServiceItemPtr &item) const
{
    return m_sharedServices->makeImagesUploadManager(item);
}

void AppDelegate::setImagesUploaderStandIn(ImagesUploaderStandIn standIn)
{
    m_sharedServices->setImagesUploaderStandIn(std::move(standIn));
}

void AppDelegate::setPublishingServiceManager(std::shared_ptr<KPLPublishingServiceManager> manager)
{
    m_sharedServices->setPublishingServiceManager(std::move(manager));
}

KPLPublishingServiceManager *AppDelegate::publishingServiceManager()
{
    return m_sharedServices->publishingServiceManager();
}

QString AppDelegate::markdownTableBuilderCacheString() const
{
    return m_sharedServices->markdownTableBuilderCacheString();
}

void AppDelegate::setMarkdownTableBuilderCacheString(const QString &html)
{
    m_sharedServices->setMarkdownTableBuilderCacheString(html);
}
