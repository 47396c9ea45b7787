#include "publish/KPLPublishingServices.h"

#include "publish/KPLPublishingSheets.h"
#include "publish/KPLWizNoteMailPublisher.h"
#include "publish/KPLPublishingToWordpressWindowController.h"
#include "publish/KPLPublishingToBloggerWindowController.h"
#include "publish/KPLPublishingToMediumWindowController.h"
#include "publish/KPLPublishingToEvernoteWindowController.h"
#include "publish/KPLPublishingToWordpressCOMWindowController.h"
#include "publish/KPLPublishToTumblrWindowController.h"
#include "app/AppDelegate.h"

void KPLPublishingServices::install(AppDelegate *app, EvernoteSessions *sessions)
{
    if (!app) {
        return;
    }
    KPLPublishingSheets::registerSheetKind({QStringLiteral("wordpress"),
                                            {KPLPublishingServiceTypeWordPress, KPLPublishingServiceTypeMetaWeblog},
                                            [] { return new KPLPublishingToWordpressWindowController; },
                                            kKPLPublishingToWordpressWindowControllerButtonClicked});
    // The publish sheets the main windows open by account code.
    KPLPublishingToWordpressCOMWindowController::registerSheetKind();
    KPLPublishingToBloggerWindowController::registerSheetKind();
    KPLPublishingToMediumWindowController::registerSheetKind();
    KPLPublishingToEvernoteWindowController::registerSheetKind(sessions);
    KPLPublishToTumblrWindowController::registerSheetKind();
    // WizNote accounts publish by mail.
    KPLPublishingSheets::setWizNotePublisher([](const std::shared_ptr<KPLPublishingServiceItem> &account,
                                                KPLDocument *document, QWidget *window) {
        KPLWizNoteMailPublisher::publishDocumentToWizNote(account, document, window);
    });
}
