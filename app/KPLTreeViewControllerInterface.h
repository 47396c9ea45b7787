#pragma once

class QObject;

// What the site settings popover needs of the library window's category tree: the site commands
// for the tree's clicked (else selected) site category.
class KPLTreeViewControllerInterface
{
public:
    virtual ~KPLTreeViewControllerInterface() = default;
    // Saves all open documents and builds the site.
    virtual void buildSiteAction(QObject *sender) = 0;
    // Saves all open documents, empties the site's output folder and builds it again.
    virtual void clearAndRebuildSiteAction(QObject *sender) = 0;
    // Opens the built site's index page, building it first when there is none.
    virtual void previewSiteAction(QObject *sender) = 0;
    // Shows the site's output folder in the file manager.
    virtual void openBuildPathInFinderAction(QObject *sender) = 0;
};
