#pragma once

#include "library/KPLBaseTreeViewController.h"
#include "library/KPLCatEditBaseViewController.h"

#include "app/KPLTreeViewControllerInterface.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLLibraryTypes.h"

#include <QPersistentModelIndex>
#include <QRect>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class KPLCatTreeItem;
class KPLDBCat;
class KPLDBManager;
class KPLLibraryWindowController;
class KPLLibraryWindowControllerInterface;
class QAction;
class QMenu;
class QMimeData;
struct Notification;

// The drag of rows of a library tree: no data, only this type (the rows stay with the tree).
inline const QString kKPL_LIB_TREE_PASTEBOARD_TYPE = QStringLiteral("kKPL_LIB_TREE_PASTEBOARD_TYPE");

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
    // Set by the library window when it makes the pane.
    void setWinCtl(KPLLibraryWindowController *window);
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

    // The list shows something else than the items of the tree (a tag): no item counts as
    // announced, so choosing any, the one shown before too, lists it again. With
    // `clearingSelection` the rows are deselected too (their highlight would name a list no longer
    // shown).
    void listShowsOtherThanTheTree(bool clearingSelection);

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

    // ---- The window's document commands ----
    // The window the commands go to: the one set, else the pane's library window.
    KPLLibraryWindowControllerInterface *windowCommands() const;
    void setWindowCommands(KPLLibraryWindowControllerInterface *window) { m_windowCommands = window; }

    // ---- Category editing ----
    Q_INVOKABLE void newGeneralCategoryAction(QObject *sender = nullptr);
    Q_INVOKABLE void newStaticSiteCategoryAction(QObject *sender = nullptr);
    // A new sub-category of the clicked row; a new general top-level category without one.
    Q_INVOKABLE void newCategoryMenuAction(QObject *sender = nullptr);
    Q_INVOKABLE void newCategoryInSelectedCat(QObject *sender = nullptr);
    // Asks, then deletes the clicked category with its sub-categories (the documents stay).
    Q_INVOKABLE void deleteCategoryMenuAction(QObject *sender = nullptr);
    // The Trash row's "Empty Trash...": the window's Empty Trash (asks first).
    Q_INVOKABLE void emptyTrashAction(QObject *sender = nullptr);
    Q_INVOKABLE void newDocumentMenuAction(QObject *sender = nullptr) override;
    Q_INVOKABLE void importFilesToLibraryMenuAction(QObject *sender = nullptr);
    Q_INVOKABLE void exportToMarkdownMenuAction(QObject *sender = nullptr);
    Q_INVOKABLE void exportToEpubMenuAction(QObject *sender = nullptr);
    Q_INVOKABLE void exportToPDFMenuAction(QObject *sender = nullptr);
    // A new top-level category (a site or a general one) after the last, selected, its settings
    // shown; null when it could not be stored.
    KPLCatTreeItemPtr newTopCategoryIsStaticSite(bool isSite);
    // A new sub-category of the node's category, selected, its settings shown; null (after an
    // alert for a fixed item) when none was made.
    KPLCatTreeItemPtr newCategoryWithTreeNode(const QModelIndex &node);
    // Selects the node of `item` among the children of `parent`; invalid when it is not there.
    QModelIndex selectedInsertedNodeWithParent(const QModelIndex &parent, const KPLCatTreeItemPtr &item);
    // Writes the category's own documents into `folder`, each sub-category's into a folder of its
    // own inside it; false when a folder could not be made.
    bool exportDocumentToMarkdownWithCatItem(const KPLCatTreeItemPtr &item, const QString &folder);
    static bool treeNodeIsDescendantOfNode(const QModelIndex &node, const QModelIndex &ancestor);

    // ---- Drags and drops ----
    // The rows of a drag that started here, until it ends.
    const QList<QPersistentModelIndex> &draggedNodes() const { return m_draggedNodes; }
    void setDraggedNodes(const QList<QPersistentModelIndex> &nodes) { m_draggedNodes = nodes; }
    // The modifiers a drop reads (the keyboard's unless replaced).
    void setModifiersSource(std::function<Qt::KeyboardModifiers()> source) { m_modifiers = std::move(source); }
    // Ctrl copies, Alt removes (Alt wins), none moves.
    KPLDocumentDropOperation dropOperation() const;
    bool dragIsLocalReorder(const QMimeData *data, bool fromThisTree) const;
    bool dragIsDocumentsToCat(const QMimeData *data, bool fromThisTree) const;
    // What a drop into `proposed` at `childIndex` (-1: onto it) would do; Qt::IgnoreAction for
    // none.
    Qt::DropAction validateDrop(const QMimeData *data, bool fromThisTree, const QModelIndex &proposed,
                                int childIndex) const;
    // Carries a drop out in one transaction; false, with nothing changed, when it was refused or
    // could not be stored (an "Error:" alert tells why).
    bool acceptDrop(const QMimeData *data, bool fromThisTree, const QModelIndex &proposed, int childIndex);
    // Where a drop at `pos` of the outline's viewport goes: the node and the child index.
    std::pair<QModelIndex, int> dropTargetAt(const QPoint &pos) const;

    // ---- Site commands ----
    Q_INVOKABLE void buildSiteAction(QObject *sender) override;
    Q_INVOKABLE void clearAndRebuildSiteAction(QObject *sender) override;
    Q_INVOKABLE void buildAndPreviewSiteAction(QObject *sender = nullptr);
    Q_INVOKABLE void previewSiteAction(QObject *sender) override;
    Q_INVOKABLE void openBuildPathInFinderAction(QObject *sender) override;
    Q_INVOKABLE void runShellScriptAction(QObject *sender = nullptr);
    // Saves the open library documents with changes, then runs `completion` on the main thread.
    void saveAllDocumentWithCompletion(std::function<void()> completion);
    // Builds the site of `currentEditCat` (0 build, 1 clear and rebuild); `completion` runs after
    // a build without errors.
    void buildSiteByType(quint64 type, std::function<void()> completion = {});
    // Makes `item` the edited category, saves the open documents, then builds its site by `type`.
    void saveAllAndBuildSite(const KPLCatTreeItemPtr &item, quint64 type);
    QUrl fullBuildURL(const QString &relative) const;
    void openWebsiteHTMLFileToPreview(const QString &path);
    void showBuildSiteErrorMsg(const QString &text);
    void doRunShellScriptWithSitePath(const QString &sitePath, const QString &script, qint64 catUUID,
                                      const QString &catName, bool isShowLog, const QString &siteURL);
    KPLCatTreeItemPtr currentEditCat() const { return m_currentEditCat; }
    bool isBuildSuccessOpenPreview() const { return m_isBuildSuccessOpenPreview; }
    // Builds that have not ended yet.
    int runningBuilds() const { return m_runningBuilds; }

    // ---- Category popovers ----
    Q_INVOKABLE void settingCatButtonAction(QObject *sender = nullptr);
    void settingCatWithTreeNode(const QModelIndex &node);
    // The controller of the popover shown last (null before the first).
    KPLCatEditBaseViewController *showCatEditCurrentPopover() const { return m_currentPopover; }
    void catEditSiteChangeCatTypeOnNotification();
    void catEditSiteChangeCatTypeOffNotification();
    // Runs a menu item's command by its action name; false for an unknown name.
    bool performAction(const QString &action, QObject *sender = nullptr);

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
    // script, then (with `show`, when the site has an address) open the site's address; every
    // argument quoted as one word.
    static QString publishCommand(const QString &sitePath, const QString &scriptPath, bool show,
                                  const QString &siteURL);

    // Writes the prepared script of site `uuid` to "sh_<id>.sh" in `folder` atomically, readable by
    // the user alone (the folder too); the file's path, empty when it could not be written.
    static QString writePublishScript(const QString &folder, qint64 uuid, const QString &script);

    int rowHeightForItem(const KPLBaseTreeItem *item) const override;
    static constexpr int kGroupRowHeight = 31;
    static constexpr int kItemRowHeight = 26;

