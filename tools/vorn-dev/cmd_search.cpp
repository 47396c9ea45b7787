// vorn-dev search: the search engine from the command line: query parsing, snippets, library and
// external-folder searches driven step by step, every notification printed as one JSON line.
#include "tests/kit/DevCommand.h"

#include "app/StorageLocations.h"
#include "tests/kit/AppDelegateHolder.h"
#include "core/KPLUtilities.h"
#include "external/core/KPLDirWatchingController.h"
#include "external/core/KPLExternalSourceItemManager.h"
#include "library/KPLExternalListDataItem.h"
#include "library/KPLLibraryListDataItem.h"
#include "library/KPLSearchController.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "platform/NotificationCenter.h"
#include "platform/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

namespace CmdSearch {

namespace {

// How long a live external search waits for its folders to be watched before it starts anyway.
constexpr int kWatchWaitMs = 10000;

// Both usage() and the registration at the end use this text, so the wording is kept in one place.
const char kUsage[] = "search parse TEXT... | search snippet FILE KEY... | "
                      "search lib DIR [--gap-ms N] STEP... | "
                      "search ext [--exts a,b] [--live S] [--gap-ms N] --folder DIR... STEP... "
                      "(STEP: QUERY | --panel QUERY | --empty-cache)";

// Writes one compact object and a newline, then flushes, so a reader on a pipe gets each
// notification while the search is still running and not when the process exits.
void printLine(const QJsonObject &object)
{
    DevCommand::outBytes(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
    std::fflush(stdout);
}

// Returns what DevCommand::fail gives, so a caller can end with `return usage()` and pass that on
// as the exit code.
int usage()
{
    return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
}

// ---- parse ----

int parse(const QStringList &args)
{
    if (args.isEmpty()) {
        return usage();
    }
    // One local controller serves all the texts; the shared instance that the lib and ext searches
    // use is left alone.
    KPLSearchController controller;
    for (const QString &text : args) {
        // This has to come before searchHighlightArr below: the highlights are read back from the
        // controller, under the same null caller, while the four query lists come from a static
        // parse of the text.
        const bool doSearch = controller.setupAndAnalyticsWithSearchString(text, nullptr);
        const KPLSearchController::QueryLists lists = KPLSearchController::parseSearchString(text);
        printLine({{QStringLiteral("keys"), QJsonArray::fromStringList(lists.keys)},
                   {QStringLiteral("tags"), QJsonArray::fromStringList(lists.tags)},
                   {QStringLiteral("cats"), QJsonArray::fromStringList(lists.cats)},
                   {QStringLiteral("titles"), QJsonArray::fromStringList(lists.titles)},
                   {QStringLiteral("highlight"), QJsonArray::fromStringList(controller.searchHighlightArr(nullptr))},
                   {QStringLiteral("isDoSearch"), doSearch}});
    }
    return 0;
}

// ---- snippet ----

int snippet(const QStringList &args)
{
    // At least a file and one key are needed.
    if (args.size() < 2) {
        return usage();
    }
    QFile file(args[0]);
    // The isFile test turns away folders and missing paths before an open is tried.
    if (!QFileInfo(args[0]).isFile() || !file.open(QIODevice::ReadOnly)) {
        return DevCommand::fail(QStringLiteral("can't read %1").arg(args[0]));
    }
    const TextEncoding::Detection text = TextEncoding::detect(file.readAll());
    // Refuses a file that no encoding reads exactly, so that a snippet isn't cut from text that
    // differs from the file.
    if (!text.lossless) {
        return DevCommand::fail(QStringLiteral("%1 is not text in any encoding that reads it exactly").arg(args[0]));
    }
    QString highlighted;
    // Every argument after the file is a key of its own: `snippet a.txt foo bar` looks for foo and
    // bar. No match is still a normal end with exit code 0; the "found" value tells the two apart.
    const bool found = KPLSearchController::checkContentHasKeyAndHighlight(text.text, args.mid(1), &highlighted);
    printLine({{QStringLiteral("found"), found}, {QStringLiteral("snippet"), highlighted}});
    return 0;
}

// ---- lib and ext ----

struct Step {
    // Query and PanelQuery differ only in the caller they are sent for; EmptyCache carries no
    // text.
    enum Kind { Query, PanelQuery, EmptyCache } kind = Query;
    QString text;
};

// The steps after the options; false on bad use.
bool takeSteps(const QStringList &args, qsizetype from, QList<Step> *steps)
{
    // Any argument that is not one of the two flags becomes a query, so the commands' own options
    // have to stand before the first step. `foo --panel bar --empty-cache` gives three steps: a
    // query, a panel query and a cache reset.
    for (qsizetype i = from; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--panel")) {
            if (i + 1 >= args.size()) {
                return false;
            }
            // The increment uses up the query text, so it isn't read again as a step of its own,
            // even when it looks like a flag.
            steps->append(Step{Step::PanelQuery, args[++i]});
        } else if (args[i] == QLatin1String("--empty-cache")) {
            steps->append(Step{Step::EmptyCache, {}});
        } else {
            steps->append(Step{Step::Query, args[i]});
        }
    }
    // An empty list counts as bad use because StepRunner::next() takes the first step without
    // looking whether there is one.
    return !steps->isEmpty();
}

// Accepts whole numbers from 0 up and leaves *out as it was on failure, so a default set by the
// caller survives. "0" is valid and means no gap; "-1" parses but is refused.
bool parseInt(const QString &text, int *out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok && v >= 0) {
        *out = v;
    }
    return ok && v >= 0;
}

bool parseSeconds(const QString &text, double *out)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok && v >= 0 && std::isfinite(v)) {
        *out = v;
    }
    return ok && v >= 0 && std::isfinite(v);
}

