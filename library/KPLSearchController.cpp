#include "library/KPLSearchController.h"

#include "core/WordBoundaries.h"

#include "library/KPLExternalListDataItem.h"
#include "library/SearchTextCache.h"

#include "app/KPLDocument.h"
#include "core/StringExt.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/SqlConnection.h"
#include "librarydb/SqlStatement.h"
#include "platform/DirectoryWalk.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/RegularFileReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using Key = CaselessSearch::Key;
using Range = CaselessSearch::Range;

constexpr int kRecordsPerChunk = 64;
constexpr int kFilesPerChunk = 32;
// A piece holds at least 11 characters unless it lies within the last few characters of the text,
// so no more hits per key than this can reach a snippet that stops taking pieces at 1,000
// characters.
constexpr qsizetype kHitsPerKey = KPLSearchController::kSnippetPieceLimit / 11 + 32;

const QString kTypeLib = QStringLiteral("lib");
const QString kTypeExt = QStringLiteral("ext");

QList<Key> keysOf(const QStringList &words, CaselessSearch::Accents accents)
{
    QList<Key> keys;
    keys.reserve(words.size());
    for (const QString &w : words) {
        keys.append(Key(w, accents));
    }
    return keys;
}

// True when `text` is not empty and holds every piece.
bool holdsAll(const QString &text, const QList<Key> &pieces)
{
    if (text.isEmpty()) {
        return false;
    }
    const CaselessSearch::Text folded(text);
    return std::all_of(pieces.cbegin(), pieces.cend(), [&](const Key &k) { return folded.contains(k); });
}

// Runs `body(chunk)` for every chunk in [0, count) on the calling thread and on helpers queued on
// `pool`; hands out no further chunk once `stop()` answers true. The caller never waits for a
// helper that has not started (so a pool full of other work can't stall it): it does what is
// left itself, waits only for helpers still inside a chunk, and a helper that starts after that
// finds the work closed and returns at once.
void forEachChunk(QThreadPool &pool, int count, const std::function<void(int)> &body,
                  const std::function<bool()> &stop)
{
    if (count <= 0) {
        return;
    }
    struct Shared {
        std::atomic<int> next{0};
        std::mutex mutex;
        std::condition_variable idle;
        int active = 0;
        bool closed = false;
        const std::function<void(int)> *body = nullptr;
        const std::function<bool()> *stop = nullptr;
        int count = 0;

        void work()
        {
            for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                if ((*stop)()) {
                    next.store(count);
                    return;
                }
                (*body)(i);
            }
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->body = &body;
    shared->stop = &stop;
    shared->count = count;
    const int helpers = std::min(count - 1, std::max(0, pool.maxThreadCount() - 1));
    for (int h = 0; h < helpers; ++h) {
        pool.start([shared] {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->closed || shared->next.load() >= shared->count) {
                    return;
                }
                ++shared->active;
            }
            shared->work();
            std::lock_guard lock(shared->mutex);
            --shared->active;
            shared->idle.notify_all();
        });
    }
    shared->work();
    std::unique_lock lock(shared->mutex);
    shared->idle.wait(lock, [&] { return shared->active == 0; });
    shared->closed = true;
}

// Moves a cut that falls between the two halves of a surrogate pair: a start back, an end forward.
qsizetype startOnCharacter(const QString &s, qsizetype i)
{
    if (i > 0 && i < s.size() && s.at(i).isLowSurrogate() && s.at(i - 1).isHighSurrogate()) {
        return i - 1;
    }
    return i;
}

qsizetype endOnCharacter(const QString &s, qsizetype i)
{
    if (i > 0 && i < s.size() && s.at(i).isLowSurrogate() && s.at(i - 1).isHighSurrogate()) {
        return i + 1;
    }
    return i;
}

// Drops the main thread's hold on a result list: rows no observer kept are freed on a worker, so
// that a large result costs the main thread nothing to let go.
void releaseOffMainThread(std::shared_ptr<QList<KPLListDataItemPtr>> &&rows)
{
    if (rows && rows.use_count() == 1 && rows->size() > 256) {
        Dispatch::globalAsync([rows = std::move(rows)]() mutable { rows.reset(); });
    }
    rows.reset();
}

QString docPath(const QString &docs, qint64 id)
{
    return docs + QLatin1Char('/') + QString::number(id) + QStringLiteral(".md");
}

