/*
 * Runs a site build on a queue of its own and brings its result back to the main thread.
 * `buildSiteByType` copies what the worker needs, marks the site as building and queues the pass;
 * the worker fills an Outcome and posts the `finish` closure, which undoes the marks, saves the
 * build date and calls the completion. `cancelBuild` finds a running build's flag in a map that
 * `finish` cleans up; the flag is atomic because it is set on the main thread while the worker's
 * builder holds it. `buildSiteForTree` adds the user's texts and the log.
 */
#include "site/KPLSiteBuildRun.h"

#include "site/KPLSiteBuildContext.h"
#include "site/KPLSiteBuilder.h"

#include "app/AppOwners.h"
#include "app/LibraryRegistry.h"
#include "core/LocalizedStrings.h"
#include "librarydb/KPLDBManager.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// The cancel flags of the running builds, by site (main thread only).
QHash<qint64, std::shared_ptr<std::atomic<bool>>> &runningBuilds()
{
    // Each flag is shared with its build's closures, so removing an entry here never frees one the
    // worker still holds.
    static QHash<qint64, std::shared_ptr<std::atomic<bool>>> builds;
    return builds;
}

// Copies the plain values only: the copy has no parent and no children until `detachedSiteNode`
// links them.
KPLCatTreeItemPtr copyOfNode(const KPLCatTreeItemPtr &node)
{
    auto copy = std::make_shared<KPLCatTreeItem>();
    copy->setUuid(node->uuid());
    copy->setName(node->name());
    copy->setCatType(node->catType());
    copy->setLibName(node->libName());
    copy->setSort(node->sort());
    return copy;
}

// The site's node and its siblings (what a builder reads of the tree), copied on the main thread
// so that the build never reads the tree the windows change. `parent` keeps the copies' parent.
KPLCatTreeItemPtr detachedSiteNode(const KPLCatTreeItemPtr &site, KPLCatTreeItemPtr *parent)
{
    const KPLCatTreeItemPtr node = copyOfNode(site);
    const KPLCatTreeItemPtr original = site->parent();
    if (!original) {
        // A site without a parent has no siblings to copy, and `parent` stays null.
        return node;
    }
    *parent = copyOfNode(original);
    for (const auto &child : original->children()) {
        const KPLCatTreeItemPtr item = KPLCatTreeItem::fromItem(child);
        if (!item) {
            continue;
        }
        // The site's own place in the list gets `node` itself, not a second copy, so a comparison
        // by pointer with the builder's node still finds it among the siblings.
        const KPLCatTreeItemPtr copy = item == site ? node : copyOfNode(item);
        copy->setParent(*parent);
        (*parent)->children().append(copy);
    }
    return node;
}

} // namespace

