#pragma once

#include "librarydb/KPLCatTreeItem.h"

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

// Posted on the main thread right before a site build is handed to its queue.
inline const QString kKPLTreeViewControllerBuildSiteWillStartNotification =
    QStringLiteral("kKPLTreeViewControllerBuildSiteWillStartNotification");
// Posted on the main thread when a site build has ended, before anything else of its ending.
inline const QString kKPLTreeViewControllerBuildSiteEndNotification =
    QStringLiteral("kKPLTreeViewControllerBuildSiteEndNotification");

// What the category tree needs of a site build, which lives in a higher library: the site library
// installs the runner (start-up and the developer tool do). Main thread only.
class KPLSiteBuildRunInterface
{
public:
    // Gets, on the main thread, the text to show the user about the build: empty after a build
    // without errors.
    using Completion = std::function<void(const QString &errorText)>;
    // Builds the site of the site category's tree node `site` of the library `libURL` (the main
    // library when empty) with build type 0 (build) or 1 (clear and rebuild); the two build
    // notifications go out with `sender` as their object. False, and no completion, when nothing
    // was started.
    using Runner = std::function<bool(const KPLCatTreeItemPtr &site, const QUrl &libURL, quint64 type,
                                      QObject *sender, Completion completion)>;

    static void setRunner(Runner runner);
    // False when no runner is installed or the runner started nothing.
    static bool buildSiteByType(const KPLCatTreeItemPtr &site, const QUrl &libURL, quint64 type, QObject *sender,
                                Completion completion);
};