// Tries the library row first, then the external one. A row of another type gives an empty object,
// so the printed array still has one entry per row. A library row without an article gets id 0.
QJsonObject rowJson(const KPLListDataItemPtr &row)
{
    if (const auto *lib = dynamic_cast<const KPLLibraryListDataItem *>(row.get())) {
        return {{QStringLiteral("id"), qint64(lib->art() ? lib->art()->uuid() : 0)},
                {QStringLiteral("title"), lib->title()},
                {QStringLiteral("content"), lib->content()}};
    }
    if (const auto *ext = dynamic_cast<const KPLExternalListDataItem *>(row.get())) {
        return {{QStringLiteral("path"), ext->realPath()}, {QStringLiteral("content"), ext->content()}};
    }
    return {};
}

// Runs the steps against the shared controller, prints every notification and quits once every
// caller's last search answered (and `liveSeconds` later).
class StepRunner : public QObject
{
public:
    using Request = std::function<void(const QString &text, KPLSearchController::Caller caller)>;

    // Registers both observers at construction, before start() can run a step, so the
    // notifications of the first step are seen too.
    StepRunner(QList<Step> steps, int gapMs, double liveSeconds, Request request)
        : m_steps(std::move(steps)), m_gapMs(gapMs), m_liveSeconds(liveSeconds), m_request(std::move(request))
    {
        NotificationCenter::defaultCenter().addObserver(
            this, kKPLSearchControllerDidUpdateInfoUINotification, [this](const Notification &n) {
                const QVariantMap &info = n.userInfo;
                printLine({{QStringLiteral("note"), QStringLiteral("info")},
                           {QStringLiteral("type"), info.value(QStringLiteral("type")).toString()},
                           {QStringLiteral("isDoSearch"), info.value(QStringLiteral("isDoSearch")).toBool()},
                           {QStringLiteral("searchString"), info.value(QStringLiteral("searchString")).toString()}});
                // Only a query that really leads to a search is waited for. The caller is the key,
                // so two quick queries from one caller leave a single entry, and one final answer
                // clears it.
                if (info.value(QStringLiteral("isDoSearch")).toBool()) {
                    m_awaiting.insert(KPLSearchController::callerOf(n), true);
                }
            });
        NotificationCenter::defaultCenter().addObserver(
            this, kKPLSearchControllerDidUpdateResultNotification, [this](const Notification &n) {
                const QVariantMap &info = n.userInfo;
                QJsonArray data;
                for (const KPLListDataItemPtr &row :
                     info.value(QStringLiteral("data")).value<QList<KPLListDataItemPtr>>()) {
                    data.append(rowJson(row));
                }
                const bool isOK = info.value(QStringLiteral("isOK")).toBool();
                printLine({{QStringLiteral("note"), QStringLiteral("result")},
                           {QStringLiteral("type"), info.value(QStringLiteral("type")).toString()},
                           {QStringLiteral("isOK"), isOK},
                           {QStringLiteral("searchString"), info.value(QStringLiteral("searchString")).toString()},
                           {QStringLiteral("keys"),
                            QJsonArray::fromStringList(info.value(QStringLiteral("keys")).toStringList())},
                           {QStringLiteral("data"), data}});
                // A result with isOK false is printed but leaves its caller awaited; the wait ends
                // with a result where isOK is true.
                if (isOK) {
                    m_awaiting.remove(KPLSearchController::callerOf(n));
                }
                // Asked after each result, because the last answer may well come after the last
                // step has run.
                checkDone();
            });
    }
    // The observers capture `this`, and the notification center outlives the runner, so they have
    // to go before it does.
    ~StepRunner() override { NotificationCenter::defaultCenter().removeObserver(this); }