// Every article of the library, highest id first, as list rows with their categories, tags, title
// and summary; empty when the articles can't be read. The manager is safe to use from any thread:
// its category and tag maps are read beside the articles and their files, off the main thread.
QList<KPLLibraryListDataItemPtr> loadArticles(QThreadPool &pool, const std::shared_ptr<KPLDBManager> &manager,
                                              const QString &docs)
{
    struct Maps {
        std::atomic<bool> claimed{false};
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        QHash<qint64, KPLDBLinkNames> cats;
        QHash<qint64, KPLDBLinkNames> tags;
    };
    auto maps = std::make_shared<Maps>();
    // Whoever comes first reads the maps: a helper of the pool, or this thread when no helper
    // took them yet by the time they are needed.
    const auto readMaps = [maps, manager] {
        if (maps->claimed.exchange(true)) {
            return;
        }
        auto cats = manager->dicArticleCatsMaps();
        auto tags = manager->dicArticleTagsMaps();
        std::lock_guard lock(maps->mutex);
        maps->cats = std::move(cats);
        maps->tags = std::move(tags);
        maps->done = true;
        maps->ready.notify_all();
    };
    pool.start(readMaps);

    QList<std::shared_ptr<const KPLDBArticle>> arts;
    {
        SqlConnection db(manager->dbURL(), manager->busyTimeoutMs());
        if (db.open()) {
            SqlStatement st(db, "SELECT * FROM article ORDER BY id DESC ");
            while (st.next()) {
                arts.append(std::make_shared<KPLDBArticle>(KPLDBManager::dbArticleItemWithResultSet(st)));
            }
            if (st.failed()) {
                arts.clear();
            }
        }
    }
    QList<KPLLibraryListDataItemPtr> items(arts.size());
    const QHash<qint64, KPLDBLinkNames> none;
    const int chunks = int((arts.size() + kRecordsPerChunk - 1) / kRecordsPerChunk);
    forEachChunk(
        pool, chunks,
        [&](int chunk) {
            const qsizetype end = std::min<qsizetype>(arts.size(), qsizetype(chunk + 1) * kRecordsPerChunk);
            for (qsizetype i = qsizetype(chunk) * kRecordsPerChunk; i < end; ++i) {
                KPLLibraryListDataItemPtr row = KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(arts[i], none, none);
                row->setupTitleAndContentWithFileURL(QUrl::fromLocalFile(docPath(docs, arts[i]->uuid())));
                items[i] = std::move(row);
            }
        },
        [] { return false; });

    readMaps();
    std::unique_lock lock(maps->mutex);
    maps->ready.wait(lock, [&] { return maps->done; });
    for (const KPLLibraryListDataItemPtr &row : std::as_const(items)) {
        const qint64 id = row->art()->uuid();
        if (const auto cats = maps->cats.constFind(id); cats != maps->cats.cend()) {
            row->setCats(cats->names);
            row->setCatsIIDS(cats->uuids);
        }
        if (const auto tags = maps->tags.constFind(id); tags != maps->tags.cend()) {
            row->setTags(tags->names);
            row->setTagsIIDS(tags->uuids);
        }
    }
    return items;
}

} // namespace

// ---- Private state ----

struct KPLSearchController::Cache {
    QUrl libraryURL;
    QList<KPLLibraryListDataItemPtr> items;
    // The documents' texts as the scans read them, kept while the cache lives.
    std::shared_ptr<SearchTextCache> texts = std::make_shared<SearchTextCache>();
};

// A cache load that scans of the same library wait for.
struct KPLSearchController::PendingLoad {
    QUrl libraryURL;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::shared_ptr<const Cache> result;

    void finish(std::shared_ptr<const Cache> loaded)
    {
        std::lock_guard lock(mutex);
        result = std::move(loaded);
        done = true;
        cv.notify_all();
    }
    // The loaded cache; null when `overtaken` answered true first.
    std::shared_ptr<const Cache> wait(const std::function<bool()> &overtaken)
    {
        std::unique_lock lock(mutex);
        while (!done) {
            if (overtaken()) {
                return nullptr;
            }
            cv.wait_for(lock, std::chrono::milliseconds(10));
        }
        return result;
    }
};

namespace {

// What a run of an external query reads; never changed once made.
struct ExternalPlan {
    QStringList folders;
    QSet<QString> exts;
    QList<Key> keys;       // accents ignored, for the predicate
    QList<Key> titles;     // accents ignored
    QList<Key> snippetKeys; // accents significant, for the snippets
    std::shared_ptr<std::atomic<quint64>> generation;
    quint64 requestGeneration = 0;
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);

    bool overtaken() const { return stopped->load() || generation->load() != requestGeneration; }
};

} // namespace

