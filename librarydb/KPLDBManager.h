#pragma once

#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBTag.h"
#include "librarydb/KPLLibraryTypes.h"
#include "librarydb/SqlConnection.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

class SqlStatement;

// Posted (no object, no user info) when a document's categories or state or a category's parent
// change.
inline const QString kKPLLibraryArticleCategoryDidChangeNotification =
    QStringLiteral("kKPLLibraryArticleCategoryDidChangeNotification");

// The data-access object of one library database (`<lib>/mainlib.db`).
//
// Every operation without a connection argument opens a connection of its own on the file, runs
// its statements and closes it again, so operations may run on any thread. Operations that take a
// `SqlConnection *` run on that caller-owned connection (a background queue's) and fall back to an
// own connection when it is null. The caches are guarded by a lock and are replaced whole, never
// changed in place: a reader gets either the former or the new cache. Callers get copies of the
// caches (the tree nodes are shared: don't change them).
//
// Reads that take a connection and a `bool *ok` read the file through that connection and never
// the caches: inside one read transaction (`SqlConnection::beginDeferred`) they all see one state
// of the file. With a null connection they answer as their forms without connection.
//
// Writes return whether they were stored; a write runs in one transaction, and a failed write is
// logged. A failed query yields nothing (an empty list, 0 or nullopt) and is logged; reads take an
// optional `ok` that tells such a failure (a file that is no library database, a lock held too
// long) from an empty answer, so callers can say that the library can't be read.
class KPLDBManager
{
public:
    explicit KPLDBManager(const QString &dbURL, int busyTimeoutMs = SqlConnection::kDefaultBusyTimeoutMs);
    KPLDBManager(const KPLDBManager &) = delete;
    KPLDBManager &operator=(const KPLDBManager &) = delete;

    // Path of the library's mainlib.db.
    QString dbURL() const { return m_dbURL; }
    int busyTimeoutMs() const { return m_busyTimeoutMs; }

    // ---- Categories ----
    static KPLDBCat dbCatItemWithResultSet(SqlStatement &rs);
    std::optional<KPLDBCat> itemDBCatWithUUID(qint64 uuid, bool *ok = nullptr);
    std::optional<KPLDBCat> itemDBCatWithUUID(qint64 uuid, SqlConnection *db, bool *ok = nullptr);
    QList<KPLDBCat> getAllItemsDBCatWithDB(SqlConnection *db, bool *ok = nullptr);
    QList<KPLDBCat> getAllItemsDBCat(bool *ok = nullptr) { return getAllItemsDBCatWithDB(nullptr, ok); }
    QHash<qint64, KPLDBCat> dicUUIDCatMaps(bool *ok = nullptr);
    QHash<qint64, KPLDBCat> dicUUIDCatMaps(SqlConnection *db, bool *ok = nullptr);

    bool insertItemDBCat(const KPLDBCat &cat);
    bool saveItemDBCat(const KPLDBCat &cat);
    bool updateDBCatWithCatType(qint64 uuid, qint64 catType);
    bool updateDBCatWithSort(qint64 uuid, qint64 sort);
    bool updateDBCatWithPID(qint64 uuid, qint64 pid);
    bool updateCatTreeParent(const KPLCatTreeItemPtr &item, const KPLCatTreeItemPtr &parentCat);
    // Deletes the category, its descendants (read inside the transaction) and their document
    // links; the documents stay. All or nothing; `error` (may be null) gets the reason of a failure.
    bool deleteDBCatAndAllChildItem(qint64 uuid, QString *error = nullptr);
    // Moves `moved`, in that order, under `parent` (0 for the top level) with the kind `catType`,
    // then gives the categories of `order` the sorts 80, 81, ... (fixed items, ids up to 999, are
    // skipped). All or nothing: refused, with nothing written, when a moved category is missing
    // or `parent` is one of them or lies below one. `error` (may be null) gets the reason.
    bool moveDBCats(const QList<qint64> &moved, qint64 parent, qint64 catType, const QList<qint64> &order,
                    QString *error = nullptr);