    // Defers the first step to the event loop, so start() can be called before exec().
    void start() { QTimer::singleShot(0, this, [this] { next(); }); }

private:
    void next()
    {
        // Without a gap the steps follow each other at once, with no turn of the event loop
        // between them.
        do {
            // Safe from an empty list on the first call through takeSteps(), and later because the
            // timer below is set only while steps remain. With three steps and no gap, one call
            // runs all three; with a gap of 50 ms, each call runs one, at about 0, 50 and 100 ms.
            run(m_steps.takeFirst());
        } while (m_gapMs == 0 && !m_steps.isEmpty());
        if (!m_steps.isEmpty()) {
            QTimer::singleShot(m_gapMs, this, [this] { next(); });
        } else {
            // Needed before checkDone(), which does nothing until it is set. The call matters when
            // nothing is awaited, as with `--empty-cache` alone: no result would come to end the
            // run.
            m_stepsDone = true;
            checkDone();
        }
    }

    // The addresses of the two members serve as caller identities, so a window search and a panel
    // search are awaited separately.
    void run(const Step &step)
    {
        switch (step.kind) {
        case Step::Query:
            m_request(step.text, &m_window);
            break;
        case Step::PanelQuery:
            m_request(step.text, &m_panel);
            break;
        case Step::EmptyCache:
            // The reset is sent for the window caller, whichever caller made the query before it.
            KPLSearchController::sharedInstance().emptyLibraryAllDataItem(&m_window);
            break;
        }
    }

    // Schedules the exit once the steps have run and no caller is awaited. Results that arrive
    // during the live period come here again, and m_finishing keeps them from setting a second
    // timer.
    void checkDone()
    {
        if (!m_stepsDone || !m_awaiting.isEmpty() || m_finishing) {
            return;
        }
        m_finishing = true;
        // 1.5 live seconds become 1500 ms; 0 quits on a following turn of the loop. Notifications
        // go on being printed until then.
        QTimer::singleShot(int(std::lround(m_liveSeconds * 1000)), QCoreApplication::instance(), &QCoreApplication::quit);
    }

    // The steps still to run; next() takes them from the front.
    QList<Step> m_steps;
    int m_gapMs;
    double m_liveSeconds;
    Request m_request;
    // Neither object does anything itself; they exist for their distinct addresses and must live
    // as long as the searches made for them.
    QObject m_window;
    QObject m_panel;
    // Used as a set: the callers whose search was announced and not yet answered. The value is
    // true for each entry and isn't read.
    QHash<KPLSearchController::Caller, bool> m_awaiting;
    bool m_stepsDone = false;
    bool m_finishing = false;
};

