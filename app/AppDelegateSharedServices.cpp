// The application delegate's shared services and collaborators, kept by its SharedServices.
#include "app/AppDelegate.h"

#include "app/SharedServices.h"

KPLLibraryRecentDocumentManagerInterface *AppDelegate::libraryRecentDocumentManager()
{
    return m_sharedServices->libraryRecentDocumentManager();
}

KPLExternalRecentDocumentManager *AppDelegate::externalRecentDocumentManager()
{
    return m_sharedServices->externalRecentDocumentManager();
}

KPLImagesUploadServiceManager *AppDelegate::imagesUploadServiceManager()
{
    return m_sharedServices->imagesUploadServiceManager();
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

void AppDelegate::setQuickNote(std::shared_ptr<KPLQuickNoteStatusItem> quickNote)
{
    m_sharedServices->setQuickNote(std::move(quickNote));
}

KPLQuickNoteStatusItem *AppDelegate::quickNote() const
{
    return m_sharedServices->quickNote();
}

void AppDelegate::setBackup(std::shared_ptr<KPLBackup> backup)
{
    m_sharedServices->setBackup(std::move(backup));
}

KPLBackup *AppDelegate::backup() const
{
    return m_sharedServices->backup();
}
