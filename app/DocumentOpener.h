#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class ExternalFolders;
class HigherLibraryMakers;
class KPLBaseWindowControllerInterface;
class KPLDocument;
class LibraryRegistry;
class SharedServices;
class StorageLocations;
class WindowStateStore;
class QWidget;

// Opens documents into windows of their kind and shows the main windows: files and folders handed
// to the program, links clicked inside its windows or handed to it, the read-me, new untitled
// documents, and the reopening of windows from their saved records.
//
// Main thread only.
class DocumentOpener : public QObject
{
    Q_OBJECT
public:
    // The owners it opens through; each outlives the opener.
    DocumentOpener(SharedServices &services, LibraryRegistry &libraries, StorageLocations &storage,
                   WindowStateStore &windowStates, ExternalFolders &externalFolders, HigherLibraryMakers &makers,
                   QObject *parent = nullptr);

    // ---- Windows ----
    // The front-most window of that kind; null when none is shown.
    KPLBaseWindowControllerInterface *fetchCurrentLibraryWindowController() const;
    KPLBaseWindowControllerInterface *fetchCurrentExternalWindowController() const;
    // Raises a shown window above the others (where the platform stacks windows).
    static void raiseWindow(QWidget *window);
    // Reopens the windows of `records` (see WindowStateStore::restoreWindows); library records
    // only of libraries whose access was started this run.
    void launchWithAppStateData(const QVariantList &records, std::function<void(bool opened)> completion);
    // Shows the external-folders window: the front one, else the last one restored, else the
    // read-me.
    void showExternalWindow();
    // Shows a library window: the window of the first open document of the main library, else the
    // newest document of the main library that opens (one is created when there is none), else
    // the window on its own.
    void showTheLibraryWindown(QObject *sender = nullptr);
    // A new untitled document in an editor-only window.
    void newUntitledDocument();

    // ---- Documents ----
    // Opens the file through the document controller and brings its window forward with the
    // editor focused.
    void openTheDocWithURL(const QUrl &fileURL);
    // Opens a library document in a library window: an open library window takes it (the
    // document controller picks the window of its library); else the last library window state
    // is restored first; else it opens in a window of its own.
    void openLibraryDocumentWithURL(const QUrl &fileURL);
    // The same for a document in an external-folders window.
    void openExternalDocumentWithURL(const QUrl &fileURL);
    // Opens "README.md" of the Application Support folder (written from the welcome text when it
    // is missing) as an external document.
    using DocumentOpenCompletion = std::function<void(KPLDocument *document, bool wasAlreadyOpen)>;
    void openExternalDefaultFileWithCompletion(DocumentOpenCompletion completion = {});
    // The welcome text: the resource named by the string "welcome-en" (".md"), else a heading.
    static QString fetchWelcomeContent();

    // ---- Files handed over ----
    // Paths (files, folders) handed to the running program: folders join the external folders,
    // library files open in a window of their own library, other supported files in the
    // external-folders window. Supported extensions are compared in `extensionCase`.
    void applicationOpenFiles(const QStringList &paths, Qt::CaseSensitivity extensionCase = Qt::CaseSensitive);
    // A file named by a number of 100000 or more that lies in a library whose access was started.
    bool checkFileIsInLibraryWithURL(const QUrl &url);
    void launchExternalFilesWithFileArr(const QList<QUrl> &files);
    void launchLibraryFilesWithFileArr(const QList<QUrl> &files);

    // ---- File > Open... and Open Recent ----
    // An open panel on `window` offering the supported documents; the chosen ones open as
    // handed-over files (extensions in any case).
    void openDocument(QWidget *window);
    // The recent document at `path`: opened as a picked file; one that is gone is reported on
    // `window` and leaves the list.
    void openRecentDocument(const QString &path, QWidget *window);
    void clearRecentDocuments();
    bool hasRecentDocuments() const;

    // ---- Links ----
    // A URL handed to the running program: the Tumblr sign-in callback first, then vornlib links.
    void handleURLEvent(const QString &urlString);
    // A link clicked in the editor or the preview of the window of `windowController`; true when
    // it was handled here (see AppDelegate::openInnerClickURL).
    bool openInnerClickURL(const QUrl &url, KPLBaseWindowControllerInterface *windowController);

private:
    // Posts the open-files notification of `files` to `window` once its tree is ready.
    void postOpenedFilesWhenReady(KPLBaseWindowControllerInterface *window, const QList<QUrl> &files, bool library);
    void openLibraryFilesOfOneLibrary(const QUrl &libURL, const QList<QUrl> &files);
    // Opens the document in a window of its kind: the one open, else one restored from the last
    // window state of that kind, else a new one.
    void openRestoringLastWindowState(const QUrl &fileURL, bool hasWindow, const QVariantMap &lastState);
    // Opens the first of `candidates` that opens, in a library window; without one, the window of
    // `library` shows with no document.
    void openNewestLibraryDocument(QList<QUrl> candidates, const QUrl &library, QObject *sender);
    void showEmptyLibraryWindow(const QUrl &library, QObject *sender);

    SharedServices &m_services;
    LibraryRegistry &m_libraries;
    StorageLocations &m_storage;
    WindowStateStore &m_windowStates;
    ExternalFolders &m_externalFolders;
    HigherLibraryMakers &m_makers;
};
