#include "app/MainWindowLauncher.h"

#include "app/DocumentOpener.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLDocument.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/KPLFirstRunWindowController.h"
#include "app/LibraryRegistry.h"
#include "app/SharedServices.h"
#include "app/SharedWindows.h"
#include "app/WindowCommands.h"
#include "app/WindowStateStore.h"
#include "core/LocalizedStrings.h"
#include "core/URLExt.h"
#include "core/MyPreferences.h"
#include "librarydb/LibrarySchema.h"
#include "platform/dbus/DesktopColorScheme.h"

#include <QDir>
#include <QEventLoopLocker>
#include <QPointer>
#include <QWidget>
#include <QVariantList>

#include <optional>

namespace {

// The Library & Backup pane of the preferences window.
constexpr int kLibraryPreferencesPane = 3;

} // namespace

MainWindowLauncher::MainWindowLauncher(DocumentOpener &opener, LibraryRegistry &libraries, SharedServices &services,
                                       SharedWindows &windows, WindowStateStore &windowStates)
    : m_opener(opener), m_libraries(libraries), m_services(services), m_windows(windows), m_windowStates(windowStates)
{
}

MainWindowLauncher::~MainWindowLauncher() = default;

void MainWindowLauncher::showMainWindow(bool restore, std::function<void()> shown)
{
    const bool external = MyPreferences::sharedInstance()->isLauchExternalModeFirst();
    if (!external && !checkMainLibraryAndShowAlert()) {
        if (shown) {
            shown();
        }
        return;
    }
    std::optional<QVariantList> records;
    if (restore) {
        records = m_windowStates.appState();
    }
    if (!records || records->isEmpty()) {
        const QVariantMap last = m_windowStates.lastWindowState(external ? WindowStateStore::Kind::External
                                                                         : WindowStateStore::Kind::Library);
        if (!last.isEmpty()) {
            records = QVariantList{last};
        }
    }
    const std::weak_ptr<bool> alive = m_alive;
    DocumentOpener *opener = &m_opener;
    opener->launchWithAppStateData(records.value_or(QVariantList()), [alive, opener, external, shown](bool opened) {
        if (alive.lock()) {
            if (!opened) {
                if (external) {
                    opener->openExternalDefaultFileWithCompletion();
                } else {
                    opener->showTheLibraryWindown(nullptr);
                }
            }
            WindowCommands::arrangeInFront();
        }
        if (shown) {
            shown();
        }
    });
}

bool MainWindowLauncher::checkMainLibraryAndShowAlert()
{
    const QUrl library = m_libraries.libraryModeMainURL();
    if (!LibraryRegistry::isLibraryFolder(library)) {
        m_windows.openPreferencesPane(kLibraryPreferencesPane);
        return false;
    }
    // A database that can't be read would show as an empty library, and the library's commands
    // would write into it: the library is not opened, and the user is told why.
    const QString database = library.toLocalFile() + QStringLiteral("/mainlib.db");
    const QString problem = LibrarySchema::readProblem(database);
    if (problem.isEmpty()) {
        return true;
    }
    m_windows.openPreferencesPane(kLibraryPreferencesPane);
    m_services.alertPresenter()->alertWithMessage(
        KPLLocalizedString(QStringLiteral("Error:")),
        KPLFormatString(KPLLocalizedString(QStringLiteral("The library can't be read: %@\n%@")),
                        {QDir::toNativeSeparators(database), problem}));
    return false;
}

KPLFirstRunWindowController *MainWindowLauncher::firstRunWindow()
{
    if (!m_firstRunWindow) {
        m_firstRunWindow = std::make_unique<KPLFirstRunWindowController>();
    }
    return m_firstRunWindow.get();
}

