#include "app/KPLLocalImagesUploadWindowControllerInterface.h"
#include "app/KPLPublishingSheetsInterface.h"
#include "app/KPLSaveToEpubWindowControllerInterface.h"
#include "app/KPLSaveToImageWindowControllerInterface.h"
#include "app/KPLSaveToPDFWindowControllerInterface.h"
#include "export/KPLSaveToEpubWindowController.h"
#include "export/KPLSaveToImageWindowController.h"
#include "export/KPLSaveToPDFWindowController.h"
#include "external/ExternalFolders.h"
#include "library/KPLCatSettingViewController.h"
#include "library/KPLLibrarySearchWindowController.h"
#include "library/KPLLibraryWindowController.h"
#include "platform/dbus/FileManagerReveal.h"
#include "platform/web/WebEngineContext.h"
#include "publish/KPLPublishingSheets.h"
#include "site/KPLDocumentExtensionInfoViewController.h"
#include "site/KPLSiteBuildRun.h"
#include "site/KPLCatEditSiteOnViewController.h"
#include "upload/KPLLocalImagesUploadWindowController.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    // Our page scheme and the web engine's shared contexts must exist before the application.
    WebEngineContext::prepareBeforeApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorn"));
    QApplication::setOrganizationName(QStringLiteral("fenwold"));
    QApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
    ExternalFolders::install();

    // The main windows make their export sheets through these.
    KPLSaveToPDFWindowControllerInterface::setMaker([] { return new KPLSaveToPDFWindowController; });
    KPLSaveToImageWindowControllerInterface::setMaker([] { return new KPLSaveToImageWindowController; });
    KPLLocalImagesUploadWindowControllerInterface::setMaker([] { return new KPLLocalImagesUploadWindowController; });
    KPLSaveToEpubWindowControllerInterface::setMaker([] { return new KPLSaveToEpubWindowController; });
    KPLPublishingSheetsInterface::setMaker([](QWidget *window, std::function<KPLDocument *()> currentDocument) {
        return new KPLPublishingSheets(window, std::move(currentDocument));
    });
    // Library documents open in library windows.
    KPLLibraryWindowController::installAsLibraryWindowControllerMaker();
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

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vorn"));
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
