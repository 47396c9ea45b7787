#include "app/DocumentOpener.h"

#include "app/FilePanelInterface.h"
#include "app/HigherLibraryMakers.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLBrowserNotifications.h"
#include "app/KPLDocument.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/LibraryRegistry.h"
#include "app/SharedServices.h"
#include "app/StorageLocations.h"
#include "app/WindowStateStore.h"
#include "app/KPLDocumentControllerInterface.h"
#include "core/KPLUtilities.h"
#include "core/LocalizedStrings.h"
#include "core/URLExt.h"
#include "external/core/ExternalFolders.h"
#include "external/core/KPLExternalSourceItemManager.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibraryFileNumber.h"
#include "platform/NotificationCenter.h"
#include "platform/ResourceFolder.h"
#include "platform/SaveFileWriter.h"
#include "platform/TextEncoding.h"
#include "platform/UrlOpener.h"
#include "publish/core/KPLTumblrClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcDocumentOpener, "vorn.app")

namespace {

using URLExt::folderKey;
using URLExt::localPath;

constexpr qint64 kLibraryFileNumber = 100000;
// How long a window's tree may take to fill before opened files are dropped.
constexpr int kTreeReadyTimeoutMs = 30000;
constexpr int kTreeReadyPollMs = 10;
// Library ids of vornlib links handed to the program must be above this.
constexpr qint64 kURLEventMinimumId = 99999;
// Library ids of vornlib links clicked inside a window must be at least this.
constexpr qint64 kInnerLinkMinimumId = 10000;
const QString kVornlibPrefix = QStringLiteral("vornlib://");
const QString kReadMe = QStringLiteral("README.md");

qint64 fileNumber(const QUrl &url)
{
    return LibraryFileNumber::fromFileName(QFileInfo(url.toLocalFile()).fileName());
}

KPLBaseWindowControllerInterface *frontWindow(const std::function<bool(KPLBaseWindowControllerInterface *)> &accepts)
{
    for (KPLBaseWindowControllerInterface *window : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
        if (accepts(window)) {
            return window;
        }
    }
    return nullptr;
}

KPLBaseWindowControllerInterface *frontLibraryWindowOf(const QUrl &libURL)
{
    return frontWindow([key = folderKey(libURL)](KPLBaseWindowControllerInterface *window) {
        auto *library = dynamic_cast<KPLLibraryWindowControllerInterface *>(window);
        return library && folderKey(library->libraryURL()) == key;
    });
}

// Every window forward, back-most first, so that their order stays.
void raiseAllWindows()
{
    const QList<KPLBaseWindowControllerInterface *> windows = KPLBaseWindowControllerInterface::orderedWindowControllers();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (QWidget *window = (*it)->windowWidget()) {
            DocumentOpener::raiseWindow(window);
        }
    }
}

// The number after "vornlib://"; 0 when there is none. A URL reads a number of up to 32 bits as
// an IPv4 address ("vornlib://123456" becomes "vornlib://0.1.226.64"): that is read back too.
qint64 vornlibNumber(const QUrl &url)
{
    QString rest = url.toString(QUrl::RemoveFragment).mid(kVornlibPrefix.size());
    while (rest.endsWith(QLatin1Char('/'))) {
        rest.chop(1);
    }
    bool ok = false;
    const qint64 number = rest.toLongLong(&ok);
    if (ok) {
        return number;
    }
    const QStringList parts = rest.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return 0;
    }
    qint64 address = 0;
    for (const QString &part : parts) {
        const int byte = part.toInt(&ok);
        if (!ok || byte < 0 || byte > 255) {
            return 0;
        }
        address = address * 256 + byte;
    }
    return address;
}

