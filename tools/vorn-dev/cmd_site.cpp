// vorn-dev site: the pieces of a static site of a library's site category (the builder's record,
// link rewriting, template variables, composed theme templates, listing and page files) and the
// site's extension field definitions.
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/LibTreeData.h"
#include "tests/kit/AppDelegateHolder.h"

#include "app/AppOwners.h"
#include "app/LibraryRegistry.h"

#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBManager.h"
#include "site/AppDelegateSiteExtension.h"
#include "site/KPLLibraryCatExtensionItemManager.h"
#include "site/KPLLibraryDocumentExtensionItemManager.h"
#include "platform/NotificationCenter.h"
#include "site/KPLSiteBuildContext.h"
#include "site/KPLSiteBuildRun.h"
#include "site/KPLSiteBuilder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace CmdSite {

namespace {

// Used by usage() and by the registration at the end. The subcommands listed here have to match
// the `subs` list in runSite().
const char kUsage[] =
    "site SUB DIR CAT [--now ISO-8601] [--posts IDS] [--pages IDS] ...\n"
    "      SUB: info | rewrite [FILE] | vars site|post ID|nav ID | theme FILE\n"
    "      | theme --compose post|archives|listing [CATID]|page ID | write [--cat CATID] [--no-post-pages]\n"
    "      | ext site|document [--add TITLE VAR HEIGHT EXAMPLE] [--remove VAR] [--merged]\n"
    "      | build [--rebuild]   (the whole build as the library tree runs it; exit 1 when it built\n"
    "        nothing or has an error to show)\n"
    "      (DIR: the run's main library; CAT: the site category; IDS: comma-separated document ids)";

// Its value is returned as the exit code by the functions that call it.
int usage()
{
    return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
}

// An id is a whole number above 0. *id is written even on failure ("12x" leaves 0), so it counts
// only when the result is true.
bool parseId(const QString &text, qint64 *id)
{
    bool ok = false;
    *id = text.toLongLong(&ok);
    return ok && *id > 0;
}

// Blanks around an id and empty parts are accepted: "3, 5,,7" gives 3, 5 and 7. Ids are appended,
// so a repeated option adds to the earlier ones. A bad part stops the loop with the ids before it
// already in the list, which is why callers give up on false.
bool parseIds(const QString &text, QList<qint64> *ids)
{
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        qint64 id = 0;
        if (!parseId(part.trimmed(), &id)) {
            return false;
        }
        ids->append(id);
    }
    return true;
}

// Searches depth first and returns the first match. A child that is not a category item is skipped
// together with whatever lies below it.
KPLCatTreeItemPtr findNode(const KPLTreeItemList &items, qint64 uuid)
{
    for (const auto &child : items) {
        const KPLCatTreeItemPtr item = KPLCatTreeItem::fromItem(child);
        if (!item) {
            continue;
        }
        // Ids up to 999 don't match, even when an item in the tree has one; the search then goes
        // on below that item. So 1000 can be found and 999 ends in null.
        if (item->uuid() == uuid && uuid > 999) {
            return item;
        }
        if (auto found = findNode(item->children(), uuid)) {
            return found;
        }
    }
    return nullptr;
}

// Takes an object or an array. Any other value prints as an empty array, because toArray() gives
// one for it.
void printJson(const QJsonValue &value)
{
    QByteArray bytes = value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                        : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    bytes += '\n';
    DevCommand::outBytes(bytes);
}

// Goes through a JSON object, so the variables come out ordered by name and two runs can be
// compared as text.
void printVariables(const QVariantMap &record)
{
    printJson(QJsonObject::fromVariantMap(record));
}

// The result of parseOptions(): the shared options in typed fields, and whatever else was given
// left in `rest` for the subcommand to judge.
struct Options {
    QString sub;
    QString dir;
    qint64 cat = 0;
    // Invalid unless --now was given; runSite() and runBuild() replace the clock only when it is
    // valid.
    QDateTime now;
    QList<qint64> posts;
    QList<qint64> pages;
    QStringList rest; // what the subcommand takes
};