    // ---- Category tree and counts ----
    // Categories caught in a parent loop (their parent chain never reaches the top) are shown at
    // the top level, each member of the loop a root of its own, so that they stay reachable.
    QList<KPLCatTreeItemPtr> getAllItemDBCatTreeWithDB(SqlConnection *db, bool *ok = nullptr);
    QList<KPLCatTreeItemPtr> getAllItemDBCatTree(bool *ok = nullptr) { return getAllItemDBCatTreeWithDB(nullptr, ok); }
    // Appends to `arr` a node for every record whose pid is `level`, each followed by its own
    // subtree under it; `parent` (may be null) becomes the parent of the new nodes.
    static void createCatTreeWithItems(const QList<KPLDBCat> &items, const KPLCatTreeItemPtr &parent,
                                       KPLTreeItemList &arr, qint64 level);
    // Appends to `arr`, flat and depth first, a node for every descendant of `level`.
    static void fetchCatAllChildWithItems(const QList<KPLDBCat> &items, QList<KPLCatTreeItemPtr> &arr,
                                          qint64 level);
    QList<KPLDBCat> allDBCatChildItemsWidthCatUUID(qint64 uuid, bool *ok = nullptr);
    QList<KPLDBCat> allDBCatChildItemsWidthCatUUID(qint64 uuid, SqlConnection *db, bool *ok = nullptr);
    QHash<qint64, qint64> dicCatUUIDArticleCountMapWithDB(SqlConnection *db, bool *ok = nullptr);
    QHash<qint64, qint64> dicCatUUIDArticleCountMap(bool *ok = nullptr)
    {
        return dicCatUUIDArticleCountMapWithDB(nullptr, ok);
    }
    void updateCatArticleCountWithMap(const QHash<qint64, qint64> &map, const KPLCatTreeItemPtr &catTreeItem);
    KPLCatTreeItemPtr topCatByCatUUID(qint64 uuid);
    static void checkTheCatUUID(qint64 uuid, const KPLCatTreeItemPtr &topCatTree, bool *isHave);
    static void fetchTreeItemWithCatUUID(qint64 uuid, const KPLCatTreeItemPtr &topCatTree,
                                         KPLCatTreeItemPtr *outItem);
    void allDBCatParentItemsWithCatUUID(qint64 uuid, KPLCatTreeItemPtr topCatTree, QList<KPLDBCat> *arr);
    void allParentDBCatItemsWithTreeItem(const KPLCatTreeItemPtr &item, QList<KPLDBCat> *arr);
    static void checkCatIsHasChildWithCat(const KPLCatTreeItemPtr &cat, const KPLCatTreeItemPtr &theChild,
                                          bool *isHas);
    // True when `name` is already taken as an HTML name (or display name) within the site of the
    // category `uuid` (letter case ignored for ASCII letters).
    bool checkDBCatDocNameIsExist(const QString &name, qint64 uuid);

    // ---- Articles ----
    static KPLDBArticle dbArticleItemWithResultSet(SqlStatement &rs);
    std::optional<KPLDBArticle> itemDBArticleWithUUID(qint64 uuid);
    // No fallback: with a null connection it returns nullopt (and `ok` false).
    std::optional<KPLDBArticle> itemDBArticleWithUUID(qint64 uuid, SqlConnection *db, bool *ok = nullptr);
    bool insertItemDBArticle(const KPLDBArticle &article);
    // No fallback: with a null connection it returns false.
    bool insertItemDBArticle(const KPLDBArticle &article, SqlConnection *db);
    bool saveItemDBArticle(const KPLDBArticle &article);
    bool updateDBArticleWithState(qint64 uuid, qint64 state);
    bool updateDBArticleWithSort(qint64 uuid, qint64 sort);
    bool deleteDBArticle(qint64 uuid);
    // Drops documents on a category or the Trash in one transaction: onto the Trash a document's
    // state becomes 0 and its categories stay; a Trash document dropped on a category is restored
    // into it; otherwise Remove takes the target away, Copy adds it, Move takes away the list's
    // category and adds the target. Documents no longer stored are skipped. All or nothing; a
    // target category that is not stored refuses the drop. nullopt (and `error`) on failure.
    std::optional<KPLDocumentDropResult> dropDBArticles(const KPLDocumentDrop &drop, QString *error = nullptr);

