/*
 * Reads and writes a note library kept in an SQLite file: categories, articles, tags and the link
 * rows that join them. Writes go through one transaction helper, which can roll a failed job back
 * or keep the parts that worked. Slow reads are kept in caches guarded by one mutex; a write marks
 * the caches it outdates, and the next read loads them again. Category rows are turned into trees
 * by parent id, with parent loops cut so that each walk ends. Methods that accept a connection
 * read the file through it, so a caller inside a transaction can see its own uncommitted rows.
 */
#include "librarydb/KPLDBManager.h"

#include "librarydb/SqlStatement.h"

#include "platform/NotificationCenter.h"

#include <QSet>

#include <functional>

namespace {

// An SQL list of ids: only ever built from integers.
QByteArray idList(const QList<qint64> &ids)
{
    // An empty list gives empty text, and SQLite takes the resulting `IN ()` as matching no row.
    // The reserve is only an estimate that saves reallocations, so longer ids still fit.
    QByteArray text;
    text.reserve(ids.size() * 18);
    for (qint64 id : ids) {
        if (!text.isEmpty()) {
            text += ',';
        }
        // The comma is written before each id but the first, so 5 and 12 become "5,12" with
        // nothing to trim at the end.
        text += QByteArray::number(id);
    }
    return text;
}

// Ids in their first-seen order, each once.
QList<qint64> uniqueIds(const QList<qint64> &ids)
{
    // The set answers whether an id was seen and the list keeps the order, so 7, 3, 7 gives 7, 3.
    QList<qint64> out;
    QSet<qint64> seen;
    for (qint64 id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    }
    return out;
}

// Lets callers pass null when they don't care whether a read worked.
void setOk(bool *ok, bool value)
{
    if (ok) {
        *ok = value;
    }
}

// Keeps an id list within SQLite's statement length.
constexpr qsizetype kIdsPerStatement = 5000;

// Uses the same parameter names as the UPDATE below, so bindCat can fill either. A new column has
// to be added to both statements, to bindCat and to dbCatItemWithResultSet; if one is left out,
// the value is lost on a write or on a read.
const char *const kInsertCatSql =
    "INSERT INTO cat (pid, uuid, name, docName, catType, sort, sortType, siteURL, siteSkinName, "
    "siteLastBuildDate, siteBuildPath, siteFavicon, siteLogo, siteDateFormat, sitePageSize, "
    "siteListTextNum, siteName, siteDes, siteShareCode, siteHeader, siteOther, siteMainMenuData, "
    "siteExtDef, siteExtValue, sitePostExtDef, siteEnableLaTeX, siteEnableChart) VALUES (:pid, :uuid, "
    ":name, :docName, :catType, :sort, :sortType, :siteURL, :siteSkinName, :siteLastBuildDate, "
    ":siteBuildPath, :siteFavicon, :siteLogo, :siteDateFormat, :sitePageSize, :siteListTextNum, "
    ":siteName, :siteDes, :siteShareCode, :siteHeader, :siteOther, :siteMainMenuData, :siteExtDef, "
    ":siteExtValue, :sitePostExtDef, :siteEnableLaTeX, :siteEnableChart)";

// The uuid selects the row and is not itself changed. An UPDATE that matches no row is not an SQL
// error, so saving a category that isn't stored adds nothing.
const char *const kSaveCatSql =
    "UPDATE cat SET pid = :pid, name = :name, docName = :docName, catType = :catType, sort = :sort, "
    "sortType = :sortType, siteURL = :siteURL, siteSkinName = :siteSkinName, "
    "siteLastBuildDate = :siteLastBuildDate, siteBuildPath = :siteBuildPath, "
    "siteFavicon = :siteFavicon, siteLogo = :siteLogo, siteDateFormat = :siteDateFormat, "
    "sitePageSize = :sitePageSize, siteListTextNum = :siteListTextNum, siteName = :siteName, "
    "siteDes = :siteDes, siteShareCode = :siteShareCode, siteHeader = :siteHeader, "
    "siteOther = :siteOther, siteMainMenuData = :siteMainMenuData, siteExtDef = :siteExtDef, "
    "siteExtValue = :siteExtValue, sitePostExtDef = :sitePostExtDef, "
    "siteEnableLaTeX = :siteEnableLaTeX, siteEnableChart = :siteEnableChart WHERE uuid = :uuid";

// Binds by name rather than by position, so the column order of the two statements doesn't matter.
// The two flags are stored as 1 or 0.
void bindCat(SqlStatement &st, const KPLDBCat &c)
{
    st.bind(":pid", c.pid())
        .bind(":uuid", c.uuid())
        .bind(":name", c.name())
        .bind(":docName", c.docName())
        .bind(":catType", qint64(c.catType()))
        .bind(":sort", c.sort())
        .bind(":sortType", qint64(c.sortType()))
        .bind(":siteURL", c.siteURL())
        .bind(":siteSkinName", c.siteSkinName())
        .bind(":siteLastBuildDate", c.siteLastBuildDate())
        .bind(":siteBuildPath", c.siteBuildPath())
        .bind(":siteFavicon", c.siteFavicon())
        .bind(":siteLogo", c.siteLogo())
        .bind(":siteDateFormat", c.siteDateFormat())
        .bind(":sitePageSize", qint64(c.sitePageSize()))
        .bind(":siteListTextNum", qint64(c.siteListTextNum()))
        .bind(":siteName", c.siteName())
        .bind(":siteDes", c.siteDes())
        .bind(":siteShareCode", c.siteShareCode())
        .bind(":siteHeader", c.siteHeader())
        .bind(":siteOther", c.siteOther())
        .bind(":siteMainMenuData", c.siteMainMenuData())
        .bind(":siteExtDef", c.siteExtDef())
        .bind(":siteExtValue", c.siteExtValue())
        .bind(":sitePostExtDef", c.sitePostExtDef())
        .bind(":siteEnableLaTeX", qint64(c.isEnableLaTeX() ? 1 : 0))
        .bind(":siteEnableChart", qint64(c.isEnableChart() ? 1 : 0));
}

// Shares its parameter names with the UPDATE that follows, so bindArticle serves both. Category
// and tag links live in their own tables and are written separately.
const char *const kInsertArticleSql =
    "INSERT INTO article (type, uuid, state, sort, dateAdd, dateModif, dateArt, docName, otherMedia, "
    "buildResource, postExtValue) VALUES (:type, :uuid, :state, :sort, :dateAdd, :dateModif, :dateArt, "
    ":docName, :otherMedia, :buildResource, :postExtValue)";

const char *const kSaveArticleSql =
    "UPDATE article SET type = :type, state = :state, sort = :sort, dateAdd = :dateAdd, "
    "dateModif = :dateModif, dateArt = :dateArt, docName = :docName, otherMedia = :otherMedia, "
    "buildResource = :buildResource, postExtValue = :postExtValue WHERE uuid = :uuid";

// Every parameter named here has to occur in both article statements; the uuid is a new value in
// the INSERT and the row selector in the UPDATE.
void bindArticle(SqlStatement &st, const KPLDBArticle &a)
{
    st.bind(":type", qint64(a.type()))
        .bind(":uuid", a.uuid())
        .bind(":state", qint64(a.state()))
        .bind(":sort", a.sort())
        .bind(":dateAdd", a.dateAdd())
        .bind(":dateModif", a.dateModif())
        .bind(":dateArt", a.dateArt())
        .bind(":docName", a.docName())
        .bind(":otherMedia", a.otherMedia())
        .bind(":buildResource", a.buildResource())
        .bind(":postExtValue", a.postExtValue());
}

// Children of every category, by parent uuid, in list order.
QHash<qint64, QList<qsizetype>> childIndex(const QList<KPLDBCat> &cats)
{
    // Holds positions in `cats`, not records, so the index is good only for the very list it was
    // built from. With 1001 under 0, and 1002 and 1003 under 1001, in that order, it holds 0: [0]
    // and 1001: [1, 2].
    QHash<qint64, QList<qsizetype>> index;
    for (qsizetype i = 0; i < cats.size(); ++i) {
        index[cats[i].pid()].append(i);
    }
    return index;
}

// Copies only what the tree shows. The caller sets the parent and the document count, since
// neither can be told from the record alone.
KPLCatTreeItemPtr nodeForCat(const KPLDBCat &cat)
{
    auto node = std::make_shared<KPLCatTreeItem>();
    node->setName(cat.name());
    node->setCatType(cat.catType());
    node->setUuid(cat.uuid());
    node->setSort(cat.sort());
    node->childrenList();
    return node;
}

} // namespace

// Adds the indexes before the object is used. A failure there doesn't stop the manager from being
// built, because the lookups work without them.
KPLDBManager::KPLDBManager(const QString &dbURL, int busyTimeoutMs)
    : m_dbURL(dbURL), m_busyTimeoutMs(busyTimeoutMs)
{
    addIndexes();
}

// The link tables are looked up by article and by category or tag; these indexes keep those
// lookups from scanning the tables. Older files gain them the first time they are opened.
void KPLDBManager::addIndexes()
{
    // Uses a short-lived connection of its own. `IF NOT EXISTS` lets this run on each start
    // without an error when the indexes are already there.
    SqlConnection c(m_dbURL, m_busyTimeoutMs);
    if (!c.open()) {
        return;
    }
    if (!c.execBatch("CREATE INDEX IF NOT EXISTS cat_article_rid_idx ON cat_article (rid);"
                     "CREATE INDEX IF NOT EXISTS cat_article_aid_idx ON cat_article (aid);"
                     "CREATE INDEX IF NOT EXISTS tag_article_rid_idx ON tag_article (rid);"
                     "CREATE INDEX IF NOT EXISTS tag_article_aid_idx ON tag_article (aid);")) {
        qCWarning(lcLibraryDb, "could not add the link indexes to %s (lookups stay slower)",
                  qPrintable(m_dbURL));
    }
}

// Runs `work` on the caller's connection when there is one, otherwise on a connection opened for
// this call. The own connection is gone once `work` has returned, so its result must hold plain
// values and no statement or reference tied to the connection.
template <class F>
auto KPLDBManager::onConnection(SqlConnection *given, F &&work)
{
    if (given) {
        return work(*given);
    }
    SqlConnection own(m_dbURL, m_busyTimeoutMs);
    own.open();
    return work(own);
}

