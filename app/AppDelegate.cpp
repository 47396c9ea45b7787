#include "app/AppDelegate.h"

#include "app/CommandKeyMonitor.h"
#include "app/KPLDocument.h"
#include "app/HigherLibraryMakers.h"
#include "app/KPLFirstRunWindowController.h"
#include "app/SharedServices.h"
#include "app/SharedWindows.h"
#include "external/core/ExternalFolders.h"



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

const QString kLibraryLocationFileName = QStringLiteral("libraryLocationURL.data");
const QString kMainDBName = QStringLiteral("mainlib.db");

// Library ids of vornlib links handed to the program must be above this.
constexpr qint64 kURLEventMinimumId = 99999;
// Stray files are imported only when their number is an id of an ordinary creation time.
constexpr qint64 kStrayImportMinimumId = 146143050845;
constexpr double kStrayImportIntervalSeconds = 10.0;
constexpr int kCountRefreshDelayMs = 600;

QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

// Makes the folder (with missing parents); the folder's URL, or empty on failure.
QUrl makeFolder(const QString &path)
{
    if (QFileInfo(path).isDir() || QDir().mkpath(path)) {
        return QUrl::fromLocalFile(path);
    }
    qCWarning(lcAppDelegate) << "could not create folder" << path;
    return {};
}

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

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent),
      m_sharedServices(std::make_unique<SharedServices>([this] { return applicationSupportURL(); })),
      m_higherLibraryMakers(std::make_unique<HigherLibraryMakers>()),
      m_sharedWindows(std::make_unique<SharedWindows>(*m_higherLibraryMakers, this)),
      m_externalFolders(std::make_unique<ExternalFolders>([this] { return applicationSupportURL(); }))
{
    g_sharedDelegate = this;
    // Our own links that no window takes come back here; actions end their way at the window's
    // controller, then here.
    UrlOpener::setApplicationHandler([](const QString &link) {
        AppDelegate *delegate = sharedDelegate();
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
    ActionDispatcher::setApplicationResponders([] {
        QList<QObject *> responders;
        if (AppDelegate *delegate = sharedDelegate()) {
            responders << delegate;
        }
        return responders;
    });
    // Pages, files and folders that nothing could open (no web browser is found) are reported
    // by the running delegate, whichever command asked.
    UrlOpener::setFailureReporter([](const QUrl &url, QWidget *) {
        if (AppDelegate *delegate = sharedDelegate()) {
            delegate->alertWithMessage(
                KPLLocalizedString(QStringLiteral("Error:")),
                KPLFormatString(KPLLocalizedString(QStringLiteral("No web browser or other program could open %@.")),
                                {url.toDisplayString()}));
        }
    });
    // The settings handler runs from the start: a change made before the menus are set up finds
    // empty copies and so refreshes the menus built right after.
    MyPreferences *prefs = MyPreferences::sharedInstance();
    m_backupPerMinutes = prefs->backupPerMinutes();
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
    NotificationCenter::defaultCenter().addObserver(
        this, kKPLLibraryArticleCategoryDidChangeNotification, [this](const Notification &n) {
            // The manager may post from a worker; the refresh timer lives on the main thread.
            if (Dispatch::isMainThread()) {
                libraryCategoryDidChangeNotfication(n);
            } else {
                QPointer<AppDelegate> self(this);
                Dispatch::mainAsync([self, n] {
                    if (self) {
                        self->libraryCategoryDidChangeNotfication(n);
                    }
                });
            }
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

double AppDelegate::now() const
{
    if (m_clock) {
        return m_clock();
    }
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// ---- Storage locations ----

QUrl AppDelegate::cachedRootFolder(QString &cache, const QString &relative)
{
    if (!cache.isEmpty()) {
        return QUrl::fromLocalFile(cache);
    }
    const QUrl url = makeFolder(StorageRoot::dataRoot() + QLatin1Char('/') + relative);
    if (!url.isEmpty()) {
        cache = url.toLocalFile();
    }
    return url;
}

QUrl AppDelegate::cachedChildFolder(QString &cache, const QUrl &parent, const QString &name)
{
    if (!cache.isEmpty()) {
        return QUrl::fromLocalFile(cache);
    }
    if (parent.isEmpty()) {
        return {};
    }
    const QUrl url = makeFolder(parent.toLocalFile() + QLatin1Char('/') + name);
    if (!url.isEmpty()) {
        cache = url.toLocalFile();
    }
    return url;
}

void AppDelegate::addTextViewStateData(const QUrl &url, const KPLTextViewStateData &stateData)
{
    if (url.isEmpty()) {
        return;
    }
    m_textViewStates.insert(url.adjusted(QUrl::NormalizePathSegments), stateData);
}

std::optional<KPLTextViewStateData> AppDelegate::getTextViewStateByURL(const QUrl &url) const
{
    const auto it = m_textViewStates.constFind(url.adjusted(QUrl::NormalizePathSegments));
    if (it == m_textViewStates.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

QUrl AppDelegate::applicationCacheDirURL()
{
    return cachedRootFolder(m_cacheDir, QStringLiteral("Library/Caches"));
}

QUrl AppDelegate::applicationSupportURL()
{
    return cachedRootFolder(m_supportDir, QStringLiteral("Library/Application Support"));
}

QUrl AppDelegate::applicationCacheEpubExportDirURL()
{
    return cachedChildFolder(m_epubDir, applicationCacheDirURL(), QStringLiteral("epubExport"));
}

QUrl AppDelegate::libraryQuickNoteLibraryURL()
{
    const QUrl support = applicationSupportURL();
    if (support.isEmpty()) {
        return {};
    }
    return makeFolder(support.toLocalFile() + QStringLiteral("/quickNote"));
}

QUrl AppDelegate::applicationShellExecuteLogsDir()
{
    return cachedChildFolder(m_logsDir, applicationSupportURL(), QStringLiteral("site_publish_logs"));
}

QUrl AppDelegate::applicationThemesDirectory()
{
    return cachedRootFolder(m_themesDir, QStringLiteral("Documents/themes"));
}

QUrl AppDelegate::applicationThemesDirectoryEditorThemes()
{
    return cachedChildFolder(m_editorThemesDir, applicationThemesDirectory(), QStringLiteral("EditorThemes"));
}

QUrl AppDelegate::applicationThemesDirectoryPreviewCSS()
{
    return cachedChildFolder(m_previewCSSDir, applicationThemesDirectory(), QStringLiteral("PreviewCSS"));
}

QUrl AppDelegate::applicationThemesDirectorySiteThemes()
{
    return cachedChildFolder(m_siteThemesDir, applicationThemesDirectory(), QStringLiteral("SiteThemes"));
}

QUrl AppDelegate::applicationThemesDirectoryDefaultSiteOutput()
{
    return cachedChildFolder(m_siteOutputDir, applicationThemesDirectory(), QStringLiteral("Site"));
}

void AppDelegate::saveTheLibraryLocationURLToDiskWithData(const QByteArray &data)
{
    if (data.isEmpty()) {
        return;
    }
    const QUrl support = applicationSupportURL();
    if (support.isEmpty()) {
        return;
    }
    const QString path = support.toLocalFile() + QLatin1Char('/') + kLibraryLocationFileName;
    QString reason;
    if (!SaveFileWriter::write(path, data, &reason)) {
        qCWarning(lcAppDelegate) << "could not write the library location file" << path << reason;
    }
}

// ---- Security-scoped access bookkeeping ----

void AppDelegate::libraryURLStartAccessingSecurityScopedResourceByURL(const QUrl &url)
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

void AppDelegate::libraryURLStopAllAccessingSecurityScopedResource()
{
    // Nothing to release on this platform; the table stays as it is.
}

void AppDelegate::clearAndSetupLibrarySecurityScoped()
{
    libraryURLStopAllAccessingSecurityScopedResource();
    m_accessingScoped.clear();
    libraryURLStartAccessingSecurityScopedResourceByURL(QUrl());
    const QUrl quickNote = libraryQuickNoteLibraryURL();
    if (!quickNote.isEmpty()) {
        libraryURLStartAccessingSecurityScopedResourceByURL(quickNote);
    }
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

QStringList AppDelegate::editorThemeNames(bool *listed)
{
    const QUrl folder = applicationThemesDirectoryEditorThemes();
    const bool readable = !folder.isEmpty() && QDir(folder.toLocalFile()).isReadable();
    if (listed) {
        *listed = readable;
    }
    if (!readable) {
        return {};
    }
    QStringList names;
    const QFileInfoList entries = QDir(folder.toLocalFile()).entryInfoList(QDir::Files | QDir::Readable);
    for (const QFileInfo &info : entries) {
        if (info.suffix().compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) {
            names << info.completeBaseName();
        }
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString AppDelegate::editorThemeFilePathWithName(const QString &name)
{
    const QUrl folder = applicationThemesDirectoryEditorThemes();
    if (folder.isEmpty() || name.isEmpty()) {
        return {};
    }
    const QFileInfoList entries = QDir(folder.toLocalFile()).entryInfoList(QDir::Files | QDir::Readable);
    for (const QFileInfo &info : entries) {
        if (info.completeBaseName() == name &&
            info.suffix().compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) {
            return info.absoluteFilePath();
        }
    }
    return {};
}

// ---- Library folders and managers ----

QUrl AppDelegate::libraryModeMainURL()
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    const QString fromSetting = Bookmark::resolve(prefs->bookmarkForMainLibrarySaveURL());
    if (!fromSetting.isEmpty()) {
        return QUrl::fromLocalFile(fromSetting);
    }
    const QUrl support = applicationSupportURL();
    if (support.isEmpty()) {
        return {};
    }
    QFile file(support.toLocalFile() + QLatin1Char('/') + kLibraryLocationFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray data = file.readAll();
    const QString fromFile = Bookmark::resolve(data);
    if (fromFile.isEmpty()) {
        return {};
    }
    prefs->setBookmarkForMainLibrarySaveURL(data);
    const QUrl url = QUrl::fromLocalFile(fromFile);
    libraryURLStartAccessingSecurityScopedResourceByURL(url);
    return url;
}

QUrl AppDelegate::libraryModeDocsURLByLibURL(const QUrl &libURL)
{
    const QUrl lib = libURL.isEmpty() ? libraryModeMainURL() : libURL;
    if (lib.isEmpty()) {
        return {};
    }
    return makeFolder(localPath(lib) + QStringLiteral("/docs"));
}

QUrl AppDelegate::libraryModeMetaDataURLByLibURL(const QUrl &libURL)
{
    const QUrl lib = libURL.isEmpty() ? libraryModeMainURL() : libURL;
    if (lib.isEmpty()) {
        return {};
    }
    return makeFolder(localPath(lib) + QStringLiteral("/metadata"));
}

QUrl AppDelegate::libraryURLByFileURL(const QUrl &fileURL)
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

std::shared_ptr<KPLDBManager> AppDelegate::libraryModeDBManagerWithURL(const QUrl &libURL, bool isReload)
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

QUrl AppDelegate::libraryModeBuildSiteURLByLibURL(const QUrl &)
{
    const QString site = Bookmark::resolve(MyPreferences::sharedInstance()->bookmarkForMainLibraryBuildSiteURL());
    if (!site.isEmpty()) {
        return QUrl::fromLocalFile(site);
    }
    return applicationThemesDirectoryDefaultSiteOutput();
}

// ---- Sidebar tree data ----

void AppDelegate::fetchLibraryTreeDataWithCompletion(const std::function<void()> &completion)
{
    if (!m_libraryCatsTreeContent.isEmpty()) {
        if (completion) {
            completion();
        }
        return;
    }
    const std::shared_ptr<KPLDBManager> manager = libraryModeMainDBManager();
    // The recent list belongs to the main thread: take its length here.
    KPLLibraryRecentDocumentManagerInterface *recentDocuments = libraryRecentDocumentManager();
    const qint64 recentCount = recentDocuments ? recentDocuments->items().size() : 0;
    const quint64 generation = ++m_treeBuildGeneration;
    QPointer<AppDelegate> self(this);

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

void AppDelegate::reloadTheMainLibraryWithCompletion(const std::function<void()> &completion)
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

// ---- Library window, ids and links ----

void AppDelegate::showTheLibraryWindown(QObject *sender)
{
    if (documentController()) {
        for (KPLDocumentInterface *document : documentController()->documents()) {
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
    if (!documentController()) {
        return;
    }
    documentController()->openDocumentWithContentsOfURL(
        QUrl::fromLocalFile(docsDir.filePath(fileName)), true, [sender](KPLDocumentInterface *document, bool) {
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
    const QUrl main = libraryModeMainURL();
    return DocumentId::mint(main.isEmpty() ? QString() : localPath(main));
}

void AppDelegate::handleURLEvent(const QString &urlString)
{
    const QUrl url(urlString);
    if (tumblrClient()->handleIncomingURL(url)) {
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
        if (!manager->insertItemDBArticle(article, &db)) {
            qCWarning(lcAppDelegate) << "could not import the library document" << entry;
        }
    }
    db.close();
}

// ---- Count refresh ----

void AppDelegate::updateLibraryCategoryWithAllCats(bool all)
{
    if (!m_timerLibraryCategoriesDidChanged) {
        m_timerLibraryCategoriesDidChanged = new QTimer(this);
        m_timerLibraryCategoriesDidChanged->setSingleShot(true);
        m_timerLibraryCategoriesDidChanged->setInterval(kCountRefreshDelayMs);
        connect(m_timerLibraryCategoriesDidChanged, &QTimer::timeout, this,
                &AppDelegate::timerLibraryCategoriesDidChangedFire);
    }
    m_pendingRefreshIsAll = all;
    m_timerLibraryCategoriesDidChanged->start(); // restarts a pending refresh
}

bool AppDelegate::isLibraryCategoryRefreshPending() const
{
    return m_timerLibraryCategoriesDidChanged && m_timerLibraryCategoriesDidChanged->isActive();
}

void AppDelegate::timerLibraryCategoriesDidChangedFire()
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

void AppDelegate::libraryCategoryDidChangeNotfication(const Notification &)
{
    updateLibraryCategoryWithAllCats(true);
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
    return m_dicSiteBuildingState.value(uuid, 0) > 0;
}

void AppDelegate::setSiteIsBuilding(bool isBuilding, qint64 uuid)
{
    m_dicSiteBuildingState.insert(uuid, isBuilding ? 1 : 0);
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
    alertPresenter()->showSheet(alert, win, nullptr);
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
    alertPresenter()->showSheet(alert, win, [completion](int button) {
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
    alertPresenter()->runModal(alert);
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

bool AppDelegate::moveFileOrDirToTrashWithPath(const QString &path, QString *reason)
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