signals:
    // Another item was chosen: its uuid, 0 for the group row.
    void selectionDidChange(qint64 uuid);

private:
    QPointer<KPLLibraryWindowController> m_winCtl;
    void announceSelection(const QModelIndex &index);
    void buildOtherCatsMenuItem();
    void buildGroupMenuItem();
    void buildEmptyTrashMenuItem();
    void buildNonMenuItem();
    QAction *addMenuItem(const QString &title, const char *action);
    void keepPlace(const std::function<void()> &change, bool keepFocus);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showPopoverController(KPLCatEditBaseViewController *controller, const KPLCatTreeItemPtr &item);
    void popoverWillClose(KPLCatEditBaseViewController *controller);
    KPLCatEditBaseViewController *switchPopoverTo(KPLCatEditBaseViewController *controller);
    void dropError(const QString &reason);
    // The site above the item: its top-level category when that is a site, else null.
    KPLCatTreeItemPtr siteOf(const KPLCatTreeItemPtr &item) const;
    // The stored row of the site above the item; nothing without a site, a manager or a row.
    std::optional<KPLDBCat> siteRecordOf(const KPLCatTreeItemPtr &item) const;
    QString publishScriptSettingsPath(qint64 uuid) const;

    KPLLibraryWindowControllerInterface *m_windowCommands = nullptr;
    QList<QPersistentModelIndex> m_draggedNodes;
    std::function<Qt::KeyboardModifiers()> m_modifiers;
    KPLCatTreeItemPtr m_currentEditCat;
    bool m_isBuildSuccessOpenPreview = false;
    int m_runningBuilds = 0;
    QPointer<KPLCatEditBaseViewController> m_currentPopover;
    QPointer<KPLCatEditBaseViewController> m_siteOnVC, m_siteOffVC, m_floderOnVC, m_floderOffVC;
    QRect m_popoverAnchor;
    QMenu *m_menu = nullptr;
    QMenu *m_addMenu = nullptr;
    QPersistentModelIndex m_clickedIndex;
    qint64 m_currentClickedUUID = 0;
    // No item has been announced since the list showed a tag.
    bool m_noneAnnounced = false;
    bool m_isLoaded = false;
};