// Runs `work` in one write transaction. With `atomic` set, a failure undoes everything. Without
// it, the statements that succeeded are still committed, but the result is false, so callers have
// to refresh their caches in both cases. `work` may leave a readable reason in the string behind
// `errorOut`; if it leaves none, the connection's last error is used.
template <class F>
bool KPLDBManager::writeTransaction(const char *what, bool atomic, F &&work, QString *errorOut)
{
    QString refusal;
    // Points to the caller's string or to a local one, so the code below needs no null checks. It
    // is emptied first so that an old message isn't taken for the reason of this failure.
    QString *reason = errorOut ? errorOut : &refusal;
    reason->clear();
    SqlConnection c(m_dbURL, m_busyTimeoutMs);
    // The immediate start takes SQLite's write lock before `work` reads anything, so no other
    // connection can change the rows between its checks and its writes. If it fails, `work`
    // doesn't run at all.
    bool ok = c.open() && c.beginImmediate();
    QString error = ok ? QString() : c.lastError();
    if (ok) {
        ok = work(c);
        if (!ok) {
            error = reason->isEmpty() ? c.lastError() : *reason;
        }
        // The commit is reached when `work` succeeded, and also when it failed with `atomic`
        // false. A commit that fails turns a success into a failure and is rolled back, so that
        // the transaction isn't left open.
        if (!ok && atomic) {
            c.rollback();
        } else if (!c.commit()) {
            error = c.lastError();
            ok = false;
            c.rollback();
        }
    }
    if (!ok) {
        // The statements have logged their own errors; this names what was lost.
        qCWarning(lcLibraryDb, "could not store the %s in %s: %s", what, qPrintable(m_dbURL), qPrintable(error));
    }
    *reason = ok ? QString() : error;
    // On success the reason has been emptied, even if `work` wrote something into it, so callers
    // can read a non-empty text as a failure.
    return ok;
}

// The callers here hold no lock at this point. Keep it so: an observer that reads from this object
// on the same thread would otherwise try to take the plain mutex a second time.
void KPLDBManager::postCategoryDidChange()
{
    NotificationCenter::defaultCenter().post(kKPLLibraryArticleCategoryDidChangeNotification);
}

// Category writes mark the list before and after their statements: a load that ran in between
// read the old rows and must not leave the cache clean.
void KPLDBManager::markCats()
{
    // Takes the lock itself, so it must not be called with m_lock held.
    std::lock_guard<std::mutex> locker(m_lock);
    m_dbCatsCacheArray.mark();
    // The tree cache has a flag of its own, so a list reload in between never keeps an old tree.
    m_catTreeItemCacheArrObj.mark();
}

// This map has a plain flag instead of a generation, because dicUUIDCatMaps rebuilds it from the
// cached category list and needs no database read of its own.
void KPLDBManager::markUUIDCatsMap()
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_isRefetchUUIDCatsMap = true;
}

// The map stores category names beside the ids, so it goes out of date when a category is renamed
// or deleted as well as when an article's links change.
void KPLDBManager::markArticleCatsMap()
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_dicArticleCatsMaps.mark();
}

void KPLDBManager::markArticleTagsMap()
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_dicArticleTagsMaps.mark();
}

// The cached tags are those with at least one document in state 1. Changes of a document's state
// therefore outdate them just as changes of tag links do.
void KPLDBManager::discardTagsCache()
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_allHasArticlesTagsCacheObj.mark();
}

// Returns the cached value if it is clean, otherwise calls `load` and installs what it read. The
// load runs without the lock: the file read doesn't hold up other threads, and a load may itself
// use methods that take the lock, as the one in dicArticleCatsMaps does. Two threads may thus load
// at the same time; the generations settle whose result stays.
template <class T, class Load>
T KPLDBManager::cachedValue(Cached<T> &cache, Load &&load, bool *readOk)
{
    quint64 start;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        // An empty value counts as a miss, so an empty table is read again on each call.
        if (!cache.dirty && !cache.value.isEmpty()) {
            setOk(readOk, true);
            return cache.value;
        }
        // Remembers which state of the data this load will have read, before the lock is let go.
        start = cache.generation;
    }
    bool ok = false;
    T fresh = load(&ok);
    setOk(readOk, ok);
    std::lock_guard<std::mutex> locker(m_lock);
    // A failed read keeps the cache as it was and hands back the old value, which may be empty.
    // The caller can tell this from a good read only by `readOk`.
    if (!ok) {
        return cache.value;
    }
    // A slow load that began at generation 4 must not replace the result of one that began at 5
    // and finished first. The slow caller still gets the rows it read.
    if (start >= cache.installedGeneration) {
        cache.value = fresh;
        cache.installedGeneration = start;
        // dicUUIDCatMaps compares this number to see that the list was replaced since its map was
        // built.
        ++cache.version;
        // If a write moved the generation from 4 to 5 during the load, the value is installed but
        // the cache stays dirty, so the next call reads the file again.
        if (start == cache.generation) {
            cache.dirty = false;
        }
    }
    return fresh;
}

// ---------------------------------------------------------------------------------------------
// Categories

KPLDBCat KPLDBManager::dbCatItemWithResultSet(SqlStatement &rs)
{
    // Reads the current row, so next() must have returned true before. Columns are found by name,
    // which keeps `SELECT *` working whatever their order in the table.
    KPLDBCat c;
    c.setPid(rs.int64("pid"));
    c.setUuid(rs.int64("uuid"));
    c.setName(rs.text("name"));
    c.setDocName(rs.text("docName"));
    c.setCatType(rs.int32("catType"));
    c.setSort(rs.int64("sort"));
    c.setSortType(quint64(rs.int32("sortType")));
    c.setSiteURL(rs.text("siteURL"));
    c.setSiteSkinName(rs.text("siteSkinName"));
    c.setSiteLastBuildDate(rs.int64("siteLastBuildDate"));
    c.setSiteBuildPath(rs.text("siteBuildPath"));
    c.setSiteFavicon(rs.text("siteFavicon"));
    c.setSiteLogo(rs.text("siteLogo"));
    c.setSiteDateFormat(rs.text("siteDateFormat"));
    c.setSitePageSize(rs.int32("sitePageSize"));
    c.setSiteListTextNum(rs.int32("siteListTextNum"));
    c.setSiteName(rs.text("siteName"));
    c.setSiteDes(rs.text("siteDes"));
    c.setSiteShareCode(rs.text("siteShareCode"));
    c.setSiteHeader(rs.text("siteHeader"));
    c.setSiteOther(rs.text("siteOther"));
    c.setSiteMainMenuData(rs.text("siteMainMenuData"));
    c.setSiteExtDef(rs.text("siteExtDef"));
    c.setSiteExtValue(rs.text("siteExtValue"));
    c.setSitePostExtDef(rs.text("sitePostExtDef"));
    c.setIsEnableLaTeX(rs.boolean("siteEnableLaTeX"));
    c.setIsEnableChart(rs.boolean("siteEnableChart"));
    return c;
}

std::optional<KPLDBCat> KPLDBManager::itemDBCatWithUUID(qint64 uuid, bool *ok)
{
    return itemDBCatWithUUID(uuid, static_cast<SqlConnection *>(nullptr), ok);
}

// There are three outcomes: a record, no record with `ok` true when the uuid isn't stored, and no
// record with `ok` false when the read failed. Callers that treat a missing category as deleted
// need to check `ok` first.
std::optional<KPLDBCat> KPLDBManager::itemDBCatWithUUID(qint64 uuid, SqlConnection *db, bool *ok)
{
    return onConnection(db, [&](SqlConnection &c) -> std::optional<KPLDBCat> {
        SqlStatement st(c, "SELECT * FROM cat WHERE uuid=?");
        st.bind(1, uuid);
        const bool found = st.next();
        setOk(ok, !st.failed());
        if (found) {
            return dbCatItemWithResultSet(st);
        }
        return std::nullopt;
    });
}

// Reads past the cache, straight from `c`, which is what the code inside a transaction needs.
// Without an ORDER BY the row order is up to SQLite, so callers that care about order sort the
// list themselves. After an error the rows read so far are returned with `ok` false; `ok` must not
// be null here.
QList<KPLDBCat> KPLDBManager::loadCats(SqlConnection &c, bool *ok)
{
    QList<KPLDBCat> cats;
    SqlStatement st(c, "SELECT * FROM cat ");
    while (st.next()) {
        cats.append(dbCatItemWithResultSet(st));
    }
    *ok = !st.failed();
    return cats;
}

// The connection is used only if the cache has to be loaded. A clean cache answers without looking
// at `db`, so use loadCats where uncommitted changes on that connection must be seen.
QList<KPLDBCat> KPLDBManager::getAllItemsDBCatWithDB(SqlConnection *db, bool *ok)
{
    return cachedValue(m_dbCatsCacheArray, [&](bool *loaded) {
        return onConnection(db, [&](SqlConnection &c) { return loadCats(c, loaded); });
    }, ok);
}

// Builds a uuid lookup from the cached list and keeps it until the list changes. The list is
// fetched before the lock is taken, because fetching it locks the same mutex.
QHash<qint64, KPLDBCat> KPLDBManager::dicUUIDCatMaps(bool *ok)
{
    const QList<KPLDBCat> cats = getAllItemsDBCat(ok);
    std::lock_guard<std::mutex> locker(m_lock);
    // The version test catches writes that mark only the list, such as a new sort value: the
    // reload raises the version and the map is rebuilt without its flag having been set.
    if (m_isRefetchUUIDCatsMap || m_dicUUIDCatMaps.isEmpty()
        || m_uuidMapCatsVersion != m_dbCatsCacheArray.version) {
        QHash<qint64, KPLDBCat> map;
        map.reserve(cats.size());
        for (const KPLDBCat &cat : cats) {
            // If a uuid occurs twice, the later record replaces the earlier one.
            map.insert(cat.uuid(), cat);
        }
        m_dicUUIDCatMaps = map;
        m_uuidMapCatsVersion = m_dbCatsCacheArray.version;
        m_isRefetchUUIDCatsMap = false;
    }
    return m_dicUUIDCatMaps;
}

// With a connection, the map is built from what that connection sees and is not put into the
// cache, since uncommitted rows must not reach other callers.
QHash<qint64, KPLDBCat> KPLDBManager::dicUUIDCatMaps(SqlConnection *db, bool *ok)
{
    if (!db) {
        return dicUUIDCatMaps(ok);
    }
    bool loaded = false;
    const QList<KPLDBCat> cats = loadCats(*db, &loaded);
    setOk(ok, loaded);
    QHash<qint64, KPLDBCat> map;
    map.reserve(cats.size());
    for (const KPLDBCat &cat : cats) {
        map.insert(cat.uuid(), cat);
    }
    return map;
}

