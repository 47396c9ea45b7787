#pragma once

#include "app/AppOwners.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/KPLTextViewStateData.h"
#include "app/LibraryTreeNotifications.h"
#include "app/LocalUpdateFeedback.h"
#include "app/MediaExport.h"
#include "librarydb/KPLBaseTreeItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class CommandKeyMonitor;
class KPLDirWatchingController;
class KPLExternalRecentDocumentManager;
class KPLExternalSourceItem;
class KPLExternalSourceItemManager;
class KPLImagesUploadServiceManager;
class KPLLibraryRecentDocumentManagerInterface;
class KPLPublishingServiceManager;
class QByteArray;
class QColor;
class DocumentOpener;
class DynamicMenus;
class EditorViewStateStore;
class WindowStateStore;
class KPLDBArticle;
class KPLDBManager;
class QWidget;
class KPLCatTreeItem;
class QMenu;
class QTimer;
class ExternalFolders;
class HigherLibraryMakers;
class KPLAbout;
class KPLBasePreferencesViewController;
class KPLFirstRunWindowController;
class KPLCatSettingViewControllerInterface;
class KPLDocumentExtensionInfoViewControllerInterface;
class KPLMainMenu;
class KPLPreferencesWindowController;
class KPLBackup;
class KPLQuickNoteStatusItem;
class KPLUnsavedDrafts;
class LibraryRegistry;
class MainWindowLauncher;
class SharedServices;
class SharedWindows;
class QAction;
class StorageLocations;
struct Notification;

