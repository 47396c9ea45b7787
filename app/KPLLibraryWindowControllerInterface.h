#pragma once

#include <QList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class KPLLibraryListDataItem;
class KPLTreeViewControllerInterface;
class QObject;

// What a document needs of the library window's controller.
class KPLLibraryWindowControllerInterface
{
public:
    virtual ~KPLLibraryWindowControllerInterface() = default;
    virtual QUrl libraryURL() const = 0;
    // A row per open tab whose article still exists, the current document's first.
    virtual QList<std::shared_ptr<KPLLibraryListDataItem>> tabsOpenedDocumentData() { return {}; }
    virtual void setLibraryURL(const QUrl &url) = 0;
    // Closes the window as its close button does (the window may keep itself open).
    virtual void requestClose() {}
    // The window's category tree; null when it has none.
    virtual KPLTreeViewControllerInterface *treeViewVC() { return nullptr; }
    // The window's state record (panes, tree, tabs).
    virtual QVariantMap theWindowStates() { return {}; }
    // Opens an article of the window's library as a tab, or selects its tab (replace: into the
    // unconfirmed tab; display: show it).
    virtual void addNewOrReplaceLibraryTabByUUID(qint64 uuid, bool isReplace, bool isDisplay) {}

    // ---- Document commands the tree and the list hand to the window ----
    // Creates, files and opens a new empty document in the category the user pointed at.
    virtual void newDocument(QObject *sender) {}
    // Runs the import dialog and imports the chosen files and folders.
    virtual void importToLibrary(QObject *sender) {}
    // Writes the documents of the rows (group rows skipped) into the folder as Markdown.
    virtual void exportDocumentsToMarkdown(const QList<std::shared_ptr<KPLLibraryListDataItem>> &rows,
                                           const QUrl &exportURL) {}
    // Opens the PDF export sheet for the documents of the rows.
    virtual void exportDocumentsToPDF(const QList<std::shared_ptr<KPLLibraryListDataItem>> &rows) {}
    // Asks, then deletes every document in the Trash for ever (the list's Empty Trash).
    virtual void emptyTrashAction(QObject *sender) {}
};