    QList<qint64> articleCatsIIDSByArticleUUID(qint64 uuid, bool *ok = nullptr);
    bool updateDBArticleWithCatIIDS(qint64 uuid, const QList<qint64> &catIIDS);
    // Stores a new article filed in the categories, in one transaction: both or nothing.
    bool insertItemDBArticleWithCatIIDS(const KPLDBArticle &article, const QList<qint64> &catIIDS);
    // One document's writes of a reorder: its categories (when set) and its sort value (when set).
    struct ArticleOrderWrite {
        qint64 uuid = 0;
        std::optional<QList<qint64>> catIIDS;
        std::optional<qint64> sort;
    };
    // All writes of a reorder in one transaction: every one or none.
    bool updateDBArticlesOrder(const QList<ArticleOrderWrite> &writes);
    QStringList articleTagsNamesByArticleUUID(qint64 uuid, bool *ok = nullptr);
    bool updateDBArticleWithTagNames(qint64 uuid, const QStringList &tagNames);

    QHash<qint64, KPLDBLinkNames> dicArticleCatsMaps(bool *ok = nullptr);
    QHash<qint64, KPLDBLinkNames> dicArticleTagsMaps(bool *ok = nullptr);
    QHash<qint64, KPLDBLinkNames> dicArticleCatsMaps(SqlConnection *db, bool *ok = nullptr);
    QHash<qint64, KPLDBLinkNames> dicArticleTagsMaps(SqlConnection *db, bool *ok = nullptr);

    // Document lists, unordered (the order argument is not used: the list view sorts).
    QList<KPLDBArticle> getAllItemsDBArticleWithSort(quint64 sort, bool *ok = nullptr);
    QList<KPLDBArticle> getItemsDBArticleWithArtUUIDs(const QList<qint64> &uuids, SqlConnection *db,
                                                      bool *ok = nullptr);
    QList<KPLDBArticle> getUnCatsItemsDBArticleWithSort(quint64 sort, bool *ok = nullptr);
    QList<KPLDBArticle> getTrashItemsDBArticleWithSort(quint64 sort, bool *ok = nullptr);
    QList<KPLDBArticle> getItemsDBArticleOnlyInCatID(qint64 catID, bool *ok = nullptr);
    QList<KPLDBArticle> getItemsDBArticleOnlyInCatID(qint64 catID, SqlConnection *db, bool *ok = nullptr);
    QList<KPLDBArticle> getItemsDBArticleWithCatID(qint64 catID, quint64 sort, bool *ok = nullptr);
    QList<KPLDBArticle> getItemsDBArticleWithCatID(qint64 catID, quint64 sort, SqlConnection *db, bool *ok = nullptr);
    QList<KPLDBArticle> getItemsDBArticleWithTagID(qint64 tagID, quint64 sort, bool *ok = nullptr);

    qint64 getAllItemsDBArticleCountWithDB(SqlConnection *db, bool *ok = nullptr);
    qint64 getAllItemsDBArticleCount(bool *ok = nullptr) { return getAllItemsDBArticleCountWithDB(nullptr, ok); }
    qint64 getUnCatsItemsDBArticleCountWithDB(SqlConnection *db, bool *ok = nullptr);
    qint64 getUnCatsItemsDBArticleCount(bool *ok = nullptr) { return getUnCatsItemsDBArticleCountWithDB(nullptr, ok); }
    qint64 getTrashItemsDBArticleCountWithDB(SqlConnection *db, bool *ok = nullptr);
    qint64 getTrashItemsDBArticleCount(bool *ok = nullptr) { return getTrashItemsDBArticleCountWithDB(nullptr, ok); }