struct KPLSearchController::CallerState {
    QString searchString;
    QueryLists lists;
    QStringList highlight;
    bool isLibrary = true;
    QStringList exts;
    // What the stored lists were searched in: the library, or the folders and extensions.
    QString scope;
    std::shared_ptr<std::atomic<quint64>> generation = std::make_shared<std::atomic<quint64>>(0);
    std::shared_ptr<ExternalQuery> query;
};

struct KPLSearchController::ExternalQuery {
    Caller caller = nullptr;
    std::shared_ptr<const ExternalPlan> plan;
    bool running = false;
    bool rerunPending = false;
    bool answered = false;
    std::unique_ptr<QObject> observer;

    ~ExternalQuery()
    {
        if (observer) {
            NotificationCenter::defaultCenter().removeObserver(observer.get());
        }
    }
};

// ---- Set-up ----

KPLSearchController &KPLSearchController::sharedInstance()
{
    static KPLSearchController *instance = new KPLSearchController(QCoreApplication::instance());
    return *instance;
}

KPLSearchController::KPLSearchController(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<QList<KPLListDataItemPtr>>();
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
}

KPLSearchController::~KPLSearchController()
{
    stopAllQueries();
    for (const auto &st : std::as_const(m_callers)) {
        ++*st->generation;
    }
    m_pool.waitForDone();
}

KPLSearchController::CallerState &KPLSearchController::state(Caller caller)
{
    auto it = m_callers.find(caller);
    if (it == m_callers.end()) {
        it = m_callers.insert(caller, std::make_shared<CallerState>());
        if (caller) {
            connect(caller, &QObject::destroyed, this, [this, caller] {
                stopQuery(caller);
                m_callers.remove(caller);
            });
        }
    }
    return **it;
}

const KPLSearchController::CallerState *KPLSearchController::findState(Caller caller) const
{
    const auto it = m_callers.constFind(caller);
    return it == m_callers.cend() ? nullptr : it->get();
}

void KPLSearchController::enterScope(CallerState &st, const QString &scope)
{
    if (st.scope != scope) {
        st.scope = scope;
        st.lists = QueryLists();
        st.highlight.clear();
    }
}

// ---- Getters ----

QString KPLSearchController::searchString(Caller caller) const
{
    const CallerState *st = findState(caller);
    return st ? st->searchString : QString();
}

KPLSearchController::QueryLists KPLSearchController::queryLists(Caller caller) const
{
    const CallerState *st = findState(caller);
    return st ? st->lists : QueryLists();
}

QStringList KPLSearchController::searchHighlightArr(Caller caller) const
{
    const CallerState *st = findState(caller);
    return st ? st->highlight : QStringList();
}

bool KPLSearchController::isLibrary(Caller caller) const
{
    const CallerState *st = findState(caller);
    return st ? st->isLibrary : true;
}

QStringList KPLSearchController::extsArr(Caller caller) const
{
    const CallerState *st = findState(caller);
    return st ? st->exts : QStringList();
}

bool KPLSearchController::isQueryRunning(Caller caller) const
{
    const CallerState *st = findState(caller);
    return st && st->query;
}

KPLSearchController::Caller KPLSearchController::callerOf(const Notification &notification)
{
    return reinterpret_cast<Caller>(quintptr(notification.userInfo.value(QStringLiteral("caller")).toULongLong()));
}

// ---- Parsing ----

KPLSearchController::QueryLists KPLSearchController::parseSearchString(const QString &text)
{
    enum class Run { NotStarted, Running, Ended };
    QueryLists out;
    Run run = Run::NotStarted;
    const QStringList words = text.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString word = StringExt::stringByTrimmingEmptyCharacters(words[i]);
        const QString marker = word.toLower();
        QStringList *target = marker == QLatin1String("-t")   ? &out.tags
                              : marker == QLatin1String("-c") ? &out.cats
                              : marker == QLatin1String("-h") ? &out.titles
                                                              : nullptr;
        if (target) {
            if (run == Run::Running) {
                run = Run::Ended;
            }
            if (i + 1 >= words.size()) {
                break;
            }
            const QString argument = StringExt::stringByTrimmingEmptyCharacters(words[++i]);
            if (!argument.isEmpty()) {
                *target += argument.split(QLatin1Char(','));
            }
            continue;
        }
        if (run == Run::NotStarted) {
            run = Run::Running;
        }
        if (run == Run::Running && !word.isEmpty()) {
            out.keys.append(word);
        }
    }
    if (!out.keys.isEmpty() && out.keys.constLast() == QLatin1String("-")) {
        out.keys.removeLast();
    }
    return out;
}