// The heading a link's place names: N of "toc_N" (as the preview names its headings); -1 for
// none or another place.
int headingOfFragment(const QString &fragment)
{
    static const QRegularExpression heading(QStringLiteral("^toc_(0|[1-9][0-9]{0,8})$"));
    const QRegularExpressionMatch match = heading.match(fragment);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

DocumentOpener::DocumentOpener(SharedServices &services, LibraryRegistry &libraries, StorageLocations &storage,
                               WindowStateStore &windowStates, ExternalFolders &externalFolders,
                               HigherLibraryMakers &makers, QObject *parent)
    : QObject(parent), m_services(services), m_libraries(libraries), m_storage(storage),
      m_windowStates(windowStates), m_externalFolders(externalFolders), m_makers(makers)
{
}

// ---- Windows ----

KPLBaseWindowControllerInterface *DocumentOpener::fetchCurrentLibraryWindowController() const
{
    return frontWindow([](KPLBaseWindowControllerInterface *window) { return window->isLibraryWindow(); });
}

KPLBaseWindowControllerInterface *DocumentOpener::fetchCurrentExternalWindowController() const
{
    return frontWindow([](KPLBaseWindowControllerInterface *window) { return window->isExternalWindow(); });
}

void DocumentOpener::raiseWindow(QWidget *window)
{
    // The off-screen platform keeps no stacking order.
    if (window && window->isVisible() && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        window->raise();
    }
}

void DocumentOpener::launchWithAppStateData(const QVariantList &records, std::function<void(bool)> completion)
{
    WindowStateStore::restoreWindows(records, m_services.documentController(), m_libraries.startedLibraryDocsFolders(),
                                     std::move(completion));
}

void DocumentOpener::showExternalWindow()
{
    if (KPLBaseWindowControllerInterface *window = fetchCurrentExternalWindowController()) {
        window->makeKeyAndOrderFront(nullptr);
        return;
    }
    const QVariantMap state = m_windowStates.lastWindowState(WindowStateStore::Kind::External);
    QPointer<DocumentOpener> self(this);
    launchWithAppStateData(state.isEmpty() ? QVariantList() : QVariantList{state}, [self](bool opened) {
        if (self && !opened) {
            self->openExternalDefaultFileWithCompletion();
        }
    });
}

void DocumentOpener::showTheLibraryWindown(QObject *sender)
{
    KPLDocumentControllerInterface *documents = m_services.documentController();
    const QUrl mainLibrary = m_libraries.libraryModeMainURL();
    if (documents && !mainLibrary.isEmpty()) {
        // The window of an open document of the main library; one of a library left behind is
        // not the library window.
        const QString mainKey = folderKey(mainLibrary);
        for (KPLDocument *document : documents->documents()) {
            if (!document || !document->isLibraryDocument() || folderKey(document->libraryURL()) != mainKey) {
                continue;
            }
            const QList<KPLBaseWindowControllerInterface *> controllers = document->documentWindowControllers();
            if (!controllers.isEmpty()) {
                controllers.first()->makeKeyAndOrderFront(sender);
                return;
            }
        }
    }

    const QUrl docs = m_libraries.libraryModeDocsURLByLibURL(QUrl());
    if (docs.isEmpty() || !QFileInfo(docs.toLocalFile()).isDir()) {
        return;
    }
    const QDir docsDir(docs.toLocalFile());
    QStringList entries = docsDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    std::stable_sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) {
        return LibraryFileNumber::fromFileName(a) > LibraryFileNumber::fromFileName(b);
    });
    QList<QUrl> candidates;
    for (const QString &entry : std::as_const(entries)) {
        if (QFileInfo(entry).suffix() == QLatin1String("md")) {
            candidates << QUrl::fromLocalFile(docsDir.filePath(entry));
        }
    }
    if (candidates.isEmpty()) {
        const QString fileName = QStringLiteral("%1.md").arg(m_libraries.nowDateUUID());
        QString reason;
        if (!SaveFileWriter::write(docsDir.filePath(fileName), QByteArrayLiteral("# "), &reason)) {
            qCWarning(lcDocumentOpener) << "could not create a first library document" << docsDir.filePath(fileName)
                                        << reason;
        } else {
            candidates << QUrl::fromLocalFile(docsDir.filePath(fileName));
        }
    }
    if (!documents) {
        return;
    }
    openNewestLibraryDocument(candidates, mainLibrary, sender);
}