// The application's delegate: the single shared objects of a run and the services every window
// reaches through it. The storage locations (StorageLocations) and the libraries of the run
// (LibraryRegistry: folder access, managers, sidebar tree data, document ids, stray-document
// import, count refresh, site-build marks) have owners of their own, made with the delegate; the
// delegate's members of those sections hand on to them.
//
// All operations belong to the main thread unless a comment says otherwise.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The application's delegate: the most recently created one that still exists.
    static AppDelegate *sharedDelegate();

    // The owners of the storage folders and of the libraries, made with the delegate and kept for
    // its lifetime.
    StorageLocations *storageLocations() const { return m_storageLocations.get(); }
    LibraryRegistry *libraryRegistry() const { return m_libraryRegistry.get(); }

    // ---- Saved view states of documents, by file URL (kept by the store) ----
    EditorViewStateStore &editorViewStates() { return *m_editorViewStates; }
    // Stores (or replaces) the view state of the document at `url`; nothing for an empty URL.
    void addTextViewStateData(const QUrl &url, const KPLTextViewStateData &stateData);
    std::optional<KPLTextViewStateData> getTextViewStateByURL(const QUrl &url) const;
    // The whole table.
    const QHash<QUrl, KPLTextViewStateData> &textViewStateDataDic() const;
    // Once at launch: replaces the table by "textViewStateData.data" (a keyed archive) and ages
    // it: every entry's activeNumber grows by one, and entries reaching 366 are dropped. So an
    // entry not stored again survives 365 launches. Nothing is written here.
    void readTextViewStateDataFromDisk();
    // Writes the table to "textViewStateData.data"; false when it can't be written.
    bool saveTextViewStateDataToDisk();

    // ---- Storage locations (under the data root) ----
    // Each returns an empty URL when the folder can't be made; that is retried at the next call.
    QUrl applicationCacheDirURL();
    QUrl applicationSupportURL();
    QUrl applicationCacheEpubExportDirURL();
    QUrl libraryQuickNoteLibraryURL();
    QUrl applicationShellExecuteLogsDir();
    QUrl applicationThemesDirectory();
    QUrl applicationThemesDirectoryEditorThemes();
    QUrl applicationThemesDirectoryPreviewCSS();
    QUrl applicationThemesDirectorySiteThemes();
    QUrl applicationThemesDirectoryDefaultSiteOutput();

    // ---- Last window states (kept by the store) ----
    WindowStateStore &windowStates() { return *m_windowStates; }
    // Archives a closing window's state record (plainly, replacing the file) as
    // "libraryLastWindowState.data" or "externalLastWindowState.data" in the Application Support
    // folder, for the next launch to restore. False (and a logged warning) when it can't be written.
    bool saveLibraryLastWindowState(const QVariantMap &state);
    bool saveExternalLastWindowState(const QVariantMap &state);
    // The record read back; empty when there is none or it can't be read.
    QVariantMap fetchLibraryLastWindowState();
    QVariantMap fetchExternalLastWindowState();
    // The records of the main windows at quit, back-most first, as "AppStateData.data" (a plain
    // archive). False when it can't be written.
    bool saveAppStateDataWithDataArray(const QVariantList &records);
    // The saved records; nullopt when there is no file (or it can't be read).
    std::optional<QVariantList> fetchAppStateData();

    // ---- Window restore ----
    // Reopens the windows of `records` in order (the last one ends in front): each through the
    // document controller with its current document (or its first tab whose file still exists),
    // then applies the record to the window that opened. Records of libraries whose access was
    // not started this run, and records whose documents are all gone, are skipped. The completion
    // gets true when at least one window's document opened; with no records it runs at once.
    void launchWithAppStateData(const QVariantList &records, std::function<void(bool opened)> completion);
    // True when access to the library folder was started this run.
    bool checkTheLibraryURLIsVaid(const QUrl &libURL) const;
    // Opens a document in a window of the kind: an open window of that kind takes it; else the
    // last window state of the kind is restored first; else the document opens on its own.
    void openExternalDocumentWithURL(const QUrl &fileURL);
    // Opens the file through the document controller and brings its window forward with the
    // editor focused. `isDelay` has no effect.
    void openTheDocWithURL(const QUrl &fileURL, bool isDelay = false);
    // Opens "README.md" of the Application Support folder (written from the welcome text when it
    // is missing) as an external document.
    using DocumentOpenCompletion = std::function<void(KPLDocument *document, bool wasAlreadyOpen)>;
    void openExternalDefaultFileWithCompletion(DocumentOpenCompletion completion = {});
    // The welcome text: the resource named by the string "welcome-en" (".md"), else a heading.
    QString fetchWelcomeContent() const;
    // Raises a shown window above the others (where the platform stacks windows).
    static void raiseWindow(QWidget *window);

    // ---- Files handed over by the system, new documents ----
    // Paths (files, folders) handed to the running program: folders join the external folders,
    // library files open in a window of their own library, other supported files in the
    // external-folders window. Supported extensions are compared in `extensionCase`: exactly for
    // files handed over, in any case for those the user picked in Open... or Open Recent.
    void applicationOpenFiles(const QStringList &paths, Qt::CaseSensitivity extensionCase = Qt::CaseSensitive);
    // A file named by a number of 100000 or more that lies in a library whose access was started.
    bool checkFileIsInLibraryWithURL(const QUrl &url);
    void launchExternalFilesWithFileArr(const QList<QUrl> &files);
    void launchLibraryFilesWithFileArr(const QList<QUrl> &files);
    // The front-most window of that kind; null when none is shown.
    KPLBaseWindowControllerInterface *fetchCurrentLibraryWindowController() const;
    KPLBaseWindowControllerInterface *fetchCurrentExternalWindowController() const;
    // A new untitled document in an editor-only window.
    void newUntitledDocument();
    // Shows the external-folders window: the front one, else the last one restored, else the
    // read-me.
    void showExternalWindow();

    // Writes the main library's bookmark data to "libraryLocationURL.data" (atomically). Does
    // nothing for empty data; a failed write is only logged.
    void saveTheLibraryLocationURLToDiskWithData(const QByteArray &data);

    // ---- Security-scoped access bookkeeping ----
    // Starts access to a folder (the main library when `url` is empty) unless this run already
    // started it; each folder is started at most once until the table is cleared.
    void libraryURLStartAccessingSecurityScopedResourceByURL(const QUrl &url);
    // Stops every access in the table; the table itself is kept.
    void libraryURLStopAllAccessingSecurityScopedResource();
    // Stops and empties the table, then starts the main library and the quick-note library.
    void clearAndSetupLibrarySecurityScoped();
    // The folders whose access this run started, in the order they were started. Keys compare as
    // URLs: a folder written with and without a trailing slash counts twice.
    QList<QUrl> dicLibraryAllAccessingScoped() const;

    bool checkIsSupportedDocumentWithPath(const QString &path) const;
    // Cloud storage does not exist here: the completion runs at once with false and no URL.
    void setupICloudSupportWithCompletion(const std::function<void(bool, const QUrl &)> &completion);
    bool checkLibraryIsInICloudDrive() const { return false; }

    // ---- Editor theme files ----

    // ---- Library folders and managers ----
    // The main library folder, resolved afresh on every call; empty when there is none. (Virtual so
    // the developer tool can point a run at another library without touching the settings.)
    virtual QUrl libraryModeMainURL();
    // <lib>/docs and <lib>/metadata (created when missing); an empty `libURL` means the main
    // library; empty when there is no library.
    QUrl libraryModeDocsURLByLibURL(const QUrl &libURL = QUrl());
    QUrl libraryModeMetaDataURLByLibURL(const QUrl &libURL = QUrl());
    // The library folder of a library document `<lib>/docs/<id>.md`, when that library's access
    // was started this run; empty otherwise.
    QUrl libraryURLByFileURL(const QUrl &fileURL);
    // The one manager of a library (the main library for an empty URL); null when the library has
    // no mainlib.db. With `isReload` a new manager replaces the cached one. Two spellings of one
    // folder share one manager.
    std::shared_ptr<KPLDBManager> libraryModeDBManagerWithURL(const QUrl &libURL, bool isReload);
    std::shared_ptr<KPLDBManager> libraryModeDBManagerByURL(const QUrl &libURL)
    {
        return libraryModeDBManagerWithURL(libURL, false);
    }
    std::shared_ptr<KPLDBManager> libraryModeMainDBManager() { return libraryModeDBManagerWithURL(QUrl(), false); }
    // The base folder of built web sites, shared by every library.
    QUrl libraryModeBuildSiteURLByLibURL(const QUrl &libURL = QUrl());

    // ---- Sidebar tree data ----
    // Empty, or exactly one element: the "LIBRARY" group with Inbox, Recent, Uncategorized, Trash
    // and then the category trees.
    QList<std::shared_ptr<KPLCatTreeItem>> &libraryCatsTreeContent();
    std::shared_ptr<KPLCatTreeItem> recentCatTreeItem() const;
    // Fills the tree data when it is empty (built on a worker, installed on the main thread), then
    // calls the completion; with filled data the completion runs before this returns.
    void fetchLibraryTreeDataWithCompletion(const std::function<void()> &completion);
    // A new manager and new tree data for the main library; nothing (and no completion) when there
    // is no main library.
    void reloadTheMainLibraryWithCompletion(const std::function<void()> &completion = {});

    // Shows a library window: the window of the first open library document, else the newest
    // document of the main library (one is created when there is none).
    void showTheLibraryWindown(QObject *sender = nullptr);

    // A new document id, never one handed out before in this run nor one whose docs/<id>.md
    // exists in the main library.
    qint64 nowDateUUID();

    // A URL handed to the running program: the Tumblr sign-in callback first, then vornlib links.
    void handleURLEvent(const QString &urlString);
    // A link clicked in the editor or the preview of the window of `windowController`; true when
    // it was handled here. An existing supported document opens in the window (a library window
    // through the document controller, an external-folders window as a tab); any other existing
    // file is revealed in the file manager; "vornlib://<id>" opens an article of a library
    // window's library as a tab. Only local files count as files.
    bool openInnerClickURL(const QUrl &url, KPLBaseWindowControllerInterface *windowController);
    // Opens a library document in a library window: an open library window takes it (the
    // document controller picks the window of its library); else the last library window state
    // is restored first; else it opens in a window of its own.
    virtual void openLibraryDocumentWithURL(const QUrl &fileURL);

    // Imports files of docs/ that have no article row, at most once every 10 seconds.
    void reloadUncategoriesDocumentToLibraryWithURL(const QUrl &libURL = QUrl());
    double lastReloadUncategoryDocumentsToLibTimeInterval() const;
    void setLastReloadUncategoryDocumentsToLibTimeInterval(double t);

    // Schedules a count refresh of the tree data 0.6 s after the last call; the last call's
    // `all` wins. A refresh with `all` also recounts the categories.
    void updateLibraryCategoryWithAllCats(bool all);
    void timerLibraryCategoriesDidChangedFire();
    void libraryCategoryDidChangeNotfication(const Notification &notification);

    // False for the fixed kinds the user may not rename, move or delete (1, 14, 15, 18, 19).
    static bool checkCatTypeIsEditable(qint64 catType);

    // ---- Site builds (main thread) ----
    // True while the site category `uuid` is marked as being built; false for ids never marked.
    bool siteIsBuilding(qint64 uuid) const;
    // Marks (or unmarks) the site category `uuid` as being built. Entries are kept once made.
    void setSiteIsBuilding(bool isBuilding, qint64 uuid);
    const QHash<qint64, int> &dicSiteBuildingState() const;

    // ---- Preview asset snippets (the render library's PreviewAssetSnippets under these names) ----
    QUrl innerPreviewCSSFolderURL() const;
    QString previewAssetFullPath() const;
    QString highlightjsContent() const;
    QString tableBuilderHTMLTemplate() const;
    QString mathChartPreviewHTMLTemplate() const;
    double theEditorBottomSpaceHeightDefaultHeight() const;
    void setTheEditorBottomSpaceHeightDefaultHeight(double height);
    double theEditorBottomSpaceHeight() const;
    // The table HTML of the last table builder closed without inserting, offered at the next
    // opening; kept for the run of the application.
    QString markdownTableBuilderCacheString() const;
    void setMarkdownTableBuilderCacheString(const QString &html);
    QString mathJaxSupportScriptString(bool isNetwork) const;
    QString seqAndFlowChartScriptString(bool isNetwork) const;
    QString mermaidChartScriptString(bool isNetwork) const;
    QString vizChartScriptString(bool isNetwork) const;
    QString echartsChartScriptString(bool isNetwork) const;
    QString codeBlockHighlightChartScriptString(bool isNetwork) const;
    static QString evernoteHTML2ENMLScriptString();
    QColor colorEditorUIPaneListDarkTitleColor() const;
    QColor colorEditorUIPaneListDarkDesColor() const;
    QColor colorEditorUIPaneListDarkBGColor() const;

    // ---- Owners of the run's shared objects ----
    // Every owner below and above as one value, for the windows, panes and sheets made in this run.
    AppOwners owners() const;
    // The services and collaborators every window shares (document controller, recent documents,
    // accounts, alerts, file panels, the Tumblr client, the uploader of images).
    SharedServices *sharedServices() const { return m_sharedServices.get(); }
    // The makers of objects of higher libraries, which the program's composition fills in.
    HigherLibraryMakers *higherLibraryMakers() const { return m_higherLibraryMakers.get(); }
    // The external folders: their list, its watcher and the sidebar's top items.
    ExternalFolders *externalFolders() const { return m_externalFolders.get(); }
    // The preferences window and the About window.
    SharedWindows *sharedWindows() const { return m_sharedWindows.get(); }
    // Opens documents into windows of their kind and shows the main windows: files handed over,
    // links clicked, the read-me, window restore.
    DocumentOpener *documentOpener() const { return m_documentOpener.get(); }

    // ---- Recent library documents (kept by the shared services) ----
    // The one list of recent library documents: the installed one, else made on first use over
    // the Application Support folder (null when that folder can't be made).
    KPLLibraryRecentDocumentManagerInterface *libraryRecentDocumentManager();

    // ---- Alerts (main thread; a call from a worker is handed to the main thread) ----
    // A window-modal "Error:" sheet on `win` with the message and "OK".
    void showErrorAlertWithMessage(const QString &message, QWidget *win);
    // A window-modal sheet with "OK", and "Cancel" only when there is a completion, which gets
    // true for "OK".
    void showAlertWithTitle(const QString &title, const QString &message, QWidget *win,
                            std::function<void(bool)> completion);
    // An application-modal alert with "OK"; returns when it is closed (on a worker it is queued
    // for the main thread and this returns at once).
    void alertWithMessage(const QString &message, const QString &infoString);

    // ---- File services ----
    // Makes the folder with its parents when nothing is at its path; failures are ignored.
    void createURLIfNotExist(const QUrl &url);
    // Moves the file or folder to a trash folder (the home trash, or the volume's own); false, with
    // the reason, when it could not be moved or would have landed anywhere but in a trash.
    // `trashedPath` (optional) gets where it landed.
    virtual bool moveFileOrDirToTrashWithPath(const QString &path, QString *reason = nullptr,
                                              QString *trashedPath = nullptr);
    // Copies a library document's images (its own media folder and the `otherMedia` it borrows)
    // into `saveURL`/media, never overwriting and never reaching outside <lib>/docs or `saveURL`.
    // The result lists what could not be copied, for the caller to report.
    MediaExport::Result exportTheDocumentMedia(const KPLDBArticle &art, const QUrl &saveURL, const QUrl &libURL);

    // ---- Document collaborators ----
    // The recent external documents, made on first use from the Application Support folder; null
    // when that folder can't be made.
    KPLExternalRecentDocumentManager *externalRecentDocumentManager();
    // The image-hosting accounts, made on first use from the Application Support folder unless a
    // list was set (tests and the developer tool set one whose secrets stay in memory).
    KPLImagesUploadServiceManager *imagesUploadServiceManager();
    // The blog and note-service accounts, made on first use from the Application Support folder
    // unless a list was set (as for the image-hosting accounts).
    KPLPublishingServiceManager *publishingServiceManager();

    // ---- Dynamic menus: the parts of the main menu made from settings and files ----
    DynamicMenus *dynamicMenus() const { return m_dynamicMenus; }
    // Once, at the end of launch: the View toggles' check marks, the holders' titles, the List
    // Style, Publish, editor-theme and preview style-sheet submenus, and the copies of the settings
    // the settings handler compares with. Observes the publishing accounts from then on.
    void setupUIData();
    // Fills the List Style submenu: "Default Style" 0, "Two Line Style" 1, "Title Only Style" 2
    // (tags), the one equal to documentListDisplayType checked.
    void setupListStyleMenu();
    // A new menu titled "Publish": copy, export, upload, then one item per publishing account (or
    // the item that opens the Publishing pane), tagged 5400 upward. Every call builds a new one,
    // owned by the caller; the main menu's own and the editor toolbar's share menu are such menus.
    // With a `responder` (a widget of one main window) the menu's items are enabled and sent from
    // that widget and act on its window's document, wherever the keyboard focus is.
    QMenu *theMainPublishMenus(QWidget *responder = nullptr);
    // The accounts changed: the main menu's Publish submenu is built again.
    void thePublishingManagerServicesDidChanged();
    // Check marks of one submenu: exactly the items titled with the setting's name
    // (editorDarkThemeName, editorThemeName, previewCSSName).
    void setupEditorDarkThemesMenuState();
    void setupEditorLightThemesMenuState();
    void setupPreviewCSSMenuState();
    // Every settings change, whichever key: the backup interval, the three theme check marks, the
    // quick-note status item and the Dark Mode mark follow the settings that differ from the copies.
    void preferencesChangeNotification();

    // ---- Main menu ----
    // Makes the main menu as launch does: "Check for Updates..." second in the application menu,
    // the localised titles, and the menu bar on every main window as it is shown. Once per run.
    void setupMainMenu();
    // Titles the main menu's items by their tags from the string table.
    void setupMainMenuLocalized();
    // Enabling and check marks of the items whose actions the delegate answers.
    Q_INVOKABLE bool validateUserInterfaceItem(QAction *item);
    // The addresses the Help menu and the update item open ("helpDocumentURL" and
    // "markdownSyntaxDocumentURL" come from the string table when it has them).
    static QString helpDocumentURL();
    static QString markdownSyntaxDocumentURL();
    static QString issuesURL();
    static QString feedbackURL();
    static QString releasesURL();

    // ---- Menu actions (the sender is the menu item) ----
    // The key window's current tab (a main window answers this itself), else the key window.
    Q_INVOKABLE void closeCurrentTab(QObject *sender);
    Q_INVOKABLE void performClose(QObject *sender);
    Q_INVOKABLE void newUntitledDocument(QObject *sender);
    // An open panel offering the supported documents; the chosen ones open as handed-over files.
    Q_INVOKABLE void openDocument(QObject *sender);
    // The recent document the sender names (its data); clearing empties the list.
    Q_INVOKABLE void openRecentDocument(QObject *sender);
    Q_INVOKABLE void clearRecentDocuments(QObject *sender);
    Q_INVOKABLE void showLibraryModeAction(QObject *sender);
    Q_INVOKABLE void showExternalModeAction(QObject *sender);
    // Setting toggles: each flips its setting and sets the sender's check mark.
    Q_INVOKABLE void toggleCurrentLineBGColor(QObject *sender);
    Q_INVOKABLE void toggleTypewriterScrolling(QObject *sender);
    Q_INVOKABLE void toggleDarkMode(QObject *sender);
    Q_INVOKABLE void toggleShowLocalPicInEditorAction(QObject *sender);
    Q_INVOKABLE void toggleMathJaxEditorPreviewState(QObject *sender);
    Q_INVOKABLE void toggleEditorToolbarState(QObject *sender);
    Q_INVOKABLE void toggleIsHideTabbarToolbarInEditorOnlyAction(QObject *sender);
    // Help: web pages only; nothing is sent.
    Q_INVOKABLE void markdownEditorHelp(QObject *sender);
    Q_INVOKABLE void markdownSyntax(QObject *sender);
    Q_INVOKABLE void githubIssues(QObject *sender);
    Q_INVOKABLE void sendFeedback(QObject *sender);
    // Opens the release page.
    Q_INVOKABLE void checkDevMateVersionForUpdate(QObject *sender);
    // The About window, made once and shown again at every call.
    Q_INVOKABLE void showAboutVorn(QObject *sender);
    KPLAbout *aboutWC() const;
    // File > Open Quick Search: the search panel in the key window's scope, in front (through the
    // quick-note object, which owns the panel's opening; nothing without one).
    Q_INVOKABLE void openQuickSearchUI(QObject *sender);
    // The preferences window with its pane unchanged / on the Themes pane.
    Q_INVOKABLE void openPreferences(QObject *sender);
    Q_INVOKABLE void openShortcutPreferences(QObject *sender);
    // The key window: minimised, maximised or restored; every main window brought forward.
    Q_INVOKABLE void performMiniaturize(QObject *sender);
    Q_INVOKABLE void performZoom(QObject *sender);
    Q_INVOKABLE void arrangeInFront(QObject *sender);
    Q_INVOKABLE void terminate(QObject *sender);
    // The dynamic submenus: the List Style item stores its tag in documentListDisplayType and moves
    // the check mark; a theme or style-sheet item stores its title (the check mark follows through
    // the settings handler).
    Q_INVOKABLE void changeListStyleAction(QObject *sender);
    Q_INVOKABLE void changeEditorDarkThemesAction(QObject *sender);
    Q_INVOKABLE void changeEditorLightThemesAction(QObject *sender);
    Q_INVOKABLE void changePreviewCSSAction(QObject *sender);
    // Publish items the main window answers: a main window in the responder chain answers them
    // itself; these run the window's action of the same name (publishMenuCopyRichText: copyRichText,
    // ...) on the main window the item was triggered for, with the same sender; without a main
    // window nothing happens.
    Q_INVOKABLE void shareCopyToOrSaveAsImage(QObject *sender);
    Q_INVOKABLE void publishMenuCopyRichText(QObject *sender);
    Q_INVOKABLE void publishMenuExportAsRTF(QObject *sender);
    Q_INVOKABLE void publishMenuExportAsDocx(QObject *sender);
    Q_INVOKABLE void publishMenuUploadLocalImagesToRemote(QObject *sender);
    Q_INVOKABLE void publishMenuPublishDocumentToService(QObject *sender);
    Q_INVOKABLE void publishMenuPublishToServicesSettings(QObject *sender);
    // The external-folders sidebar data: top items whose children are the user's external
    // folders. Empty until the external folders fill it.
    KPLTreeItemList &externalTreeData();

    // ---- Preferences window ----
    // The preferences window of the five panes, titled "Preferences", made on first use and kept
    // for the run.
    KPLPreferencesWindowController *preferencesWindowController();
    // True when the window of the preferences' selected pane has a sheet open (makes the window).
    bool checkPreferencesCurrentViewControllerIsSheet();
    // Shows the preferences window and selects the Publishing pane (index 2), unless the pane
    // shown has a sheet open.
    void openPublishingPreferences(QObject *sender = nullptr);
    // The same with the General pane (index 0).
    void openGeneralPreferences(QObject *sender = nullptr);
    // The same with the Extension pane (index 4), which is then handed the site `item` (when not
    // null) to show.
    void openExtensionPreferencesWithCatTree(const std::shared_ptr<KPLCatTreeItem> &item);
    // Opens a site's output folder `url` in the file manager while access to the library's folder
    // for built sites (`libURL`'s) is held.
    void openSiteOutputURLInFinderWithURL(const QUrl &url, const QUrl &libURL);

    // ---- External folders ----
    // The folder list, made on first use from the Application Support folder; the same call
    // observes its changes and makes the watcher. Null when that folder can't be made.
    KPLExternalSourceItemManager *externalSourceItemManager();
    // Makes the watcher once (after the folder list).
    void setupExternalSourceWatching();
    KPLDirWatchingController *watchingController() const;
    // A change of the folder list: the watcher reads the list again.
    void theExternalSourceItemChanged(const Notification &notification);
    // Builds the sidebar's top level when it is empty (the group row with one top folder per
    // listed folder, numbered by position), then calls the completion, before returning.
    void fetchExternalTreeDataWithCompletion(const std::function<void()> &completion);
    // Appends a top folder, numbered after the others, for every listed folder the group row does
    // not show yet; never removes one.
    void updateExternalTreeDataTopItems();
    // True when a node of `items` has `folder`'s URL as its folder's URL.
    static bool isTheExternalCatArr(const KPLTreeItemList &items, const KPLExternalSourceItem *folder);
    // The application stopped being the active one: the recent documents, the external folder list
    // (those that were made) and the editor positions are saved.
    void applicationDidResignActive();

    // ---- Start-up and shut-down ----
    // Before launch completes: the link-clicking key monitor, the library-change observer and
    // access to the main and quick-note libraries.
    void applicationWillFinishLaunching();
    // Launch: the desktop's dark preference is followed, the saved editor positions are read, and
    // then either the main window of the preferred mode is restored (a library installed) or the
    // first-run window shows. `launched` runs once the first window is up (restores finish later
    // than this call); then the update and feedback calls go to their (silent) interface.
    void applicationDidFinishLaunching(std::function<void()> launched = {});
    bool isLaunchFinished() const { return m_launchFinished; }
    // A second start without arguments. With visible windows nothing more happens (true); without,
    // every main window comes forward or the main window opens (false).
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Never an untitled document at launch or on reopen.
    bool applicationShouldOpenUntitledFile() const { return false; }
    // Quitting, while the windows are still open: every window's changed document is saved, the
    // main windows' records (back-most first) and the editor positions are written, the backup
    // timer stops, one last backup runs and folder access stops. Runs once per process.
    void applicationWillTerminate();
    bool hasTerminated() const { return m_terminated; }
    // Quit (the menu, a termination signal, the session's end): applicationWillTerminate, then the
    // event loop ends with 0. Never QCoreApplication::quit(), which closes the windows first.
    void terminate();
    // Quit when nobody can answer (a termination signal, the session's end), whatever dialog is
    // open: nothing is asked, text that is in no file is kept as drafts (KPLUnsavedDrafts), and
    // the event loops end, a dialog's own included.
    void terminateWithoutAsking();
    bool isEndingWithoutAsking() const { return m_endingWithoutAsking; }
    // The drafts of text that is in no file.
    KPLUnsavedDrafts *unsavedDrafts() const { return m_unsavedDrafts.get(); }

    // Opens the main window of the preferred mode: with `restore` the windows of the last quit,
    // else (or when none were saved) the last window of that mode, else the library window or the
    // read-me. In library mode an invalid main library opens the library settings instead.
    // `shown` runs when the opening is over.
    void showVornMainWindowWithRestoreColseState(bool restore, std::function<void()> shown = {});
    void showVornMainWindow() { showVornMainWindowWithRestoreColseState(false); }
    // True when `url` is set and both <url>/docs and <url>/mainlib.db exist.
    static bool checkIsLibraryVaidWithURL(const QUrl &url);
    // True when the main library is valid; otherwise opens the library settings and answers false.
    bool checkTheLibraryIsOKdAndShowAlert();
    // Shows the preferences window and selects the Library & Backup pane (index 3), unless the
    // pane shown has a sheet open.
    void openLibraryAndBackupPreferences(QObject *sender = nullptr);
    // The first-run window, made on first use.
    KPLFirstRunWindowController *firstRunWC();
    // Switches the run to the main library now stored (after the first run or a change of library
    // folder): folder access started afresh, the cached managers and tree data dropped, the tree
    // data fetched again, then a library window shown and every main window brought forward.
    virtual void clearupOldLibraryAndShowNewLibrary();
    // Shows the main library's window again as a start does (its last tabs), after a library
    // change that closed it ended without a new library; `shown` runs once it shows.
    virtual void showTheLibraryWindowAgain(std::function<void()> shown = {});
    // The desktop's preference changed (or was first read): dark (1) or light (2) sets
    // isDarkThemes when it differs; anything else changes nothing.
    void desktopColorSchemeDidChange(int scheme);

    // Ctrl alone is held (links in the editors are clickable).
    bool isCommadKeyDown() const;
    LocalUpdateFeedback *updateFeedback() { return &m_updateFeedback; }
    // The quick-note status item and hot keys and the scheduled backup (kept by SharedServices);
    // null until start-up installs them.
    void setQuickNote(std::shared_ptr<KPLQuickNoteStatusItem> quickNote);
    KPLQuickNoteStatusItem *quickNote() const;
    void setBackup(std::shared_ptr<KPLBackup> backup);
    KPLBackup *backup() const;
    // Arguments of a start (this one's or a second's), once launch has finished: files open as
    // the system hands them, vornlib links go to handleURLEvent, none means "reopen".
    void openStartArguments(const QStringList &files, const QStringList &urls);
    // Commands of a start, once launch has finished: "quick-note" opens or closes the quick note,
    // "quick-search" the search panel, as their global shortcuts do.
    void runStartCommands(const QStringList &commands);
    // Opens the launch log at its step of launch (the program redirects its output there; tests
    // and tools leave their output where it is). Nothing by default.
    void setLaunchLogStarter(std::function<void()> starter) { m_startLaunchLog = std::move(starter); }