// An application object for the event loop and the data root, never a display.
std::unique_ptr<QGuiApplication> makeApplication(int argc, char **argv)
{
    // Has to be set before the constructor, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

int lib(int argc, char **argv, const QStringList &args)
{
    if (args.isEmpty()) {
        return usage();
    }
    // Made absolute and clean, so `lib/` and `lib/x/..` lead to the same URL.
    const QString dir = QDir::cleanPath(QFileInfo(args[0]).absoluteFilePath());
    if (!QFileInfo(dir).isDir()) {
        return DevCommand::fail(QStringLiteral("%1 is not a folder").arg(args[0]));
    }
    int gapMs = 0;
    qsizetype i = 1;
    // The option may be repeated and the last value counts; afterwards i is the index of the first
    // step.
    while (i < args.size() && args[i] == QLatin1String("--gap-ms")) {
        if (i + 1 >= args.size() || !parseInt(args[i + 1], &gapMs)) {
            return usage();
        }
        i += 2;
    }
    QList<Step> steps;
    if (!takeSteps(args, i, &steps)) {
        return usage();
    }
    // Made only after the arguments are checked, and before the runner, whose timers need an
    // application.
    const auto app = makeApplication(argc, argv);
    const QString db = QDir(dir).filePath(QStringLiteral("mainlib.db"));
    // A folder without mainlib.db is searched with a null manager, so no KPLDBManager is made for
    // a file that isn't there.
    const std::shared_ptr<KPLDBManager> manager = QFileInfo(db).isFile() ? std::make_shared<KPLDBManager>(db) : nullptr;
    const QUrl url = QUrl::fromLocalFile(dir);
    // Captures url and manager by reference; both are declared before the runner and so outlive
    // it.
    StepRunner runner(std::move(steps), gapMs, 0, [&](const QString &text, KPLSearchController::Caller caller) {
        KPLSearchController::sharedInstance().queryWithLibraryURL(url, manager, text, caller);
    });
    runner.start();
    return app->exec();
}

int ext(int argc, char **argv, const QStringList &args)
{
    QStringList exts = KPLUtilities::supportedDocumentExt();
    double live = 0;
    int gapMs = 0;
    QList<QUrl> folders;
    qsizetype i = 0;
    // Each option takes one value, so the loop moves in pairs and stops at the first argument that
    // is no option. For `--gap-ms 20 --folder d foo`, i goes 0, 2, 4 and the steps begin at foo.
    for (; i < args.size(); i += 2) {
        const QString &option = args[i];
        const bool known = option == QLatin1String("--exts") || option == QLatin1String("--live")
                           || option == QLatin1String("--gap-ms") || option == QLatin1String("--folder");
        if (!known) {
            break;
        }
        if (i + 1 >= args.size()) {
            return usage();
        }
        const QString &value = args[i + 1];
        if (option == QLatin1String("--exts")) {
            // Empty parts are dropped: "a,,b" gives two extensions, and "," gives none, which is
            // refused below.
            exts = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (option == QLatin1String("--live")) {
            if (!parseSeconds(value, &live)) {
                return usage();
            }
        } else if (option == QLatin1String("--gap-ms")) {
            if (!parseInt(value, &gapMs)) {
                return usage();
            }
        } else {
            const QString dir = QDir::cleanPath(QFileInfo(value).absoluteFilePath());
            if (!QFileInfo(dir).isDir()) {
                return DevCommand::fail(QStringLiteral("%1 is not a folder").arg(value));
            }
            // Folders add up over repeated options, while the other options keep the last value.
            folders.append(QUrl::fromLocalFile(dir));
        }
    }
    QList<Step> steps;
    if (folders.isEmpty() || exts.isEmpty() || !takeSteps(args, i, &steps)) {
        return usage();
    }
    const auto app = makeApplication(argc, argv);
    AppDelegateHolder delegate;
    delegate.make();
    const QString dataDir = delegate.owners().storage->applicationSupportURL().toLocalFile();
    if (dataDir.isEmpty()) {
        return DevCommand::fail(QStringLiteral("the data root can't be made"));
    }
    // The watcher holds a pointer to the list, so the list is declared first and destroyed last.
    KPLExternalSourceItemManager list(dataDir);
    KPLDirWatchingController watcher(&list);
    StepRunner runner(std::move(steps), gapMs, live, [&](const QString &text, KPLSearchController::Caller caller) {
        KPLSearchController::sharedInstance().queryWithExternalURLs(folders, text, exts, caller);
    });
    if (live > 0 && watcher.isPlacingWatches()) {
        // Following changes is promised from the first answer on, so the search waits until
        // every folder is watched (a busy machine can take a while to walk a large tree).
        auto started = std::make_shared<bool>(false);
        // Both the signal and the timeout call this, and the shared flag lets only the first
        // through. A second start would run next() on a list that may already be empty.
        const auto startOnce = [&runner, started] {
            if (!std::exchange(*started, true)) {
                runner.start();
            }
        };
        // With the runner as context, the connection ends when the runner does, so the captured
        // reference isn't used after that.
        QObject::connect(&watcher, &KPLDirWatchingController::watchesPlaced, &runner, startOnce);
        QTimer::singleShot(kWatchWaitMs, &runner, startOnce);
    } else {
        runner.start();
    }
    const int rc = app->exec();
    // The shared controller outlives this function, so its queries are stopped while the
    // application and the watcher still exist.
    KPLSearchController::sharedInstance().stopAllQueries();
    return rc;
}

int runSearch(int argc, char **argv, const QStringList &args)
{
    // value(0) and mid(1) accept an empty list, so a call without arguments falls through to
    // usage().
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("parse")) {
        return parse(rest);
    }
    if (sub == QLatin1String("snippet")) {
        return snippet(rest);
    }
    if (sub == QLatin1String("lib")) {
        return lib(argc, argv, rest);
    }
    if (sub == QLatin1String("ext")) {
        return ext(argc, argv, rest);
    }
    return usage();
}

// Constructing this object at program start ties the name to runSearch; nothing else here calls
// it.
DevCommand searchCommand("search", kUsage, runSearch);

} // namespace

} // namespace CmdSearch