// Takes the shared options out of the arguments; returns 0 or an exit code.
int parseOptions(const QStringList &args, Options *o)
{
    QStringList positional;
    // The shared options may stand anywhere. In `--posts 12 info lib 1200` the pair is taken out,
    // and info, lib and 1200 remain as positional arguments.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--now") || a == QLatin1String("--posts") || a == QLatin1String("--pages")) {
            if (i + 1 >= args.size()) {
                return DevCommand::fail(QStringLiteral("site: %1 needs a value").arg(a));
            }
            const QString value = args.at(++i);
            if (a == QLatin1String("--now")) {
                o->now = QDateTime::fromString(value, Qt::ISODateWithMs);
                if (!o->now.isValid()) {
                    return DevCommand::fail(QStringLiteral("site: --now takes an ISO-8601 date, not '%1'").arg(value));
                }
            } else if (!parseIds(value, a == QLatin1String("--posts") ? &o->posts : &o->pages)) {
                // Both id options share this branch; the option's name picks the list that is
                // filled.
                return DevCommand::fail(QStringLiteral("site: %1 takes comma-separated document ids, not '%2'").arg(a, value));
            }
        } else {
            positional.append(a);
        }
    }
    // SUB, DIR and CAT are required, and the three takeFirst() calls below rely on this check and
    // on that order.
    if (positional.size() < 3) {
        return usage();
    }
    o->sub = positional.takeFirst();
    // Made absolute here, so the paths built from it later don't depend on the working directory.
    o->dir = QFileInfo(positional.takeFirst()).absoluteFilePath();
    const QString cat = positional.takeFirst();
    if (!parseId(cat, &o->cat)) {
        return DevCommand::fail(QStringLiteral("site: CAT is a category id, not '%1'").arg(cat));
    }
    // Options unknown here, such as --compose or --rebuild, end up in this list too; each
    // subcommand accepts or refuses them itself.
    o->rest = positional;
    return 0;
}

// The site's articles as list items, looked up by id: first among the site's articles, then in the
// whole library.
bool itemsForIds(KPLSiteBuilder &builder, const QList<qint64> &ids, QList<KPLLibraryListDataItemPtr> *items)
{
    // Keeps the order of the ids, and an id given twice yields two items.
    for (qint64 id : ids) {
        std::optional<KPLDBArticle> art;
        for (const KPLDBArticle &a : builder.siteArticles()) {
            if (a.uuid() == id) {
                art = a;
                break;
            }
        }
        if (!art) {
            // Reached only when the site has no such article, so a document from elsewhere in the
            // library can be used as well.
            art = builder.dbManager()->itemDBArticleWithUUID(id);
        }
        if (!art) {
            // The exit code from fail() is dropped because this function returns a bool. The
            // message is already printed, so callers just return 2. Items found before the missing
            // one stay in the list.
            DevCommand::fail(QStringLiteral("site: no document %1 in the library").arg(id));
            return false;
        }
        items->append(builder.libraryListDataItemWithDBArticle(*art));
    }
    return true;
}

