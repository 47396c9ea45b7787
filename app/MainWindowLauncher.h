#pragma once

#include <QUrl>

#include <functional>
#include <memory>

class DocumentOpener;
class KPLFirstRunWindowController;
class LibraryRegistry;
class QEventLoopLocker;
class SharedServices;
class SharedWindows;
class WindowStateStore;

// Shows the first main window of a run and the library window after the library changed: the
// windows of the last quit (or the last window of the preferred mode), else the library window or
// the read-me; the first-run window while no library is installed. A main library that can't be
// used opens the library settings instead, with the reason when there is one.
//
// Main thread only.
class MainWindowLauncher
{
public:
    // The owners it opens through; each outlives the launcher.
    MainWindowLauncher(DocumentOpener &opener, LibraryRegistry &libraries, SharedServices &services,
                       SharedWindows &windows, WindowStateStore &windowStates);
    ~MainWindowLauncher();

    MainWindowLauncher(const MainWindowLauncher &) = delete;
    MainWindowLauncher &operator=(const MainWindowLauncher &) = delete;

    // Opens the main window of the preferred mode: with `restore` the windows of the last quit,
    // else (or when none were saved) the last window of that mode, else the library window or the
    // read-me; every main window then comes forward. In library mode an unusable main library
    // opens the library settings instead. `shown` runs when the opening is over.
    void showMainWindow(bool restore, std::function<void()> shown = {});
    // True when the main library is a library folder whose database can be read; otherwise the
    // library settings open (with an alert naming the database's problem) and the answer is false.
    bool checkMainLibraryAndShowAlert();
    // The first-run window, made on first use.
    KPLFirstRunWindowController *firstRunWindow();
    // Switches the run to the main library now stored: the documents and windows of the library
    // left saved and closed, folder access started afresh, the cached managers and tree data
    // dropped, the tree data fetched again, then the library window shown as
    // showMainLibraryWindow shows it. The program keeps running meanwhile, whatever window closes.
    void showNewMainLibrary();
    // Shows the main library's window as a start does: its last window of this run (or of the
    // last quit) with its tabs, else its newest document; then every main window comes forward
    // and `shown` runs.
    void showMainLibraryWindow(std::function<void()> shown = {});
    // The desktop's colour preference: dark (1) or light (2) sets isDarkThemes when it differs;
    // anything else changes nothing.
    static void followDesktopColorScheme(int scheme);

private:
    // Saves and closes the documents of every library but `mainLibrary` (the quick note's stays
    // open), and closes and drops their library windows.
    void closeTheLibrariesLeft(const QUrl &mainLibrary);

    DocumentOpener &m_opener;
    LibraryRegistry &m_libraries;
    SharedServices &m_services;
    SharedWindows &m_windows;
    WindowStateStore &m_windowStates;
    std::unique_ptr<KPLFirstRunWindowController> m_firstRunWindow;
    // Held while a library switch has no library window to show yet.
    std::unique_ptr<QEventLoopLocker> m_keepRunning;
    // Cleared when the launcher goes, so a late completion does nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
