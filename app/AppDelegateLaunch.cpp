// Start-up and shut-down of the application delegate.
#include "app/AppDelegate.h"
#include "app/SharedServices.h"

#include "app/CommandKeyMonitor.h"
#include "app/KPLBackup.h"
#include "app/KPLDocument.h"
#include "app/KPLLibraryRecentDocumentManagerInterface.h"
#include "external/core/KPLExternalRecentDocumentManager.h"
#include "app/KPLUnsavedDrafts.h"
#include "app/KPLUnsavedTextQuestion.h"
#include "app/KPLContextMenuKey.h"
#include "app/KPLWindowFocusReturn.h"
#include "app/WindowStateStore.h"
#include "app/KPLFirstRunWindowController.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "app/LibraryRegistry.h"
#include "app/MainWindowLauncher.h"
#include "app/SharedWindows.h"
#include "core/LaunchLog.h"
#include "external/core/ExternalFolders.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "platform/dbus/DesktopColorScheme.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>
#include <QWidget>

namespace {

// ---- The window restore and its saved state (the one place start-up and quitting reach it) ----

void openFiles(AppDelegate &app, const QStringList &paths)
{
    app.applicationOpenFiles(paths);
}

void readViewStates(AppDelegate &app)
{
    app.readTextViewStateDataFromDisk();
}

void saveViewStates(AppDelegate &app)
{
    app.saveTextViewStateDataToDisk();
}

// Saves what quitting saves of the windows: every window's changed document, and the main
// windows' editor positions and state records, back-most first (restoring them in that order
// leaves the front-most window in front again). Documents of tabs not shown, whose changes the
// autosave has not written yet, are saved too: quitting never drops an edit.
void saveWindowsForQuit(AppDelegate &app)
{
    const QList<KPLBaseWindowControllerInterface *> windows = KPLBaseWindowControllerInterface::orderedWindowControllers();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (KPLDocument *doc = (*it)->document()) {
            doc->saveCurrentDocument();
        }
        if ((*it)->isLibraryWindow() || (*it)->isExternalWindow()) {
            (*it)->saveWindownControllerAllDocsTextViewStateData();
        }
    }
    if (KPLDocumentControllerInterface *documents = app.sharedServices()->documentController()) {
        documents->saveAllDocuments();
    }
    app.saveAppStateDataWithDataArray(WindowStateStore::mainWindowStateRecords());
}

// ---- Windows ----

// The main windows (those with a window controller), front-most first.
QList<KPLBaseWindowControllerInterface *> mainWindowsFrontToBack()
{
    QList<KPLBaseWindowControllerInterface *> windows;
    if (QWidget *active = QApplication::activeWindow()) {
        if (KPLBaseWindowControllerInterface *controller = KPLBaseWindowControllerInterface::forWidget(active)) {
            windows << controller;
        }
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        KPLBaseWindowControllerInterface *controller = KPLBaseWindowControllerInterface::forWidget(widget);
        if (controller && widget->isVisible() && !windows.contains(controller)) {
            windows << controller;
        }
    }
    return windows;
}

} // namespace

void AppDelegate::applicationWillFinishLaunching()
{
    // The main menu (with "Check for Updates..." and its localised titles) goes on every main
    // window as it is shown; the Tumblr client gets the build's consumer credentials from its maker; the library-change
    // observer is set up with the delegate; handed-over links arrive through openStartArguments.
    // The backup timer runs from the start of the run (a first run's backups find no library).
    setupMainMenu();
    // A window that closes hands the keys back to the one below it.
    new KPLWindowFocusReturn(this);
    // Shift+F10 opens the context menu of the control with the keys.
    new KPLContextMenuKey(this);
    if (backup()) {
        backup()->setupBackupTimer();
    }
    m_commandKeyMonitor = std::make_unique<CommandKeyMonitor>();
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationInactive && !m_terminated) {
                applicationDidResignActive();
            }
        });
    }
    clearAndSetupLibrarySecurityScoped();
}