void DocumentOpener::openNewestLibraryDocument(QList<QUrl> candidates, const QUrl &library, QObject *sender)
{
    KPLDocumentControllerInterface *documents = m_services.documentController();
    if (!documents) {
        return;
    }
    if (candidates.isEmpty()) {
        // No document of the library opens: the window opens all the same, on its list.
        showEmptyLibraryWindow(library, sender);
        return;
    }
    const QUrl newest = candidates.takeFirst();
    QPointer<DocumentOpener> self(this);
    QPointer<QObject> guardedSender(sender);
    documents->openDocumentWithContentsOfURL(
        newest, true, [self, candidates, library, guardedSender, newest](KPLDocument *document, bool) {
            if (!document) {
                // Unreadable, or not a file of the library: the next newer one is tried (from the
                // event loop, so that many such files never pile up calls).
                qCWarning(lcDocumentOpener) << "the library document" << newest.toLocalFile() << "did not open";
                if (self) {
                    QTimer::singleShot(0, self, [self, candidates, library, guardedSender] {
                        self->openNewestLibraryDocument(candidates, library, guardedSender);
                    });
                }
                return;
            }
            const QList<KPLBaseWindowControllerInterface *> controllers = document->documentWindowControllers();
            if (!controllers.isEmpty()) {
                controllers.first()->makeKeyAndOrderFront(guardedSender);
            }
        });
}

void DocumentOpener::showEmptyLibraryWindow(const QUrl &library, QObject *sender)
{
    if (KPLBaseWindowControllerInterface *window = frontLibraryWindowOf(library)) {
        window->makeKeyAndOrderFront(sender);
        return;
    }
    QObject *made = m_makers.makeMainWindowController(true);
    auto *window = dynamic_cast<KPLBaseWindowControllerInterface *>(made);
    if (!window) {
        delete made;
        return;
    }
    if (auto *libraryWindow = dynamic_cast<KPLLibraryWindowControllerInterface *>(made)) {
        libraryWindow->setLibraryURL(library);
    }
    window->showWindow(sender);
}

void DocumentOpener::newUntitledDocument()
{
    if (!m_services.documentController()) {
        return;
    }
    KPLDocument *document = m_services.documentController()->openUntitledDocument(true);
    if (!document) {
        return;
    }
    const QList<KPLBaseWindowControllerInterface *> controllers = document->documentWindowControllers();
    if (!controllers.isEmpty()) {
        controllers.first()->toggleShowPaneEditorOnly(nullptr);
    }
}

// ---- Documents ----

void DocumentOpener::openTheDocWithURL(const QUrl &fileURL)
{
    if (!m_services.documentController()) {
        return;
    }
    m_services.documentController()->openDocumentWithContentsOfURL(fileURL, true, [](KPLDocument *document, bool) {
        raiseAllWindows();
        if (!document) {
            return;
        }
        const QList<KPLBaseWindowControllerInterface *> controllers = document->documentWindowControllers();
        if (controllers.isEmpty()) {
            return;
        }
        controllers.first()->makeKeyAndOrderFront(nullptr);
        if (auto *object = dynamic_cast<QObject *>(controllers.first())) {
            QMetaObject::invokeMethod(object, "focusEditorField", Q_ARG(QObject *, nullptr));
        }
    });
}

void DocumentOpener::openRestoringLastWindowState(const QUrl &fileURL, bool hasWindow, const QVariantMap &lastState)
{
    if (hasWindow || lastState.isEmpty()) {
        openTheDocWithURL(fileURL);
        return;
    }
    QPointer<DocumentOpener> self(this);
    launchWithAppStateData({lastState}, [self, fileURL](bool) {
        if (self) {
            self->openTheDocWithURL(fileURL);
        }
    });
}

