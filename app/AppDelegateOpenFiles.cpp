// AppDelegate: files and folders handed to the program, and new untitled documents.
#include "app/AppDelegate.h"
#include "app/SharedServices.h"

#include "core/URLExt.h"

#include "app/KPLBrowserNotifications.h"
#include "app/KPLDocument.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "core/KPLUtilities.h"
#include "librarydb/LibraryFileNumber.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

constexpr qint64 kLibraryFileNumber = 100000;
// How long a window's tree may take to fill before opened files are dropped.
constexpr int kTreeReadyTimeoutMs = 30000;
constexpr int kTreeReadyPollMs = 10;

qint64 fileNumber(const QUrl &url)
{
    return LibraryFileNumber::fromFileName(QFileInfo(url.toLocalFile()).fileName());
}

using URLExt::folderKey;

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

void raiseAllWindows()
{
    const QList<KPLBaseWindowControllerInterface *> windows = KPLBaseWindowControllerInterface::orderedWindowControllers();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (QWidget *window = (*it)->windowWidget()) {
            AppDelegate::raiseWindow(window);
        }
    }
}

} // namespace

KPLBaseWindowControllerInterface *AppDelegate::fetchCurrentLibraryWindowController() const
{
    return frontWindow([](KPLBaseWindowControllerInterface *window) { return window->isLibraryWindow(); });
}

KPLBaseWindowControllerInterface *AppDelegate::fetchCurrentExternalWindowController() const
{
    return frontWindow([](KPLBaseWindowControllerInterface *window) { return window->isExternalWindow(); });
}

bool AppDelegate::checkFileIsInLibraryWithURL(const QUrl &url)
{
    return !url.isEmpty() && fileNumber(url) >= kLibraryFileNumber && !libraryURLByFileURL(url).isEmpty();
}

void AppDelegate::applicationOpenFiles(const QStringList &paths, Qt::CaseSensitivity extensionCase)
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
        if (KPLExternalSourceItemManager *list = externalSourceItemManager()) {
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
                updateExternalTreeDataTopItems();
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

void AppDelegate::postOpenedFilesWhenReady(KPLBaseWindowControllerInterface *window, const QList<QUrl> &files,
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

void AppDelegate::launchExternalFilesWithFileArr(const QList<QUrl> &files)
{
    if (KPLBaseWindowControllerInterface *window = fetchCurrentExternalWindowController()) {
        postOpenedFilesWhenReady(window, files, false);
        return;
    }
    QPointer<AppDelegate> self(this);
    auto deliver = [self, files] {
        if (!self) {
            return;
        }
        raiseAllWindows();
        self->postOpenedFilesWhenReady(self->fetchCurrentExternalWindowController(), files, false);
    };
    const QVariantMap state = fetchExternalLastWindowState();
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

void AppDelegate::openLibraryFilesOfOneLibrary(const QUrl &libURL, const QList<QUrl> &files)
{
    if (KPLBaseWindowControllerInterface *window = frontLibraryWindowOf(libURL)) {
        postOpenedFilesWhenReady(window, files, true);
        return;
    }
    QPointer<AppDelegate> self(this);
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
        if (!self->sharedServices()->documentController()) {
            return;
        }
        self->sharedServices()->documentController()->openDocumentWithContentsOfURL(
            files.first(), true, [self, libURL, files](KPLDocument *, bool) {
                if (self) {
                    self->postOpenedFilesWhenReady(frontLibraryWindowOf(libURL), files, true);
                }
            });
    };
    const QVariantMap state = fetchLibraryLastWindowState();
    const QUrl stateLibrary = state.value(QStringLiteral("libURL")).toUrl();
    if (!state.isEmpty() && !stateLibrary.isEmpty() && folderKey(stateLibrary) == folderKey(libURL)) {
        launchWithAppStateData({state}, [openOwnWindow](bool) { openOwnWindow(); });
        return;
    }
    openOwnWindow();
}

void AppDelegate::launchLibraryFilesWithFileArr(const QList<QUrl> &files)
{
    // Each file goes to a window of its own library, never to another library's window.
    QList<QUrl> libraries;
    QHash<QString, QList<QUrl>> byLibrary;
    for (const QUrl &file : files) {
        const QUrl library = libraryURLByFileURL(file);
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

void AppDelegate::showExternalWindow()
{
    if (KPLBaseWindowControllerInterface *window = fetchCurrentExternalWindowController()) {
        window->makeKeyAndOrderFront(nullptr);
        return;
    }
    const QVariantMap state = fetchExternalLastWindowState();
    QPointer<AppDelegate> self(this);
    launchWithAppStateData(state.isEmpty() ? QVariantList() : QVariantList{state}, [self](bool opened) {
        if (self && !opened) {
            self->openExternalDefaultFileWithCompletion();
        }
    });
}

void AppDelegate::newUntitledDocument()
{
    if (!m_sharedServices->documentController()) {
        return;
    }
    KPLDocument *document = m_sharedServices->documentController()->openUntitledDocument(true);
    if (!document) {
        return;
    }
    const QList<KPLBaseWindowControllerInterface *> controllers = document->documentWindowControllers();
    if (!controllers.isEmpty()) {
        controllers.first()->toggleShowPaneEditorOnly(nullptr);
    }
}