// Shared by insert and save, which differ only in the SQL. The caches are marked after a failure
// too, which costs one more read and does no harm.
bool KPLDBManager::writeCat(const char *what, const char *sql, const KPLDBCat &cat)
{
    markCats();
    const bool ok = writeTransaction(what, true, [&](SqlConnection &c) {
        SqlStatement st(c, sql);
        bindCat(st, cat);
        return st.exec();
    });
    markCats();
    // The article map is marked along with the uuid map because a save can change a category's
    // name, and that map holds copies of the names.
    markUUIDCatsMap();
    markArticleCatsMap();
    return ok;
}

bool KPLDBManager::insertItemDBCat(const KPLDBCat &cat)
{
    return writeCat("new category", kInsertCatSql, cat);
}

bool KPLDBManager::saveItemDBCat(const KPLDBCat &cat)
{
    return writeCat("category", kSaveCatSql, cat);
}

// Changes a single column, so other columns keep what is stored even if the caller's copy of the
// record is old. `parameter` must be the name used in `sql`. The map from articles to category
// names is left alone, as the callers change only kind, order and parent.
bool KPLDBManager::updateCatColumn(const char *what, const char *sql, const char *parameter, qint64 uuid,
                                   qint64 value)
{
    markCats();
    const bool ok = writeTransaction(what, true, [&](SqlConnection &c) {
        SqlStatement st(c, sql);
        st.bind(parameter, value).bind(":uuid", uuid);
        return st.exec();
    });
    markCats();
    return ok;
}

bool KPLDBManager::updateDBCatWithCatType(qint64 uuid, qint64 catType)
{
    return updateCatColumn("category kind", "UPDATE cat SET catType = :catType WHERE uuid = :uuid", ":catType",
                           uuid, catType);
}

bool KPLDBManager::updateDBCatWithSort(qint64 uuid, qint64 sort)
{
    return updateCatColumn("category order", "UPDATE cat SET sort = :sort WHERE uuid = :uuid", ":sort", uuid, sort);
}

bool KPLDBManager::updateDBCatWithPID(qint64 uuid, qint64 pid)
{
    const bool ok =
        updateCatColumn("category parent", "UPDATE cat SET pid = :pid WHERE uuid = :uuid", ":pid", uuid, pid);
    postCategoryDidChange();
    return ok;
}

// Writes the new parent to the file first and moves the node in memory only if that worked, so a
// failed write leaves the shown tree as it was.
bool KPLDBManager::updateCatTreeParent(const KPLCatTreeItemPtr &item, const KPLCatTreeItemPtr &parentCat)
{
    if (!item || !parentCat) {
        return false;
    }
    const bool ok = updateDBCatWithPID(item->uuid(), parentCat->uuid());
    if (!ok) {
        return false;
    }
    // The old parent must be read before setParent replaces it. Without the removal, the item
    // would show under both parents.
    if (auto old = item->parent()) {
        KPLTreeItemList &siblings = old->children();
        siblings.removeIf([&](const std::shared_ptr<KPLBaseTreeItem> &n) { return n == item; });
    }
    item->setParent(parentCat);
    KPLTreeItemList &children = parentCat->children();
    // When the old and the new parent are the same, the item was just taken out and is added again
    // at the end of the list.
    if (!children.contains(item)) {
        children.append(item);
    }
    return true;
}

// Gives `uuid` itself first and then everything below it, so the result is never empty. With 1002
// under 1001 and 1003 under 1002, asking for 1001 gives 1001, 1002, 1003. The uuid need not be in
// `cats`.
QList<qint64> KPLDBManager::descendantIds(const QList<KPLDBCat> &cats, qint64 uuid)
{
    QList<KPLCatTreeItemPtr> nodes;
    fetchCatAllChildWithItems(cats, nodes, uuid);
    QList<qint64> ids{uuid};
    for (const auto &node : nodes) {
        ids.append(node->uuid());
    }
    return uniqueIds(ids);
}

// Passes `ok` through; when false, keeps the statement's error as the reason of a failed write.
static bool failedWith(const SqlStatement &st, bool ok, QString &why)
{
    // Keeps the first reason, so a later failure in the same transaction can't hide what went
    // wrong first.
    if (!ok && why.isEmpty()) {
        why = st.errorMessage();
    }
    return ok;
}

// Removes the category, all its sub-categories and their article links in one transaction. The
// articles stay; one that was linked only to deleted categories then turns up among the
// uncategorised ones.
bool KPLDBManager::deleteDBCatAndAllChildItem(qint64 uuid, QString *error)
{
    QString why;
    markCats();
    const bool ok = writeTransaction(
        "category deletion", true,
        [&](SqlConnection &c) {
            bool readOk = true;
            // The list is read inside the transaction and past the cache, so a sub-category added
            // a moment ago by another connection is deleted as well and not left without a parent.
            const QList<KPLDBCat> cats = loadCats(c, &readOk);
            // `why` is still empty here, so writeTransaction falls back on the connection's last
            // error.
            if (!readOk) {
                return false;
            }
            const QByteArray list = idList(descendantIds(cats, uuid));
            SqlStatement catRows(c, "DELETE FROM cat WHERE uuid IN (" + list + ")");
            SqlStatement links(c, "DELETE FROM cat_article WHERE rid IN (" + list + ")");
            // The links are deleted only if the category rows were. Either failure makes the whole
            // deletion roll back.
            return failedWith(catRows, catRows.exec(), why) && failedWith(links, links.exec(), why);
        },
        &why);
    markCats();
    markUUIDCatsMap();
    markArticleCatsMap();
    markArticleTagsMap();
    discardTagsCache();
    if (error) {
        *error = why;
    }
    if (ok) {
        postCategoryDidChange();
    }
    return ok;
}

// Puts the `moved` categories under `parent` with the kind `catType`, then renumbers the
// categories in `order`. All checks come before the first write, and everything runs in one
// transaction, so a refused move changes nothing. The map from articles to category names isn't
// marked, because neither ids nor names change.
bool KPLDBManager::moveDBCats(const QList<qint64> &moved, qint64 parent, qint64 catType, const QList<qint64> &order,
                              QString *error)
{
    markCats();
    QString why;
    // Both names stand for the same string: the checks write their message through `reason`, the
    // statement errors arrive through `why`.
    QString *reason = &why;
    const bool ok = writeTransaction(
        "category move", true,
        [&](SqlConnection &c) {
            bool readOk = true;
            const QList<KPLDBCat> cats = loadCats(c, &readOk);
            if (!readOk) {
                return false;
            }
            // The parent of each stored category. It answers both whether an id exists and how to
            // climb from it towards the top.
            QHash<qint64, qint64> parents;
            for (const KPLDBCat &cat : cats) {
                parents.insert(cat.uuid(), cat.pid());
            }
            const QSet<qint64> movedSet(moved.begin(), moved.end());
            for (qint64 id : moved) {
                if (!parents.contains(id)) {
                    *reason = QStringLiteral("The category %1 no longer exists.").arg(id);
                    return false;
                }
            }
            // A parent deleted since the tree was shown would leave the moved rows out of the tree.
            if (parent != 0 && !parents.contains(parent)) {
                *reason = QStringLiteral("The category %1 no longer exists.").arg(parent);
                return false;
            }
            // Walk up from the new parent; a stored loop ends the walk where it comes back.
            QSet<qint64> seen;
            // If 1003 lies under 1002 and 1002 under 1001, moving 1001 below 1003 climbs 1003,
            // 1002, 1001 and is refused at the last step. A parent that isn't stored yields 0 and
            // ends the climb, as does the top level.
            for (qint64 up = parent; up != 0 && !seen.contains(up); up = parents.value(up, 0)) {
                if (movedSet.contains(up)) {
                    *reason = QStringLiteral("A category can't move into itself or one of its sub-categories.");
                    return false;
                }
                seen.insert(up);
            }
            SqlStatement move(c, "UPDATE cat SET pid = :pid, catType = :catType WHERE uuid = :uuid");
            for (qint64 id : moved) {
                // The statement is prepared once and reused, so it has to be reset before new
                // values are bound.
                move.reset();
                move.bind(":pid", parent).bind(":catType", catType).bind(":uuid", id);
                if (!failedWith(move, move.exec(), why)) {
                    return false;
                }
            }
            SqlStatement renumber(c, "UPDATE cat SET sort = :sort WHERE uuid = :uuid");
            qint64 sort = 80;
            for (qint64 id : order) {
                // Ids up to 999 are passed over and use up no sort value: the order 5, 1001, 1002
                // gives 1001 the value 80 and 1002 the value 81.
                if (id <= 999) {
                    continue;
                }
                renumber.reset();
                renumber.bind(":sort", sort++).bind(":uuid", id);
                if (!failedWith(renumber, renumber.exec(), why)) {
                    return false;
                }
            }
            return true;
        },
        reason);
    markCats();
    markUUIDCatsMap();
    if (error) {
        *error = why;
    }
    if (ok) {
        postCategoryDidChange();
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Tree and counts

namespace {

// Builds tree nodes from the category list, placing each uuid once: a parent chain that loops
// never reaches the roots, and a loop below a placed category is cut where it comes back.
class CatTreeBuilder
{
public:
    // The index is built once here and serves every walk. The builder keeps only a reference to
    // `items`, so the list must outlive it and must not change meanwhile.
    explicit CatTreeBuilder(const QList<KPLDBCat> &items) : m_items(items), m_index(childIndex(items)) {}

    // Appends to `into` a node for every unplaced record whose pid is `pid`, each with its subtree.
    void walk(const KPLCatTreeItemPtr &up, KPLTreeItemList &into, qint64 pid)
    {
        // A `pid` without children gives an empty list, which is what ends the recursion on a
        // leaf.
        const QList<qsizetype> kids = m_index.value(pid);
        for (qsizetype i : kids) {
            const KPLDBCat &cat = m_items[i];
            if (m_placed.contains(cat.uuid())) {
                continue;
            }
            // Marked before going down, so a record that leads back to this one finds it placed
            // and the recursion ends.
            m_placed.insert(cat.uuid());
            auto node = nodeForCat(cat);
            // Top-level nodes are built with a null `up` and get no parent.
            if (up) {
                node->setParent(up);
            }
            into.append(node);
            walk(node, node->children(), cat.uuid());
        }
    }

    // The records left out so far that lie on a parent loop, in list order.
    QList<qsizetype> unplacedLoopMembers() const
    {
        // Call this after the walk from the top level; before it, nothing is placed and every loop
        // check would run on records that belong in the tree anyway.
        QHash<qint64, qint64> parentOf;
        for (const KPLDBCat &cat : m_items) {
            parentOf.insert(cat.uuid(), cat.pid());
        }
        QList<qsizetype> members;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const qint64 start = m_items[i].uuid();
            if (m_placed.contains(start)) {
                continue;
            }
            // On a loop when following the parents leads back to the start.
            QSet<qint64> seen;
            // Say 1001 and 1002 are each other's parent and 1003 hangs below 1001. From 1001 the
            // climb goes to 1002 and back to 1001, so it is a member. From 1003 it goes 1001,
            // 1002, 1001 and stops at the repeated id without meeting 1003, so 1003 is not. A
            // parent that isn't in the list ends the climb too, so orphans are not reported.
            for (qint64 at = parentOf.value(start, 0); parentOf.contains(at) && !seen.contains(at);
                 at = parentOf.value(at)) {
                if (at == start) {
                    members.append(i);
                    break;
                }
                seen.insert(at);
            }
        }
        return members;
    }

    // Shows the given records at the top level, each with the subtree that hangs below it, the
    // other loop members not among their children.
    void appendAsRoots(const QList<qsizetype> &members, KPLTreeItemList &roots)
    {
        // All members are marked before any subtree is built. Otherwise the walk below the first
        // member would swallow the second: with 1001 and 1002 in a loop and 1003 below 1001, the
        // result is two roots, and only 1001 has a child, 1003.
        for (qsizetype i : members) {
            m_placed.insert(m_items[i].uuid());
        }
        for (qsizetype i : members) {
            auto node = nodeForCat(m_items[i]);
            roots.append(node);
            walk(node, node->children(), m_items[i].uuid());
        }
    }

private:
    // A reference, not a copy; m_index holds positions in this list.
    const QList<KPLDBCat> &m_items;
    QHash<qint64, QList<qsizetype>> m_index;
    // Shared by all walks of one builder, which is what keeps a category from being shown in two
    // places.
    QSet<qint64> m_placed;
};

} // namespace

// `level` is the uuid whose children are wanted, not a depth; 0 stands for the top level. Members
// of a parent loop are simply not reached from the top; getAllItemDBCatTreeWithDB is the method
// that adds them.
void KPLDBManager::createCatTreeWithItems(const QList<KPLDBCat> &items, const KPLCatTreeItemPtr &parent,
                                          KPLTreeItemList &arr, qint64 level)
{
    CatTreeBuilder(items).walk(parent, arr, level);
}

// Warns about each category once for the life of this object, since the tree may be rebuilt often.
// The ids are gathered under the lock and logged after it is released.
void KPLDBManager::reportParentLoops(const QList<qint64> &members)
{
    QStringList fresh;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        for (qint64 uuid : members) {
            if (!m_reportedLoopCats.contains(uuid)) {
                m_reportedLoopCats.insert(uuid);
                fresh.append(QString::number(uuid));
            }
        }
    }
    if (!fresh.isEmpty()) {
        qCWarning(lcLibraryDb, "categories %s of %s are their own ancestors; they are shown at the top level",
                  qPrintable(fresh.join(QStringLiteral(", "))), qPrintable(m_dbURL));
    }
}