bool KPLSearchController::setupAndAnalyticsWithSearchString(const QString &text, Caller caller)
{
    CallerState &st = state(caller);
    const QueryLists parsed = parseSearchString(text);
    if (parsed.isEmpty() || parsed == st.lists) {
        return false;
    }
    st.lists = parsed;
    st.highlight = parsed.highlight();
    ++*st.generation;
    return true;
}

// ---- Snippets ----

namespace {

// A cut moved to a word's edge goes at most this far; a longer word (an address) is cut inside.
constexpr qsizetype kWordReach = 20;

qsizetype wordStartBefore(const WordBoundaries &words, const QString &text, qsizetype at)
{
    const qsizetype start = words.atOrBefore(at);
    return at - start <= kWordReach ? start : startOnCharacter(text, at);
}

qsizetype wordEndAfter(const WordBoundaries &words, const QString &text, qsizetype at)
{
    const qsizetype end = words.atOrAfter(at);
    return end - at <= kWordReach ? end : endOnCharacter(text, at);
}

// One stretch of the text shown in a snippet.
struct Piece {
    qsizetype start;
    qsizetype end;
};

} // namespace

bool KPLSearchController::checkContentHasKeyAndHighlight(const QString &content, const QList<Key> &keys,
                                                         QString *highlightContent)
{
    if (keys.isEmpty()) {
        return true;
    }
    return checkContentHasKeyAndHighlight(CaselessSearch::Text(content), keys, highlightContent);
}

bool KPLSearchController::checkContentHasKeyAndHighlight(const CaselessSearch::Text &text, const QList<Key> &keys,
                                                         QString *highlightContent)
{
    if (keys.isEmpty()) {
        return true;
    }
    // The hits of every key from left to right (at most kHitsPerKey of each; where keys hit at
    // the same place, the earlier key first), taken one at a time: a text lacking a key costs the
    // search up to the first key it lacks, and the pieces stop at the snippet's limit, beyond
    // which the text is never searched.
    struct Cursor {
        qsizetype next = 0;
        qsizetype taken = 0;
        Range hit;
        bool live = false;
    };
    std::vector<Cursor> cursors(size_t(keys.size()));
    const auto advance = [&](size_t k) {
        Cursor &c = cursors[k];
        c.live = c.taken < kHitsPerKey && text.findNext(keys[qsizetype(k)], &c.next, &c.hit);
        c.taken += c.live ? 1 : 0;
    };
    for (size_t k = 0; k < cursors.size(); ++k) {
        advance(k);
        if (!cursors[k].live) {
            return false;
        }
    }
    if (!highlightContent) {
        return true;
    }
    const QString content = text.original();
    const auto nextHit = [&](Range *range) {
        size_t best = cursors.size();
        for (size_t k = 0; k < cursors.size(); ++k) {
            if (cursors[k].live && (best == cursors.size() || cursors[k].hit.location < cursors[best].hit.location)) {
                best = k;
            }
        }
        if (best == cursors.size()) {
            return false;
        }
        *range = cursors[best].hit;
        advance(best);
        return true;
    };

    // Each hit shows with a few characters either side, widened to whole words; stretches that
    // meet are joined, so no word is cut and no two pieces run into each other.
    const qsizetype length = content.size();
    const WordBoundaries words(content);
    auto isBlank = [&content](qsizetype i) { return content.at(i).isSpace(); };
    QList<Piece> pieces;
    qsizetype shown = 0;
    Range range;
    Range lastHit;
    while (shown < kSnippetPieceLimit && nextHit(&range)) {
        lastHit = range;
        qsizetype start = range.location < 6 ? 0 : wordStartBefore(words, content, range.location - 5);
        qsizetype end = length - range.end() <= 10 ? length : wordEndAfter(words, content, range.end() + 5);
        while (start < range.location && isBlank(start)) {
            ++start;
        }
        while (end > range.end() && isBlank(end - 1)) {
            --end;
        }
        if (!pieces.isEmpty() && start <= pieces.last().end) {
            shown += std::max<qsizetype>(0, end - pieces.last().end);
            pieces.last().end = std::max(pieces.last().end, end);
        } else {
            pieces.append({start, end});
            shown += end - start + (start > 0 ? 3 : 0);
        }
    }
    // The tail: the text after the last hit, from the first whole word ten characters on (only
    // for a short snippet, which took every hit).
    if (!pieces.isEmpty() && shown <= 299) {
        qsizetype tailStart = wordEndAfter(words, content, std::min(length, lastHit.end() + 10));
        while (tailStart < length && isBlank(tailStart)) {
            ++tailStart;
        }
        if (tailStart < length) {
            qsizetype tailEnd = std::min(length, tailStart + 120);
            if (tailEnd < length) {
                const qsizetype wordStart = words.atOrBefore(tailEnd);
                tailEnd = wordStart > tailStart ? wordStart : endOnCharacter(content, tailEnd);
            }
            while (tailEnd > tailStart && isBlank(tailEnd - 1)) {
                --tailEnd;
            }
            if (tailStart <= pieces.last().end) {
                pieces.last().end = std::max(pieces.last().end, tailEnd);
            } else if (tailEnd > tailStart) {
                pieces.append({tailStart, tailEnd});
            }
        }
    }

    QString snippet;
    for (const Piece &piece : std::as_const(pieces)) {
        if (piece.start > 0) {
            snippet += QStringLiteral("...");
        }
        snippet += QStringView(content).mid(piece.start, piece.end - piece.start);
    }
    for (QChar &c : snippet) {
        if (StringExt::isNewlineCharacter(c.unicode())) {
            c = QLatin1Char(' ');
        }
    }
    if (highlightContent) {
        *highlightContent = snippet;
    }
    return true;
}

