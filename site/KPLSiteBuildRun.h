#pragma once

#include "site/TQTemplateEngineError.h"

#include "librarydb/KPLCatTreeItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class AppDelegate;
class QObject;

// Posted on the main thread right before a site build is handed to its queue.
inline const QString kKPLTreeViewControllerBuildSiteWillStartNotification =
    QStringLiteral("kKPLTreeViewControllerBuildSiteWillStartNotification");
// Posted on the main thread when a site build has ended, before anything else of its ending.
inline const QString kKPLTreeViewControllerBuildSiteEndNotification =
    QStringLiteral("kKPLTreeViewControllerBuildSiteEndNotification");

// One site build as the category tree starts it. On the main thread it marks the site as being
// built, posts `kKPLTreeViewControllerBuildSiteWillStartNotification` and starts
// access to the folder for built sites; a site builder is then made and runs its pass on a serial
// queue of its own ("com.fenwold.vorn.buildSite"), reading the library on its own connection and
// touching no widget. Back on the main thread it posts `kKPLTreeViewControllerBuildSiteEndNotification`,
// stores the clock's time as the site's `siteLastBuildDate` when the pass's site took the old one's
// place (also with template errors; never after a cancelled pass or one that could not write its
// files, whose changes the next build must still bring), clears the mark and hands the outcome to
// the completion. Message, alert, preview and publish script are the caller's.
class KPLSiteBuildRun
{
public:
    // The serial queue's label.
    static constexpr const char *kQueueLabel = "com.fenwold.vorn.buildSite";

    struct Outcome {
        // False when no builder could be made (the site has no usable theme or the library no
        // database): nothing was built, and nothing is reported.
        bool builderMade = false;
        // The pass's flag; none without a builder.
        std::optional<bool> result;
        // The site's folder; empty when it would lie outside the folder for built sites.
        QString output;
        QList<TQTemplateEngineError> errors;
        QStringList fileErrors;
        // What the user is shown: the first template error, else the first file error; empty
        // after a clean build.
        QString errorText;
        // The pass's site is the one in the site's folder now (see KPLSiteBuilder::siteWasReplaced).
        bool siteReplaced = false;
        // The files the pass wrote, by name in the site's folder, and the parts it left out
        // ("pages": the site has none; "feeds", "sitemap": the site has no URL for them).
        QStringList writtenFiles;
        QStringList skippedParts;
        // The pass ran on a thread other than the main thread.
        bool ranOffMainThread = false;
    };
    using Completion = std::function<void(const Outcome &)>;

    struct Options {
        // The build's clock, which also dates `siteLastBuildDate`; the system clock when unset.
        std::function<QDateTime()> clock;
        // Runs on the build queue between the pass's reads of the library and its first render.
        std::function<void()> afterLibraryRead;
        // The object the two notifications are posted with.
        QObject *sender = nullptr;
    };

    // Builds the site of the site category's tree node `site` of the library `libURL` (the main
    // library when empty): build type 0 a plain build, any other value a clear and rebuild. The
    // completion runs on the main thread. False, with nothing done and no completion, when `site`
    // is no site category or the site is already being built. Main thread only.
    static bool buildSiteByType(AppDelegate &delegate, const KPLCatTreeItemPtr &site, const QUrl &libURL,
                                quint64 type, Completion completion, const Options &options);
    static bool buildSiteByType(AppDelegate &delegate, const KPLCatTreeItemPtr &site, const QUrl &libURL,
                                quint64 type, Completion completion)
    {
        return buildSiteByType(delegate, site, libURL, type, std::move(completion), Options());
    }

    // Cancels the running build of the site category `uuid`: the page it renders stops at its next
    // marker with a template error saying so, and the pass ends there. False when no build of that
    // site runs. Main thread only.
    static bool cancelBuild(qint64 uuid);

    // What a build made and what it left out, as the user reads it: "Site built: 12 pages, 2 feeds
    // and the sitemap." and, for a site without a URL, why it has no feed or sitemap. A build that
    // reported a problem says it failed, and the first line of why (failureSummary).
    static QString summaryOf(const Outcome &outcome);
    // "Site build failed: " and the first line of `errorText`.
    static QString failureSummary(const QString &errorText);

    // The build the category tree asks for: `completion` gets the text to show the user (empty
    // after a build without errors) and the end to show under the tree (summaryOf, or
    // failureSummary of that text); a site that could not be built (no theme) ends with an error
    // text saying so. The end and every problem go to the log. The two build notifications go out
    // with `sender` as their object.
    static bool buildSiteForTree(AppDelegate &delegate, const KPLCatTreeItemPtr &site, const QUrl &libURL,
                                 quint64 type, QObject *sender,
                                 std::function<void(const QString &errorText, const QString &summary)> completion);
};