// Collects everything below `level`, which is a uuid, as a flat list: a category comes before its
// own children, and siblings keep the order of `items`. The nodes get neither parent nor children.
// If 1001 has children 1002 and 1004 and 1002 has child 1003, the result for 1001 is 1002, 1003,
// 1004.
void KPLDBManager::fetchCatAllChildWithItems(const QList<KPLDBCat> &items, QList<KPLCatTreeItemPtr> &arr,
                                             qint64 level)
{
    const auto index = childIndex(items);
    // The start counts as placed, so a loop that leads back to it can't list it among its own
    // descendants.
    QSet<qint64> placed{level};
    // A std::function, because a plain lambda can't call itself by name. It captures by reference
    // and is used only within this call.
    std::function<void(qint64)> walk = [&](qint64 pid) {
        const QList<qsizetype> kids = index.value(pid);
        for (qsizetype i : kids) {
            const KPLDBCat &cat = items[i];
            if (placed.contains(cat.uuid())) {
                continue;
            }
            placed.insert(cat.uuid());
            auto node = std::make_shared<KPLCatTreeItem>();
            node->setName(cat.name());
            node->setCatType(cat.catType());
            node->setUuid(cat.uuid());
            node->setSort(cat.sort());
            arr.append(node);
            walk(cat.uuid());
        }
    };
    walk(level);
}

// The records below `uuid`, depth first, siblings ascending by sort.
QList<KPLDBCat> KPLDBManager::childCatsOf(const QList<KPLDBCat> &cats, qint64 uuid)
{
    // Sorting the whole list first is enough: the child index keeps list order, so each group of
    // siblings comes out sorted. The stable sort leaves equal sort values in the order they had.
    QList<KPLDBCat> sorted = cats;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const KPLDBCat &a, const KPLDBCat &b) { return a.sort() < b.sort(); });
    QList<KPLCatTreeItemPtr> nodes;
    fetchCatAllChildWithItems(sorted, nodes, uuid);
    // Leads from a node back to its full record. The nodes were made from this same sorted list,
    // so each lookup finds an entry.
    QHash<qint64, qsizetype> at;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        at.insert(sorted[i].uuid(), i);
    }
    QList<KPLDBCat> out;
    out.reserve(nodes.size());
    for (const auto &node : nodes) {
        out.append(sorted[at.value(node->uuid())]);
    }
    return out;
}

// With a connection the records are read through it and not from the cache, which matters to a
// caller that has just changed categories in its own transaction.
QList<KPLDBCat> KPLDBManager::allDBCatChildItemsWidthCatUUID(qint64 uuid, SqlConnection *db, bool *ok)
{
    if (!db) {
        return allDBCatChildItemsWidthCatUUID(uuid, ok);
    }
    bool loaded = false;
    const QList<KPLDBCat> cats = loadCats(*db, &loaded);
    setOk(ok, loaded);
    return childCatsOf(cats, uuid);
}

// The cached variant, with the same order as childCatsOf: depth first, siblings ascending by sort.
QList<KPLDBCat> KPLDBManager::allDBCatChildItemsWidthCatUUID(qint64 uuid, bool *ok)
{
    QList<KPLDBCat> sorted = getAllItemsDBCat(ok);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const KPLDBCat &a, const KPLDBCat &b) { return a.sort() < b.sort(); });
    QList<KPLCatTreeItemPtr> nodes;
    fetchCatAllChildWithItems(sorted, nodes, uuid);
    const QHash<qint64, KPLDBCat> map = dicUUIDCatMaps();
    QList<KPLDBCat> out;
    for (const auto &node : nodes) {
        // The list and the map are fetched one after the other, and the categories may be reloaded
        // in between. An id that the map no longer has is looked up in the file, and left out if
        // it is gone there too.
        auto it = map.constFind(node->uuid());
        if (it != map.cend()) {
            out.append(*it);
        } else if (auto cat = itemDBCatWithUUID(node->uuid())) {
            out.append(*cat);
        }
    }
    return out;
}

namespace {

// Links per category (or tag) whose document exists and is in state 1: `linkTable` is
// cat_article or tag_article. Document uuids are unique, so this equals joining each link to its
// document; two plain scans are several times faster than that join on a large library.
QHash<qint64, qint64> linkCounts(SqlConnection &c, const char *linkTable, bool *ok = nullptr)
{
    // Both scans read one snapshot of the file.
    const bool snapshot = c.execBatch("SAVEPOINT link_counts");
    // Only categories or tags with at least one counted link get an entry, so readers use
    // value(id, 0). If articles 7 and 8 are in state 1 and the links are 1001-7, 1001-9 and
    // 1002-8, the result is 1001: 1 and 1002: 1.
    QHash<qint64, qint64> counts;
    bool scanned = false;
    {
        // The inner block ends the lifetime of both statements before the savepoint is released
        // below.
        QSet<qint64> normal;
        SqlStatement articles(c, "SELECT uuid FROM article WHERE state=1 AND uuid IS NOT NULL");
        while (articles.next()) {
            normal.insert(articles.int64(0));
        }
        SqlStatement links(c, QByteArray("SELECT rid, aid FROM ") + linkTable + " WHERE aid IS NOT NULL");
        while (links.next()) {
            if (normal.contains(links.int64(1))) {
                ++counts[links.int64(0)];
            }
        }
        scanned = !articles.failed() && !links.failed();
    }
    // A savepoint nests in a transaction the caller may already have open, where a plain BEGIN
    // would fail. If the release fails, rolling back to it first lets it be released after all;
    // only reads ran inside, so nothing is lost.
    if (snapshot && !c.execBatch("RELEASE link_counts")) {
        c.execBatch("ROLLBACK TO link_counts; RELEASE link_counts");
    }
    // Half-read counts would look like real ones, so a failed scan gives none.
    if (!scanned) {
        counts.clear();
    }
    if (ok) {
        *ok = scanned;
    }
    return counts;
}

} // namespace

QHash<qint64, qint64> KPLDBManager::dicCatUUIDArticleCountMapWithDB(SqlConnection *db, bool *ok)
{
    return onConnection(db, [&](SqlConnection &c) { return linkCounts(c, "cat_article", ok); });
}

namespace {

// Own count plus the counts of every descendant in the category list, for every category.
// Categories in `roots` (parent-loop members shown at the top level) count only for themselves.
struct SubtreeCounter {
    // The first three fields are references, so the index, list and counts must outlive the
    // counter. The index has to be built from this same list.
    const QHash<qint64, QList<qsizetype>> &index;
    const QList<KPLDBCat> &cats;
    const QHash<qint64, qint64> &map;
    QSet<qint64> roots = {};

    // Adds up link counts, so an article linked to a category and also to its sub-category counts
    // twice in the parent. `seen` makes sure that a category adds its count once and that a loop
    // ends.
    qint64 descendantsSum(qint64 uuid, QSet<qint64> &seen) const
    {
        qint64 sum = 0;
        const QList<qsizetype> kids = index.value(uuid);
        for (qsizetype i : kids) {
            const qint64 child = cats[i].uuid();
            // A loop member is shown as a root of its own, so it must not be added again to
            // another root from which the stored parents would reach it.
            if (seen.contains(child) || roots.contains(child)) {
                continue;
            }
            seen.insert(child);
            sum += map.value(child, 0) + descendantsSum(child, seen);
        }
        return sum;
    }

