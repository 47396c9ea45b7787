#include "app/LibraryRegistry.h"

#include "core/URLExt.h"
#include "app/LibraryTreeNotifications.h"
#include "app/StorageLocations.h"

#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "librarydb/DocumentId.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibraryFileNumber.h"
#include "librarydb/SqlConnection.h"
#include "platform/Bookmark.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcAppDelegate)

namespace {

const QString kMainDBName = QStringLiteral("mainlib.db");

// Stray files are imported only when their number is an id of an ordinary creation time.
constexpr qint64 kStrayImportMinimumId = 146143050845;
constexpr double kStrayImportIntervalSeconds = 10.0;
constexpr int kCountRefreshDelayMs = 600;

using URLExt::localPath;

std::shared_ptr<KPLCatTreeItem> fixedItem(const QString &key, qint64 kind, qint64 sort)
{
    auto item = std::make_shared<KPLCatTreeItem>();
    item->setName(KPLLocalizedString(key));
    item->setCatType(kind);
    item->setUuid(kind == KPLCatTypeGroup ? 0 : kind);
    item->setLibName(QStringLiteral("main"));
    item->setSort(sort);
    return item;
}

} // namespace

LibraryRegistry::LibraryRegistry(StorageLocations &storage, QObject *parent) : QObject(parent), m_storage(storage)
{
    NotificationCenter::defaultCenter().addObserver(
        this, kKPLLibraryArticleCategoryDidChangeNotification, [this](const Notification &n) {
            // The manager may post from a worker; the refresh timer lives on the main thread.
            if (Dispatch::isMainThread()) {
                libraryCategoryDidChangeNotfication(n);
            } else {
                QPointer<LibraryRegistry> self(this);
                Dispatch::mainAsync([self, n] {
                    if (self) {
                        self->libraryCategoryDidChangeNotfication(n);
                    }
                });
            }
        });
}

LibraryRegistry::~LibraryRegistry()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

double LibraryRegistry::now() const
{
    if (m_clock) {
        return m_clock();
    }
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// ---- Main library and folder access ----

bool LibraryRegistry::isLibraryFolder(const QUrl &url)
{
    if (url.isEmpty() || !url.isLocalFile()) {
        return false;
    }
    const QString root = url.toLocalFile();
    return QFileInfo(root + QStringLiteral("/docs")).isDir() && QFileInfo(root + QStringLiteral("/mainlib.db")).isFile();
}

QUrl LibraryRegistry::libraryModeMainURL()
{
    return m_mainLibraryLookup ? m_mainLibraryLookup() : resolveMainLibraryURL();
}

QUrl LibraryRegistry::resolveMainLibraryURL()
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    const QString fromSetting = Bookmark::resolve(prefs->bookmarkForMainLibrarySaveURL());
    if (!fromSetting.isEmpty()) {
        return QUrl::fromLocalFile(fromSetting);
    }
    const QByteArray data = m_storage.theLibraryLocationData();
    const QString fromFile = Bookmark::resolve(data);
    if (fromFile.isEmpty()) {
        return {};
    }
    prefs->setBookmarkForMainLibrarySaveURL(data);
    const QUrl url = QUrl::fromLocalFile(fromFile);
    libraryURLStartAccessingSecurityScopedResourceByURL(url);
    return url;
}

void LibraryRegistry::libraryURLStartAccessingSecurityScopedResourceByURL(const QUrl &url)
{
    QUrl folder = url;
    if (folder.isEmpty()) {
        folder = libraryModeMainURL();
        if (folder.isEmpty()) {
            return;
        }
    }
    if (!m_accessingScoped.contains(folder)) {
        m_accessingScoped.append(folder); // access itself needs no call on this platform
    }
}

void LibraryRegistry::libraryURLStopAllAccessingSecurityScopedResource()
{
    // Nothing to release on this platform; the table stays as it is.
}

void LibraryRegistry::clearAndSetupLibrarySecurityScoped()
{
    libraryURLStopAllAccessingSecurityScopedResource();
    m_accessingScoped.clear();
    libraryURLStartAccessingSecurityScopedResourceByURL(QUrl());
    const QUrl quickNote = m_storage.libraryQuickNoteLibraryURL();
    if (!quickNote.isEmpty()) {
        libraryURLStartAccessingSecurityScopedResourceByURL(quickNote);
    }
}

