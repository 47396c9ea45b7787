/*
 * Builds the objects one run of the application shares and connects them to each other and to the
 * process-wide hooks for links, actions and failure reports. The constructor does most of the
 * work: it makes the owners in dependency order, then installs callbacks that lead back to the
 * delegate, and last observes the settings. Nearly all other methods hand on to one of those
 * owners: folders to the storage locations, libraries, tree data and build marks to the registry,
 * alerts to the shared services' presenter. Control also runs the other way, since several owners
 * hold callbacks that ask the delegate for the Application Support folder or the main library. The
 * delegate must therefore outlive whatever it lends out through owners().
 */
#include "app/AppDelegate.h"

#include "core/URLExt.h"
#include "app/CommandKeyMonitor.h"
#include "app/DocumentOpener.h"
#include "app/DynamicMenus.h"
#include "app/EditorViewStateStore.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "app/KPLLibraryRecentDocumentManagerInterface.h"
#include "app/HigherLibraryMakers.h"
#include "app/KPLFirstRunWindowController.h"
#include "app/KPLUnsavedDrafts.h"
#include "app/MainWindowLauncher.h"
#include "app/SharedServices.h"
#include "app/SharedWindows.h"
#include "external/core/ExternalFolders.h"

#include "app/LibraryRegistry.h"
#include "app/StorageLocations.h"
#include "app/WindowStateStore.h"

#include "core/KPLUtilities.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "librarydb/DocumentId.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibraryFileNumber.h"
#include "librarydb/OtherMedia.h"
#include "librarydb/SqlConnection.h"
#include "platform/ActionDispatcher.h"
#include "platform/Bookmark.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Folder.h"
#include "platform/StorageRoot.h"
#include "platform/Trash.h"
#include "platform/UrlOpener.h"
#include "publish/core/KPLTumblrClient.h"

#include <QCoreApplication>
#include <QMenu>
#include <QWidget>
#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcAppDelegate, "vorn.app")

namespace {

// A QPointer turns null by itself when the delegate is destroyed, so sharedDelegate() then answers
// null and not a dangling address. Each new delegate overwrites it, and nothing puts an earlier
// one back.
QPointer<AppDelegate> g_sharedDelegate;

using URLExt::localPath;

} // namespace

