#include "app/AppDelegate.h"

#include "core/URLExt.h"
#include "app/CommandKeyMonitor.h"
#include "app/DynamicMenus.h"
#include "app/EditorViewStateStore.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "app/HigherLibraryMakers.h"
#include "app/KPLFirstRunWindowController.h"
#include "app/KPLUnsavedDrafts.h"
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
#include "platform/SaveFileWriter.h"
#include "platform/StorageRoot.h"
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

QPointer<AppDelegate> g_sharedDelegate;

// Library ids of vornlib links handed to the program must be above this.
constexpr qint64 kURLEventMinimumId = 99999;
using URLExt::localPath;

} // namespace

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
      m_unsavedDrafts(std::make_unique<KPLUnsavedDrafts>([this] { return applicationSupportURL(); }))
{
    g_sharedDelegate = this;
    // The registry finds the main library through this delegate's lookup (which a developer run
    // replaces) and counts the recent library documents of this delegate's list.
    m_libraryRegistry->setMainLibraryLookup([this] { return libraryModeMainURL(); });
    m_libraryRegistry->setRecentDocumentCount([this]() -> qint64 {
        KPLLibraryRecentDocumentManagerInterface *recentDocuments = libraryRecentDocumentManager();
        return recentDocuments ? recentDocuments->items().size() : 0;
    });
    // Our own links that no window takes come back here; actions end their way at the window's
    // controller, then here.
    UrlOpener::setApplicationHandler([self = QPointer<AppDelegate>(this)](const QString &link) {
        AppDelegate *delegate = self;
        if (delegate) {
            delegate->handleURLEvent(link);
        }
        return delegate != nullptr;
    });
    // A main window's controller, then the document of its shown tab (Save, Save As).
    ActionDispatcher::setWindowResponders([](QWidget *window) {
        QList<QObject *> responders;
        KPLBaseWindowControllerInterface *controller = KPLBaseWindowControllerInterface::forWidget(window);
        if (auto *object = dynamic_cast<QObject *>(controller)) {
            responders << object;
        }
        if (KPLDocument *doc = controller ? controller->document() : nullptr) {
            responders << doc;
        }
        return responders;
    });
    ActionDispatcher::setApplicationResponders([self = QPointer<AppDelegate>(this)] {
        QList<QObject *> responders;
        if (AppDelegate *delegate = self) {
            responders << delegate;
        }
        return responders;
    });
    // Pages, files and folders that nothing could open (no web browser is found) are reported
    // by the running delegate, whichever command asked.
    UrlOpener::setFailureReporter([self = QPointer<AppDelegate>(this)](const QUrl &url, QWidget *) {
        if (AppDelegate *delegate = self) {
            delegate->alertWithMessage(
                KPLLocalizedString(QStringLiteral("Error:")),
                KPLFormatString(KPLLocalizedString(QStringLiteral("No web browser or other program could open %@.")),
                                {url.toDisplayString()}));
        }
    });
    // The settings handler runs from the start: a change made before the menus are set up finds
    // empty copies and so refreshes the menus built right after.
    MyPreferences *prefs = MyPreferences::sharedInstance();
    NotificationCenter::defaultCenter().addObserver(this, MyPreferencesDidChangeNotification, prefs,
                                                    [this](const Notification &) {
                                                        if (Dispatch::isMainThread()) {
                                                            preferencesChangeNotification();
                                                            return;
                                                        }
                                                        QPointer<AppDelegate> self(this);
                                                        Dispatch::mainAsync([self] {
                                                            if (self) {
                                                                self->preferencesChangeNotification();
                                                            }
                                                        });
                                                    });
}

AppDelegate::~AppDelegate()
{
    NotificationCenter::defaultCenter().removeObserver(this);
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
    return KPLUtilities::supportedDocumentExt().contains(QFileInfo(path).suffix().toLower());
}

void AppDelegate::setupICloudSupportWithCompletion(const std::function<void(bool, const QUrl &)> &completion)
{
    if (completion) {
        completion(false, QUrl());
    }
}

// ---- Editor theme files ----

// ---- Library folders and managers ----

QUrl AppDelegate::libraryModeMainURL()
{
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
    return m_libraryRegistry->libraryModeDBManagerWithURL(libURL, isReload);
}

QUrl AppDelegate::libraryModeBuildSiteURLByLibURL(const QUrl &libURL)
{
    return m_libraryRegistry->libraryModeBuildSiteURLByLibURL(libURL);
}

// ---- Sidebar tree data ----