// ---- Library folders and managers ----

QUrl LibraryRegistry::libraryFolderPart(const QUrl &lib, const QString &name)
{
    const QString root = localPath(lib);
    const QString path = root + QLatin1Char('/') + name;
    // Only a folder that holds a library gets its missing part back: a library that was moved
    // away or trashed leaves no folder behind that a late write could bring back.
    const bool holdsLibrary = QFileInfo(root + QStringLiteral("/mainlib.db")).isFile()
                              || QFileInfo(root + QStringLiteral("/docs")).isDir();
    if (!holdsLibrary) {
        return QUrl::fromLocalFile(path);
    }
    return StorageLocations::makeFolder(path);
}

QUrl LibraryRegistry::libraryModeDocsURLByLibURL(const QUrl &libURL)
{
    const QUrl lib = libURL.isEmpty() ? libraryModeMainURL() : libURL;
    if (lib.isEmpty()) {
        return {};
    }
    return libraryFolderPart(lib, QStringLiteral("docs"));
}

QUrl LibraryRegistry::libraryModeMetaDataURLByLibURL(const QUrl &libURL)
{
    const QUrl lib = libURL.isEmpty() ? libraryModeMainURL() : libURL;
    if (lib.isEmpty()) {
        return {};
    }
    return libraryFolderPart(lib, QStringLiteral("metadata"));
}

void LibraryRegistry::openSiteOutputURLInFinderWithURL(const QUrl &url, const QUrl &libURL)
{
    libraryURLStartAccessingSecurityScopedResourceByURL(libraryModeBuildSiteURLByLibURL(libURL));
    if (url.isLocalFile()) {
        UrlOpener::openExternally(url, QApplication::activeWindow());
    }
    // Access to a folder is bookkeeping only on this platform: nothing to stop.
}

bool LibraryRegistry::checkTheLibraryURLIsVaid(const QUrl &libURL) const
{
    if (libURL.isEmpty()) {
        return false;
    }
    const QString key = URLExt::folderKey(libURL);
    for (const QUrl &started : m_accessingScoped) {
        if (started == libURL || URLExt::folderKey(started) == key) {
            return true;
        }
    }
    return false;
}

std::function<QString(const QUrl &libURL)> LibraryRegistry::startedLibraryDocsFolders()
{
    QPointer<LibraryRegistry> self(this);
    return [self](const QUrl &libURL) {
        if (!self || !self->checkTheLibraryURLIsVaid(libURL)) {
            return QString();
        }
        const QUrl docs = self->libraryModeDocsURLByLibURL(libURL);
        return docs.isEmpty() ? QString() : docs.toLocalFile();
    };
}

QUrl LibraryRegistry::libraryURLByFileURL(const QUrl &fileURL)
{
    if (fileURL.isEmpty()) {
        return {};
    }
    QString candidate = fileURL.path();
    for (int i = 0; i < 2; ++i) {
        while (candidate.size() > 1 && candidate.endsWith(QLatin1Char('/'))) {
            candidate.chop(1);
        }
        const int slash = candidate.lastIndexOf(QLatin1Char('/'));
        candidate = slash <= 0 ? QStringLiteral("/") : candidate.left(slash);
    }
    for (const QUrl &key : std::as_const(m_accessingScoped)) {
        if (key.path() == candidate) {
            return key;
        }
    }
    return {};
}

std::shared_ptr<KPLDBManager> LibraryRegistry::libraryModeDBManagerWithURL(const QUrl &libURL, bool isReload)
{
    const QUrl lib = libURL.isEmpty() ? libraryModeMainURL() : libURL;
    if (lib.isEmpty()) {
        return nullptr;
    }
    // One manager per database file, whatever spelling of the folder reaches it.
    const QString dbPath = localPath(lib) + QLatin1Char('/') + kMainDBName;
    const QString key = QFileInfo(dbPath).canonicalFilePath();
    if (key.isEmpty() || !QFileInfo(key).isFile()) {
        return nullptr;
    }
    if (!isReload) {
        if (auto cached = m_dicLibraryDBManager.value(key)) {
            return cached;
        }
    }
    auto manager = std::make_shared<KPLDBManager>(key);
    m_dicLibraryDBManager.insert(key, manager);
    return manager;
}

