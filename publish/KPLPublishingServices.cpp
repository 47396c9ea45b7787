#include "KPLPublishingServices.h"

#include "KPLPublishingSheets.h"
#include "KPLWizNoteMailPublisher.h"
#include "KPLPublishingToWordpressWindowController.h"
#include "KPLPublishingToBloggerWindowController.h"
#include "KPLPublishingToMediumWindowController.h"
#include "KPLPublishingToEvernoteWindowController.h"
#include "EvernoteSession.h"
#include "KPLPublishingToWordpressCOMWindowController.h"
#include "KPLPublishToTumblrWindowController.h"
#include "app/AppDelegate.h"

void KPLPublishingServices::install(AppDelegate *app)
{
    if (!app) {
        return;
    }
    app->setEvernoteSessionMaker([](bool china) { return EvernoteSession::makeConfigured(china); });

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
