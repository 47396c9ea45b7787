#pragma once

#include <QString>

// Posted on the main thread right before a site build is handed to its queue.
inline const QString kKPLTreeViewControllerBuildSiteWillStartNotification =
    QStringLiteral("kKPLTreeViewControllerBuildSiteWillStartNotification");
// Posted on the main thread when a site build has ended, before anything else of its ending.
inline const QString kKPLTreeViewControllerBuildSiteEndNotification =
    QStringLiteral("kKPLTreeViewControllerBuildSiteEndNotification");