void DocumentOpener::openLibraryDocumentWithURL(const QUrl &fileURL)
{
    const bool hasWindow = fetchCurrentLibraryWindowController() != nullptr;
    openRestoringLastWindowState(fileURL, hasWindow,
                                 hasWindow ? QVariantMap() : m_windowStates.lastWindowState(WindowStateStore::Kind::Library));
}

void DocumentOpener::openExternalDocumentWithURL(const QUrl &fileURL)
{
    const bool hasWindow = fetchCurrentExternalWindowController() != nullptr;
    openRestoringLastWindowState(fileURL, hasWindow,
                                 hasWindow ? QVariantMap() : m_windowStates.lastWindowState(WindowStateStore::Kind::External));
}

QString DocumentOpener::fetchWelcomeContent()
{
    const QString name = KPLLocalizedString(QStringLiteral("welcome-en"));
    // The string names a resource: a plain file name, nothing that leaves the resource folder.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.'))
        && !ResourceFolder::path().isEmpty()) {
        QFile file(ResourceFolder::filePath(name + QStringLiteral(".md")));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            const TextEncoding::Detection detection = TextEncoding::detect(bytes);
            if (!detection.text.isEmpty()) {
                return detection.text;
            }
        }
    }
    return QStringLiteral("# Welcome to Vorn!");
}

void DocumentOpener::openExternalDefaultFileWithCompletion(DocumentOpenCompletion completion)
{
    const QUrl support = m_storage.applicationSupportURL();
    const QString path = support.isEmpty() ? QString() : QDir(support.toLocalFile()).filePath(kReadMe);
    if (path.isEmpty()) {
        if (completion) {
            completion(nullptr, false);
        }
        return;
    }
    if (!QFileInfo::exists(path)) {
        QString reason;
        if (!SaveFileWriter::write(path, fetchWelcomeContent().toUtf8(), &reason)) {
            qWarning("The read-me %s can't be written: %s", qPrintable(path), qPrintable(reason));
        }
    }
    if (!m_services.documentController()) {
        if (completion) {
            completion(nullptr, false);
        }
        return;
    }
    m_services.documentController()->openDocumentWithContentsOfURL(
        QUrl::fromLocalFile(path), true, [completion](KPLDocument *document, bool wasOpen) {
            if (completion) {
                completion(document, wasOpen);
            }
        });
}

// ---- Files handed over ----

bool DocumentOpener::checkFileIsInLibraryWithURL(const QUrl &url)
{
    return !url.isEmpty() && fileNumber(url) >= kLibraryFileNumber && !m_libraries.libraryURLByFileURL(url).isEmpty();
}

void DocumentOpener::applicationOpenFiles(const QStringList &paths, Qt::CaseSensitivity extensionCase)
{
    QList<QUrl> folders;
    QList<QUrl> files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists()) {
            continue;
        }
        const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
        if (info.isDir()) {
            folders << url;
        } else if (KPLUtilities::supportedDocumentExt().contains(info.suffix(), extensionCase)) {
            // Compared exactly for files handed over: the list is lower case, so "NOTES.MD" is
            // not taken then.
            files << url;
        }
    }

    if (!folders.isEmpty()) {
        bool added = false;
        if (KPLExternalSourceItemManager *list = m_externalFolders.externalSourceItemManager()) {
            for (const QUrl &folder : std::as_const(folders)) {
                if (!QFileInfo(folder.toLocalFile()).isDir()) {
                    continue;
                }
                bool listed = false;
                for (const auto &item : list->items()) {
                    if (item && folderKey(item->realURL()) == folderKey(folder)) {
                        listed = true;
                        break;
                    }
                }
                if (!listed) {
                    list->addItemWithRealURL(folder);
                    added = true;
                }
            }
            if (added) {
                list->saveItems();
                m_externalFolders.updateExternalTreeDataTopItems();
                NotificationCenter::defaultCenter().post(
                    kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification, nullptr,
                    QVariantMap{{QStringLiteral("yPos"), 0}, {QStringLiteral("op"), QStringLiteral("addFolder")}});
            }
        }
        if (files.isEmpty()) {
            if (fetchCurrentExternalWindowController()) {
                raiseAllWindows();
            } else {
                showExternalWindow();
            }
        }
    }

    if (files.isEmpty()) {
        return;
    }
    QList<QUrl> libraryFiles;
    QList<QUrl> externalFiles;
    for (const QUrl &file : std::as_const(files)) {
        (checkFileIsInLibraryWithURL(file) ? libraryFiles : externalFiles) << file;
    }
    if (!externalFiles.isEmpty()) {
        launchExternalFilesWithFileArr(externalFiles);
    }
    if (!libraryFiles.isEmpty()) {
        launchLibraryFilesWithFileArr(libraryFiles);
    }
}