QList<std::shared_ptr<KPLCatTreeItem>> &AppDelegate::libraryCatsTreeContent()
{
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

// ---- Library window, ids and links ----

void AppDelegate::showTheLibraryWindown(QObject *sender)
{
    if (m_sharedServices->documentController()) {
        for (KPLDocument *document : m_sharedServices->documentController()->documents()) {
            if (!document || !document->isLibraryDocument()) {
                continue;
            }
            const QList<KPLBaseWindowControllerInterface *> controllers = document->documentWindowControllers();
            if (!controllers.isEmpty()) {
                controllers.first()->makeKeyAndOrderFront(sender);
                return;
            }
        }
    }

    const QUrl docs = libraryModeDocsURLByLibURL(QUrl());
    if (docs.isEmpty()) {
        return;
    }
    const QDir docsDir(docs.toLocalFile());
    QStringList entries = docsDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    std::stable_sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) {
        return LibraryFileNumber::fromFileName(a) > LibraryFileNumber::fromFileName(b);
    });
    QString fileName;
    for (const QString &entry : std::as_const(entries)) {
        if (QFileInfo(entry).suffix() == QLatin1String("md")) {
            fileName = entry;
            break;
        }
    }
    if (fileName.isEmpty()) {
        fileName = QStringLiteral("%1.md").arg(nowDateUUID());
        QString reason;
        if (!SaveFileWriter::write(docsDir.filePath(fileName), QByteArrayLiteral("# "), &reason)) {
            qCWarning(lcAppDelegate) << "could not create a first library document" << docsDir.filePath(fileName)
                                     << reason;
            return;
        }
    }
    if (!m_sharedServices->documentController()) {
        return;
    }
    m_sharedServices->documentController()->openDocumentWithContentsOfURL(
        QUrl::fromLocalFile(docsDir.filePath(fileName)), true, [sender](KPLDocument *document, bool) {
            if (!document) {
                return;
            }
            const QList<KPLBaseWindowControllerInterface *> controllers = document->documentWindowControllers();
            if (!controllers.isEmpty()) {
                controllers.first()->makeKeyAndOrderFront(sender);
            }
        });
}

qint64 AppDelegate::nowDateUUID()
{
    return m_libraryRegistry->nowDateUUID();
}

void AppDelegate::handleURLEvent(const QString &urlString)
{
    const QUrl url(urlString);
    if (m_sharedServices->tumblrClient()->handleIncomingURL(url)) {
        return;
    }
    if (url.scheme().isEmpty() || url.scheme().toLower() != QLatin1String("vornlib")) {
        return;
    }
    // The host as written: QUrl would read a short number as an IPv4 address.
    QString host = urlString.mid(urlString.indexOf(QLatin1Char(':')) + 1);
    while (host.startsWith(QLatin1Char('/'))) {
        host.remove(0, 1);
    }
    const qint64 uuid = LibraryFileNumber::fromFileName(host);
    if (uuid <= kURLEventMinimumId) {
        return;
    }
    const QUrl main = libraryModeMainURL();
    if (main.isEmpty()) {
        return;
    }
    const QString path = localPath(main) + QStringLiteral("/docs/%1.md").arg(uuid);
    if (QFileInfo(path).isFile()) {
        openLibraryDocumentWithURL(QUrl::fromLocalFile(path));
    }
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
        return true;
    }
    return ((0xcc002 >> catType) & 1) == 0;
}

// ---- Site builds ------------------------------------------------------------------------------------

bool AppDelegate::siteIsBuilding(qint64 uuid) const
{
    return m_libraryRegistry->siteIsBuilding(uuid);
}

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
    if (!Dispatch::isMainThread()) {
        QPointer<AppDelegate> self(this);
        QPointer<QWidget> window(win);
        Dispatch::mainAsync([self, message, window] {
            if (self) {
                self->showErrorAlertWithMessage(message, window);
            }
        });
        return;
    }
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    alert.messageText = KPLLocalizedString(QStringLiteral("Error:"));
    alert.informativeText = message;
    alert.buttons = {KPLLocalizedString(QStringLiteral("OK"))};
    m_sharedServices->alertPresenter()->showSheet(alert, win, nullptr);
}

void AppDelegate::showAlertWithTitle(const QString &title, const QString &message, QWidget *win,
                                     std::function<void(bool)> completion)
{
    if (!Dispatch::isMainThread()) {
        QPointer<AppDelegate> self(this);
        QPointer<QWidget> window(win);
        Dispatch::mainAsync([self, title, message, window, completion] {
            if (self) {
                self->showAlertWithTitle(title, message, window, completion);
            }
        });
        return;
    }
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {KPLLocalizedString(QStringLiteral("OK"))};
    if (completion) {
        alert.buttons << KPLLocalizedString(QStringLiteral("Cancel"));
    }
    m_sharedServices->alertPresenter()->showSheet(alert, win, [completion](int button) {
        if (completion) {
            completion(button == 0);
        }
    });
}

