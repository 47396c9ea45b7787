#pragma once

#include <QUrl>

class KPLTreeViewControllerInterface;

// What a document needs of the library window's controller.
class KPLLibraryWindowControllerInterface
{
public:
    virtual ~KPLLibraryWindowControllerInterface() = default;
    virtual QUrl libraryURL() const = 0;
    virtual void setLibraryURL(const QUrl &url) = 0;
    // The window's category tree; null when it has none.
    virtual KPLTreeViewControllerInterface *treeViewVC() { return nullptr; }
};