// Changes and prints the field definitions of the site or of its documents. The options are
// applied one by one as they are read, so a bad argument further on doesn't undo an earlier --add
// or --remove.
int runExt(AppDelegate &delegate, const Options &o)
{
    QStringList rest = o.rest;
    // The kind has to be the first argument; the takeFirst() below depends on this test.
    if (rest.isEmpty() || (rest.first() != QLatin1String("site") && rest.first() != QLatin1String("document"))) {
        return usage();
    }
    const bool site = rest.takeFirst() == QLatin1String("site");
    const std::shared_ptr<KPLDBManager> dbManager = AppOwners::of(&delegate).libraries->libraryModeMainDBManager();
    std::shared_ptr<KPLLibraryExtensionItemManager> manager;
    if (site) {
        manager = AppDelegateSiteExtension::catExtensionItemManagerWithDBManager(delegate, dbManager, o.cat);
    } else {
        manager = AppDelegateSiteExtension::documentExtensionItemManagerWithDBManager(delegate, dbManager, o.cat);
    }
    // No manager is reported in the same way as a library that can't be read.
    if (!manager) {
        return failUnreadableLibrary(o.dir);
    }
    bool merged = false;
    while (!rest.isEmpty()) {
        const QString a = rest.takeFirst();
        if (a == QLatin1String("--merged")) {
            merged = true;
        } else if (a == QLatin1String("--add")) {
            // All four values must be there before the first is taken, since takeFirst() needs a
            // list that isn't empty.
            if (rest.size() < 4) {
                return DevCommand::fail(QStringLiteral("site ext: --add takes TITLE VAR HEIGHT EXAMPLE"));
            }
            const QString title = rest.takeFirst();
            const QString variable = rest.takeFirst();
            const QString heightText = rest.takeFirst();
            bool ok = false;
            const qint64 height = heightText.toLongLong(&ok);
            if (!ok) {
                return DevCommand::fail(QStringLiteral("site ext: HEIGHT is a number, not '%1'").arg(heightText));
            }
            auto item = KPLLibraryExtensionItem::initWithTitle(title, variable);
            item->setInputFieldHeight(height);
            // EXAMPLE is the last of the four, so it is taken only after title, variable and
            // height are out of the list.
            item->setExampleText(rest.takeFirst());
            manager->addItem(item);
        } else if (a == QLatin1String("--remove")) {
            if (rest.isEmpty()) {
                return DevCommand::fail(QStringLiteral("site ext: --remove takes VAR"));
            }
            const QString variable = rest.takeFirst();
            KPLLibraryExtensionItemPtr found;
            // Stops at the first field with that variable name; a second one of the same name
            // would stay.
            for (const auto &item : manager->items()) {
                if (item->variableName() == variable) {
                    found = item;
                    break;
                }
            }
            manager->removeItem(found);
        } else {
            return usage();
        }
    }
    // Read after the loop, so the output shows the edits made by this call.
    QList<KPLLibraryExtensionItemPtr> list = manager->items();
    if (merged) {
        // The theme's name comes from the category's record; without a record, a default one
        // supplies it. Merging replaces only the list to be printed, and the manager keeps its own
        // items.
        const QString theme = dbManager->itemDBCatWithUUID(o.cat).value_or(KPLDBCat()).siteSkinName();
        list = site ? AppDelegateSiteExtension::siteExtensionWithThemeName(delegate, theme, list)
                    : AppDelegateSiteExtension::documentExtensionWithThemeName(delegate, theme, list);
    }
    DevCommand::outBytes(KPLLibraryExtensionItem::definitionJson(list) + '\n');
    return 0;
}

// Prints the builder's record. It relies on runSite() having set the builder up and having refused
// extra arguments.
int runInfo(KPLSiteBuilder &builder)
{
    QJsonArray categories;
    for (const KPLDBCat &cat : builder.allCategories()) {
        // Written as a string because a JSON number is commonly read as a double, which holds
        // whole numbers exactly only up to 2^53.
        categories.append(QJsonObject{{QStringLiteral("uuid"), QString::number(cat.uuid())},
                                      {QStringLiteral("name"), cat.name()},
                                      {QStringLiteral("docName"), cat.docName()}});
    }
    // An empty output folder is printed as null, so a reader can tell "no folder" from a path
    // without comparing strings. The last build date is formatted with the pattern used for feeds.
    printJson(QJsonObject{
        {QStringLiteral("theme"), builder.skinURL()},
        {QStringLiteral("output"), builder.outputURL().isEmpty() ? QJsonValue() : QJsonValue(builder.outputURL())},
        {QStringLiteral("buildPath"), builder.dbCat().siteBuildPath()},
        {QStringLiteral("lastBuildDate"), builder.formatDate(builder.lastBuildDate(), KPLSiteBuilder::feedDatePattern())},
        {QStringLiteral("categories"), categories},
    });
    return 0;
}

// Takes the text from one file or, without an argument, from standard input, and sends it through
// the builder's link replacement.
int runRewrite(KPLSiteBuilder &builder, const Options &o)
{
    if (o.rest.size() > 1) {
        return usage();
    }
    QFile file;
    if (o.rest.isEmpty()) {
        // Opens the C stream that is already there, so a pipe works as input.
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            return DevCommand::fail(QStringLiteral("site rewrite: cannot read standard input"));
        }
    } else {
        file.setFileName(o.rest.first());
        if (!file.open(QIODevice::ReadOnly)) {
            return DevCommand::fail(QStringLiteral("site rewrite: cannot read %1: %2").arg(o.rest.first(), file.errorString()));
        }
    }
    // The input is read as UTF-8 and written back as UTF-8, with no newline added, so the output
    // can be compared with an expected file byte for byte.
    DevCommand::outBytes(builder.replaceLibraryLinkToStaticWebsiteLink(QString::fromUtf8(file.readAll())).toUtf8());
    return 0;
}