    void apply(const KPLCatTreeItemPtr &item) const
    {
        // Each item starts with a fresh set holding only itself. With own counts of 2 for 1001, 3
        // for its child 1002 and 1 for the grandchild 1003, the nodes get 6, 4 and 1.
        QSet<qint64> seen{item->uuid()};
        item->setItemCount(map.value(item->uuid(), 0) + descendantsSum(item->uuid(), seen));
        for (const auto &child : item->childNodes()) {
            apply(child);
        }
    }
};

} // namespace

// Refreshes the counts of an existing tree in place from counts fetched earlier. The sums follow
// the stored category list and not the nodes, so they are right even if the tree given is only a
// part of it.
void KPLDBManager::updateCatArticleCountWithMap(const QHash<qint64, qint64> &map,
                                                const KPLCatTreeItemPtr &catTreeItem)
{
    if (!catTreeItem) {
        return;
    }
    const QList<KPLDBCat> cats = getAllItemsDBCat();
    const auto index = childIndex(cats);
    SubtreeCounter{index, cats, map}.apply(catTreeItem);
}

// Builds the full tree with counts. `ok` is true only if both the categories and the counts could
// be read; otherwise the tree may be incomplete or show zeros. The order matters: the normal tree
// comes first, then the loop members that it left out, and the counts last, once all children are
// in place.
QList<KPLCatTreeItemPtr> KPLDBManager::getAllItemDBCatTreeWithDB(SqlConnection *db, bool *ok)
{
    bool catsOk = false;
    bool countsOk = false;
    const QList<KPLDBCat> cats = getAllItemsDBCatWithDB(db, &catsOk);
    const QHash<qint64, qint64> counts = dicCatUUIDArticleCountMapWithDB(db, &countsOk);
    setOk(ok, catsOk && countsOk);
    KPLTreeItemList roots;
    CatTreeBuilder builder(cats);
    builder.walk(nullptr, roots, 0);
    const QList<qsizetype> loop = builder.unplacedLoopMembers();
    QSet<qint64> loopRoots;
    // Loops come only from inconsistent rows. Without this step the categories in them, with
    // everything below, would be missing from the tree.
    if (!loop.isEmpty()) {
        QList<qint64> uuids;
        for (qsizetype i : loop) {
            uuids.append(cats[i].uuid());
            loopRoots.insert(cats[i].uuid());
        }
        reportParentLoops(uuids);
        builder.appendAsRoots(loop, roots);
    }
    const auto index = childIndex(cats);
    // Takes the loop members along, so that their counts aren't added to each other.
    const SubtreeCounter counter{index, cats, counts, loopRoots};
    QList<KPLCatTreeItemPtr> out;
    out.reserve(roots.size());
    for (const auto &root : roots) {
        auto node = KPLCatTreeItem::fromItem(root);
        counter.apply(node);
        out.append(node);
    }
    return out;
}

// Only ever sets the result to true, so the caller must start it at false. The whole subtree is
// visited even after a match.
void KPLDBManager::checkTheCatUUID(qint64 uuid, const KPLCatTreeItemPtr &topCatTree, bool *isHave)
{
    if (!topCatTree || !isHave) {
        return;
    }
    if (topCatTree->uuid() == uuid) {
        *isHave = true;
    }
    for (const auto &child : topCatTree->childNodes()) {
        checkTheCatUUID(uuid, child, isHave);
    }
}

// Leaves `outItem` untouched when nothing matches, so start it at null to be able to tell.
void KPLDBManager::fetchTreeItemWithCatUUID(qint64 uuid, const KPLCatTreeItemPtr &topCatTree,
                                            KPLCatTreeItemPtr *outItem)
{
    if (!topCatTree || !outItem) {
        return;
    }
    if (topCatTree->uuid() == uuid) {
        *outItem = topCatTree;
    }
    for (const auto &child : topCatTree->childNodes()) {
        fetchTreeItemWithCatUUID(uuid, child, outItem);
    }
}

// Also reports true when `theChild` is `cat` itself, as the comparison begins with the top node.
// Nodes are compared by uuid, so two different trees may be used.
void KPLDBManager::checkCatIsHasChildWithCat(const KPLCatTreeItemPtr &cat, const KPLCatTreeItemPtr &theChild,
                                             bool *isHas)
{
    if (!cat || !theChild || !isHas) {
        return;
    }
    if (cat->uuid() == theChild->uuid()) {
        *isHas = true;
    }
    for (const auto &child : cat->childNodes()) {
        checkCatIsHasChildWithCat(child, theChild, isHas);
    }
}

// Finds the root above a category, or the category itself if it is a root; null if the uuid isn't
// in the tree. The returned node is shared with the cache, so changing it changes what later
// callers get. Document writes don't mark this cache, so take the position from these nodes and
// not the counts.
KPLCatTreeItemPtr KPLDBManager::topCatByCatUUID(qint64 uuid)
{
    const QList<KPLCatTreeItemPtr> tree = cachedValue(m_catTreeItemCacheArrObj, [&](bool *ok) {
        return getAllItemDBCatTree(ok);
    });
    for (const auto &root : tree) {
        // Reset for each root, because checkTheCatUUID doesn't set it back to false.
        bool isHave = false;
        checkTheCatUUID(uuid, root, &isHave);
        if (isHave) {
            return root;
        }
    }
    return nullptr;
}

// Appends the ancestors of a category, nearest first. A caller that already holds the root can
// pass it and save the search; with null it is looked up. Nothing is appended if the category
// isn't in the tree.
void KPLDBManager::allDBCatParentItemsWithCatUUID(qint64 uuid, KPLCatTreeItemPtr topCatTree, QList<KPLDBCat> *arr)
{
    if (!topCatTree) {
        topCatTree = topCatByCatUUID(uuid);
    }
    if (!topCatTree) {
        return;
    }
    KPLCatTreeItemPtr node;
    fetchTreeItemWithCatUUID(uuid, topCatTree, &node);
    if (!node) {
        return;
    }
    allParentDBCatItemsWithTreeItem(node, arr);
}

void KPLDBManager::allParentDBCatItemsWithTreeItem(const KPLCatTreeItemPtr &item, QList<KPLDBCat> *arr)
{
    if (!item) {
        return;
    }
    // The map is fetched at the first ancestor that needs it, so an item without a parent costs no
    // read.
    QHash<qint64, KPLDBCat> map;
    bool haveMap = false;
    QSet<const KPLCatTreeItem *> visited;
    // Starts at the parent, so the item itself isn't listed. The visited set ends the climb should
    // the nodes form a loop.
    for (KPLCatTreeItemPtr parent = item->parent(); parent && !visited.contains(parent.get());
         parent = parent->parent()) {
        visited.insert(parent.get());
        const qint64 type = parent->catType();
        // Only these three kinds count as ancestors. The first node of another kind ends the
        // climb, even if a matching one lies above it.
        if (type != KPLCatTypeSubCategory && type != KPLCatTypeSite && type != KPLCatTypeGeneral) {
            break;
        }
        if (!arr) {
            continue;
        }
        if (!haveMap) {
            map = dicUUIDCatMaps();
            haveMap = true;
        }
        auto it = map.constFind(parent->uuid());
        if (it != map.cend()) {
            arr->append(*it);
        } else if (auto cat = itemDBCatWithUUID(parent->uuid())) {
            arr->append(*cat);
        }
    }
}

// Looks for the name in `uuid` and in everything below its top-level category, in categories by
// name or docName and in linked articles by docName. It says true from two matches on: a single
// one is accepted, so one category and one article of that name give true, and either alone gives
// false.
bool KPLDBManager::checkDBCatDocNameIsExist(const QString &name, qint64 uuid)
{
    // If the category isn't in the tree, the search covers only the category and what lies below
    // it.
    const KPLCatTreeItemPtr top = topCatByCatUUID(uuid);
    const qint64 topUuid = top ? top->uuid() : uuid;
    QList<qint64> ids{uuid};
    QList<KPLCatTreeItemPtr> nodes;
    fetchCatAllChildWithItems(getAllItemsDBCat(), nodes, topUuid);
    for (const auto &node : nodes) {
        ids.append(node->uuid());
    }
    const QByteArray list = idList(uniqueIds(ids));
    return onConnection(nullptr, [&](SqlConnection &c) {
        qint64 count = 0;
        // `?1` stands in two places, so one bind fills both, and a row whose name and docName both
        // match still counts once. NOCASE ignores case for ASCII letters only.
        SqlStatement cats(c, "SELECT COUNT(*) FROM cat WHERE uuid IN(" + list
                                 + ") AND (docName = ?1 COLLATE NOCASE OR name = ?1 COLLATE NOCASE)");
        cats.bind(1, name);
        if (cats.next()) {
            count += cats.int64(0);
        }
        // Two category matches settle the answer and spare the article query.
        if (count >= 2) {
            return true;
        }
        SqlStatement articles(c, "SELECT COUNT(*) FROM article WHERE uuid IN( SELECT DISTINCT aid FROM "
                                 "cat_article WHERE rid IN (" + list + ")) AND docName = ? COLLATE NOCASE");
        articles.bind(1, name);
        if (articles.next()) {
            count += articles.int64(0);
        }
        return count >= 2;
    });
}

// ---------------------------------------------------------------------------------------------
// Articles

KPLDBArticle KPLDBManager::dbArticleItemWithResultSet(SqlStatement &rs)
{
    // Needs a current row, like its counterpart for categories, and finds the columns by name.
    KPLDBArticle a;
    a.setUuid(rs.int64("uuid"));
    a.setSort(rs.int64("sort"));
    a.setDateAdd(rs.int64("dateAdd"));
    a.setDateModif(rs.int64("dateModif"));
    a.setDateArt(rs.int64("dateArt"));
    a.setType(rs.int32("type"));
    a.setState(rs.int32("state"));
    a.setDocName(rs.text("docName"));
    a.setOtherMedia(rs.text("otherMedia"));
    a.setBuildResource(rs.text("buildResource"));
    a.setPostExtValue(rs.text("postExtValue"));
    return a;
}

std::optional<KPLDBArticle> KPLDBManager::itemDBArticleWithUUID(qint64 uuid)
{
    SqlConnection c(m_dbURL, m_busyTimeoutMs);
    c.open();
    return itemDBArticleWithUUID(uuid, &c);
}

