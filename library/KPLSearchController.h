#pragma once

#include "library/KPLLibraryListDataItem.h"
#include "library/KPLListDataItem.h"

#include "core/CaselessSearch.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <memory>

class KPLDBManager;
struct Notification;

// Posted on the main thread by the search controller when a request was parsed (object: the
// controller; user info "isDoSearch" (bool), "type" ("lib" or "ext"), "searchString" (the request's
// text) and "caller" (the request's caller key as a number, see `callerOf`)).
inline const QString kKPLSearchControllerDidUpdateInfoUINotification =
    QStringLiteral("kKPLSearchControllerDidUpdateInfoUINotification");
// Posted on the main thread with the results of a search (object: the controller; user info "data"
// (QList<KPLListDataItemPtr>: library rows or external rows), "type", "searchString" (the caller's
// current query text), "isOK" (false only for updates of a live external search), "keys" (the words
// to highlight) and "caller").
inline const QString kKPLSearchControllerDidUpdateResultNotification =
    QStringLiteral("kKPLSearchControllerDidUpdateResultNotification");

Q_DECLARE_METATYPE(QList<KPLListDataItemPtr>)

// The full-text search of the library browser: the documents of one library (its articles and
// their Markdown files) or the Markdown files inside external folders.
//
// A caller (the library window's search field, the quick panel) hands over the text the user
// typed together with its caller key. The text is parsed into keys and the filters "-t" (tags),
// "-c" (categories) and "-h" (titles); a request whose lists equal the caller's last accepted ones
// starts no search. Query lists, query text and the cancellation generation are kept per caller;
// the article cache is shared by all of them.
//
// Scans run on the controller's own thread pool, in chunks; a scan whose request was followed by
// a later request of the same caller that needed a search stops between chunks and posts
// nothing. The article cache is an immutable snapshot loaded once per library; emptying it never
// disturbs a running scan, which keeps the snapshot it took.
//
// External searches walk the folders (hidden folders skipped, links followed) and, while the
// query lives, search again whenever the external-folder watcher asks for a folder inside one of
// them to be read again: those updates are posted with "isOK" false.
//
// Requests, getters and the emptying of the cache belong to the main thread.
class KPLSearchController : public QObject
{
    Q_OBJECT
public:
    // The key of a caller: its window or panel object (may be null; a destroyed caller's state is
    // dropped).
    using Caller = const QObject *;

    // Keys and filter pieces of one query, as typed.
    struct QueryLists {
        QStringList keys;
        QStringList tags;
        QStringList cats;
        QStringList titles;
        bool isEmpty() const { return keys.isEmpty() && tags.isEmpty() && cats.isEmpty() && titles.isEmpty(); }
        bool operator==(const QueryLists &o) const
        {
            return keys == o.keys && tags == o.tags && cats == o.cats && titles == o.titles;
        }
        // The keys, then the tag, category and title pieces.
        QStringList highlight() const { return keys + tags + cats + titles; }
    };

    // Files larger than this are matched by their names only.
    static constexpr qint64 kExternalContentLimit = 32LL * 1024 * 1024;
    // A snippet takes no further pieces once it holds this many characters.
    static constexpr qsizetype kSnippetPieceLimit = 1000;

    // The one controller of the run, made on first use (main thread).
    static KPLSearchController &sharedInstance();

    explicit KPLSearchController(QObject *parent = nullptr);
    ~KPLSearchController() override;

    // Searches the articles of the library at `libraryURL`. A null manager finds nothing.
    void queryWithLibraryURL(const QUrl &libraryURL, const std::shared_ptr<KPLDBManager> &dbManager,
                             const QString &searchString, Caller caller);
    // Searches the files with one of `searchExts` (compared exactly) inside `urls`. An empty folder
    // list does nothing at all.
    void queryWithExternalURLs(const QList<QUrl> &urls, const QString &searchString, const QStringList &searchExts,
                               Caller caller);
    // Ends the caller's external query, if any: no further results or updates are posted for it.
    void stopQuery(Caller caller);
    void stopAllQueries();
    bool isQueryRunning(Caller caller) const;

    // Parses `text` and compares the result with the caller's stored lists: true (and the lists
    // replaced) when a search is needed.
    bool setupAndAnalyticsWithSearchString(const QString &text, Caller caller);
    static QueryLists parseSearchString(const QString &text);

    // The caller's latest request text (stored before parsing) and its stored lists.
    QString searchString(Caller caller) const;
    QueryLists queryLists(Caller caller) const;
    QStringList searchHighlightArr(Caller caller) const;
    bool isLibrary(Caller caller) const;
    QStringList extsArr(Caller caller) const;

    // The article cache (empty until a library search loaded it).
    QList<KPLLibraryListDataItemPtr> libraryAllDataItem() const;
    // Empties the article cache and the caller's stored lists, so that its next request searches.
    void emptyLibraryAllDataItem(Caller caller);
    QUrl libraryURL() const { return m_libraryURL; }
    QUrl libDocsURL() const { return m_libDocsURL; }
    // Incremented each time the cache is emptied.
    quint64 cacheGeneration() const { return m_cacheGeneration; }
    // How many cache loads were started.
    int cacheLoadCount() const { return m_cacheLoadCount; }
    // How many document files the library searches of the present cache read (a kept text is not
    // read again while its file stays as it was); 0 without a cache.
    qint64 cacheFileReads() const;

    // The snippet of `content` for `keys`: false (and no snippet) when a key does not occur. Each
    // hit shows with its neighbouring words, cut at word boundaries; pieces that meet are joined,
    // and "..." stands where text was left out.
    static bool checkContentHasKeyAndHighlight(const QString &content, const QList<CaselessSearch::Key> &keys,
                                               QString *highlightContent);
    static bool checkContentHasKeyAndHighlight(const QString &content, const QStringList &keys,
                                               QString *highlightContent);
    // The same for a text folded once (`keys` folded with the same accent setting). A text that
    // lacks a key costs only the search for it: the snippet is made for a text holding all.
    static bool checkContentHasKeyAndHighlight(const CaselessSearch::Text &text, const QList<CaselessSearch::Key> &keys,
                                               QString *highlightContent);

    // The caller key a notification of this controller names.
    static Caller callerOf(const Notification &notification);

    // Waits until no scan runs (for tests and tools).
    void waitForScans();

private:
    struct CallerState;
    struct ExternalQuery;
    struct PendingLoad;
    struct Cache;

    CallerState &state(Caller caller);
    const CallerState *findState(Caller caller) const;
    // Forgets the caller's lists when its request goes to another library or other folders.
    void enterScope(CallerState &st, const QString &scope);
    void emptyCache();
    void startSearchLibrary(Caller caller);
    void startSearchExternal(Caller caller);
    void runExternalQuery(const std::shared_ptr<ExternalQuery> &query);
    void externalFoldersChanged(const std::shared_ptr<ExternalQuery> &query, const QStringList &paths);
    void postInfo(Caller caller, const QString &type, bool isDoSearch, const QString &text);
    void postResult(Caller caller, const QString &type, const QList<KPLListDataItemPtr> &data, bool isOK);

    QThreadPool m_pool;
    QHash<Caller, std::shared_ptr<CallerState>> m_callers;

    QUrl m_libraryURL;
    QUrl m_libDocsURL;
    std::shared_ptr<KPLDBManager> m_dbManager;
    std::shared_ptr<const Cache> m_cache;
    std::shared_ptr<PendingLoad> m_pendingLoad;
    quint64 m_cacheGeneration = 0;
    int m_cacheLoadCount = 0;
};