void DocumentOpener::postOpenedFilesWhenReady(KPLBaseWindowControllerInterface *window, const QList<QUrl> &files,
                                              bool library)
{
    if (!window || files.isEmpty()) {
        return;
    }
    QVariantList items;
    for (const QUrl &file : files) {
        if (!library) {
            items << QVariantMap{{QStringLiteral("path"), file.toLocalFile()}};
        } else if (const qint64 id = fileNumber(file); id > kLibraryFileNumber - 1) {
            items << QVariantMap{{QStringLiteral("artUUID"), id}};
        }
    }
    if (items.isEmpty()) {
        return;
    }
    // The window's editor area opens them once the window has filled its tree, however long a
    // restore takes; a window that closes first takes nothing.
    QPointer<QWidget> alive(window->windowWidget());
    auto post = [window, items, library] {
        NotificationCenter::defaultCenter().post(library ? kKPLListViewControllerDidDoubleClicked
                                                         : kKPLExternalTreeViewControllerDoubleClickedFileNotification,
                                                 window->openFilesNotificationObject(),
                                                 QVariantMap{{QStringLiteral("items"), items}});
    };
    auto *timer = new QTimer(this);
    timer->setInterval(kTreeReadyPollMs);
    auto waited = std::make_shared<int>(0);
    auto check = [timer, alive, window, post, waited] {
        if (!alive) {
            timer->deleteLater();
            return;
        }
        if (window->isTreeViewReady() && window->openFilesNotificationObject()) {
            timer->stop();
            timer->deleteLater();
            post();
            return;
        }
        if ((*waited += kTreeReadyPollMs) > kTreeReadyTimeoutMs) {
            qWarning("A window did not fill its tree in time; the files handed to it are not opened");
            timer->deleteLater();
        }
    };
    connect(timer, &QTimer::timeout, timer, check);
    timer->start();
    // Queued, as the editor area expects, also when the tree is ready already.
    QTimer::singleShot(0, timer, check);
}

void DocumentOpener::launchExternalFilesWithFileArr(const QList<QUrl> &files)
{
    if (KPLBaseWindowControllerInterface *window = fetchCurrentExternalWindowController()) {
        postOpenedFilesWhenReady(window, files, false);
        return;
    }
    QPointer<DocumentOpener> self(this);
    auto deliver = [self, files] {
        if (!self) {
            return;
        }
        raiseAllWindows();
        self->postOpenedFilesWhenReady(self->fetchCurrentExternalWindowController(), files, false);
    };
    const QVariantMap state = m_windowStates.lastWindowState(WindowStateStore::Kind::External);
    if (!state.isEmpty()) {
        launchWithAppStateData({state}, [self, deliver](bool opened) {
            if (!self) {
                return;
            }
            if (!opened) {
                self->openExternalDefaultFileWithCompletion([deliver](KPLDocument *, bool) { deliver(); });
                return;
            }
            deliver();
        });
        return;
    }
    openExternalDefaultFileWithCompletion([deliver](KPLDocument *, bool) { deliver(); });
}