// Prints the reason itself before it returns null, so callers only have to return 2.
KPLLibraryListDataItemPtr itemWithId(KPLSiteBuilder &builder, const QString &text)
{
    qint64 id = 0;
    if (!parseId(text, &id)) {
        DevCommand::fail(QStringLiteral("site: ID is a document id, not '%1'").arg(text));
        return nullptr;
    }
    // Items the builder already holds come first, because they are the ones runSite() had prepared
    // with setupPostsVariables(). The lookup below makes a fresh item for any other document.
    if (auto item = builder.dicAllPostsAndPagesUUIDMap().value(id)) {
        return item;
    }
    QList<KPLLibraryListDataItemPtr> items;
    return itemsForIds(builder, {id}, &items) ? items.first() : nullptr;
}

// Text that isn't an id and an id outside the builder's categories end in the same message and
// null.
const KPLDBCat *categoryWithId(KPLSiteBuilder &builder, const QString &text)
{
    qint64 id = 0;
    if (parseId(text, &id)) {
        for (const KPLDBCat &cat : builder.allCategories()) {
            if (cat.uuid() == id) {
                return &cat;
            }
        }
    }
    DevCommand::fail(QStringLiteral("site: %1 is no category below the site").arg(text));
    return nullptr;
}

// `site` takes no id, while `post` and `nav` need exactly one; any other form is bad use.
int runVars(KPLSiteBuilder &builder, const Options &o)
{
    const QStringList &r = o.rest;
    if (r.size() == 1 && r[0] == QLatin1String("site")) {
        printVariables(builder.baseSiteInfoDictionary());
        return 0;
    }
    if (r.size() == 2 && (r[0] == QLatin1String("post") || r[0] == QLatin1String("nav"))) {
        const KPLLibraryListDataItemPtr item = itemWithId(builder, r[1]);
        if (!item) {
            // itemWithId() has printed the message already; the same holds for the other places
            // that return 2.
            return 2;
        }
        // Both print a map made for the same item: `post` its own variables, `nav` those for its
        // neighbours.
        printVariables(r[0] == QLatin1String("post") ? builder.setupPostDictionary(item)
                                                     : builder.setupPrevAndNextPosts(item));
        return 0;
    }
    return usage();
}

int runTheme(KPLSiteBuilder &builder, const Options &o)
{
    const QStringList &r = o.rest;
    // A single argument is the name of a theme file, printed as the builder reads it. `--compose`
    // alone is kept out of this branch and ends in usage() below.
    if (r.size() == 1 && r[0] != QLatin1String("--compose")) {
        DevCommand::outBytes(builder.readSkinContentByFileName(r[0]).toUtf8());
        return 0;
    }
    if (r.size() < 2 || r[0] != QLatin1String("--compose")) {
        return usage();
    }
    // The composed templates are asked for only after this step, in the same order as runWrite()
    // uses.
    builder.setupDefaultTemplateString();
    QString text;
    if (r[1] == QLatin1String("post") && r.size() == 2) {
        text = builder.postTemplateString();
    } else if (r[1] == QLatin1String("archives") && r.size() == 2) {
        text = builder.archivesTemplateString();
    } else if (r[1] == QLatin1String("listing") && r.size() <= 3) {
        // Stays empty for `listing` without an id, which asks for the listing template of no
        // particular category.
        std::optional<KPLDBCat> cat;
        if (r.size() == 3) {
            const KPLDBCat *found = categoryWithId(builder, r[2]);
            if (!found) {
                return 2;
            }
            cat = *found;
        }
        text = builder.categoryTemplateStringWithCat(cat);
    } else if (r[1] == QLatin1String("page") && r.size() == 3) {
        const KPLLibraryListDataItemPtr item = itemWithId(builder, r[2]);
        if (!item) {
            return 2;
        }
        text = builder.pageTemplateStringWithArticle(item);
    } else {
        return usage();
    }
    // Printed without an added newline, so the bytes are those of the template itself.
    DevCommand::outBytes(text.toUtf8());
    return 0;
}