// Unlike most methods here that take a connection, this one opens none when `db` is null: it
// returns nothing with `ok` false. No article with `ok` true means that the uuid isn't stored.
std::optional<KPLDBArticle> KPLDBManager::itemDBArticleWithUUID(qint64 uuid, SqlConnection *db, bool *ok)
{
    setOk(ok, false);
    if (!db) {
        return std::nullopt;
    }
    SqlStatement st(*db, "SELECT * FROM article WHERE uuid=?");
    st.bind(1, uuid);
    const bool found = st.next();
    setOk(ok, !st.failed());
    if (found) {
        return dbArticleItemWithResultSet(st);
    }
    return std::nullopt;
}

bool KPLDBManager::insertItemDBArticle(const KPLDBArticle &article)
{
    return writeTransaction("new document", true, [&](SqlConnection &c) {
        SqlStatement st(c, kInsertArticleSql);
        bindArticle(st, article);
        return st.exec();
    });
}

// Runs on the caller's connection and neither begins nor commits, so several inserts can share one
// transaction. The caller has to act on a false result, as nothing is rolled back here.
bool KPLDBManager::insertItemDBArticle(const KPLDBArticle &article, SqlConnection *db)
{
    if (!db) {
        return false;
    }
    SqlStatement st(*db, kInsertArticleSql);
    bindArticle(st, article);
    const bool ok = st.exec();
    if (!ok) {
        qCWarning(lcLibraryDb, "new document %lld was not stored in %s", article.uuid(), qPrintable(m_dbURL));
    }
    return ok;
}

bool KPLDBManager::saveItemDBArticle(const KPLDBArticle &article)
{
    return writeTransaction("document", true, [&](SqlConnection &c) {
        SqlStatement st(c, kSaveArticleSql);
        bindArticle(st, article);
        return st.exec();
    });
}

// The state decides whether an article is counted, so the tag cache is dropped and the category
// views are told, although no link has changed.
bool KPLDBManager::updateDBArticleWithState(qint64 uuid, qint64 state)
{
    const bool ok = writeTransaction("document state", true, [&](SqlConnection &c) {
        SqlStatement st(c, "UPDATE article SET state = :state WHERE uuid = :uuid");
        st.bind(":state", state).bind(":uuid", uuid);
        return st.exec();
    });
    discardTagsCache();
    postCategoryDidChange();
    return ok;
}

bool KPLDBManager::updateDBArticleWithSort(qint64 uuid, qint64 sort)
{
    return writeTransaction("document order", true, [&](SqlConnection &c) {
        SqlStatement st(c, "UPDATE article SET sort = :sort WHERE uuid = :uuid");
        st.bind(":sort", sort).bind(":uuid", uuid);
        return st.exec();
    });
}

// Deletes the article together with its category links, so no link is left pointing to a missing
// article. Both statements run even if the first fails; the transaction then rolls back as a
// whole.
bool KPLDBManager::deleteDBArticle(qint64 uuid)
{
    const bool ok = writeTransaction("document deletion", true, [&](SqlConnection &c) {
        SqlStatement article(c, "DELETE FROM article WHERE uuid=?");
        article.bind(1, uuid);
        const bool articleOk = article.exec();
        SqlStatement links(c, "DELETE FROM cat_article WHERE aid=?");
        links.bind(1, uuid);
        return links.exec() && articleOk;
    });
    markArticleCatsMap();
    markArticleTagsMap();
    discardTagsCache();
    return ok;
}

// Lists the link rows as stored, without checking that the categories exist, so a link to a
// deleted category is included and can be removed by the caller.
static QList<qint64> catIdsOfArticle(SqlConnection &c, qint64 uuid, bool *ok = nullptr)
{
    QList<qint64> ids;
    SqlStatement st(c, "SELECT rid FROM cat_article WHERE aid=?");
    st.bind(1, uuid);
    while (st.next()) {
        ids.append(st.int64(0));
    }
    if (ok) {
        *ok = !st.failed();
    }
    return ids;
}

QList<qint64> KPLDBManager::articleCatsIIDSByArticleUUID(qint64 uuid, bool *ok)
{
    return onConnection(nullptr, [&](SqlConnection &c) { return catIdsOfArticle(c, uuid, ok); });
}

// Makes the article's category links exactly `catIIDS` on `c` (adds the missing, removes the
// others); false when a statement failed.
static bool setArticleCats(SqlConnection &c, qint64 uuid, const QList<qint64> &catIIDS)
{
    bool allOk = true;
    // Without a reliable list of current links the difference would be wrong and could insert
    // links twice, so nothing is written after a failed read.
    const QList<qint64> current = catIdsOfArticle(c, uuid, &allOk);
    if (!allOk) {
        return false;
    }
    // Only the difference is written: with links to 1 and 2 and a request for 2 and 3, the link to
    // 1 goes, the one to 3 is added and the one to 2 keeps its row. An empty request removes every
    // link.
    QList<qint64> toAdd;
    for (qint64 id : catIIDS) {
        if (!current.contains(id)) {
            toAdd.append(id);
        }
    }
    QList<qint64> toRemove;
    for (qint64 id : current) {
        if (!catIIDS.contains(id)) {
            toRemove.append(id);
        }
    }
    if (!toRemove.isEmpty()) {
        SqlStatement st(c, "DELETE FROM cat_article WHERE aid=? AND rid IN (" + idList(toRemove) + ")");
        st.bind(1, uuid);
        // exec() stands first so that it runs even after an earlier failure; the other way round,
        // `&&` would skip it.
        allOk = st.exec() && allOk;
    }
    if (!toAdd.isEmpty()) {
        SqlStatement st(c, "INSERT INTO cat_article (aid, rid) VALUES (?, ?)");
        for (qint64 id : toAdd) {
            st.reset();
            st.bind(1, uuid).bind(2, id);
            allOk = st.exec() && allOk;
        }
    }
    return allOk;
}

bool KPLDBManager::updateDBArticleWithCatIIDS(qint64 uuid, const QList<qint64> &catIIDS)
{
    // Not atomic: links that could be written are kept although another failed. Some rows may
    // therefore have changed even when this returns false, which is why the cache is marked and
    // the notification posted in either case.
    const bool ok = writeTransaction("document categories", false,
                                     [&](SqlConnection &c) { return setArticleCats(c, uuid, catIIDS); });
    markArticleCatsMap();
    postCategoryDidChange();
    return ok;
}

// The article and its links are stored together or not at all, so a failed link leaves no
// uncategorised article behind. On failure nothing has changed, so caches and observers are left
// alone.
bool KPLDBManager::insertItemDBArticleWithCatIIDS(const KPLDBArticle &article, const QList<qint64> &catIIDS)
{
    const bool ok = writeTransaction("new document", true, [&](SqlConnection &c) {
        SqlStatement st(c, kInsertArticleSql);
        bindArticle(st, article);
        return st.exec() && (catIIDS.isEmpty() || setArticleCats(c, article.uuid(), catIIDS));
    });
    if (ok && !catIIDS.isEmpty()) {
        markArticleCatsMap();
        postCategoryDidChange();
    }
    return ok;
}

// Stores the result of a reordering in one transaction. In each entry the sort value and the
// category list are optional, and what isn't set stays as stored. A list that is set but empty
// removes all links of the article.
bool KPLDBManager::updateDBArticlesOrder(const QList<ArticleOrderWrite> &writes)
{
    bool changedCats = false;
    const bool ok = writeTransaction("document order", true, [&](SqlConnection &c) {
        SqlStatement sort(c, "UPDATE article SET sort = :sort WHERE uuid = :uuid");
        for (const ArticleOrderWrite &write : writes) {
            if (write.catIIDS) {
                // Noted when a list was given, whether or not it differs from the stored links, so
                // the refresh below may run without need but isn't missed.
                changedCats = true;
                if (!setArticleCats(c, write.uuid, *write.catIIDS)) {
                    return false;
                }
            }
            if (write.sort) {
                sort.reset();
                sort.bind(":sort", *write.sort).bind(":uuid", write.uuid);
                if (!sort.exec()) {
                    return false;
                }
            }
        }
        return true;
    });
    if (ok && changedCats) {
        markArticleCatsMap();
        postCategoryDidChange();
    }
    return ok;
}

// Makes the links of document `uuid` equal to `wanted`, given its current links.
static bool writeCatLinks(SqlConnection &c, qint64 uuid, const QList<qint64> &current, const QList<qint64> &wanted,
                          QString &why)
{
    // Stops at the first failure and keeps its reason, where setArticleCats goes on. That suits
    // the caller, whose transaction is undone anyway.
    QList<qint64> toRemove;
    for (qint64 id : current) {
        if (!wanted.contains(id)) {
            toRemove.append(id);
        }
    }
    if (!toRemove.isEmpty()) {
        SqlStatement st(c, "DELETE FROM cat_article WHERE aid=? AND rid IN (" + idList(toRemove) + ")");
        st.bind(1, uuid);
        if (!failedWith(st, st.exec(), why)) {
            return false;
        }
    }
    SqlStatement add(c, "INSERT INTO cat_article (aid, rid) VALUES (?, ?)");
    for (qint64 id : wanted) {
        if (current.contains(id)) {
            continue;
        }
        add.reset();
        add.bind(1, uuid).bind(2, id);
        if (!failedWith(add, add.exec(), why)) {
            return false;
        }
    }
    return true;
}