signals:
    // A main window's controller (library or external folders) was made: the program's composition
    // answers its requests for the sheets of higher libraries. `controller` is still being built.
    void mainWindowControllerMade(QObject *controller);
    // The quick search-and-open panel is asked for: in library mode (`url`: the library folder,
    // empty for the main library) or external mode (`url`: the added folder to search, empty for
    // all of them), shown in front with the focus in its search field.
    void quickSearchRequested(bool isLibrary, const QUrl &url);

private:

    // The owners of the storage folders and the libraries; declared first, so destroyed last.
    std::unique_ptr<StorageLocations> m_storageLocations;
    std::unique_ptr<LibraryRegistry> m_libraryRegistry;


    std::unique_ptr<EditorViewStateStore> m_editorViewStates;
    std::unique_ptr<WindowStateStore> m_windowStates;

    // A child of the delegate, made with it; it owns the main menu.
    DynamicMenus *m_dynamicMenus = nullptr;

    // Owners of the shared objects, destroyed in reverse: the external folders and the windows
    // before the makers and services they use.
    std::unique_ptr<SharedServices> m_sharedServices;
    std::unique_ptr<HigherLibraryMakers> m_higherLibraryMakers;
    std::unique_ptr<SharedWindows> m_sharedWindows;
    std::unique_ptr<ExternalFolders> m_externalFolders;
    // Opens documents and shows windows through the owners above; destroyed before them.
    std::unique_ptr<DocumentOpener> m_documentOpener;
    // Shows the first main window of the run (or the first-run window) through the opener.
    std::unique_ptr<MainWindowLauncher> m_launcher;

private:

    // start-up and shut-down
    std::unique_ptr<CommandKeyMonitor> m_commandKeyMonitor;
    LocalUpdateFeedback m_updateFeedback;
    std::function<void()> m_startLaunchLog;
    QObject *m_colorScheme = nullptr;
    std::unique_ptr<KPLUnsavedDrafts> m_unsavedDrafts;
    bool m_launchFinished = false;
    bool m_terminated = false;
    bool m_endingWithoutAsking = false;
};