void MainWindowLauncher::closeTheLibrariesLeft(const QUrl &mainLibrary)
{
    const QString mainKey = mainLibrary.isEmpty() ? QString() : URLExt::folderKey(mainLibrary);
    const auto isLeft = [&mainKey](const QUrl &library) {
        return mainKey.isEmpty() || URLExt::folderKey(library) != mainKey;
    };
    // The library windows of the libraries left, shown or closed (a closed window is kept to be
    // shown again), and the documents they show.
    QList<QPointer<QObject>> windows;
    const auto noteWindow = [&windows, &isLeft](QObject *object) {
        auto *library = dynamic_cast<KPLLibraryWindowControllerInterface *>(object);
        if (library && isLeft(library->libraryURL()) && !windows.contains(object)) {
            windows << QPointer<QObject>(object);
        }
    };
    for (KPLBaseWindowControllerInterface *window : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
        noteWindow(dynamic_cast<QObject *>(window));
    }
    KPLDocumentControllerInterface *documents = m_services.documentController();
    const QList<KPLDocument *> open = documents ? documents->documents() : QList<KPLDocument *>();
    QList<KPLDocument *> leaving;
    for (KPLDocument *document : open) {
        // The quick note keeps its own library and its document whatever the main library is.
        if (!document || document->isQuickNoteDocument() || !document->isLibraryDocument()
            || !isLeft(document->libraryURL())) {
            continue;
        }
        // Written where it was read, before the library goes.
        document->saveCurrentDocument();
        for (QObject *controller : document->windowControllers()) {
            noteWindow(controller);
            document->removeWindowController(controller);
        }
        leaving << document;
    }
    // The windows go first, then the documents their editors showed.
    for (const QPointer<QObject> &window : std::as_const(windows)) {
        if (!window) {
            continue;
        }
        if (auto *base = dynamic_cast<KPLBaseWindowControllerInterface *>(window.data())) {
            if (QWidget *widget = base->windowWidget()) {
                widget->hide();
            }
        }
        window->deleteLater();
    }
    for (KPLDocument *document : std::as_const(leaving)) {
        documents->removeDocument(document);
    }
}

void MainWindowLauncher::showNewMainLibrary()
{
    closeTheLibrariesLeft(m_libraries.libraryModeMainURL());
    m_libraries.clearAndSetupLibrarySecurityScoped();
    m_libraries.clearLibraryDBManagers();
    m_libraries.libraryCatsTreeContent().clear();
    // No library window may show until the tree data is back: closing the last other window
    // meanwhile must not end the program. Let go on the main thread once the window shows.
    m_keepRunning = std::make_unique<QEventLoopLocker>();
    const std::weak_ptr<bool> alive = m_alive;
    m_libraries.fetchLibraryTreeDataWithCompletion([this, alive] {
        if (alive.lock()) {
            showMainLibraryWindow([this, alive] {
                if (alive.lock()) {
                    m_keepRunning.reset();
                }
            });
        }
    });
}

void MainWindowLauncher::showMainLibraryWindow(std::function<void()> shown)
{
    // As a start does: the library's last window with its tabs, else its newest document. A
    // window of the library still open only comes forward.
    const QUrl main = m_libraries.libraryModeMainURL();
    bool open = false;
    for (KPLBaseWindowControllerInterface *window : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
        auto *library = dynamic_cast<KPLLibraryWindowControllerInterface *>(window);
        open = open || (library && !main.isEmpty() && URLExt::folderKey(library->libraryURL()) == URLExt::folderKey(main));
    }
    const QVariantMap last = open ? QVariantMap() : m_windowStates.lastLibraryWindowState(main);
    const std::weak_ptr<bool> alive = m_alive;
    DocumentOpener *opener = &m_opener;
    opener->launchWithAppStateData(last.isEmpty() ? QVariantList() : QVariantList{last},
                                   [alive, opener, shown](bool opened) {
                                       if (alive.lock()) {
                                           if (!opened) {
                                               opener->showTheLibraryWindown(nullptr);
                                           }
                                           WindowCommands::arrangeInFront();
                                       }
                                       if (shown) {
                                           shown();
                                       }
                                   });
}

void MainWindowLauncher::followDesktopColorScheme(int scheme)
{
    if (scheme != DesktopColorScheme::Dark && scheme != DesktopColorScheme::Light) {
        return;
    }
    MyPreferences *prefs = MyPreferences::sharedInstance();
    const bool dark = scheme == DesktopColorScheme::Dark;
    if (prefs->isDarkThemes() != dark) {
        prefs->setIsDarkThemes(dark);
    }
}