// Members are initialised in the order the header declares them, whatever the order written here.
// An initialiser that dereferences another member, as the opener does with six of them, needs that
// member declared earlier; moving a declaration in the header could bind a reference to an owner
// not yet made. The support-folder callbacks capture `this` and read m_storageLocations, which is
// why that one is declared first. The menus get the delegate while it is still being built. They
// are a QObject child, so the base class deletes them after all the unique_ptr members are gone.
AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent), m_storageLocations(std::make_unique<StorageLocations>()),
      m_libraryRegistry(std::make_unique<LibraryRegistry>(*m_storageLocations)),
      m_editorViewStates(std::make_unique<EditorViewStateStore>([this] { return applicationSupportURL(); })),
      m_windowStates(std::make_unique<WindowStateStore>([this] { return applicationSupportURL(); })),
      m_dynamicMenus(new DynamicMenus(*this, this)),
      m_sharedServices(std::make_unique<SharedServices>([this] { return applicationSupportURL(); })),
      m_higherLibraryMakers(std::make_unique<HigherLibraryMakers>()),
      m_sharedWindows(std::make_unique<SharedWindows>(*m_higherLibraryMakers, this)),
      m_externalFolders(std::make_unique<ExternalFolders>([this] { return applicationSupportURL(); })),
      m_documentOpener(std::make_unique<DocumentOpener>(*m_sharedServices, *m_libraryRegistry, *m_storageLocations,
                                                        *m_windowStates, *m_externalFolders,
                                                        *m_higherLibraryMakers)),
      m_launcher(std::make_unique<MainWindowLauncher>(*m_documentOpener, *m_libraryRegistry, *m_sharedServices,
                                                      *m_sharedWindows, *m_windowStates)),
      m_unsavedDrafts(std::make_unique<KPLUnsavedDrafts>([this] { return applicationSupportURL(); }))
{
    // Set only after the owners are made: code they run while being constructed doesn't find this
    // delegate through sharedDelegate().
    g_sharedDelegate = this;
    // The registry finds the main library through this delegate's lookup (which a developer run
    // replaces) and counts the recent library documents of this delegate's list.
    m_libraryRegistry->setMainLibraryLookup([this] { return libraryModeMainURL(); });
    // The list is asked for at each count and not captured, because it is made on first use and
    // can be null when its folder can't be made; that case counts as 0.
    m_libraryRegistry->setRecentDocumentCount([this]() -> qint64 {
        KPLLibraryRecentDocumentManagerInterface *recentDocuments = libraryRecentDocumentManager();
        return recentDocuments ? recentDocuments->items().size() : 0;
    });
    // Our own links that no window takes come back here; actions end their way at the window's
    // controller, then here.
    UrlOpener::setApplicationHandler([self = QPointer<AppDelegate>(this)](const QString &link) {
        // The handler is held outside the delegate and can outlive it, hence the guarded pointer
        // in place of `this`. The answer true says only that a delegate was there to receive the
        // link, not that the link led to anything.
        AppDelegate *delegate = self;
        if (delegate) {
            delegate->handleURLEvent(link);
        }
        return delegate != nullptr;
    });
    // A main window's controller, then the document of its shown tab (Save, Save As).
    ActionDispatcher::setWindowResponders([](QWidget *window) {
        // The order of the list is the order of precedence described above, so the controller has
        // to be added before its document.
        QList<QObject *> responders;
        KPLBaseWindowControllerInterface *controller = KPLBaseWindowControllerInterface::forWidget(window);
        // The controller interface is not used as a QObject directly, so this casts across to the
        // object behind it. A window without a controller gives a null pointer, for which
        // dynamic_cast also yields null, and nothing is added.
        if (auto *object = dynamic_cast<QObject *>(controller)) {
            responders << object;
        }
        // The conditional covers both a missing controller and a controller that has no document;
        // a plain window ends up with an empty list.
        if (KPLDocument *doc = controller ? controller->document() : nullptr) {
            responders << doc;
        }
        return responders;
    });
    // Asked for anew at each dispatch, so once the delegate is gone the list is simply empty.
    ActionDispatcher::setApplicationResponders([self = QPointer<AppDelegate>(this)] {
        QList<QObject *> responders;
        if (AppDelegate *delegate = self) {
            responders << delegate;
        }
        return responders;
    });
    // Pages, files and folders that nothing could open (no web browser is found), files no file
    // manager could show and a terminal that could not be started are reported by the running
    // delegate, whichever command asked.
    UrlOpener::setFailureReporter([self = QPointer<AppDelegate>(this)](UrlOpener::Failure failure,
                                                                       const QString &target, QWidget *) {
        AppDelegate *delegate = self;
        if (!delegate) {
            return;
        }
        // There is no default case: a Failure value without a case here would bring up the alert
        // with an empty text, so a new value needs its own branch.
        QString text;
        switch (failure) {
        case UrlOpener::Failure::Open:
            // The target replaces %@ after translation, so every translated string has to keep
            // that placeholder.
            text = KPLFormatString(KPLLocalizedString(QStringLiteral("No web browser or other program could open %@.")),
                                   {target});
            break;
        case UrlOpener::Failure::Reveal:
            text = KPLFormatString(KPLLocalizedString(QStringLiteral("No file manager could show %@.")), {target});
            break;
        case UrlOpener::Failure::Terminal:
            text = KPLLocalizedString(QStringLiteral("No terminal program could be started."));
            break;
        }
        // The first argument is the headline and the second the detail. The widget the reporter
        // receives is left unnamed and unused, as this alert belongs to no particular window.
        delegate->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")), text);
    });
    // The settings handler runs from the start: a change made before the menus are set up finds
    // empty copies and so refreshes the menus built right after.
    MyPreferences *prefs = MyPreferences::sharedInstance();
    // Registered under `this` as the observer, which is the key the destructor removes it by, and
    // limited to notifications sent by the shared preferences object.
    NotificationCenter::defaultCenter().addObserver(this, MyPreferencesDidChangeNotification, prefs,
                                                    [this](const Notification &) {
                                                        // The handler touches menus and other interface
                                                        // objects, which belong to the main thread. A change
                                                        // announced there is handled at once; one announced
                                                        // on a worker is queued.
                                                        if (Dispatch::isMainThread()) {
                                                            preferencesChangeNotification();
                                                            return;
                                                        }
                                                        QPointer<AppDelegate> self(this);
                                                        Dispatch::mainAsync([self] {
                                                            // Tested when the queued block runs, not when it is
                                                            // queued, because the delegate may have been
                                                            // destroyed in between.
                                                            if (self) {
                                                                self->preferencesChangeNotification();
                                                            }
                                                        });
                                                    });
}