// Shared by runWrite() and runBuild(), so errors look alike in both outputs. An empty list gives
// an empty array.
QJsonArray errorsJson(const QList<TQTemplateEngineError> &errors)
{
    QJsonArray out;
    for (const TQTemplateEngineError &error : errors) {
        out.append(QJsonObject{{QStringLiteral("code"), error.code}, {QStringLiteral("text"), error.localizedDescription}});
    }
    return out;
}

// Writes the listing files and page files for the given documents, then prints where they went and
// what failed.
int runWrite(KPLSiteBuilder &builder, const Options &o, const QList<KPLLibraryListDataItemPtr> &posts,
             const QList<KPLLibraryListDataItemPtr> &pages)
{
    // Both stay empty without --cat, and both are set together with it, so the builder gets the
    // record and the tree node of the same category.
    std::optional<KPLDBCat> cat;
    std::optional<QVariantMap> node;
    bool postPages = true;
    for (qsizetype i = 0; i < o.rest.size(); ++i) {
        const QString &a = o.rest[i];
        if (a == QLatin1String("--no-post-pages")) {
            postPages = false;
        } else if (a == QLatin1String("--cat") && i + 1 < o.rest.size()) {
            const KPLDBCat *found = categoryWithId(builder, o.rest[++i]);
            if (!found) {
                return 2;
            }
            cat = *found;
            node = builder.categoryTreeNode(found->uuid());
        } else {
            return usage();
        }
    }
    // As a build pass does first: the site's folder exists.
    if (!builder.outputURL().isEmpty() && !QDir().mkpath(builder.outputURL())) {
        // A folder that can't be made is noted and the run goes on; the message then shows up
        // under "fileErrors".
        builder.addFileError(builder.outputURL(), QStringLiteral("the site folder could not be created"));
    }
    // The default templates are set up before either of the calls that write files.
    builder.setupDefaultTemplateString();
    builder.createCategoriesHTMLByArticles(posts, cat, node, postPages);
    builder.createPagesHTMLByArticles(pages);

    // Collected after both write calls, so errors of the listings and of the pages are all
    // included. They are reported in the JSON alone; the exit code stays 0.
    const QJsonArray errors = errorsJson(builder.errorArray());
    printJson(QJsonObject{
        {QStringLiteral("output"), builder.outputURL().isEmpty() ? QJsonValue() : QJsonValue(builder.outputURL())},
        {QStringLiteral("errors"), errors},
        {QStringLiteral("fileErrors"), QJsonArray::fromStringList(builder.fileErrors())},
    });
    return 0;
}