bool KPLSearchController::checkContentHasKeyAndHighlight(const QString &content, const QStringList &keys,
                                                         QString *highlightContent)
{
    return checkContentHasKeyAndHighlight(content, keysOf(keys, CaselessSearch::Accents::Significant),
                                          highlightContent);
}

// ---- Notifications ----

void KPLSearchController::postInfo(Caller caller, const QString &type, bool isDoSearch, const QString &text)
{
    NotificationCenter::defaultCenter().post(kKPLSearchControllerDidUpdateInfoUINotification, this,
                                             {{QStringLiteral("isDoSearch"), isDoSearch},
                                              {QStringLiteral("type"), type},
                                              {QStringLiteral("searchString"), text},
                                              {QStringLiteral("caller"), qulonglong(quintptr(caller))}});
}

void KPLSearchController::postResult(Caller caller, const QString &type, const QList<KPLListDataItemPtr> &data,
                                     bool isOK)
{
    const CallerState &st = state(caller);
    NotificationCenter::defaultCenter().post(kKPLSearchControllerDidUpdateResultNotification, this,
                                             {{QStringLiteral("data"), QVariant::fromValue(data)},
                                              {QStringLiteral("type"), type},
                                              {QStringLiteral("searchString"), st.searchString},
                                              {QStringLiteral("isOK"), isOK},
                                              {QStringLiteral("keys"), st.highlight},
                                              {QStringLiteral("caller"), qulonglong(quintptr(caller))}});
}

// ---- Cache ----

QList<KPLLibraryListDataItemPtr> KPLSearchController::libraryAllDataItem() const
{
    return m_cache ? m_cache->items : QList<KPLLibraryListDataItemPtr>();
}

qint64 KPLSearchController::cacheFileReads() const
{
    return m_cache ? m_cache->texts->reads() : 0;
}

void KPLSearchController::emptyCache()
{
    m_cache.reset();
    m_pendingLoad.reset();
    ++m_cacheGeneration;
}

void KPLSearchController::emptyLibraryAllDataItem(Caller caller)
{
    emptyCache();
    CallerState &st = state(caller);
    st.lists = QueryLists();
    st.highlight.clear();
}

void KPLSearchController::waitForScans()
{
    m_pool.waitForDone();
}

// ---- Library search ----

void KPLSearchController::queryWithLibraryURL(const QUrl &libraryURL, const std::shared_ptr<KPLDBManager> &dbManager,
                                              const QString &searchString, Caller caller)
{
    CallerState &st = state(caller);
    st.isLibrary = true;
    stopQuery(caller);
    if (libraryURL != m_libraryURL) {
        emptyCache();
    }
    enterScope(st, QStringLiteral("lib\n") + libraryURL.toString());
    m_libraryURL = libraryURL;
    m_libDocsURL = libraryURL.isEmpty()
        ? QUrl()
        : QUrl::fromLocalFile(QDir(libraryURL.toLocalFile()).filePath(QStringLiteral("docs")));
    m_dbManager = dbManager;
    st.searchString = searchString;
    const bool doSearch = setupAndAnalyticsWithSearchString(searchString, caller);
    const quint64 generation = st.generation->load();
    postInfo(caller, kTypeLib, doSearch, searchString);
    if (doSearch && m_callers.contains(caller) && state(caller).generation->load() == generation) {
        startSearchLibrary(caller);
    }
}