bool KPLSiteBuildRun::buildSiteByType(AppDelegate &delegate, const KPLCatTreeItemPtr &site, const QUrl &libURL,
                                      quint64 type, Completion completion, const Options &options)
{
    if (!site || site->catType() != KPLCatTypeSite) {
        return false;
    }
    const qint64 uuid = site->uuid();
    LibraryRegistry &registry = *AppOwners::of(&delegate).libraries;

    // Two builds of one site would write one folder at once.
    if (registry.siteIsBuilding(uuid)) {
        return false;
    }

    // Everything the build needs of the application, taken here on the main thread.
    KPLSiteBuildContext context = KPLSiteBuildContext::fromAppDelegate(delegate, libURL);
    // The replaced clock reaches both the builder and the saved build date, as both use this
    // context.
    if (options.clock) {
        context.clock = options.clock;
    }
    KPLCatTreeItemPtr parent;
    const KPLCatTreeItemPtr node = detachedSiteNode(site, &parent);
    const QUrl siteBase = QUrl::fromLocalFile(context.buildSitesPath);

    // Set before the notification goes out, so that an observer asking for another build of this
    // site is refused above.
    registry.setSiteIsBuilding(true, uuid);
    // Held by the map, the worker's closure and `finish`, so it outlives the builder's raw pointer
    // to it.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    runningBuilds().insert(uuid, cancel);
    NotificationCenter::defaultCenter().post(kKPLTreeViewControllerBuildSiteWillStartNotification, options.sender);

    // A new queue for this build; deleted off the main thread once the build has ended (deleting it
    // waits for its worker to return).
    auto *queue = new SerialQueue;
    // The build may outlast the registry or the sender; these pointers then turn null instead of
    // dangling.
    QPointer<LibraryRegistry> weakRegistry(&registry);
    QPointer<QObject> sender(options.sender);
    const std::function<void()> hook = options.afterLibraryRead;

    // Ends the build on the main thread.
    auto finish = [weakRegistry, sender, uuid, context, completion, queue, cancel](const Outcome &outcome) {
        // Removes the entry only while it is still this build's own flag; a missing entry gives
        // null, which never equals `cancel`.
        if (runningBuilds().value(uuid) == cancel) {
            runningBuilds().remove(uuid);
        }
        NotificationCenter::defaultCenter().post(kKPLTreeViewControllerBuildSiteEndNotification, sender.data());
        // Access to the folder for built sites is bookkeeping only on this platform: nothing to stop.
        // A pass whose site was thrown away brought nothing: its date would hide its changes from
        // the next build.
        if (context.dbManager && outcome.siteReplaced) {
            bool ok = false;
            // Fetched anew instead of taken from the builder, so that settings saved during the
            // build are not overwritten with older values.
            if (std::optional<KPLDBCat> record = context.dbManager->itemDBCatWithUUID(uuid, &ok)) {
                record->setSiteLastBuildDate(context.now().toSecsSinceEpoch());
                if (!context.dbManager->saveItemDBCat(*record)) {
                    qWarning("Site build: the build date of the site %lld could not be saved", uuid);
                }
            }
        }
        // Cleared after the date is saved but before the completion, which may therefore start the
        // next build of this site.
        if (weakRegistry) {
            weakRegistry->setSiteIsBuilding(false, uuid);
        }
        Dispatch::globalAsync([queue] { delete queue; });
        if (completion) {
            completion(outcome);
        }
    };

    registry.libraryURLStartAccessingSecurityScopedResourceByURL(siteBase);
    // `parent` is captured but not used in the body: holding it keeps the copied parent alive
    // during the pass. The closure is mutable so that `finish` can be moved out of it at the end.
    queue->async([node, parent, libURL, type, context, hook, finish, cancel]() mutable {
        QThread::currentThread()->setObjectName(QLatin1String(kQueueLabel));
        Outcome outcome;
        outcome.ranOffMainThread = !Dispatch::isMainThread();
        {
            // The inner block destroys the builder before `finish` is posted, so the ending never
            // runs while the builder still exists.
            std::unique_ptr<KPLSiteBuilder> builder = KPLSiteBuilder::initWithCategory(node, libURL, context);
            // Without a builder the outcome keeps its defaults, yet `finish` still runs and clears
            // the mark.
            if (builder) {
                outcome.builderMade = true;
                builder->setAfterLibraryReadHook(hook);
                builder->setCancelFlag(cancel.get());
                outcome.result = builder->buildSiteWithType(type);
                outcome.output = builder->outputURL();
                outcome.errors = builder->errorArray();
                outcome.fileErrors = builder->fileErrors();
                outcome.errorText = builder->firstErrorText();
                outcome.siteReplaced = builder->siteWasReplaced();
                outcome.writtenFiles = builder->writtenFiles();
                outcome.skippedParts = builder->skippedParts();
            }
        }
        // Nothing of the main thread's ending stays with the worker.
        Dispatch::mainAsync([finish = std::move(finish), outcome] { finish(outcome); });
    });
    return true;
}

bool KPLSiteBuildRun::cancelBuild(qint64 uuid)
{
    const std::shared_ptr<std::atomic<bool>> cancel = runningBuilds().value(uuid);
    if (!cancel) {
        return false;
    }
    // This only asks for the end: the flag's entry and the building mark stay until `finish` runs,
    // so a new build of the site is refused until then.
    cancel->store(true);
    return true;
}