AppDelegate::~AppDelegate()
{
    // The settings observer captures a plain `this`, unlike the link, responder and failure hooks
    // with their guarded pointers, so it has to be removed before the members it uses go away.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The backup and the quick note go first, before the windows and services they use.
    m_sharedServices->setBackup(nullptr);
    // Left to member destruction, both would go with m_sharedServices, which is declared before
    // the windows, external folders, opener and launcher and so is destroyed after them.
    m_sharedServices->setQuickNote(nullptr);
}

// The pointers are borrowed from the delegate's members, so a copy of this value must not be used
// after the delegate is gone. The launcher and the unsaved drafts are not part of it.
AppOwners AppDelegate::owners() const
{
    AppOwners owners;
    owners.storage = m_storageLocations.get();
    owners.libraries = m_libraryRegistry.get();
    owners.services = m_sharedServices.get();
    owners.externalFolders = m_externalFolders.get();
    owners.windows = m_sharedWindows.get();
    owners.opener = m_documentOpener.get();
    owners.menus = m_dynamicMenus;
    owners.makers = m_higherLibraryMakers.get();
    owners.editorViewStates = m_editorViewStates.get();
    owners.windowStates = m_windowStates.get();
    return owners;
}

AppDelegate *AppDelegate::sharedDelegate()
{
    return g_sharedDelegate.data();
}

QUrl AppDelegate::applicationCacheDirURL()
{
    return m_storageLocations->applicationCacheDirURL();
}

QUrl AppDelegate::applicationSupportURL()
{
    // The constructor hands this method out as a callback instead of passing a URL, so creating
    // those callbacks looks up no folder.
    return m_storageLocations->applicationSupportURL();
}

QUrl AppDelegate::applicationCacheEpubExportDirURL()
{
    return m_storageLocations->applicationCacheEpubExportDirURL();
}

QUrl AppDelegate::libraryQuickNoteLibraryURL()
{
    return m_storageLocations->libraryQuickNoteLibraryURL();
}

QUrl AppDelegate::applicationShellExecuteLogsDir()
{
    return m_storageLocations->applicationShellExecuteLogsDir();
}

QUrl AppDelegate::applicationThemesDirectory()
{
    return m_storageLocations->applicationThemesDirectory();
}

QUrl AppDelegate::applicationThemesDirectoryEditorThemes()
{
    return m_storageLocations->applicationThemesDirectoryEditorThemes();
}

QUrl AppDelegate::applicationThemesDirectoryPreviewCSS()
{
    return m_storageLocations->applicationThemesDirectoryPreviewCSS();
}

QUrl AppDelegate::applicationThemesDirectorySiteThemes()
{
    return m_storageLocations->applicationThemesDirectorySiteThemes();
}

QUrl AppDelegate::applicationThemesDirectoryDefaultSiteOutput()
{
    return m_storageLocations->applicationThemesDirectoryDefaultSiteOutput();
}

void AppDelegate::saveTheLibraryLocationURLToDiskWithData(const QByteArray &data)
{
    m_storageLocations->saveTheLibraryLocationURLToDiskWithData(data);
}

// ---- Security-scoped access bookkeeping ----