void DocumentOpener::openLibraryFilesOfOneLibrary(const QUrl &libURL, const QList<QUrl> &files)
{
    if (KPLBaseWindowControllerInterface *window = frontLibraryWindowOf(libURL)) {
        postOpenedFilesWhenReady(window, files, true);
        return;
    }
    QPointer<DocumentOpener> self(this);
    // No window of this library: its first file opens one of its own; the others join it.
    auto openOwnWindow = [self, libURL, files] {
        if (!self) {
            return;
        }
        if (KPLBaseWindowControllerInterface *window = frontLibraryWindowOf(libURL)) {
            raiseAllWindows();
            self->postOpenedFilesWhenReady(window, files, true);
            return;
        }
        if (!self->m_services.documentController()) {
            return;
        }
        self->m_services.documentController()->openDocumentWithContentsOfURL(
            files.first(), true, [self, libURL, files](KPLDocument *, bool) {
                if (self) {
                    self->postOpenedFilesWhenReady(frontLibraryWindowOf(libURL), files, true);
                }
            });
    };
    const QVariantMap state = m_windowStates.lastWindowState(WindowStateStore::Kind::Library);
    const QUrl stateLibrary = state.value(QStringLiteral("libURL")).toUrl();
    if (!state.isEmpty() && !stateLibrary.isEmpty() && folderKey(stateLibrary) == folderKey(libURL)) {
        launchWithAppStateData({state}, [openOwnWindow](bool) { openOwnWindow(); });
        return;
    }
    openOwnWindow();
}

void DocumentOpener::launchLibraryFilesWithFileArr(const QList<QUrl> &files)
{
    // Each file goes to a window of its own library, never to another library's window.
    QList<QUrl> libraries;
    QHash<QString, QList<QUrl>> byLibrary;
    for (const QUrl &file : files) {
        const QUrl library = m_libraries.libraryURLByFileURL(file);
        if (library.isEmpty()) {
            continue;
        }
        const QString key = folderKey(library);
        if (!byLibrary.contains(key)) {
            libraries << library;
        }
        byLibrary[key] << file;
    }
    for (const QUrl &library : std::as_const(libraries)) {
        openLibraryFilesOfOneLibrary(library, byLibrary.value(folderKey(library)));
    }
}

// ---- File > Open... and Open Recent ----

void DocumentOpener::openDocument(QWidget *window)
{
    FilePanelInterface::OpenOptions options;
    options.allowedFileTypes = KPLUtilities::supportedDocumentExt();
    options.allowsMultipleSelection = true;
    QPointer<DocumentOpener> self(this);
    m_services.filePanel()->runOpenPanel(window, options, [self](const QStringList &paths) {
        if (self && !paths.isEmpty()) {
            // The user picked these files: "README.MD" opens too.
            self->applicationOpenFiles(paths, Qt::CaseInsensitive);
        }
    });
}

void DocumentOpener::openRecentDocument(const QString &path, QWidget *window)
{
    if (path.isEmpty()) {
        return;
    }
    // A file moved or deleted since it was opened: the user is told, and it leaves the list.
    if (!QFileInfo::exists(path)) {
        if (auto *controller = m_services.documentController()) {
            controller->removeRecentDocumentPath(path);
        }
        m_services.alertPresenter()->showErrorAlertWithMessage(
            KPLLocalizedString(QStringLiteral("The file “%1” could not be opened: %2"))
                .arg(QFileInfo(path).fileName(),
                     KPLLocalizedString(QStringLiteral("there is no file at %1 any more")).arg(path)),
            window);
        return;
    }
    applicationOpenFiles({path}, Qt::CaseInsensitive);
}