// Applies a drop of documents onto a category or the trash in one transaction. Into the trash only
// the state changes, and the category links stay. Out of the trash the state returns to normal and
// the target is added to the links. Otherwise the operation decides about the links. Returns
// nothing on failure; `error` then holds the reason.
std::optional<KPLDocumentDropResult> KPLDBManager::dropDBArticles(const KPLDocumentDrop &drop, QString *error)
{
    KPLDocumentDropResult result;
    QString why;
    const bool toTrash = drop.target == KPLCatTypeTrash;
    const bool ok = writeTransaction(
        "dropped documents", true,
        [&](SqlConnection &c) {
            result = {};
            if (!toTrash) {
                SqlStatement target(c, "SELECT 1 FROM cat WHERE uuid=?");
                target.bind(1, drop.target);
                // A missing row means that the category was deleted since the drop began, which
                // deserves its own message. After a read error `why` stays empty and the
                // connection's error is used instead.
                if (!target.next()) {
                    if (!target.failed()) {
                        why = QStringLiteral("The category %1 no longer exists.").arg(drop.target);
                    }
                    return false;
                }
            }
            SqlStatement exists(c, "SELECT 1 FROM article WHERE uuid=?");
            SqlStatement state(c, "UPDATE article SET state = :state WHERE uuid = :uuid");
            for (const auto &[uuid, droppedState] : drop.documents) {
                // An id of 0 and documents that no longer exist are skipped and not counted, so
                // one stale entry doesn't spoil the whole drop.
                if (uuid == 0) {
                    continue;
                }
                exists.reset();
                exists.bind(1, uuid);
                if (!exists.next()) {
                    if (exists.failed()) {
                        return false;
                    }
                    continue;
                }
                // Ends the one-row read before the same article is updated; the statement stays
                // ready for the next document.
                exists.reset();
                if (toTrash || droppedState == KPLArticleStateTrash) {
                    state.reset();
                    state.bind(":state", toTrash ? qint64(KPLArticleStateTrash) : qint64(KPLArticleStateNormal))
                        .bind(":uuid", uuid);
                    if (!failedWith(state, state.exec(), why)) {
                        return false;
                    }
                }
                ++result.dropped;
                if (toTrash) {
                    continue;
                }
                bool readOk = true;
                const QList<qint64> current = catIdsOfArticle(c, uuid, &readOk);
                if (!readOk) {
                    return false;
                }
                QList<qint64> wanted = current;
                if (droppedState == KPLArticleStateTrash) {
                    // The trashed document still had its link to the target, so bringing back its
                    // state was all there was to do.
                    if (wanted.contains(drop.target)) {
                        continue;
                    }
                    wanted.append(drop.target);
                } else {
                    // With links to 10 and 20, a move from list 10 to 30 gives 20 and 30, a copy
                    // to 30 gives 10, 20 and 30, and a remove with target 20 leaves 10.
                    switch (drop.operation) {
                    case KPLDocumentDropOperation::Remove:
                        wanted.removeAll(drop.target);
                        break;
                    case KPLDocumentDropOperation::Move:
                        // Without a source list there is nothing to take the document out of, so
                        // the move then works like a copy. Moving within the same category removes
                        // it from `wanted` and adds it back, and writeCatLinks finds nothing to
                        // change.
                        if (drop.listCategory != 0) {
                            wanted.removeAll(drop.listCategory);
                        }
                        [[fallthrough]];
                    case KPLDocumentDropOperation::Copy:
                        if (!wanted.contains(drop.target)) {
                            wanted.append(drop.target);
                        }
                        break;
                    }
                }
                result.categoriesChanged = true;
                if (!writeCatLinks(c, uuid, current, wanted, why)) {
                    return false;
                }
            }
            return true;
        },
        &why);
    markArticleCatsMap();
    discardTagsCache();
    if (error) {
        *error = why;
    }
    // The counts gathered before a failure belong to rows that were rolled back, so they are not
    // returned.
    if (!ok) {
        return std::nullopt;
    }
    if (result.dropped > 0) {
        postCategoryDidChange();
    }
    return result;
}

namespace {

// One tag of an article: the id is needed to unlink it, the name to compare it with the names
// given.
struct TagLink {
    qint64 id;
    QString name;
};

// The tags linked to an article in the order they were given; links to missing tags are skipped.
QList<TagLink> tagLinksOfArticle(SqlConnection &c, qint64 uuid, bool *ok = nullptr)
{
    // The join is what skips links without a tag. Ordering by the id of the link row gives the
    // order in which the links were made.
    QList<TagLink> links;
    SqlStatement st(c, "SELECT ta.rid, t.name FROM tag_article AS ta JOIN tag AS t ON t.id = ta.rid "
                       "WHERE ta.aid=? ORDER BY ta.id ASC");
    st.bind(1, uuid);
    while (st.next()) {
        links.append({st.int64(0), st.text(1)});
    }
    if (ok) {
        *ok = !st.failed();
    }
    return links;
}

} // namespace

QStringList KPLDBManager::articleTagsNamesByArticleUUID(qint64 uuid, bool *ok)
{
    return onConnection(nullptr, [&](SqlConnection &c) {
        QStringList names;
        for (const TagLink &link : tagLinksOfArticle(c, uuid, ok)) {
            // A tag stored without a name becomes an empty string, so callers don't have to handle
            // a null one.
            names.append(link.name.isNull() ? QStringLiteral("") : link.name);
        }
        return names;
    });
}

// Makes the article's tags match the given names, creating tags that don't exist yet. Not atomic:
// a name that fails is passed over and the rest are kept, with false as the result. Both tag
// caches are therefore refreshed in either case. A tag that loses its last article stays in the
// tag table.
bool KPLDBManager::updateDBArticleWithTagNames(qint64 uuid, const QStringList &tagNames)
{
    const bool ok = writeTransaction("document tags", false, [&](SqlConnection &c) {
        bool allOk = true;
        const QList<TagLink> current = tagLinksOfArticle(c, uuid, &allOk);
        if (!allOk) {
            return false;
        }
        QStringList currentNames;
        for (const TagLink &link : current) {
            currentNames.append(link.name);
        }
        QStringList toAdd;
        for (const QString &name : tagNames) {
            // This comparison is case-sensitive, while the search below is not. If the article has
            // Draft with id 5 and is given "draft", Draft is unlinked, the search finds id 5
            // again, and it is linked anew. The stored spelling stays.
            if (!currentNames.contains(name)) {
                toAdd.append(name);
            }
        }
        // Unlink by the ids this article is linked to, so a stored tag whose name differs only in
        // letter case from another one is still the one unlinked.
        QList<qint64> removeIds;
        for (const TagLink &link : current) {
            if (!tagNames.contains(link.name) && !removeIds.contains(link.id)) {
                removeIds.append(link.id);
            }
        }
        // A tag is linked to the article at most once, however often its name (in any letter
        // case that finds it) was given: every link counts as one document of the tag.
        QSet<qint64> linked;
        for (const TagLink &link : current) {
            if (!removeIds.contains(link.id)) {
                linked.insert(link.id);
            }
        }
        if (!removeIds.isEmpty()) {
            SqlStatement st(c, "DELETE FROM tag_article WHERE aid=? AND rid=?");
            for (qint64 id : removeIds) {
                st.reset();
                st.bind(1, uuid).bind(2, id);
                allOk = st.exec() && allOk;
            }
        }
        if (!toAdd.isEmpty()) {
            SqlStatement find(c, "SELECT id FROM tag WHERE name = ? COLLATE NOCASE");
            SqlStatement insertTag(c, "INSERT INTO tag (name) VALUES (?)");
            SqlStatement link(c, "INSERT INTO tag_article (aid, rid) VALUES (?, ?)");
            for (const QString &name : toAdd) {
                find.reset();
                find.bind(1, name);
                qint64 id = 0;
                // Reads to the end, so if several stored tags differ only in case, the last one
                // returned is taken.
                while (find.next()) {
                    id = find.int64(0);
                }
                if (find.failed()) {
                    allOk = false;
                    continue;
                }
                // 0 means that no tag was found. The new one is inserted at once, so another
                // spelling later in the same list finds it and no second tag is made.
                if (id == 0) {
                    insertTag.reset();
                    insertTag.bind(1, name);
                    if (!insertTag.exec()) {
                        allOk = false;
                        continue;
                    }
                    id = c.lastInsertRowId();
                }
                if (id > 0 && !linked.contains(id)) {
                    linked.insert(id);
                    link.reset();
                    link.bind(1, uuid).bind(2, id);
                    allOk = link.exec() && allOk;
                }
            }
        }
        return allOk;
    });
    markArticleTagsMap();
    discardTagsCache();
    return ok;
}

// Collects for each article the ids and names of its categories as two lists that run in step:
// position i in one belongs to position i in the other. Entries follow the order in which the
// links were made. `ok` must not be null.
void KPLDBManager::fetchArticleCatsMaps(SqlConnection &c, const QHash<qint64, KPLDBCat> &cats,
                                        QHash<qint64, KPLDBLinkNames> &out, bool *ok)
{
    SqlStatement st(c, "SELECT aid,rid FROM cat_article ORDER BY aid DESC, id ASC");
    while (st.next()) {
        const qint64 rid = st.int64(1);
        auto it = cats.constFind(rid);
        // Checked before the entry is created, so an article linked only to missing categories
        // doesn't appear in the map.
        if (it == cats.cend()) {
            continue;
        }
        KPLDBLinkNames &entry = out[st.int64(0)];
        entry.uuids.append(rid);
        entry.names.append(it->name());
    }
    *ok = !st.failed();
}

void KPLDBManager::fetchArticleTagsMaps(SqlConnection &c, QHash<qint64, KPLDBLinkNames> &out, bool *ok)
{
    // All tag names are read once up front, which spares a lookup for each link.
    QHash<qint64, QString> tags;
    SqlStatement all(c, "SELECT id,name FROM tag ");
    while (all.next()) {
        tags.insert(all.int64(0), all.text(1));
    }
    SqlStatement st(c, "SELECT aid,rid FROM tag_article ORDER BY aid DESC, id ASC");
    while (st.next()) {
        const qint64 rid = st.int64(1);
        auto it = tags.constFind(rid);
        if (it == tags.cend()) {
            continue;
        }
        KPLDBLinkNames &entry = out[st.int64(0)];
        entry.uuids.append(rid);
        entry.names.append(it->isNull() ? QStringLiteral("") : *it);
    }
    *ok = !all.failed() && !st.failed();
}

QHash<qint64, KPLDBLinkNames> KPLDBManager::dicArticleCatsMaps(bool *ok)
{
    // The category map is fetched inside the load, which works because cachedValue holds no lock
    // at that time. Its result counts too: after a failed category read, links would be missing
    // from the map, so it must not be installed as good.
    return cachedValue(m_dicArticleCatsMaps, [&](bool *loaded) {
        QHash<qint64, KPLDBLinkNames> map;
        bool catsOk = false;
        const QHash<qint64, KPLDBCat> cats = dicUUIDCatMaps(&catsOk);
        onConnection(nullptr, [&](SqlConnection &c) {
            fetchArticleCatsMaps(c, cats, map, loaded);
            return 0;
        });
        *loaded = *loaded && catsOk;
        return map;
    }, ok);
}

QHash<qint64, KPLDBLinkNames> KPLDBManager::dicArticleTagsMaps(bool *ok)
{
    return cachedValue(m_dicArticleTagsMaps, [&](bool *loaded) {
        QHash<qint64, KPLDBLinkNames> map;
        onConnection(nullptr, [&](SqlConnection &c) {
            fetchArticleTagsMaps(c, map, loaded);
            return 0;
        });
        return map;
    }, ok);
}