void KPLSearchController::startSearchLibrary(Caller caller)
{
    CallerState &st = state(caller);
    const auto generation = st.generation;
    const quint64 myGeneration = generation->load();
    const QString docs = m_libDocsURL.toLocalFile();

    std::shared_ptr<const Cache> snapshot = m_cache;
    std::shared_ptr<PendingLoad> pending;
    std::shared_ptr<KPLDBManager> loader;
    if (!snapshot) {
        if (m_pendingLoad && m_pendingLoad->libraryURL == m_libraryURL) {
            pending = m_pendingLoad;
        } else if (m_dbManager) {
            loader = m_dbManager;
            pending = std::make_shared<PendingLoad>();
            pending->libraryURL = m_libraryURL;
            m_pendingLoad = pending;
            ++m_cacheLoadCount;
        } else {
            snapshot = std::make_shared<Cache>();
        }
    }

    struct Filters {
        QList<Key> keys;
        QList<Key> tags;
        QList<Key> cats;
        QList<Key> titles;
    };
    auto filters = std::make_shared<Filters>();
    filters->keys = keysOf(st.lists.keys, CaselessSearch::Accents::Significant);
    filters->tags = keysOf(st.lists.tags, CaselessSearch::Accents::Significant);
    filters->cats = keysOf(st.lists.cats, CaselessSearch::Accents::Significant);
    filters->titles = keysOf(st.lists.titles, CaselessSearch::Accents::Significant);

    const QPointer<KPLSearchController> self(this);
    const quint64 cacheGeneration = m_cacheGeneration;
    const QUrl libraryURL = m_libraryURL;
    QThreadPool *pool = &m_pool;
    m_pool.start([=]() {
        const auto overtaken = [&] { return generation->load() != myGeneration; };
        std::shared_ptr<const Cache> cache = snapshot;
        if (!cache && loader) {
            // The load always finishes, so that later scans can use it.
            auto loaded = std::make_shared<Cache>();
            loaded->libraryURL = libraryURL;
            loaded->items = loadArticles(*pool, loader, docs);
            cache = loaded;
            pending->finish(cache);
            Dispatch::mainAsync([self, pending, cache, cacheGeneration] {
                if (!self) {
                    return;
                }
                if (self->m_cacheGeneration == cacheGeneration && !cache->items.isEmpty()) {
                    self->m_cache = cache;
                }
                if (self->m_pendingLoad == pending) {
                    self->m_pendingLoad.reset();
                }
            });
        } else if (!cache) {
            cache = pending->wait(overtaken);
        }
        if (!cache || overtaken()) {
            return;
        }

        const QList<KPLLibraryListDataItemPtr> &items = cache->items;
        const int chunks = int((items.size() + kRecordsPerChunk - 1) / kRecordsPerChunk);
        std::vector<QList<KPLLibraryListDataItemPtr>> found(size_t(std::max(chunks, 0)));
        forEachChunk(
            *pool, chunks,
            [&](int chunk) {
                const qsizetype end = std::min<qsizetype>(items.size(), qsizetype(chunk + 1) * kRecordsPerChunk);
                for (qsizetype i = qsizetype(chunk) * kRecordsPerChunk; i < end; ++i) {
                    const KPLLibraryListDataItem &row = *items[i];
                    if (!row.art()) {
                        continue;
                    }
                    if ((!filters->tags.isEmpty() && !holdsAll(row.tags().join(QLatin1Char(',')), filters->tags))
                        || (!filters->cats.isEmpty() && !holdsAll(row.cats().join(QLatin1Char(',')), filters->cats))
                        || (!filters->titles.isEmpty() && !holdsAll(row.title(), filters->titles))) {
                        continue;
                    }
                    const QString path = docPath(docs, row.art()->uuid());
                    QString snippet;
                    if (filters->keys.isEmpty()) {
                        if (!QFileInfo::exists(path)) {
                            continue;
                        }
                    } else {
                        const std::shared_ptr<const CaselessSearch::Text> text = cache->texts->text(path);
                        if (!text || !checkContentHasKeyAndHighlight(*text, filters->keys, &snippet)) {
                            continue;
                        }
                    }
                    auto copy = std::static_pointer_cast<KPLLibraryListDataItem>(row.copy());
                    if (!snippet.isEmpty()) {
                        copy->setContent(snippet);
                    }
                    found[size_t(chunk)].append(std::move(copy));
                }
            },
            overtaken);
        if (overtaken()) {
            return;
        }
        QList<KPLLibraryListDataItemPtr> merged;
        for (const auto &part : found) {
            merged += part;
        }
        std::stable_sort(merged.begin(), merged.end(), [](const auto &a, const auto &b) {
            return a->art()->dateModif() > b->art()->dateModif();
        });
        QList<KPLListDataItemPtr> data;
        data.reserve(merged.size());
        for (auto &row : merged) {
            data.append(std::move(row));
        }
        auto results = std::make_shared<QList<KPLListDataItemPtr>>(std::move(data));
        Dispatch::mainAsync([self, caller, generation, myGeneration, results]() mutable {
            if (self && generation->load() == myGeneration && self->m_callers.contains(caller)) {
                self->postResult(caller, kTypeLib, *results, true);
            }
            releaseOffMainThread(std::move(results));
        });
    });
}