void AppDelegate::libraryURLStartAccessingSecurityScopedResourceByURL(const QUrl &url)
{
    m_libraryRegistry->libraryURLStartAccessingSecurityScopedResourceByURL(url);
}

void AppDelegate::libraryURLStopAllAccessingSecurityScopedResource()
{
    m_libraryRegistry->libraryURLStopAllAccessingSecurityScopedResource();
}

void AppDelegate::clearAndSetupLibrarySecurityScoped()
{
    m_libraryRegistry->clearAndSetupLibrarySecurityScoped();
}

QList<QUrl> AppDelegate::dicLibraryAllAccessingScoped() const
{
    return m_libraryRegistry->dicLibraryAllAccessingScoped();
}

bool AppDelegate::checkIsSupportedDocumentWithPath(const QString &path) const
{
    // Only the name is examined; the file need not exist. The suffix is the text after the last
    // dot, in lower case: "Notes.MD" gives "md" and "a.tar.gz" gives "gz". The supported list must
    // therefore hold lower-case entries without a dot to match.
    return KPLUtilities::supportedDocumentExt().contains(QFileInfo(path).suffix().toLower());
}

void AppDelegate::setupICloudSupportWithCompletion(const std::function<void(bool, const QUrl &)> &completion)
{
    // Calling an empty std::function throws, so a caller that passes none is let through quietly.
    if (completion) {
        completion(false, QUrl());
    }
}

// ---- Editor theme files ----

// ---- Library folders and managers ----

QUrl AppDelegate::libraryModeMainURL()
{
    // The registry's main-library lookup, set in the constructor, leads to this virtual method.
    // resolveMainLibraryURL() must therefore do the resolving itself: going through the lookup
    // would come back here without end.
    return m_libraryRegistry->resolveMainLibraryURL();
}

QUrl AppDelegate::libraryModeDocsURLByLibURL(const QUrl &libURL)
{
    return m_libraryRegistry->libraryModeDocsURLByLibURL(libURL);
}

QUrl AppDelegate::libraryModeMetaDataURLByLibURL(const QUrl &libURL)
{
    return m_libraryRegistry->libraryModeMetaDataURLByLibURL(libURL);
}

QUrl AppDelegate::libraryURLByFileURL(const QUrl &fileURL)
{
    return m_libraryRegistry->libraryURLByFileURL(fileURL);
}

std::shared_ptr<KPLDBManager> AppDelegate::libraryModeDBManagerWithURL(const QUrl &libURL, bool isReload)
{
    // Ownership is shared, so a caller that kept the pointer from before a reload goes on working
    // with the old manager; ask again after reloading.
    return m_libraryRegistry->libraryModeDBManagerWithURL(libURL, isReload);
}

QUrl AppDelegate::libraryModeBuildSiteURLByLibURL(const QUrl &libURL)
{
    return m_libraryRegistry->libraryModeBuildSiteURLByLibURL(libURL);
}

// ---- Sidebar tree data ----

QList<std::shared_ptr<KPLCatTreeItem>> &AppDelegate::libraryCatsTreeContent()
{
    // This is a reference, not a copy: changes made through it change the tree data itself, and a
    // caller that needs a stable list across a reload should copy it.
    return m_libraryRegistry->libraryCatsTreeContent();
}

std::shared_ptr<KPLCatTreeItem> AppDelegate::recentCatTreeItem() const
{
    return m_libraryRegistry->recentCatTreeItem();
}

void AppDelegate::fetchLibraryTreeDataWithCompletion(const std::function<void()> &completion)
{
    m_libraryRegistry->fetchLibraryTreeDataWithCompletion(completion);
}

void AppDelegate::reloadTheMainLibraryWithCompletion(const std::function<void()> &completion)
{
    m_libraryRegistry->reloadTheMainLibraryWithCompletion(completion);
}

// ---- Library ids ----

qint64 AppDelegate::nowDateUUID()
{
    return m_libraryRegistry->nowDateUUID();
}

// ---- Stray-document import ----