// The build as the library tree starts it, waited for while a 10-ms timer ticks on the main thread.
int runBuild(AppDelegate &delegate, const KPLCatTreeItemPtr &node, const Options &o)
{
    // 0 is the plain build and 1 the one asked for with --rebuild, the only option taken here.
    quint64 type = 0;
    for (const QString &a : o.rest) {
        if (a != QLatin1String("--rebuild")) {
            return usage();
        }
        type = 1;
    }
    QObject observer;
    // The names are kept in the order they arrive, so the output shows whether the start came
    // before the end.
    QStringList notifications;
    for (const QString &name : {kKPLTreeViewControllerBuildSiteWillStartNotification,
                                kKPLTreeViewControllerBuildSiteEndNotification}) {
        NotificationCenter::defaultCenter().addObserver(&observer, name,
                                                        [&notifications](const Notification &n) { notifications.append(n.name); });
    }
    KPLSiteBuildRun::Options options;
    if (o.now.isValid()) {
        // Copied into the lambda, so the clock holds no reference to the options. Each call gives
        // the same time, which makes dates in the output repeatable.
        const QDateTime now = o.now;
        options.clock = [now] { return now; };
    }

    QElapsedTimer elapsed;
    elapsed.start();
    // Together these measure how long the main thread was held up. Ticks at 10, 20 and 95 ms give
    // gaps of 10, 10 and 75, so longestGap is 75; an idle loop stays near the timer's 10 ms.
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 at = elapsed.elapsed();
        longestGap = std::max(longestGap, at - lastTick);
        lastTick = at;
    });
    ticker.start();

    QEventLoop loop;
    std::optional<KPLSiteBuildRun::Outcome> outcome;
    const bool started = KPLSiteBuildRun::buildSiteByType(
        delegate, node, QUrl(), type,
        [&](const KPLSiteBuildRun::Outcome &result) {
            // May run before buildSiteByType() returns. quit() has no effect on a loop that isn't
            // running yet, so the stored outcome is what tells the code below not to wait.
            outcome = result;
            loop.quit();
        },
        options);
    LibraryRegistry *libraries = AppOwners::of(&delegate).libraries;
    // Read before the loop runs, so it shows the state right after the start; afterwards the build
    // may already be over.
    const bool buildingDuring = libraries->siteIsBuilding(node->uuid());
    // Waits only for a build that started and hasn't reported. Entering the loop in the other
    // cases would leave nothing to end it.
    if (started && !outcome) {
        loop.exec();
    }
    const qint64 ms = elapsed.elapsed();
    // Counts the stretch since the last tick as well. If that tick came at 20 ms and the build
    // ended at 140, the gap of 120 would otherwise be missed.
    longestGap = std::max(longestGap, ms - lastTick);
    ticker.stop();

    // A build that didn't start and gave no outcome is printed from a default one, so the JSON has
    // the same keys either way.
    const KPLSiteBuildRun::Outcome result = outcome.value_or(KPLSiteBuildRun::Outcome());
    // Stays null without a database or a record. It is read from the database after the build, so
    // it shows the stored date.
    QJsonValue lastBuild;
    if (const auto dbManager = libraries->libraryModeMainDBManager()) {
        if (const auto record = dbManager->itemDBCatWithUUID(node->uuid())) {
            lastBuild = QJsonValue(record->siteLastBuildDate());
        }
    }
    printJson(QJsonObject{
        {QStringLiteral("builder"), result.builderMade},
        {QStringLiteral("result"), result.result ? QJsonValue(*result.result) : QJsonValue()},
        {QStringLiteral("output"), result.output.isEmpty() ? QJsonValue() : QJsonValue(result.output)},
        {QStringLiteral("errors"), errorsJson(result.errors)},
        {QStringLiteral("fileErrors"), QJsonArray::fromStringList(result.fileErrors)},
        {QStringLiteral("error"), result.errorText.isEmpty() ? QJsonValue() : QJsonValue(result.errorText)},
        {QStringLiteral("notifications"), QJsonArray::fromStringList(notifications)},
        {QStringLiteral("buildingDuring"), started && buildingDuring},
        {QStringLiteral("buildingAfter"), libraries->siteIsBuilding(node->uuid())},
        {QStringLiteral("siteLastBuildDate"), lastBuild},
        {QStringLiteral("offMain"), result.ranOffMainThread},
        {QStringLiteral("mainGapMs"), longestGap},
        {QStringLiteral("ms"), ms},
    });
    // Needs both a builder and no error text. Entries in "errors" or "fileErrors" alone don't
    // change the exit code.
    return result.builderMade && result.errorText.isEmpty() ? 0 : 1;
}