QUrl LibraryRegistry::libraryModeBuildSiteURLByLibURL(const QUrl &)
{
    const QString site = Bookmark::resolve(MyPreferences::sharedInstance()->bookmarkForMainLibraryBuildSiteURL());
    if (!site.isEmpty()) {
        return QUrl::fromLocalFile(site);
    }
    return m_storage.applicationThemesDirectoryDefaultSiteOutput();
}

// ---- Sidebar tree data ----

void LibraryRegistry::fetchLibraryTreeDataWithCompletion(const std::function<void()> &completion)
{
    if (!m_libraryCatsTreeContent.isEmpty()) {
        if (completion) {
            completion();
        }
        return;
    }
    const std::shared_ptr<KPLDBManager> manager = libraryModeMainDBManager();
    // The recent list belongs to the main thread: take its length here.
    const qint64 recentCount = m_recentDocumentCount ? m_recentDocumentCount() : 0;
    const quint64 generation = ++m_treeBuildGeneration;
    QPointer<LibraryRegistry> self(this);

    Dispatch::globalAsync([self, manager, recentCount, generation, completion] {
        auto library = fixedItem(QStringLiteral("LIBRARY"), KPLCatTypeGroup, 0);
        auto inbox = fixedItem(QStringLiteral("Inbox"), KPLCatTypeInbox, 1);
        auto recent = fixedItem(QStringLiteral("Recent"), KPLCatTypeRecent, 2);
        auto uncategorized = fixedItem(QStringLiteral("Uncategorized"), KPLCatTypeUncategorized, 3);
        auto trash = fixedItem(QStringLiteral("Trash"), KPLCatTypeTrash, 4);
        recent->setItemCount(recentCount);

        QList<KPLCatTreeItemPtr> cats;
        if (manager) {
            // One connection of its own for this build, beside the manager's per-call ones.
            SqlConnection db(manager->dbURL(), manager->busyTimeoutMs());
            if (db.open()) {
                cats = manager->getAllItemDBCatTreeWithDB(&db);
                inbox->setItemCount(manager->getAllItemsDBArticleCountWithDB(&db));
                uncategorized->setItemCount(manager->getUnCatsItemsDBArticleCountWithDB(&db));
                trash->setItemCount(manager->getTrashItemsDBArticleCountWithDB(&db));
                db.close();
            }
        }
        KPLTreeItemList &children = library->children();
        for (const KPLCatTreeItemPtr &item : {inbox, recent, uncategorized, trash}) {
            item->setParent(library);
            children.append(item);
        }
        for (const KPLCatTreeItemPtr &cat : std::as_const(cats)) {
            cat->setParent(library);
            children.append(cat);
        }

        Dispatch::mainAsync([self, library, recent, generation, completion] {
            if (!self) {
                return;
            }
            // A reload that started later owns the tree data.
            if (generation == self->m_treeBuildGeneration) {
                self->m_libraryCatsTreeContent.clear();
                self->m_libraryCatsTreeContent.append(library);
                self->m_recentCatTreeItem = recent;
            }
            if (completion) {
                completion();
            }
        });
    });
}

void LibraryRegistry::reloadTheMainLibraryWithCompletion(const std::function<void()> &completion)
{
    if (!libraryModeDBManagerWithURL(QUrl(), true)) {
        return;
    }
    m_libraryCatsTreeContent.clear();
    fetchLibraryTreeDataWithCompletion([completion] {
        if (completion) {
            completion();
        }
    });
}

qint64 LibraryRegistry::nowDateUUID()
{
    const QUrl main = libraryModeMainURL();
    return DocumentId::mint(main.isEmpty() ? QString() : localPath(main));
}

// ---- Stray-document import ----

