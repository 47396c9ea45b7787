#pragma once

#include "upload/core/KPLImagesUploadManager.h"
#include "upload/core/KPLImagesUploadServiceItem.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class FilePanelInterface;
class KPLAlertPresenter;
class KPLBackup;
class KPLDocumentControllerInterface;
class KPLExternalRecentDocumentManager;
class KPLImagesUploadServiceManager;
class KPLLibraryRecentDocumentManagerInterface;
class KPLPublishingServiceManager;
class KPLQuickNoteStatusItem;
class KPLTumblrClient;

// The services and collaborators of a run that every window shares: the document controller, the
// recent-document lists, the account lists, the Tumblr client, the alert presenter, the file
// panels, the uploader of images, the quick note and the scheduled backup. What is not installed is made on first use and kept for the
// run; the lists of the Application Support folder are read from the folder `supportFolder`
// answers at that moment. Main thread only.
class SharedServices
{
public:
    explicit SharedServices(std::function<QUrl()> supportFolder);
    ~SharedServices();

    // The document controller (set by start-up; a double in tests); null until set.
    void setDocumentController(KPLDocumentControllerInterface *controller) { m_documentController = controller; }
    KPLDocumentControllerInterface *documentController() const { return m_documentController; }

    // The recent library documents: the installed list, else made on first use over the
    // Application Support folder (null while that folder can't be made).
    void setLibraryRecentDocumentManager(std::shared_ptr<KPLLibraryRecentDocumentManagerInterface> manager);
    KPLLibraryRecentDocumentManagerInterface *libraryRecentDocumentManager();
    // The recent external documents, made on first use the same way.
    KPLExternalRecentDocumentManager *externalRecentDocumentManager();

    // The Tumblr client (the consumer credentials of the build), made on first use unless set.
    void setTumblrClient(std::shared_ptr<KPLTumblrClient> client);
    KPLTumblrClient *tumblrClient();

    // Shows every alert; a presenter of real dialogs unless one was installed.
    void setAlertPresenter(std::shared_ptr<KPLAlertPresenter> presenter);
    KPLAlertPresenter *alertPresenter();
    // Save and open panels; the program's file dialogs unless others were installed.
    void setFilePanel(std::shared_ptr<FilePanelInterface> panel);
    FilePanelInterface *filePanel();

    // The image-hosting accounts and the blog and note-service accounts, made on first use from
    // the Application Support folder unless a list was set.
    void setImagesUploadServiceManager(std::shared_ptr<KPLImagesUploadServiceManager> manager);
    KPLImagesUploadServiceManager *imagesUploadServiceManager();
    void setPublishingServiceManager(std::shared_ptr<KPLPublishingServiceManager> manager);
    KPLPublishingServiceManager *publishingServiceManager();

    // An uploader of images to `item`; null without an account. The stand-in, when set, makes it
    // in place of the real host's uploader.
    using ImagesUploaderStandIn = std::function<KPLImagesUploadManagerPtr(const KPLImagesUploadServiceItemPtr &item)>;
    void setImagesUploaderStandIn(ImagesUploaderStandIn standIn) { m_imagesUploaderStandIn = std::move(standIn); }
    KPLImagesUploadManagerPtr makeImagesUploadManager(const KPLImagesUploadServiceItemPtr &item) const;

    // The quick-note status item and hot keys, and the scheduled backup: installed by start-up;
    // null until then (and in runs that have none).
    void setQuickNote(std::shared_ptr<KPLQuickNoteStatusItem> quickNote) { m_quickNote = std::move(quickNote); }
    KPLQuickNoteStatusItem *quickNote() const { return m_quickNote.get(); }
    void setBackup(std::shared_ptr<KPLBackup> backup) { m_backup = std::move(backup); }
    KPLBackup *backup() const { return m_backup.get(); }

    // The table HTML of the last table builder closed without inserting; kept for the run.
    QString markdownTableBuilderCacheString() const { return m_markdownTableBuilderCacheString; }
    void setMarkdownTableBuilderCacheString(const QString &html) { m_markdownTableBuilderCacheString = html; }

private:
    std::function<QUrl()> m_supportFolder;
    KPLDocumentControllerInterface *m_documentController = nullptr;
    std::shared_ptr<KPLLibraryRecentDocumentManagerInterface> m_libraryRecentDocumentManager;
    std::shared_ptr<KPLExternalRecentDocumentManager> m_externalRecentDocumentManager;
    std::shared_ptr<KPLTumblrClient> m_tumblrClient;
    std::shared_ptr<KPLAlertPresenter> m_alertPresenter;
    std::shared_ptr<FilePanelInterface> m_filePanel;
    std::shared_ptr<KPLImagesUploadServiceManager> m_imagesUploadServiceManager;
    std::shared_ptr<KPLPublishingServiceManager> m_publishingServiceManager;
    ImagesUploaderStandIn m_imagesUploaderStandIn;
    std::shared_ptr<KPLQuickNoteStatusItem> m_quickNote;
    std::shared_ptr<KPLBackup> m_backup;
    QString m_markdownTableBuilderCacheString;
};