void DocumentOpener::clearRecentDocuments()
{
    if (auto *controller = m_services.documentController()) {
        controller->clearRecentDocuments();
    }
}

bool DocumentOpener::hasRecentDocuments() const
{
    auto *controller = m_services.documentController();
    return controller && !controller->recentDocumentPaths().isEmpty();
}

// ---- Links ----

void DocumentOpener::handleURLEvent(const QString &urlString)
{
    const QUrl url(urlString);
    if (m_services.tumblrClient()->handleIncomingURL(url)) {
        return;
    }
    if (url.scheme().isEmpty() || url.scheme().toLower() != QLatin1String("vornlib")) {
        return;
    }
    // The host as written: QUrl would read a short number as an IPv4 address. A place in the
    // document ("#toc_1") follows it.
    QString host = urlString.mid(urlString.indexOf(QLatin1Char(':')) + 1);
    while (host.startsWith(QLatin1Char('/'))) {
        host.remove(0, 1);
    }
    const qsizetype hash = host.indexOf(QLatin1Char('#'));
    const int heading = hash < 0 ? -1 : headingOfFragment(host.mid(hash + 1));
    if (hash >= 0) {
        host.truncate(hash);
    }
    const qint64 uuid = LibraryFileNumber::fromFileName(host);
    if (uuid <= kURLEventMinimumId) {
        return;
    }
    const QUrl main = m_libraries.libraryModeMainURL();
    if (main.isEmpty()) {
        return;
    }
    const QString path = localPath(main) + QStringLiteral("/docs/%1.md").arg(uuid);
    if (!QFileInfo(path).isFile()) {
        return;
    }
    openLibraryDocumentWithURL(QUrl::fromLocalFile(path));
    // The window that shows the document now goes to the heading.
    KPLBaseWindowControllerInterface *window = heading >= 0 ? fetchCurrentLibraryWindowController() : nullptr;
    KPLDocument *shown = window ? window->document() : nullptr;
    if (shown && shown->isLibraryDocument() && shown->libraryDocumentUUID() == uuid) {
        window->revealHeadingOfShownDocument(heading);
    }
}

bool DocumentOpener::openInnerClickURL(const QUrl &url, KPLBaseWindowControllerInterface *windowController)
{
    if (url.isEmpty() || !windowController) {
        return false;
    }
    // Only a local file counts: the path of a web address is no file of ours.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        if (!KPLUtilities::supportedDocumentExt().contains(QFileInfo(path).suffix().toLower())) {
            UrlOpener::reveal(QFileInfo(path).absoluteFilePath());
            return true;
        }
        if (windowController->isLibraryWindow()) {
            if (m_services.documentController()) {
                m_services.documentController()->openDocumentWithContentsOfURL(url, true, [](KPLDocument *, bool) {});
            }
            return true;
        }
        if (windowController->isExternalWindow()) {
            windowController->addNewOrReplaceTabByUUID(0, path, false, true);
            return true;
        }
    }
    const QString text = url.toString();
    if (!text.startsWith(kVornlibPrefix) || !windowController->isLibraryWindow()) {
        return false;
    }
    const qint64 uuid = vornlibNumber(url);
    if (uuid < kInnerLinkMinimumId) {
        return false;
    }
    auto *library = dynamic_cast<KPLLibraryWindowControllerInterface *>(windowController);
    const std::shared_ptr<KPLDBManager> manager =
        m_libraries.libraryModeDBManagerByURL(library ? library->libraryURL() : QUrl());
    if (!manager || !manager->itemDBArticleWithUUID(uuid)) {
        return false;
    }
    windowController->addNewOrReplaceTabByUUID(uuid, QString(), false, true);
    // A link to a place in the note ("vornlib://ID#toc_1") opens it at that heading.
    const int heading = headingOfFragment(url.fragment(QUrl::FullyDecoded));
    if (heading >= 0) {
        windowController->revealHeadingOfShownDocument(heading);
    }
    return true;
}
