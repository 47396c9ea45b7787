#include "app/launch/VornComposition.h"

#include "app/AppDelegate.h"
#include "app/KPLLocalImagesUploadWindowControllerInterface.h"
#include "app/KPLPublishingSheetsInterface.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "app/KPLSaveToEpubWindowControllerInterface.h"
#include "app/KPLSaveToImageWindowControllerInterface.h"
#include "app/KPLSaveToPDFWindowControllerInterface.h"
#include "editor/KPLQuickNoteViewController.h"
#include "export/KPLSaveToEpubWindowController.h"
#include "export/KPLSaveToImageWindowController.h"
#include "export/KPLSaveToPDFWindowController.h"
#include "external/KPLExternalWindowController.h"
#include "library/KPLCatSettingViewController.h"
#include "library/KPLLibrarySearchWindowController.h"
#include "library/KPLLibraryWindowController.h"
#include "platform/dbus/FileManagerReveal.h"
#include "publish/KPLPublishPreferencesViewController.h"
#include "publish/KPLPublishingServices.h"
#include "publish/KPLPublishingSheets.h"
#include "site/KPLAdvancedPreferencesViewController.h"
#include "site/KPLCatEditSiteOnViewController.h"
#include "site/KPLDocumentExtensionInfoViewController.h"
#include "site/KPLSiteBuildRun.h"
#include "upload/KPLLocalImagesUploadWindowController.h"

void VornComposition::compose(AppDelegate *app)
{
    KPLPublishingServices::install(app);
    // Removing the last note-service account of a host signs that service's session out.
    QObject::connect(app->publishingServiceManager(), &KPLPublishingServiceManager::lastNoteServiceAccountRemoved, app,
                     &AppDelegate::signOutNoteServiceSession);
    // The main windows make their export sheets through these.
    KPLSaveToPDFWindowControllerInterface::setMaker([] { return new KPLSaveToPDFWindowController; });
    KPLSaveToImageWindowControllerInterface::setMaker([] { return new KPLSaveToImageWindowController; });
    KPLLocalImagesUploadWindowControllerInterface::setMaker([] { return new KPLLocalImagesUploadWindowController; });
    KPLSaveToEpubWindowControllerInterface::setMaker([] { return new KPLSaveToEpubWindowController; });
    KPLPublishingSheetsInterface::setMaker([](QWidget *window, std::function<KPLDocument *()> currentDocument) {
        return new KPLPublishingSheets(window, std::move(currentDocument));
    });
    // Library documents open in library windows, other files in the external-folders window.
    KPLLibraryWindowController::installAsLibraryWindowControllerMaker();
    KPLExternalWindowController::installAsExternalWindowControllerMaker();
    // The quick search-and-open panel.
    KPLLibrarySearchWindowController::installAsLibrarySearchWindowControllerMaker();
    // The library tree builds sites through this.
    KPLSiteBuildRun::install();
    KPLCatEditSiteOnViewController::install();
    // The document info pane shows a library document's website fields through this.
    KPLDocumentExtensionInfoViewController::install();
    // The editor shows a library document's settings popup through this.
    KPLCatSettingViewController::install();
    // Files are revealed through the desktop's file manager.
    FileManagerReveal::install();
    // The quick note's editor, shown in the status item's popover.
    KPLQuickNoteViewController::install();
    app->setQuickNote(std::make_shared<KPLQuickNoteStatusItem>(app));
    installPreferencePanes();
}

void VornComposition::installPreferencePanes()
{
    AppDelegate::setPreferencePaneMaker(2, [] { return new KPLPublishPreferencesViewController; });
    AppDelegate::setPreferencePaneMaker(4, [] { return new KPLAdvancedPreferencesViewController; });
}
