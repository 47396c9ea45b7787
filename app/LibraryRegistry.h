#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class KPLCatTreeItem;
class KPLDBManager;
class QTimer;
class SiteExtensionManagers;
class StorageLocations;
struct Notification;

// The libraries of a run: the main library and the folders whose access this run started, the one
// database manager per library, the sidebar's tree data and its count refresh, document ids, the
// import of stray documents, the site-build marks and the site library's extension managers.
//
// Main thread only, except where a comment says otherwise.
class LibraryRegistry : public QObject
{
    Q_OBJECT
public:
    // `storage` gives the Application Support folder, the location file and the default site
    // output; it outlives the registry.
    explicit LibraryRegistry(StorageLocations &storage, QObject *parent = nullptr);
    ~LibraryRegistry() override;

    // How the main library is found: by default resolveMainLibraryURL; the application delegate
    // answers through its own lookup (which a developer run or a test may replace).
    void setMainLibraryLookup(std::function<QUrl()> lookup) { m_mainLibraryLookup = std::move(lookup); }
    // The number of recent library documents, for the Recent item of the tree data; 0 when unset.
    void setRecentDocumentCount(std::function<qint64()> count) { m_recentDocumentCount = std::move(count); }
    // The clock (seconds since 1970) of the import throttle; the system clock when unset.
    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }

    // ---- Main library and folder access ----
    // The main library folder, through the lookup; empty when there is none.
    QUrl libraryModeMainURL();
    // The main library resolved afresh: the setting's bookmark, else the location file, whose
    // bytes are then stored in the setting and whose folder's access is started.
    QUrl resolveMainLibraryURL();
    // Starts access to a folder (the main library when `url` is empty) unless this run already
    // started it; each folder is started at most once until the table is cleared.
    void libraryURLStartAccessingSecurityScopedResourceByURL(const QUrl &url);
    // Stops every access in the table; the table itself is kept.
    void libraryURLStopAllAccessingSecurityScopedResource();
    // Stops and empties the table, then starts the main library and the quick-note library.
    void clearAndSetupLibrarySecurityScoped();
    // The folders whose access this run started, in the order they were started. Keys compare as
    // URLs: a folder written with and without a trailing slash counts twice.
    QList<QUrl> dicLibraryAllAccessingScoped() const { return m_accessingScoped; }
    // Opens a site's output folder `url` in the file manager while access to the library's folder
    // for built sites (`libURL`'s) is held.
    void openSiteOutputURLInFinderWithURL(const QUrl &url, const QUrl &libURL);
    // True when access to the library folder was started this run (either spelling of a folder).
    bool checkTheLibraryURLIsVaid(const QUrl &libURL) const;
    // The docs folder of a library whose access was started this run, as a path; empty for any
    // other library. What window restore reopens library records with.
    std::function<QString(const QUrl &libURL)> startedLibraryDocsFolders();

    // ---- Library folders and managers ----
    // True when `url` is set and both <url>/docs and <url>/mainlib.db exist.
    static bool isLibraryFolder(const QUrl &url);
    // <lib>/docs and <lib>/metadata, created when missing while <lib> holds a library (its
    // mainlib.db or its docs folder); an empty `libURL` means the main library; empty when there
    // is no library. A folder that holds no library is never given either.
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
    // Forgets every manager (the library switch).
    void clearLibraryDBManagers() { m_dicLibraryDBManager.clear(); }
    // The base folder of built web sites, shared by every library: the setting's bookmark, else
    // the default site output folder.
    QUrl libraryModeBuildSiteURLByLibURL(const QUrl &libURL = QUrl());

    // ---- Sidebar tree data ----
    // Empty, or exactly one element: the "LIBRARY" group with Inbox, Recent, Uncategorized, Trash
    // and then the category trees.
    QList<std::shared_ptr<KPLCatTreeItem>> &libraryCatsTreeContent() { return m_libraryCatsTreeContent; }
    std::shared_ptr<KPLCatTreeItem> recentCatTreeItem() const { return m_recentCatTreeItem; }
    // Fills the tree data when it is empty (built on a worker, installed on the main thread), then
    // calls the completion; with filled data the completion runs before this returns. Of two
    // builds under way, the later one's data is kept.
    void fetchLibraryTreeDataWithCompletion(const std::function<void()> &completion);
    // A new manager and new tree data for the main library; nothing (and no completion) when there
    // is no main library.
    void reloadTheMainLibraryWithCompletion(const std::function<void()> &completion = {});

    // A new document id, never one handed out before in this run nor one whose docs/<id>.md
    // exists in the main library.
    qint64 nowDateUUID();

    // ---- Stray-document import ----
    // Imports files of docs/ that have no article row, at most once every 10 seconds; an import
    // that added rows schedules a count refresh.
    void reloadUncategoriesDocumentToLibraryWithURL(const QUrl &libURL = QUrl());
    double lastReloadUncategoryDocumentsToLibTimeInterval() const { return m_lastReloadUncategoryTime; }
    void setLastReloadUncategoryDocumentsToLibTimeInterval(double t) { m_lastReloadUncategoryTime = t; }

    // ---- Count refresh ----
    // Schedules a count refresh of the tree data 0.6 s after the last call; the last call's
    // `all` wins. A refresh with `all` also recounts the categories. Any change of the library's
    // categories (kKPLLibraryArticleCategoryDidChangeNotification, from any thread) schedules one
    // with `all`.
    void updateLibraryCategoryWithAllCats(bool all);
    void timerLibraryCategoriesDidChangedFire();
    bool isLibraryCategoryRefreshPending() const;
    void libraryCategoryDidChangeNotfication(const Notification &notification);

    // ---- Site builds ----
    // True while the site category `uuid` is marked as being built; false for ids never marked.
    bool siteIsBuilding(qint64 uuid) const;
    // Marks (or unmarks) the site category `uuid` as being built. Entries are kept once made.
    void setSiteIsBuilding(bool isBuilding, qint64 uuid);
    const QHash<qint64, int> &dicSiteBuildingState() const { return m_dicSiteBuildingState; }

    // The site library's extension-field managers of the run; null until that library installs
    // them.
    void setSiteExtensionManagers(std::shared_ptr<SiteExtensionManagers> managers)
    {
        m_siteExtensionManagers = std::move(managers);
    }
    SiteExtensionManagers *siteExtensionManagers() const { return m_siteExtensionManagers.get(); }

private:
    double now() const;
    // <lib>/<name>: made when missing only while <lib> holds a library.
    static QUrl libraryFolderPart(const QUrl &lib, const QString &name);

    StorageLocations &m_storage;
    std::function<QUrl()> m_mainLibraryLookup;
    std::function<qint64()> m_recentDocumentCount;
    std::function<double()> m_clock;

    QList<QUrl> m_accessingScoped;
    QHash<QString, std::shared_ptr<KPLDBManager>> m_dicLibraryDBManager;
    QList<std::shared_ptr<KPLCatTreeItem>> m_libraryCatsTreeContent;
    std::shared_ptr<KPLCatTreeItem> m_recentCatTreeItem;
    quint64 m_treeBuildGeneration = 0;
    QTimer *m_timerLibraryCategoriesDidChanged = nullptr;
    bool m_pendingRefreshIsAll = false;
    double m_lastReloadUncategoryTime = 0;
    QHash<qint64, int> m_dicSiteBuildingState; // site category id -> 1 building, 0 not
    std::shared_ptr<SiteExtensionManagers> m_siteExtensionManagers;
};
