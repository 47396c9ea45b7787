#pragma once

#include <QUrl>
#include <QVariantMap>

class KPLTreeViewControllerInterface;
class QObject;

// What a document needs of the library window's controller.
class KPLLibraryWindowControllerInterface
{
public:
    virtual ~KPLLibraryWindowControllerInterface() = default;
    virtual QUrl libraryURL() const = 0;
    virtual void setLibraryURL(const QUrl &url) = 0;
    // The window's category tree; null when it has none.
    virtual KPLTreeViewControllerInterface *treeViewVC() { return nullptr; }
    // The window's state record (panes, tree, tabs).
    virtual QVariantMap theWindowStates() { return {}; }
    // Opens an article of the window's library as a tab, or selects its tab (replace: into the
    // unconfirmed tab; display: show it).
    virtual void addNewOrReplaceLibraryTabByUUID(qint64 uuid, bool isReplace, bool isDisplay) {}
};