// With a connection, categories and links are both read through it and the cache is neither used
// nor filled. Without one, the cached variant answers.
QHash<qint64, KPLDBLinkNames> KPLDBManager::dicArticleCatsMaps(SqlConnection *db, bool *ok)
{
    if (!db) {
        return dicArticleCatsMaps(ok);
    }
    bool catsOk = false;
    const QHash<qint64, KPLDBCat> cats = dicUUIDCatMaps(db, &catsOk);
    QHash<qint64, KPLDBLinkNames> map;
    bool linksOk = false;
    fetchArticleCatsMaps(*db, cats, map, &linksOk);
    setOk(ok, catsOk && linksOk);
    return map;
}

// Works like the category variant, but needs no second source, as the tag names are read in the
// same fetch.
QHash<qint64, KPLDBLinkNames> KPLDBManager::dicArticleTagsMaps(SqlConnection *db, bool *ok)
{
    if (!db) {
        return dicArticleTagsMaps(ok);
    }
    QHash<qint64, KPLDBLinkNames> map;
    bool linksOk = false;
    fetchArticleTagsMaps(*db, map, &linksOk);
    setOk(ok, linksOk);
    return map;
}

// ---------------------------------------------------------------------------------------------
// Lists and counts

QList<KPLDBArticle> KPLDBManager::articleQuery(SqlConnection &c, const QByteArray &sql, qint64 boundState,
                                               bool *ok)
{
    // The first parameter of `sql` has to be the state. On an error the rows read so far are
    // returned with `ok` false.
    QList<KPLDBArticle> list;
    SqlStatement st(c, sql);
    st.bind(1, boundState);
    while (st.next()) {
        list.append(dbArticleItemWithResultSet(st));
    }
    setOk(ok, !st.failed());
    return list;
}

// The sort argument is not used and the query has no ORDER BY, so callers must not rely on the
// order of the list.
QList<KPLDBArticle> KPLDBManager::getAllItemsDBArticleWithSort(quint64, bool *ok)
{
    return onConnection(nullptr, [&](SqlConnection &c) {
        return articleQuery(c, "SELECT * FROM article WHERE state=? ", KPLArticleStateNormal, ok);
    });
}

// Returns the articles in normal state among the given ids. Missing or trashed ones are left out
// without an error, and the result doesn't follow the order of `uuids`.
QList<KPLDBArticle> KPLDBManager::getItemsDBArticleWithArtUUIDs(const QList<qint64> &uuids, SqlConnection *db,
                                                                bool *ok)
{
    setOk(ok, true);
    if (uuids.isEmpty()) {
        return {};
    }
    // Doubles must go before the ids are split up: the same id in two parts would return its
    // article twice.
    const QList<qint64> ids = uniqueIds(uuids);
    return onConnection(db, [&](SqlConnection &c) {
        QList<KPLDBArticle> list;
        // 12000 different ids make three statements with 5000, 5000 and 2000 ids.
        for (qsizetype from = 0; from < ids.size(); from += kIdsPerStatement) {
            const QByteArray sql = "SELECT * FROM article WHERE state=? AND uuid IN ("
                                   + idList(ids.mid(from, kIdsPerStatement)) + ")";
            bool partOk = false;
            list += articleQuery(c, sql, KPLArticleStateNormal, &partOk);
            // `ok` began as true and is only ever lowered, so a later part that succeeds can't
            // hide an earlier failure. The articles of the other parts are still returned.
            if (!partOk) {
                setOk(ok, false);
            }
        }
        return list;
    });
}

QList<KPLDBArticle> KPLDBManager::getUnCatsItemsDBArticleWithSort(quint64, bool *ok)
{
    return onConnection(nullptr, [&](SqlConnection &c) {
        return articleQuery(c,
                            "SELECT * FROM article WHERE uuid NOT IN( SELECT DISTINCT aid FROM cat_article ) "
                            "AND state=?",
                            KPLArticleStateNormal, ok);
    });
}

QList<KPLDBArticle> KPLDBManager::getTrashItemsDBArticleWithSort(quint64, bool *ok)
{
    return onConnection(nullptr, [&](SqlConnection &c) {
        return articleQuery(c, "SELECT * FROM article WHERE state=?", KPLArticleStateTrash, ok);
    });
}

// The IN test lists an article once even if it belongs to several of the categories, which a join
// would not. Only articles in state 1 are returned.
QList<KPLDBArticle> KPLDBManager::articlesInCats(SqlConnection &c, const QList<qint64> &ids, bool *ok)
{
    QList<KPLDBArticle> list;
    SqlStatement st(c, "SELECT * FROM article WHERE uuid IN( SELECT DISTINCT aid FROM cat_article WHERE rid IN ("
                           + idList(ids) + ") ) AND state=1");
    while (st.next()) {
        list.append(dbArticleItemWithResultSet(st));
    }
    setOk(ok, !st.failed());
    return list;
}

// Takes just the links of this one category, while getItemsDBArticleWithCatID includes its
// sub-categories.
QList<KPLDBArticle> KPLDBManager::getItemsDBArticleOnlyInCatID(qint64 catID, bool *ok)
{
    return onConnection(nullptr, [&](SqlConnection &c) { return articlesInCats(c, {catID}, ok); });
}

QList<KPLDBArticle> KPLDBManager::getItemsDBArticleOnlyInCatID(qint64 catID, SqlConnection *db, bool *ok)
{
    return onConnection(db, [&](SqlConnection &c) { return articlesInCats(c, {catID}, ok); });
}

// Returns the articles of a category and of everything below it, each once.
QList<KPLDBArticle> KPLDBManager::getItemsDBArticleWithCatID(qint64 catID, quint64, bool *ok)
{
    bool catsOk = false;
    const QList<qint64> ids = descendantIds(getAllItemsDBCat(&catsOk), catID);
    QList<KPLDBArticle> list =
        onConnection(nullptr, [&](SqlConnection &c) { return articlesInCats(c, ids, ok); });
    // The query has already written its own result to `ok`. If the category list couldn't be read,
    // sub-categories may be missing, so success is taken back.
    if (!catsOk) {
        setOk(ok, false);
    }
    return list;
}

// With a connection, both the category list and the articles come from it, so the two fit together
// within the caller's transaction.
QList<KPLDBArticle> KPLDBManager::getItemsDBArticleWithCatID(qint64 catID, quint64 sort, SqlConnection *db, bool *ok)
{
    if (!db) {
        return getItemsDBArticleWithCatID(catID, sort, ok);
    }
    bool catsOk = false;
    const QList<qint64> ids = descendantIds(loadCats(*db, &catsOk), catID);
    bool listOk = false;
    QList<KPLDBArticle> list = articlesInCats(*db, ids, &listOk);
    setOk(ok, catsOk && listOk);
    return list;
}

QList<KPLDBArticle> KPLDBManager::getItemsDBArticleWithTagID(qint64 tagID, quint64, bool *ok)
{
    return onConnection(nullptr, [&](SqlConnection &c) {
        QList<KPLDBArticle> list;
        SqlStatement st(c, "SELECT * FROM article WHERE uuid IN( SELECT DISTINCT aid FROM tag_article WHERE "
                           "rid=? ) AND state=1");
        st.bind(1, tagID);
        while (st.next()) {
            list.append(dbArticleItemWithResultSet(st));
        }
        setOk(ok, !st.failed());
        return list;
    });
}

// Expects a query with the state as its first parameter and the count in its first column. After a
// failed read it returns 0, which only `ok` tells from a true 0.
qint64 KPLDBManager::countQuery(SqlConnection *db, const char *sql, qint64 state, bool *ok)
{
    return onConnection(db, [&](SqlConnection &c) -> qint64 {
        SqlStatement st(c, sql);
        st.bind(1, state);
        const qint64 count = st.next() ? st.int64(0) : 0;
        setOk(ok, !st.failed());
        return count;
    });
}

qint64 KPLDBManager::getAllItemsDBArticleCountWithDB(SqlConnection *db, bool *ok)
{
    return countQuery(db, "SELECT COUNT(*) FROM article WHERE state=? ", KPLArticleStateNormal, ok);
}

qint64 KPLDBManager::getUnCatsItemsDBArticleCountWithDB(SqlConnection *db, bool *ok)
{
    return countQuery(db,
                      "SELECT COUNT(*) FROM article WHERE uuid NOT IN( SELECT DISTINCT aid FROM cat_article ) "
                      "AND state=?",
                      KPLArticleStateNormal, ok);
}

qint64 KPLDBManager::getTrashItemsDBArticleCountWithDB(SqlConnection *db, bool *ok)
{
    return countQuery(db, "SELECT COUNT(*) FROM article WHERE state=? ", KPLArticleStateTrash, ok);
}

// ---------------------------------------------------------------------------------------------
// Tags

QList<KPLCatTreeItemPtr> KPLDBManager::getAllItemsTagsCatTreeItem(bool *ok)
{
    return tagItems(ok);
}

// Presents the tags as flat tree items of the tag kind. The tag id serves as uuid and as sort
// value, so sorting by it gives the order of the ids. Tags without articles are included with a
// count of 0.
QList<KPLCatTreeItemPtr> KPLDBManager::tagItems(bool *ok)
{
    return onConnection(nullptr, [&](SqlConnection &c) {
        bool countsOk = false;
        const QHash<qint64, qint64> counts = linkCounts(c, "tag_article", &countsOk);
        QList<KPLCatTreeItemPtr> items;
        SqlStatement tags(c, "SELECT id,name FROM tag ");
        while (tags.next()) {
            auto item = std::make_shared<KPLCatTreeItem>();
            const qint64 id = tags.int64(0);
            item->setName(tags.text(1));
            item->setCatType(KPLCatTypeTag);
            item->setUuid(id);
            item->setSort(id);
            item->childrenList();
            item->setItemCount(counts.value(id, 0));
            items.append(item);
        }
        if (ok) {
            *ok = countsOk && !tags.failed();
        }
        return items;
    });
}

// Keeps only tags with at least one article in state 1. That is why trashing or restoring an
// article has to discard this cache, even though the tag table itself hasn't changed.
QList<KPLDBTag> KPLDBManager::getAllDbTags(bool *ok)
{
    return cachedValue(m_allHasArticlesTagsCacheObj, [&](bool *loaded) {
        QList<KPLDBTag> tags;
        for (const auto &item : tagItems(loaded)) {
            if (item->itemCount() > 0) {
                KPLDBTag tag;
                tag.setUuid(item->uuid());
                tag.setName(item->name());
                tags.append(tag);
            }
        }
        return tags;
    }, ok);
}
