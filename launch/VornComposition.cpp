#include "launch/VornComposition.h"

#include "app/AppDelegate.h"
#include "app/KPLHotKeyFailureNotice.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "launch/WindowSheets.h"
#include "editor/KPLQuickNoteViewController.h"
#include "external/KPLExternalWindowController.h"
#include "library/KPLBaseWindowController.h"
#include "library/KPLCatSettingViewController.h"
#include "library/KPLLibrarySearchWindowController.h"
#include "library/KPLLibraryWindowController.h"
#include "platform/dbus/FileManagerReveal.h"
#include "platform/hotkeys/HotKeyCenterFactory.h"
#include "publish/EvernoteSession.h"
#include "publish/EvernoteSessions.h"
#include "publish/KPLPublishPreferencesViewController.h"
#include "publish/KPLPublishToTumblrWindowController.h"
#include "publish/KPLPublishingSheets.h"
#include "publish/KPLPublishingToBloggerWindowController.h"
#include "publish/KPLPublishingToEvernoteWindowController.h"
#include "publish/KPLPublishingToMediumWindowController.h"
#include "publish/KPLPublishingToWordpressCOMWindowController.h"
#include "publish/KPLPublishingToWordpressWindowController.h"
#include "publish/KPLWizNoteMailPublisher.h"
#include "site/KPLAdvancedPreferencesViewController.h"
#include "site/KPLCatEditSiteOnViewController.h"
#include "site/KPLDocumentExtensionInfoViewController.h"
#include "site/KPLSiteBuildRun.h"

#include <QMimeData>
#include <QPointer>

void VornComposition::compose(AppDelegate *app, const Overrides &overrides)
{
    composePublishing(app);
    // Removing the last note-service account of a host signs that service's session out.
    QObject::connect(app->publishingServiceManager(), &KPLPublishingServiceManager::lastNoteServiceAccountRemoved,
                     evernoteSessions(app), &EvernoteSessions::signOutOfHost);
    // Every main window gets the delegate its panes ask, and its export, upload and publish
    // sheets answer its requests.
    QObject::connect(app, &AppDelegate::mainWindowControllerMade, app, [app](QObject *controller) {
        auto *window = qobject_cast<KPLBaseWindowController *>(controller);
        if (window) {
            window->setAppDelegate(app);
        }
        if (window && !window->findChild<WindowSheets *>(QString(), Qt::FindDirectChildrenOnly)) {
            new WindowSheets(window);
        }
    });
    composeMainWindows(app, overrides);
    // The quick search-and-open panel, made on the first request and kept for the run.
    QObject::connect(app, &AppDelegate::quickSearchRequested, app, [app](bool isLibrary, const QUrl &url) {
        auto *panel = app->findChild<KPLLibrarySearchWindowController *>(QString(), Qt::FindDirectChildrenOnly);
        if (!panel) {
            panel = new KPLLibrarySearchWindowController(app);
            panel->setAppDelegate(app);
        }
        panel->setupDataByType(isLibrary, url);
        panel->showWindow();
    });
    composePanes(app, overrides);
    // Files are revealed through the desktop's file manager.
    FileManagerReveal::install();
    // The quick note's editor, shown in the status item's popover.
    app->setQuickNote(std::make_shared<KPLQuickNoteStatusItem>(app, [app](KPLQuickNoteStatusItem *item) {
        auto *editor = new KPLQuickNoteViewController;
        editor->setAppDelegate(app);
        QObject::connect(item, &KPLQuickNoteStatusItem::noteEditorDidAppear, editor,
                         &KPLQuickNoteViewController::viewDidAppear);
        QObject::connect(item, &KPLQuickNoteStatusItem::noteEditorDidDisappear, editor,
                         &KPLQuickNoteViewController::viewDidDisappear);
        QObject::connect(item, &KPLQuickNoteStatusItem::noteEditorDidReceiveDrop, editor,
                         &KPLQuickNoteViewController::performDragWithDraggingInfo);
        return editor;
    }));
}

void VornComposition::composePublishing(AppDelegate *app)
{
    // The note-service sessions the Evernote sheets sign in through.
    EvernoteSessions *sessions = evernoteSessions(app);

    KPLPublishingSheets::registerSheetKind({QStringLiteral("wordpress"),
                                            {KPLPublishingServiceTypeWordPress, KPLPublishingServiceTypeMetaWeblog},
                                            [] { return new KPLPublishingToWordpressWindowController; }});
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

void VornComposition::composeMainWindows(AppDelegate *app, const Overrides &overrides)
{
    // Library documents open in library windows, other files in the external-folders window.
    HigherLibraryMakers *makers = app->higherLibraryMakers();
    makers->setMainWindowFactory([overrides](bool library) -> QObject * {
        if (library) {
            return overrides.libraryWindow ? overrides.libraryWindow()
                                           : KPLLibraryWindowController::windowControllerByStoryboard();
        }
        return overrides.externalWindow ? overrides.externalWindow()
                                        : KPLExternalWindowController::windowControllerByStoryboard();
    });
}

void VornComposition::composePanes(AppDelegate *app, const Overrides &overrides)
{
    // The library tree builds sites and shows a site category's settings through these.
    HigherLibraryMakers *makers = app->higherLibraryMakers();
    makers->setSiteBuildRunner([app](const KPLCatTreeItemPtr &site, const QUrl &libURL, quint64 type, QObject *sender,
                                     HigherLibraryMakers::SiteBuildCompletion completion) {
        return KPLSiteBuildRun::buildSiteForTree(*app, site, libURL, type, sender, std::move(completion));
    });
    makers->setCatEditSiteOnMaker([](QObject *parent) -> QObject * { return new KPLCatEditSiteOnViewController(parent); });
    // The document info pane shows a library document's website fields through this.
    makers->setDocumentExtensionInfoMaker([app] {
        auto *pane = new KPLDocumentExtensionInfoViewController;
        pane->setAppDelegate(app);
        return pane;
    });
    // The editor shows a library document's settings popup through this.
    if (overrides.catSetting) {
        makers->setCatSettingMaker(overrides.catSetting);
    } else {
        makers->setCatSettingMaker([] { return new KPLCatSettingViewController; });
    }
    // The preference panes of the higher libraries (Publishing, Extension).
    makers->setPreferencePaneMaker(2, [sessions = QPointer<EvernoteSessions>(evernoteSessions(app))] {
        auto *pane = new KPLPublishPreferencesViewController;
        pane->setEvernoteSessions(sessions);
        return pane;
    });
    makers->setPreferencePaneMaker(4, [] { return new KPLAdvancedPreferencesViewController; });
}

EvernoteSessions *VornComposition::evernoteSessions(AppDelegate *app)
{
    auto *sessions = app->findChild<EvernoteSessions *>(QString(), Qt::FindDirectChildrenOnly);
    if (!sessions) {
        sessions = new EvernoteSessions(app);
    }
    return sessions;
}

void VornComposition::composeGlobalShortcuts(std::unique_ptr<HotKeyCenter> &owner)
{
    HotKeyCenter::setSharedMaker([&owner] {
        owner = HotKeyCenterFactory::create();
        KPLHotKeyFailureNotice::shared().watch(owner.get());
        return owner.get();
    });
}