// ---- External search ----

void KPLSearchController::stopQuery(Caller caller)
{
    const auto it = m_callers.find(caller);
    if (it == m_callers.end() || !(*it)->query) {
        return;
    }
    (*it)->query->plan->stopped->store(true);
    (*it)->query.reset();
}

void KPLSearchController::stopAllQueries()
{
    const QList<Caller> callers = m_callers.keys();
    for (Caller c : callers) {
        stopQuery(c);
    }
}

void KPLSearchController::queryWithExternalURLs(const QList<QUrl> &urls, const QString &searchString,
                                                const QStringList &searchExts, Caller caller)
{
    if (urls.isEmpty()) {
        return;
    }
    CallerState &st = state(caller);
    st.isLibrary = false;
    stopQuery(caller);
    st.exts = searchExts;
    QStringList folders;
    for (const QUrl &url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        folders.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    }
    enterScope(st, QStringLiteral("ext\n") + folders.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
                       + searchExts.join(QLatin1Char('\n')));
    st.searchString = searchString;
    const bool doSearch = setupAndAnalyticsWithSearchString(searchString, caller);
    const quint64 generation = st.generation->load();
    postInfo(caller, kTypeExt, doSearch, searchString);
    if (!doSearch || !m_callers.contains(caller)) {
        return;
    }
    CallerState &now = state(caller);
    if (now.generation->load() != generation) {
        return;
    }
    const QPointer<KPLSearchController> self(this);
    if (now.lists.keys.isEmpty() && now.lists.titles.isEmpty()) {
        // Tag and category pieces alone can't match a file: an empty, final answer.
        const auto gen = now.generation;
        Dispatch::mainAsync([self, caller, gen, generation] {
            if (self && gen->load() == generation && self->m_callers.contains(caller)) {
                self->postResult(caller, kTypeExt, {}, true);
            }
        });
        return;
    }
    auto plan = std::make_shared<ExternalPlan>();
    plan->folders = folders;
    plan->exts = QSet<QString>(searchExts.cbegin(), searchExts.cend());
    plan->keys = keysOf(now.lists.keys, CaselessSearch::Accents::Ignored);
    plan->titles = keysOf(now.lists.titles, CaselessSearch::Accents::Ignored);
    plan->snippetKeys = keysOf(now.lists.keys, CaselessSearch::Accents::Significant);
    plan->generation = now.generation;
    plan->requestGeneration = generation;

    auto query = std::make_shared<ExternalQuery>();
    query->caller = caller;
    query->plan = plan;
    query->observer = std::make_unique<QObject>();
    const std::weak_ptr<ExternalQuery> weak = query;
    NotificationCenter::defaultCenter().addObserver(
        query->observer.get(), kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification,
        [self, weak](const Notification &n) {
            const std::shared_ptr<ExternalQuery> q = weak.lock();
            const QStringList paths = n.userInfo.value(QStringLiteral("changePaths")).toStringList();
            if (self && q && !paths.isEmpty()) {
                self->externalFoldersChanged(q, paths);
            }
        });
    now.query = query;
    runExternalQuery(query);
}

void KPLSearchController::externalFoldersChanged(const std::shared_ptr<ExternalQuery> &query, const QStringList &paths)
{
    const auto inside = [&](const QString &changed) {
        const QString path = QDir::cleanPath(changed);
        return std::any_of(query->plan->folders.cbegin(), query->plan->folders.cend(), [&](const QString &folder) {
            return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
        });
    };
    if (query->plan->stopped->load() || !std::any_of(paths.cbegin(), paths.cend(), inside)) {
        return;
    }
    if (query->running) {
        query->rerunPending = true;
        return;
    }
    runExternalQuery(query);
}