void AppDelegate::alertWithMessage(const QString &message, const QString &infoString)
{
    if (!Dispatch::isMainThread()) {
        QPointer<AppDelegate> self(this);
        Dispatch::mainAsync([self, message, infoString] {
            if (self) {
                self->alertWithMessage(message, infoString);
            }
        });
        return;
    }
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    alert.messageText = message;
    alert.informativeText = infoString; // shown as given: no format is applied to it
    alert.buttons = {KPLLocalizedString(QStringLiteral("OK"))};
    m_sharedServices->alertPresenter()->runModal(alert);
}

// ---- File services -------------------------------------------------------------------------------------

void AppDelegate::createURLIfNotExist(const QUrl &url)
{
    const QString path = localPath(url);
    const QFileInfo info(path);
    if (path.isEmpty() || info.exists() || info.isSymLink()) {
        return;
    }
    if (!QDir().mkpath(path)) {
        qCWarning(lcAppDelegate) << "could not create folder" << path;
    }
}

namespace {

// The home trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
QString homeTrashPath()
{
    QString data = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) {
        data = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(data + QStringLiteral("/Trash"));
}

// True when `moved` is an entry of a trash's files/ folder: the home trash, or a volume's
// .Trash-<uid> or .Trash/<uid>.
bool isInTrashFiles(const QString &moved)
{
    if (!QDir::isAbsolutePath(moved)) {
        return false;
    }
    const QFileInfo entry(QDir::cleanPath(moved));
    const QDir files = entry.absoluteDir();
    if (files.dirName() != QLatin1String("files")) {
        return false;
    }
    const QString trash = QFileInfo(files.absolutePath()).absolutePath();
    if (trash == homeTrashPath()) {
        return true;
    }
    const QString name = QFileInfo(trash).fileName();
    const QString parent = QFileInfo(QFileInfo(trash).absolutePath()).fileName();
    return name.startsWith(QLatin1String(".Trash-")) || parent == QLatin1String(".Trash");
}

} // namespace

bool AppDelegate::moveFileOrDirToTrashWithPath(const QString &path, QString *reason, QString *trashedPath)
{
    auto fail = [&](const QString &why) {
        qCWarning(lcAppDelegate) << "could not move to the Trash:" << path << why;
        if (reason) {
            *reason = why;
        }
        return false;
    };
    if (path.isEmpty()) {
        return fail(KPLLocalizedString(QStringLiteral("no file given")));
    }
    const QFileInfo source(path);
    if (!source.exists() && !source.isSymLink()) {
        return fail(KPLLocalizedString(QStringLiteral("%1 does not exist")).arg(path));
    }
    // Qt answers true after moving the item into ./files/ when the home trash can't be made, so
    // the trash folders are made first and only a place inside a trash counts.
    const QString trash = homeTrashPath();
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info"))
        || !QFileInfo(trash + QStringLiteral("/files")).isDir()) {
        return fail(KPLLocalizedString(QStringLiteral("the Trash folder %1 can't be made")).arg(trash));
    }
    QFile file(path);
    if (!file.moveToTrash()) {
        return fail(file.errorString());
    }
    const QString moved = file.fileName();
    if (!isInTrashFiles(moved)) {
        // Put it back where it was.
        if (QDir::cleanPath(QFileInfo(moved).absoluteFilePath()) != QDir::cleanPath(source.absoluteFilePath())) {
            QFile::rename(moved, source.absoluteFilePath());
        }
        return fail(KPLLocalizedString(QStringLiteral("the Trash could not take %1")).arg(path));
    }
    if (trashedPath) {
        *trashedPath = moved;
    }
    return true;
}

MediaExport::Result AppDelegate::exportTheDocumentMedia(const KPLDBArticle &art, const QUrl &saveURL,
                                                        const QUrl &libURL)
{
    const QUrl docs = libraryModeDocsURLByLibURL(libURL);
    if (docs.isEmpty() || saveURL.isEmpty()) {
        MediaExport::Result result;
        result.failed << KPLLocalizedString(QStringLiteral("media: the library or the export folder is missing"));
        return result;
    }
    return MediaExport::exportDocumentMedia(art.uuid(), OtherMedia::decode(art.otherMedia()), localPath(docs),
                                            localPath(saveURL));
}