void AppDelegate::applicationDidFinishLaunching(std::function<void()> launched)
{
    setLastReloadUncategoryDocumentsToLibTimeInterval(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    // The desktop's dark preference is read without waiting for it; a late answer switches then.
    // The read starts once the first window is up: reaching the session bus can take a while.
    auto *scheme = new DesktopColorScheme(this);
    m_colorScheme = scheme;
    connect(scheme, &DesktopColorScheme::schemeChanged, this,
            [this](DesktopColorScheme::Scheme value) { desktopColorSchemeDidChange(int(value)); });
    QTimer::singleShot(0, scheme, [scheme] { scheme->start(300); });
    setupICloudSupportWithCompletion([](bool, const QUrl &) {});
    MyPreferences *prefs = MyPreferences::sharedInstance();
    if (prefs->isEnableDailyQuickNote() && quickNote()) {
        quickNote()->addIconToSystemStatusBar();
    }
    readViewStates(*this);
    setupUIData();

    const auto finished = [this, launched] {
        if (m_launchFinished) {
            return;
        }
        m_launchFinished = true;
        if (launched) {
            launched();
        }
    };
    if (prefs->isAppInstalled()) {
        showVornMainWindowWithRestoreColseState(true, [this, finished] {
            if (quickNote()) {
                quickNote()->setupQuickSearchGlobalHotKey();
            }
            finished();
        });
    } else {
        firstRunWC()->showWindow(nullptr);
        arrangeInFront(nullptr);
        finished();
    }

    if (m_startLaunchLog) {
        m_startLaunchLog();
    }
    LocalUpdateFeedback *feedback = updateFeedback();
    feedback->setLogURLs({QUrl::fromLocalFile(LaunchLog::path())});
    feedback->setAutomaticallyChecksForUpdates(true);
    feedback->checkForUpdatesInBackground();
    feedback->sendTrackingReport();
    feedback->setupIssuesController(true);
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows) {
        const QList<KPLBaseWindowControllerInterface *> windows = mainWindowsFrontToBack();
        if (!windows.isEmpty()) {
            windows.first()->makeKeyAndOrderFront(nullptr);
        } else if (QWidget *active = QApplication::activeWindow()) {
            active->raise();
            active->activateWindow();
        }
        return true;
    }
    if (quickNote()) {
        quickNote()->quickNoteShowAllWindowAction(nullptr);
    } else if (!mainWindowsFrontToBack().isEmpty()) {
        arrangeInFront(nullptr);
    } else {
        showVornMainWindow();
    }
    return false;
}

void AppDelegate::runStartCommands(const QStringList &commands)
{
    for (const QString &command : commands) {
        if (!quickNote()) {
            qWarning("vorn: --%s needs the quick note, which this run has not set up", qPrintable(command));
        } else if (command == QLatin1String("quick-note")) {
            quickNote()->toggleQuickNotePopverAction(nullptr);
        } else if (command == QLatin1String("quick-search")) {
            quickNote()->openQuickSearchUIInGlobal(nullptr);
        }
    }
}

void AppDelegate::openStartArguments(const QStringList &files, const QStringList &urls)
{
    if (files.isEmpty() && urls.isEmpty()) {
        bool visible = false;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            visible = visible || (widget->isVisible() && !(widget->windowFlags() & Qt::Popup));
        }
        applicationShouldHandleReopen(visible);
        return;
    }
    if (!files.isEmpty()) {
        openFiles(*this, files);
    }
    for (const QString &url : urls) {
        handleURLEvent(url);
    }
}

void AppDelegate::applicationDidResignActive()
{
    if (KPLExternalRecentDocumentManager *recent = externalRecentDocumentManager()) {
        recent->saveItems();
    }
    if (KPLLibraryRecentDocumentManagerInterface *recent = libraryRecentDocumentManager()) {
        recent->saveItems();
    }
    m_externalFolders->saveExternalSourceItems();
    saveViewStates(*this);
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated) {
        return;
    }
    m_terminated = true;
    saveWindowsForQuit(*this);
    // Text that is in no file now (untitled documents, deleted files, saves that failed) is kept
    // as drafts for the next start.
    m_unsavedDrafts->keep(KPLUnsavedTextQuestion::openDocuments(m_sharedServices->documentController()));
    // Quitting need not come after the application turned inactive (a signal, the session's end):
    // the recent lists are saved here too, so they are never lost.
    applicationDidResignActive();
    if (backup()) {
        backup()->invalidateBackupTimer();
        backup()->doBackupAction(nullptr);
        backup()->waitForBackupsAtQuit();
    }
    libraryURLStopAllAccessingSecurityScopedResource();
}

void AppDelegate::terminate()
{
    applicationWillTerminate();
    QCoreApplication::exit(0);
}

void AppDelegate::terminateWithoutAsking()
{
    m_endingWithoutAsking = true;
    // Called inside a dialog's own event loop, this ends that loop too (and any begun later
    // returns at once): the program goes on to its end without waiting for an answer.
    terminate();
}

void AppDelegate::showVornMainWindowWithRestoreColseState(bool restore, std::function<void()> shown)
{
    m_launcher->showMainWindow(restore, std::move(shown));
}

bool AppDelegate::checkIsLibraryVaidWithURL(const QUrl &url)
{
    return LibraryRegistry::isLibraryFolder(url);
}

bool AppDelegate::checkTheLibraryIsOKdAndShowAlert()
{
    return m_launcher->checkMainLibraryAndShowAlert();
}

void AppDelegate::openLibraryAndBackupPreferences(QObject *)
{
    m_sharedWindows->openPreferencesPane(3);
}

KPLFirstRunWindowController *AppDelegate::firstRunWC()
{
    return m_launcher->firstRunWindow();
}

void AppDelegate::clearupOldLibraryAndShowNewLibrary()
{
    m_launcher->showNewMainLibrary();
}

void AppDelegate::showTheLibraryWindowAgain(std::function<void()> shown)
{
    m_launcher->showMainLibraryWindow(std::move(shown));
}

void AppDelegate::desktopColorSchemeDidChange(int scheme)
{
    MainWindowLauncher::followDesktopColorScheme(scheme);
}

bool AppDelegate::isCommadKeyDown() const
{
    return m_commandKeyMonitor && m_commandKeyMonitor->isCommadKeyDown();
}