void KPLSearchController::runExternalQuery(const std::shared_ptr<ExternalQuery> &query)
{
    query->running = true;
    const bool isOK = !query->answered;
    const std::shared_ptr<const ExternalPlan> plan = query->plan;
    const std::weak_ptr<ExternalQuery> weak = query;
    const QPointer<KPLSearchController> self(this);
    QThreadPool *pool = &m_pool;
    m_pool.start([=] {
        const auto overtaken = [&] { return plan->overtaken(); };
        QStringList candidates;
        QSet<QString> seen;
        for (const QString &root : plan->folders) {
            DirectoryWalk::Visitor visitor;
            visitor.enterFolder = [&](const QString &) {
                return overtaken() ? DirectoryWalk::Step::Stop : DirectoryWalk::Step::Descend;
            };
            visitor.listedFolder = [&](const QString &folder, const QStringList &names) {
                for (const QString &name : names) {
                    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
                    if (name.startsWith(QLatin1Char('.')) || dot <= 0 || !plan->exts.contains(name.mid(dot + 1))) {
                        continue;
                    }
                    const QString path = DirectoryWalk::childPath(folder, name);
                    if (!seen.contains(path)) {
                        seen.insert(path);
                        candidates.append(path);
                    }
                }
            };
            DirectoryWalk::walk(root, visitor);
        }
        if (overtaken()) {
            return;
        }

        struct Hit {
            qint64 changeMs = 0;
            KPLExternalListDataItemPtr item;
        };
        const int chunks = int((candidates.size() + kFilesPerChunk - 1) / kFilesPerChunk);
        std::vector<std::vector<Hit>> found(size_t(std::max(chunks, 0)));
        forEachChunk(
            *pool, chunks,
            [&](int chunk) {
                const qsizetype end = std::min<qsizetype>(candidates.size(), qsizetype(chunk + 1) * kFilesPerChunk);
                for (qsizetype i = qsizetype(chunk) * kFilesPerChunk; i < end; ++i) {
                    const QString &path = candidates[i];
                    const CaselessSearch::Text name(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1),
                                                    CaselessSearch::Accents::Ignored);
                    if (!std::all_of(plan->titles.cbegin(), plan->titles.cend(),
                                     [&](const Key &k) { return name.contains(k); })) {
                        continue;
                    }
                    const QFileInfo info(path);
                    if (!info.isFile()) {
                        continue;
                    }
                    bool tried = false;
                    std::optional<QString> text;
                    std::optional<CaselessSearch::Text> content;
                    const auto contentHolds = [&](const Key &k) {
                        if (!tried) {
                            tried = true;
                            if (info.size() <= kExternalContentLimit) {
                                text = SearchTextCache::decode(RegularFileReader::read(path, kExternalContentLimit));
                            }
                            if (text) {
                                content.emplace(*text, CaselessSearch::Accents::Ignored);
                            }
                        }
                        return content && content->contains(k);
                    };
                    const bool byName = plan->titles.isEmpty();
                    if (!std::all_of(plan->keys.cbegin(), plan->keys.cend(),
                                     [&](const Key &k) { return (byName && name.contains(k)) || contentHolds(k); })) {
                        continue;
                    }
                    auto item = std::make_shared<KPLExternalListDataItem>(path);
                    if (!plan->snippetKeys.isEmpty()) {
                        if (!tried && info.size() <= kExternalContentLimit) {
                            text = SearchTextCache::decode(RegularFileReader::read(path, kExternalContentLimit));
                        }
                        QString snippet;
                        if (text && checkContentHasKeyAndHighlight(*text, plan->snippetKeys, &snippet)
                            && !snippet.isEmpty()) {
                            item->setContent(snippet);
                        }
                    }
                    found[size_t(chunk)].push_back({info.metadataChangeTime().toMSecsSinceEpoch(), std::move(item)});
                }
            },
            overtaken);
        if (overtaken()) {
            return;
        }
        std::vector<Hit> hits;
        for (auto &part : found) {
            std::move(part.begin(), part.end(), std::back_inserter(hits));
        }
        std::sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
            if (a.changeMs != b.changeMs) {
                return a.changeMs > b.changeMs;
            }
            return a.item->realPath() < b.item->realPath();
        });
        QList<KPLListDataItemPtr> data;
        data.reserve(qsizetype(hits.size()));
        for (Hit &hit : hits) {
            data.append(std::move(hit.item));
        }
        auto results = std::make_shared<QList<KPLListDataItemPtr>>(std::move(data));
        Dispatch::mainAsync([self, weak, plan, isOK, results]() mutable {
            const std::shared_ptr<ExternalQuery> q = weak.lock();
            const auto release = qScopeGuard([&] { releaseOffMainThread(std::move(results)); });
            if (!self || !q) {
                return;
            }
            q->running = false;
            if (plan->overtaken()) {
                return;
            }
            self->postResult(q->caller, kTypeExt, *results, isOK);
            q->answered = true;
            if (q->rerunPending && !plan->overtaken()) {
                q->rerunPending = false;
                self->runExternalQuery(q);
            }
        });
    });
}