    // ---- Tags ----
    QList<KPLCatTreeItemPtr> getAllItemsTagsCatTreeItem(bool *ok = nullptr);
    QList<KPLDBTag> getAllDbTags(bool *ok = nullptr);

private:
    template <class F>
    auto onConnection(SqlConnection *given, F &&work);
    // Runs `work` in one write transaction on an own connection. With `atomic`, a failed `work`
    // rolls everything back; otherwise what succeeded is kept. Logs a failed write.
    // `error` (may be null) gets the reason of a failure; `work` may set it first to name why it
    // refused.
    template <class F>
    bool writeTransaction(const char *what, bool atomic, F &&work, QString *error = nullptr);
    void addIndexes();
    // A whole category row (insert or save), marking the caches a category write changes.
    bool writeCat(const char *what, const char *sql, const KPLDBCat &cat);
    // One column of one category row, marking the category list before and after the write.
    bool updateCatColumn(const char *what, const char *sql, const char *parameter, qint64 uuid, qint64 value);
    void postCategoryDidChange();

    QList<KPLDBCat> loadCats(SqlConnection &c, bool *ok);
    QList<KPLDBArticle> articleQuery(SqlConnection &c, const QByteArray &sql, qint64 boundState, bool *ok);
    QList<KPLDBArticle> articlesInCats(SqlConnection &c, const QList<qint64> &ids, bool *ok);
    qint64 countQuery(SqlConnection *db, const char *sql, qint64 state, bool *ok);
    // Logs the members of parent loops the first time each is met.
    void reportParentLoops(const QList<qint64> &members);
    static QList<qint64> descendantIds(const QList<KPLDBCat> &cats, qint64 uuid);
    static void fetchArticleCatsMaps(SqlConnection &c, const QHash<qint64, KPLDBCat> &cats,
                                     QHash<qint64, KPLDBLinkNames> &out, bool *ok);
    static void fetchArticleTagsMaps(SqlConnection &c, QHash<qint64, KPLDBLinkNames> &out, bool *ok);
    static QList<KPLDBCat> childCatsOf(const QList<KPLDBCat> &cats, qint64 uuid);
    QList<KPLCatTreeItemPtr> tagItems(bool *ok);

    void markCats();
    void markUUIDCatsMap();
    void markArticleCatsMap();
    void markArticleTagsMap();
    void discardTagsCache();

    // A cache and its dirty flag. `generation` counts the marks; a load that started before a
    // mark installs its result but leaves the flag set, and a load never replaces the result of
    // a load that started later.
    template <class T>
    struct Cached {
        T value{};
        bool dirty = true;
        quint64 generation = 0;
        quint64 installedGeneration = 0;
        quint64 version = 0; // counts installs

        void mark()
        {
            dirty = true;
            ++generation;
        }
    };
    // Returns the cache when it is clean and not empty; else loads it with `load(bool *ok)`
    // outside the lock. A failed load leaves the cache and its flag as they were and returns the
    // former value. `ok` (may be null) tells whether the value is the database's.
    template <class T, class Load>
    T cachedValue(Cached<T> &cache, Load &&load, bool *ok = nullptr);

    const QString m_dbURL;
    const int m_busyTimeoutMs;

    mutable std::mutex m_lock; // guards the caches below
    Cached<QList<KPLDBCat>> m_dbCatsCacheArray;
    QHash<qint64, KPLDBCat> m_dicUUIDCatMaps;
    bool m_isRefetchUUIDCatsMap = true;
    quint64 m_uuidMapCatsVersion = 0;
    Cached<QList<KPLCatTreeItemPtr>> m_catTreeItemCacheArrObj;
    Cached<QHash<qint64, KPLDBLinkNames>> m_dicArticleCatsMaps;
    Cached<QHash<qint64, KPLDBLinkNames>> m_dicArticleTagsMaps;
    Cached<QList<KPLDBTag>> m_allHasArticlesTagsCacheObj;
    QSet<qint64> m_reportedLoopCats; // parent-loop members already logged
};