QString KPLSiteBuildRun::summaryOf(const Outcome &outcome)
{
    // The order of the tests matters: no builder, then an error, then no pages, and only after
    // these is anything counted.
    if (!outcome.builderMade) {
        return QString();
    }
    // A pass that reported a problem made no site to count: it says it failed, and why.
    if (!outcome.errorText.isEmpty()) {
        return failureSummary(outcome.errorText);
    }
    if (outcome.skippedParts.contains(QLatin1String("pages"))) {
        return KPLLocalizedString(QStringLiteral("Nothing was built: the site has no posts or pages."));
    }
    // Sorts the written names by ending, ignoring case; other files count for nothing. The names
    // index.html, a.html, atom.xml and sitemap.xml give 2 pages, 1 feed and the sitemap.
    int pages = 0;
    int feeds = 0;
    bool sitemap = false;
    for (const QString &file : outcome.writtenFiles) {
        if (file.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
            ++pages;
        } else if (file.compare(QLatin1String("sitemap.xml"), Qt::CaseInsensitive) == 0) {
            sitemap = true;
        } else if (file.endsWith(QLatin1String("atom.xml"), Qt::CaseInsensitive)) {
            ++feeds;
        }
    }
    QStringList parts;
    // The page count goes in even at 0, so `parts` is not empty when `takeFirst` is called below.
    parts << (pages == 1 ? KPLLocalizedString(QStringLiteral("1 page"))
                         : KPLFormatString(KPLLocalizedString(QStringLiteral("%@ pages")), {QString::number(pages)}));
    if (feeds > 0) {
        parts << (feeds == 1 ? KPLLocalizedString(QStringLiteral("1 feed"))
                             : KPLFormatString(KPLLocalizedString(QStringLiteral("%@ feeds")), {QString::number(feeds)}));
    }
    if (sitemap) {
        parts << KPLLocalizedString(QStringLiteral("the sitemap"));
    }
    // Joins the parts with commas and a final "and": with 2 pages, 1 feed and the sitemap it
    // starts as "2 pages", gains ", 1 feed" in the loop and ends as "2 pages, 1 feed and the
    // sitemap". A single part is left as it is.
    QString made = parts.takeFirst();
    if (!parts.isEmpty()) {
        const QString last = parts.takeLast();
        for (const QString &part : std::as_const(parts)) {
            made += QStringLiteral(", ") + part;
        }
        made += QLatin1Char(' ') + KPLLocalizedString(QStringLiteral("and")) + QLatin1Char(' ') + last;
    }
    QString text = KPLFormatString(KPLLocalizedString(QStringLiteral("Site built: %@.")), {made});
    const bool noFeeds = outcome.skippedParts.contains(QLatin1String("feeds"));
    const bool noSitemap = outcome.skippedParts.contains(QLatin1String("sitemap"));
    if (noFeeds || noSitemap) {
        text += QLatin1Char(' ') + KPLLocalizedString(
            noFeeds && noSitemap ? QStringLiteral("No feed and no sitemap: the site has no Site URL.")
                                 : noFeeds ? QStringLiteral("No feed: the site has no Site URL.")
                                           : QStringLiteral("No sitemap: the site has no Site URL."));
    }
    return text;
}

QString KPLSiteBuildRun::failureSummary(const QString &errorText)
{
    // The first line: a template error's own lines of context stay in the alert.
    const QString reason = errorText.section(QLatin1Char('\n'), 0, 0).trimmed();
    return KPLFormatString(KPLLocalizedString(QStringLiteral("Site build failed: %@")), {reason});
}

bool KPLSiteBuildRun::buildSiteForTree(AppDelegate &delegate, const KPLCatTreeItemPtr &site, const QUrl &libURL,
                                       quint64 type, QObject *sender,
                                       std::function<void(const QString &errorText, const QString &summary)> completion)
{
    Options options;
    options.sender = sender;
    // The log names the site at the end of the build, when the node may have been renamed or
    // removed.
    const QString name = site ? site->name() : QString();
    // When this returns false the closure is dropped: `completion` is not called and nothing is
    // logged.
    return buildSiteByType(delegate, site, libURL, type,
                           [completion = std::move(completion), name](const Outcome &outcome) {
                               // A site that could not be built is no success to report.
                               const QString errorText =
                                   outcome.builderMade
                                       ? outcome.errorText
                                       : KPLLocalizedString(QStringLiteral(
                                             "The site has no theme: choose one in its settings, then build it again."));
                               // Tests the text chosen above, not `outcome.errorText`: without a
                               // builder that one is empty, and `summaryOf` would give an empty
                               // string.
                               const QString summary = errorText.isEmpty() ? summaryOf(outcome) : failureSummary(errorText);
                               // The log keeps the whole story: the end as shown, and every problem.
                               if (errorText.isEmpty()) {
                                   qInfo("Site build of \"%s\" in %s: %s", qUtf8Printable(name), qUtf8Printable(outcome.output),
                                         qUtf8Printable(summary));
                               } else {
                                   qWarning("Site build of \"%s\" in %s failed: %s", qUtf8Printable(name),
                                            qUtf8Printable(outcome.output), qUtf8Printable(errorText));
                                   for (const TQTemplateEngineError &error : outcome.errors) {
                                       qWarning("  %s", qUtf8Printable(error.localizedDescription));
                                   }
                                   for (const QString &error : outcome.fileErrors) {
                                       qWarning("  %s", qUtf8Printable(error));
                                   }
                               }
                               if (completion) {
                                   completion(errorText, summary);
                               }
                           },
                           options);
}
