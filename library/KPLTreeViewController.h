#pragma once

#include "KPLBaseTreeViewController.h"

#include "app/KPLTreeViewControllerInterface.h"

#include <QPersistentModelIndex>
#include <QPointer>

#include <memory>

class KPLCatTreeItem;
class KPLDBManager;
class KPLLibraryWindowController;
class QAction;
class QMenu;
struct Notification;

// Posted by a library tree when another item is chosen (object: the tree; {"uuid": the item's
// uuid, 0 for the group row}).
inline const QString kKPLTreeViewControllerSelectionDidChangeNotification =
    QStringLiteral("kKPLTreeViewControllerSelectionDidChangeNotification");
// Posted by a library tree when a tag is chosen (object: the tree).
inline const QString kKPLTreeViewControllerSelectionTagDidChangeNotification =
    QStringLiteral("kKPLTreeViewControllerSelectionTagDidChangeNotification");
// Posted (no object) after categories were added, moved or renamed: every library tree re-reads
// the items and keeps its place.
inline const QString kKPLTreeViewControllerTreeControllerRearrangeObjectsNotification =
    QStringLiteral("kKPLTreeViewControllerTreeControllerRearrangeObjectsNotification");
// Posted (no object) after a change of the tree's structure; every library tree re-reads it.
inline const QString kKPLTreeViewControllerReloadOutlineViewNotification =
    QStringLiteral("kKPLTreeViewControllerReloadOutlineViewNotification");
// Posted (no object) after a library window reloaded the library.
inline const QString kKPLLibraryDidChangeNotification = QStringLiteral("kKPLLibraryDidChangeNotification");

// The category tree of a library window: LIBRARY, Inbox, Recent, Uncategorized, Trash, then the
// categories with their document counts. All library windows show the one shared tree model, each
// with its own expansion and selection. Choosing an item announces its uuid once (choosing the
// item announced last, by a click or a selection, announces nothing); refreshes keep the
// expansion, the selection, the scroll position and the keyboard focus.
class KPLTreeViewController : public KPLBaseTreeViewController, public KPLTreeViewControllerInterface
{
    Q_OBJECT
public:
    explicit KPLTreeViewController(QWidget *parent = nullptr);
    ~KPLTreeViewController() override;

    // Loads the content (at once when another window already did), expands LIBRARY, selects the
    // Inbox, marks the tree ready and lets the window restore its state. Once.
    void viewDidLoad();

    // The library window of the pane; null before the pane is placed in one.
    KPLLibraryWindowController *winCtl() const;
    // The database of the window's library; null when it has none.
    std::shared_ptr<KPLDBManager> dbManager() const;

    // The uuid of the item announced last (0, the group row, at creation).
    qint64 currentClickedUUID() const { return m_currentClickedUUID; }
    // The item of the first selected row, or null.
    std::shared_ptr<KPLCatTreeItem> selectedItem() const;
    // The item of a row, or null.
    static std::shared_ptr<KPLCatTreeItem> itemAt(const QModelIndex &index);
    // The shown row of the item with `uuid` (its ancestors expanded or not); invalid when none.
    QModelIndex indexOfUUID(qint64 uuid) const;

    // The selection changed / a row was clicked: announces the row's item unless it was announced
    // last.
    void outlineViewSelectionDidChange();
    void outlineViewDoClickActionWithRow(const QModelIndex &index);

    // Selects the category holding the document `docs/<id>.md` (Uncategorized or Trash when it has
    // none), expanding its ancestors, then the document in the list.
    void revealFileNavigatorWithURL(const QUrl &url) override;
    void selectedTheCategoryWithIndex(const QModelIndex &index, qint64 selectedArtUUID);

    // Refreshes, each keeping the visible rows: re-read the items (and the keyboard focus, for a
    // count refresh); re-read after a structural change; after a library reload also expand
    // LIBRARY and select the Inbox.
    void treeViewControllerRearrangeObjectsNotification();
    void treeViewControllerReloadOutlineViewNotification();
    void catTreeItemCoutDidChangeNotification();
    void libraryDidChangeNotification();

    // ---- Context menu ----
    // Rebuilds the menu for the clicked row (`index`); an invalid index keeps the last menu.
    void menuNeedsUpdate(const QModelIndex &index);
    QMenu *contextMenu() const { return m_menu; }
    QMenu *addMenu() const { return m_addMenu; }
    QModelIndex outlineClickedTreeNode() const override { return m_clickedIndex; }
    void setClickedIndex(const QModelIndex &index) { m_clickedIndex = index; }
    // Whether a menu item may be used now: the site items only on a site (or a category of one)
    // that is not being built.
    bool validateUserInterfaceItem(QAction *item) const;
    // The action names of the site items.
    static const QStringList &siteActionNames();

    // The categories/tags switch: pops up the window's tags menu.
    void switchCatsAndTagsAction(QWidget *sender);

    // ---- Site commands (come with the site builds) ----
    void buildSiteAction(QObject *sender) override {}
    void clearAndRebuildSiteAction(QObject *sender) override {}
    void previewSiteAction(QObject *sender) override {}
    void openBuildPathInFinderAction(QObject *sender) override {}

    // ---- Markdown export ----
    // The folder inside `folder` that a sub-category's documents export into: the category's name
    // with "/" as "-", or its id for a name that is empty, "." or "..", so the path never leaves
    // `folder`.
    static QString exportFolderForCategory(const QString &folder, const QString &name, qint64 uuid);
    // Makes the folder with its missing parents; true when it exists afterwards.
    static bool createURLIfNotExist(const QString &path);

    // ---- Publish script ----
    // `text` as one shell word in single quotes (a quote inside as '\'').
    static QString shellQuoted(const QString &text);
    // The line the user pastes into a terminal: change to the site's output folder, run the
    // script, then (with `show`) open the site's address; every argument quoted as one word.
    static QString publishCommand(const QString &sitePath, const QString &scriptPath, bool show,
                                  const QString &siteURL);

    // Writes the prepared script of site `uuid` to "sh_<id>.sh" in `folder` atomically, readable by
    // the user alone (the folder too); the file's path, empty when it could not be written.
    static QString writePublishScript(const QString &folder, qint64 uuid, const QString &script);

    int rowHeightForItem(const KPLBaseTreeItem *item) const override;
    static constexpr int kGroupRowHeight = 31;
    static constexpr int kItemRowHeight = 26;

private:
    void postSelection(const QModelIndex &index);
    void buildOtherCatsMenuItem();
    void buildGroupMenuItem();
    void buildEmptyTrashMenuItem();
    void buildNonMenuItem();
    QAction *addMenuItem(const QString &title, const char *action);
    void keepPlace(const std::function<void()> &change, bool keepFocus);

    QMenu *m_menu = nullptr;
    QMenu *m_addMenu = nullptr;
    QPersistentModelIndex m_clickedIndex;
    qint64 m_currentClickedUUID = 0;
    bool m_isLoaded = false;
};