void LibraryRegistry::reloadUncategoriesDocumentToLibraryWithURL(const QUrl &libURL)
{
    const double current = now();
    if (!(current - m_lastReloadUncategoryTime > kStrayImportIntervalSeconds)) {
        return;
    }
    m_lastReloadUncategoryTime = current;

    const QUrl docs = libraryModeDocsURLByLibURL(libURL);
    const std::shared_ptr<KPLDBManager> manager = libraryModeDBManagerByURL(libURL);
    if (docs.isEmpty() || !manager) {
        return;
    }
    const QStringList entries =
        QDir(docs.toLocalFile()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);

    SqlConnection db(manager->dbURL(), manager->busyTimeoutMs());
    if (!db.open()) {
        return;
    }
    int imported = 0;
    for (const QString &entry : entries) {
        const qint64 uuid = LibraryFileNumber::fromFileName(entry);
        if (uuid <= kStrayImportMinimumId) {
            continue;
        }
        if (manager->itemDBArticleWithUUID(uuid, &db)) {
            continue;
        }
        const qint64 seconds = qint64(std::floor(current));
        KPLDBArticle article;
        article.setUuid(uuid);
        article.setType(KPLArticleTypePost);
        article.setState(KPLArticleStateNormal);
        article.setSort(uuid);
        article.setDateAdd(uuid / 10000);
        article.setDateModif(seconds);
        article.setDateArt(seconds);
        if (manager->insertItemDBArticle(article, &db)) {
            ++imported;
        } else {
            qCWarning(lcAppDelegate) << "could not import the library document" << entry;
        }
    }
    db.close();
    // The new rows count in the Inbox and Uncategorized (and a pending recount of the categories
    // stays one).
    if (imported > 0) {
        updateLibraryCategoryWithAllCats(true);
    }
}

// ---- Count refresh ----

void LibraryRegistry::updateLibraryCategoryWithAllCats(bool all)
{
    if (!m_timerLibraryCategoriesDidChanged) {
        m_timerLibraryCategoriesDidChanged = new QTimer(this);
        m_timerLibraryCategoriesDidChanged->setSingleShot(true);
        m_timerLibraryCategoriesDidChanged->setInterval(kCountRefreshDelayMs);
        connect(m_timerLibraryCategoriesDidChanged, &QTimer::timeout, this,
                &LibraryRegistry::timerLibraryCategoriesDidChangedFire);
    }
    m_pendingRefreshIsAll = all;
    m_timerLibraryCategoriesDidChanged->start(); // restarts a pending refresh
}

bool LibraryRegistry::isLibraryCategoryRefreshPending() const
{
    return m_timerLibraryCategoriesDidChanged && m_timerLibraryCategoriesDidChanged->isActive();
}

void LibraryRegistry::timerLibraryCategoriesDidChangedFire()
{
    const bool all = m_pendingRefreshIsAll;
    if (m_timerLibraryCategoriesDidChanged) {
        m_timerLibraryCategoriesDidChanged->stop();
    }
    if (!m_libraryCatsTreeContent.isEmpty()) {
        const KPLCatTreeItemPtr library = m_libraryCatsTreeContent.first();
        const std::shared_ptr<KPLDBManager> manager = libraryModeMainDBManager();
        QHash<qint64, qint64> countMap;
        if (manager && all) {
            countMap = manager->dicCatUUIDArticleCountMap();
        }
        for (const auto &child : library->children()) {
            const KPLCatTreeItemPtr item = KPLCatTreeItem::fromItem(child);
            if (!item) {
                continue;
            }
            switch (item->catType()) {
            case KPLCatTypeInbox:
                item->setItemCount(manager ? manager->getAllItemsDBArticleCount() : 0);
                break;
            case KPLCatTypeRecent:
                break;
            case KPLCatTypeUncategorized:
                item->setItemCount(manager ? manager->getUnCatsItemsDBArticleCount() : 0);
                break;
            case KPLCatTypeTrash:
                item->setItemCount(manager ? manager->getTrashItemsDBArticleCount() : 0);
                break;
            default:
                if (all && manager) {
                    manager->updateCatArticleCountWithMap(countMap, item);
                }
                break;
            }
        }
    }
    NotificationCenter::defaultCenter().post(kKPLLibraryCategoryTreeNeedToUpdateNotification);
}

void LibraryRegistry::libraryCategoryDidChangeNotfication(const Notification &)
{
    updateLibraryCategoryWithAllCats(true);
}

// ---- Site builds ----

bool LibraryRegistry::siteIsBuilding(qint64 uuid) const
{
    return m_dicSiteBuildingState.value(uuid, 0) > 0;
}

void LibraryRegistry::setSiteIsBuilding(bool isBuilding, qint64 uuid)
{
    m_dicSiteBuildingState.insert(uuid, isBuilding ? 1 : 0);
}