// Checks the arguments, the library folder and the category first, and only then makes the
// application and the tree, so a typing mistake fails early.
int runSite(int argc, char **argv, const QStringList &args)
{
    Options o;
    // parseOptions() has printed its message by then; a value other than 0 is the exit code.
    if (const int bad = parseOptions(args, &o)) {
        return bad;
    }
    static const QStringList subs{QStringLiteral("info"),  QStringLiteral("rewrite"), QStringLiteral("vars"),
                                  QStringLiteral("theme"), QStringLiteral("write"),   QStringLiteral("ext"),
                                  QStringLiteral("build")};
    // The last line of this function treats whatever is left as `write`, so an unknown name has to
    // be stopped here.
    if (!subs.contains(o.sub)) {
        return usage();
    }
    if (!QFileInfo(o.dir + QStringLiteral("/mainlib.db")).isFile() || !QFileInfo(o.dir + QStringLiteral("/docs")).isDir()) {
        return DevCommand::fail(QStringLiteral("%1 is not a library (docs/ and mainlib.db)").arg(o.dir));
    }
    {
        // The block limits the probe's life: it is destroyed before the delegate takes up the same
        // library. The ok flag separates a database that can't be read from one that just lacks
        // the category.
        KPLDBManager probe(o.dir + QStringLiteral("/mainlib.db"));
        bool ok = false;
        const auto cat = probe.itemDBCatWithUUID(o.cat, &ok);
        if (!ok) {
            return failUnreadableLibrary(o.dir);
        }
        if (!cat) {
            return DevCommand::fail(QStringLiteral("site: no category %1 in %2").arg(o.cat).arg(o.dir));
        }
    }
    // Set before the application is constructed, since the platform is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    AppDelegateHolder holder;
    AppDelegate &delegate = *holder.makeForDevRun(o.dir);
    LibraryRegistry *libraries = holder.owners().libraries;
    // Needs only the category id and the database, so it leaves before the tree is fetched.
    if (o.sub == QLatin1String("ext")) {
        return runExt(delegate, o);
    }

    // The tree as the library window holds it: the site's siblings decide a derived build path.
    QEventLoop loop;
    // The completion may run at once, before the loop starts. Its quit() would then be lost and
    // exec() would not return, so the flag decides whether to wait.
    bool done = false;
    libraries->fetchLibraryTreeDataWithCompletion([&] {
        done = true;
        loop.quit();
    });
    if (!done) {
        loop.exec();
    }
    // Copied item by item into the list type that findNode() takes for every level.
    KPLTreeItemList top;
    for (const auto &item : libraries->libraryCatsTreeContent()) {
        top.append(item);
    }
    // A category can be in the database and still not be found here, for instance with an id of
    // 999 or less.
    const KPLCatTreeItemPtr node = findNode(top, o.cat);
    if (!node) {
        return DevCommand::fail(QStringLiteral("site: category %1 is not in the library's tree").arg(o.cat));
    }
    // The build run makes its own builder from the node, so it leaves before one is made here;
    // --posts and --pages have no effect on it.
    if (o.sub == QLatin1String("build")) {
        return runBuild(delegate, node, o);
    }
    KPLSiteBuildContext context = KPLSiteBuildContext::fromAppDelegate(delegate, QUrl());
    if (o.now.isValid()) {
        const QDateTime now = o.now;
        context.clock = [now] { return now; };
    }
    std::unique_ptr<KPLSiteBuilder> builder = KPLSiteBuilder::initWithCategory(node, QUrl(), context);
    // No builder is an answer, not bad use: it prints {"builder":null} and exits with 1.
    if (!builder) {
        printJson(QJsonObject{{QStringLiteral("builder"), QJsonValue()}});
        return 1;
    }
    QList<KPLLibraryListDataItemPtr> posts;
    QList<KPLLibraryListDataItemPtr> pages;
    // The ids are resolved before the builder is set up, and the first missing document ends the
    // run. Without --posts or --pages the lists are empty, which is fine.
    if (!itemsForIds(*builder, o.posts, &posts) || !itemsForIds(*builder, o.pages, &pages)) {
        return 2;
    }
    // These three calls prepare the state that the subcommands below read, so they stay ahead of
    // them: first the documents, then the file names of the categories, then the variables of the
    // posts.
    builder->setupPostsAndPages(posts, pages);
    builder->setupCategoryHTMLNames();
    builder->setupPostsVariables();

    if (o.sub == QLatin1String("info")) {
        return o.rest.isEmpty() ? runInfo(*builder) : usage();
    }
    if (o.sub == QLatin1String("rewrite")) {
        return runRewrite(*builder, o);
    }
    if (o.sub == QLatin1String("vars")) {
        return runVars(*builder, o);
    }
    if (o.sub == QLatin1String("theme")) {
        return runTheme(*builder, o);
    }
    // Only `write` is left. It alone gets the two lists passed in; the others work from the
    // builder.
    return runWrite(*builder, o, posts, pages);
}

// Constructed at program start, which makes runSite() reachable under the name "site".
DevCommand siteCommand("site", kUsage, runSite);

} // namespace

} // namespace CmdSite
