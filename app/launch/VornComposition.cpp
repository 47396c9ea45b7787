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
#include "external/ExternalFolders.h"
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

#include <QMimeData>

void VornComposition::compose(AppDelegate *app, const Overrides &overrides)
{
    ExternalFolders::install();
    KPLPublishingServices::install(app);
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
    // The library tree builds sites and shows a site category's settings through these.
    app->setSiteBuildRunner([app](const KPLCatTreeItemPtr &site, const QUrl &libURL, quint64 type, QObject *sender,
                                  AppDelegate::SiteBuildCompletion completion) {
        return KPLSiteBuildRun::buildSiteForTree(*app, site, libURL, type, sender, std::move(completion));
    });
    app->setCatEditSiteOnMaker([](QObject *parent) -> QObject * { return new KPLCatEditSiteOnViewController(parent); });
    // The document info pane shows a library document's website fields through this.
    app->setDocumentExtensionInfoMaker([] { return new KPLDocumentExtensionInfoViewController; });
    // The editor shows a library document's settings popup through this.
    if (overrides.catSetting) {
        app->setCatSettingMaker(overrides.catSetting);
    } else {
        app->setCatSettingMaker([] { return new KPLCatSettingViewController; });
    }
    // Files are revealed through the desktop's file manager.
    FileManagerReveal::install();
    // The quick note's editor, shown in the status item's popover.
    app->setQuickNote(std::make_shared<KPLQuickNoteStatusItem>(app, [](KPLQuickNoteStatusItem *item) {
        auto *editor = new KPLQuickNoteViewController;
        QObject::connect(item, &KPLQuickNoteStatusItem::noteEditorDidAppear, editor,
                         &KPLQuickNoteViewController::viewDidAppear);
        QObject::connect(item, &KPLQuickNoteStatusItem::noteEditorDidDisappear, editor,
                         &KPLQuickNoteViewController::viewDidDisappear);
        QObject::connect(item, &KPLQuickNoteStatusItem::noteEditorDidReceiveDrop, editor,
                         &KPLQuickNoteViewController::performDragWithDraggingInfo);
        return editor;
    }));
    // The preference panes of the higher libraries (Publishing, Extension).
    app->setPreferencePaneMaker(2, [] { return new KPLPublishPreferencesViewController; });
    app->setPreferencePaneMaker(4, [] { return new KPLAdvancedPreferencesViewController; });
}