void AppDelegate::reloadUncategoriesDocumentToLibraryWithURL(const QUrl &libURL)
{
    m_libraryRegistry->reloadUncategoriesDocumentToLibraryWithURL(libURL);
}

double AppDelegate::lastReloadUncategoryDocumentsToLibTimeInterval() const
{
    return m_libraryRegistry->lastReloadUncategoryDocumentsToLibTimeInterval();
}

void AppDelegate::setLastReloadUncategoryDocumentsToLibTimeInterval(double t)
{
    m_libraryRegistry->setLastReloadUncategoryDocumentsToLibTimeInterval(t);
}

// ---- Count refresh ----

void AppDelegate::updateLibraryCategoryWithAllCats(bool all)
{
    m_libraryRegistry->updateLibraryCategoryWithAllCats(all);
}

void AppDelegate::timerLibraryCategoriesDidChangedFire()
{
    m_libraryRegistry->timerLibraryCategoriesDidChangedFire();
}

void AppDelegate::libraryCategoryDidChangeNotfication(const Notification &notification)
{
    m_libraryRegistry->libraryCategoryDidChangeNotfication(notification);
}

bool AppDelegate::checkCatTypeIsEditable(qint64 catType)
{
    // Bits 1, 14, 15, 18 and 19 of 0xcc002 mark the fixed items.
    if (catType < 0 || catType > 19) {
        // The guard keeps the shift below within the width of the constant, since shifting by a
        // negative or too large count is undefined. It also makes every kind above 19 editable, so
        // a fixed kind numbered 20 or more needs this limit raised as well as its bit set.
        return true;
    }
    // Moves the kind's own bit to the lowest place and tests it. For 14, 0xcc002 >> 14 is 0x33,
    // whose lowest bit is 1, so the answer is false; for 2 it is 0x33000, lowest bit 0, so the
    // kind is editable.
    return ((0xcc002 >> catType) & 1) == 0;
}

// ---- Site builds ------------------------------------------------------------------------------------

bool AppDelegate::siteIsBuilding(qint64 uuid) const
{
    return m_libraryRegistry->siteIsBuilding(uuid);
}

// The flag comes before the id. Both types convert to each other silently, so swapped arguments
// would still compile.
void AppDelegate::setSiteIsBuilding(bool isBuilding, qint64 uuid)
{
    m_libraryRegistry->setSiteIsBuilding(isBuilding, uuid);
}

const QHash<qint64, int> &AppDelegate::dicSiteBuildingState() const
{
    return m_libraryRegistry->dicSiteBuildingState();
}

// ---- Alerts ------------------------------------------------------------------------------------------

void AppDelegate::showErrorAlertWithMessage(const QString &message, QWidget *win)
{
    m_sharedServices->alertPresenter()->showErrorAlertWithMessage(message, win);
}

void AppDelegate::showAlertWithTitle(const QString &title, const QString &message, QWidget *win,
                                     std::function<void(bool)> completion)
{
    m_sharedServices->alertPresenter()->showAlertWithTitle(title, message, win, std::move(completion));
}

void AppDelegate::alertWithMessage(const QString &message, const QString &infoString)
{
    m_sharedServices->alertPresenter()->alertWithMessage(message, infoString);
}

// ---- File services -------------------------------------------------------------------------------------

void AppDelegate::createURLIfNotExist(const QUrl &url)
{
    Folder::makeIfMissing(localPath(url));
}

bool AppDelegate::moveFileOrDirToTrashWithPath(const QString &path, QString *reason, QString *trashedPath)
{
    // The method is virtual, so code that calls Trash directly would bypass a subclass's
    // replacement.
    return Trash::moveToTrash(path, reason, trashedPath);
}

MediaExport::Result AppDelegate::exportTheDocumentMedia(const KPLDBArticle &art, const QUrl &saveURL,
                                                        const QUrl &libURL)
{
    // An empty `libURL` resolves to the main library's docs folder, so for an article of another
    // library the caller has to pass that library, or the images are looked for in the wrong
    // place.
    return MediaExport::exportArticleMedia(art, libraryModeDocsURLByLibURL(libURL), saveURL);
}

