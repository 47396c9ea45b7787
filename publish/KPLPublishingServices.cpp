#include "KPLPublishingServices.h"

#include "KPLPublishingServiceManager.h"
#include "KPLPublishingSheets.h"
#include "KPLWizNoteMailPublisher.h"
#include "KPLPublishingToWordpressWindowController.h"
#include "KPLPublishingToBloggerWindowController.h"
#include "KPLPublishingToMediumWindowController.h"
#include "KPLPublishingToEvernoteWindowController.h"
#include "EvernoteSession.h"
#include "KPLPublishingToWordpressCOMWindowController.h"
#include "KPLPublishToTumblrWindowController.h"
#include "KPLTumblrClient.h"
#include "app/AppDelegate.h"
#include "upload/KPLImagesUploadManager.h"
#include "upload/KPLImagesUploadServiceManager.h"

void KPLPublishingServices::install(AppDelegate *app)
{
    if (!app) {
        return;
    }
    app->setImagesUploadServiceManagerMaker([](const QString &dataDir) {
        return std::make_shared<KPLImagesUploadServiceManager>(dataDir);
    });
    app->setPublishingServiceManagerMaker([](const QString &dataDir) {
        return std::make_shared<KPLPublishingServiceManager>(dataDir);
    });
    app->setTumblrClientMaker([] { return std::make_shared<KPLTumblrClient>(); });
    app->setEvernoteSessionMaker([](bool china) { return EvernoteSession::makeConfigured(china); });
    app->setImagesUploadManagerMaker([](const std::shared_ptr<KPLImagesUploadServiceItemInterface> &item)
                                         -> std::shared_ptr<KPLImagesUploadManagerInterface> {
        auto account = std::dynamic_pointer_cast<KPLImagesUploadServiceItem>(item);
        return account ? std::make_shared<KPLImagesUploadManager>(account) : nullptr;
    });

    KPLPublishingSheets::registerSheetKind({QStringLiteral("wordpress"),
                                            {KPLPublishingServiceTypeWordPress, KPLPublishingServiceTypeMetaWeblog},
                                            [] { return new KPLPublishingToWordpressWindowController; },
                                            kKPLPublishingToWordpressWindowControllerButtonClicked});
    // The publish sheets the main windows open by account code.
    KPLPublishingToWordpressCOMWindowController::registerSheetKind();
    KPLPublishingToBloggerWindowController::registerSheetKind();
    KPLPublishingToMediumWindowController::registerSheetKind();
    KPLPublishingToEvernoteWindowController::registerSheetKind();
    KPLPublishToTumblrWindowController::registerSheetKind();
    // WizNote accounts publish by mail.
    KPLPublishingSheets::setWizNotePublisher([](const std::shared_ptr<KPLPublishingServiceItem> &account,
                                                KPLDocument *document, QWidget *window) {
        KPLWizNoteMailPublisher::publishDocumentToWizNote(account, document, window);
    });
}
