#pragma once

#include "external/core/KPLExternalCategoryItem.h"
#include "external/KPLExternalTopCatFloderViewController.h"
#include "external/KPLExternalTopCatViewController.h"

#include "library/KPLBaseTreeViewController.h"
#include "library/KPLQuickLookPanel.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class KPLExternalWindowController;
class KPLExternalTreeModel;
class QAction;
class QMenu;
#include <QToolButton>

// The sidebar of an external-folders window: the "FOLDERS" group, the added folders and below them
// their folders and files, read from disk one level at a time (the one shared tree model, each
// window with its own expansion and selection). A click on a document shows it in the current
// tab, a double click or Return opens it in a new tab, a click on any other file previews it; the
// context menus add and remove folders, create, rename, trash and reveal items and choose the
// order. Whoever changes a folder posts the rearrange notification naming it, and every sidebar
// reads exactly the named folders again, keeping expansion, selection and scroll position.
class KPLExternalTreeViewController : public KPLBaseTreeViewController, public KPLQuickLookPanelDataSource
{
    Q_OBJECT
public:
    explicit KPLExternalTreeViewController(QWidget *parent = nullptr);
    ~KPLExternalTreeViewController() override;

    // Shows the shared tree (made by the application delegate when needed), expands the group,
    // marks the tree ready and lets the window restore its state. Once.
    void viewDidLoad();

    KPLExternalTreeModel *model() const { return m_model; }
    // The window controller of the sidebar's window; null before it is placed in one.
    KPLExternalWindowController *winCtl() const;
    // Set by the external-folders window when it makes the sidebar.
    void setWinCtl(KPLExternalWindowController *window);
    static KPLExternalCategoryItemPtr itemAt(const QModelIndex &index);
    // Whether a row of that kind is a watched folder itself (a general or a site folder).
    static bool isTopFolderKind(qint64 kind);
    // The shown row with that full path ("Folders" for the group) among the folders read so far.
    QModelIndex indexOfPath(const QString &path) const;

    // ---- Clicks and keys ----
    void outlineViewDoClickActionWithRow(const QModelIndex &index);
    void outlineViewDidDoubleClickAction();
    void outlineViewEnterKeyDown();
    // Whether a file with that extension opens in the editor (compared lower-cased).
    static bool isDocumentExtension(const QString &extension);

    // The group row's show/hide button: collapses the group when expanded, else expands it.
    Q_INVOKABLE void showOrHideGroupItem(QObject *sender);
    // Brings the button's title ("Hide" while expanded, else "Show") up to date.
    void setOutlineViewGroupState();
    QToolButton *groupButton() const { return m_groupButton; }

    // ---- Refresh ----
    // userInfo: "changePaths" (folders to read again), "path" (read its folder again), "op"
    // "addFolder" (expand the group), "yPos" (added to the restored scroll position).
    void treeControllerRearrageObjectsNotification(const QVariantMap &userInfo);
    void updateTreeItemChildrenWithPath(const QString &path, const KPLExternalCategoryItemPtr &node);

    // Expands the way to the file and selects its row, opening nothing.
    void revealFileNavigatorWithURL(const QUrl &url) override;
    // Selects the file's row when it shows (its folders are open); otherwise changes nothing.
    void selectShownFileWithURL(const QUrl &url);
    // The added folder above the first selected row; null without one.
    KPLExternalCategoryItemPtr fetchExternalFolderBySelectedFolder() const;
    // The node of the nearest folder-list folder at or above `index`; null at the group.
    KPLExternalCategoryItemPtr topCatByCategroyNote(const QModelIndex &index) const;

    // ---- Menus ----
    // Rebuilds the context menu for the clicked row; an invalid index keeps the last menu.
    void menuNeedsUpdate(const QModelIndex &clicked);
    QMenu *contextMenu() const { return m_menu; }
    QMenu *addMenu() const { return m_addMenu; }
    QModelIndex outlineClickedTreeNode() const override { return m_clickedIndex; }
    void setClickedIndex(const QModelIndex &index) { m_clickedIndex = index; }
    // The selected rows in row order, or the clicked row alone when it is not among them.
    QModelIndexList outlineViewSelectionsItems() const;
    // The clicked row, else the first selected one.
    QModelIndex commandNode() const;
    QModelIndexList selectedRows() const;
    // Runs a command by its action name (a menu item's); false for an unknown name.
    bool performAction(const QString &action, QObject *sender = nullptr);

    // ---- Commands ----
    Q_INVOKABLE void settingCatButtonAction(QObject *sender = nullptr);
    Q_INVOKABLE void newDocumentMenuAction(QObject *sender = nullptr) override;
    Q_INVOKABLE void newExternalFloder(QObject *sender = nullptr);
    Q_INVOKABLE void refreshAction(QObject *sender = nullptr);
    Q_INVOKABLE void expandAllAction(QObject *sender = nullptr);
    Q_INVOKABLE void collapseAllAction(QObject *sender = nullptr);
    // The sender is a sort item whose data is its `KPLExternalSortType`.
    Q_INVOKABLE void changeCatSortMenuItemAction(QObject *sender = nullptr);
    void changeSortType(qint64 sortType);
    Q_INVOKABLE void deleteCategoryMenuAction(QObject *sender = nullptr);
    void doDeleteCatWithSelections(const QList<KPLExternalCategoryItemPtr> &items);
    Q_INVOKABLE void showInFinderAction(QObject *sender = nullptr);
    Q_INVOKABLE void openInNewTabAction(QObject *sender = nullptr);
    Q_INVOKABLE void openInNewWindowAction(QObject *sender = nullptr);
    Q_INVOKABLE void addExternalSource(QObject *sender = nullptr);
    // Adds the folders among `paths` that are not listed yet; false when no path was offered.
    bool addDroppedPaths(const QStringList &paths);
    // Expands `index` and every folder below it, never entering one folder twice (links).
    void expandAllFromIndex(const QModelIndex &index);

    // ---- Popovers ----
    KPLExternalTopCatBaseViewController *showCatEditCurrentPopover() const { return m_currentPopover; }
    KPLExternalTopCatViewController *showCatEditSiteVC() const { return m_siteVC; }
    KPLExternalTopCatFloderViewController *showCatEditFloderVC() const { return m_floderVC; }

    // ---- Preview of files that are not documents ----
    void showQuickLookForFile(const QString &path);
    QStringList qlPreviewSelectedFiles() const { return m_qlPreviewSelectedFiles; }
    QString qlPreviewCurrentFilePath() const { return m_qlPreviewCurrentFilePath; }
    int numberOfPreviewItemsInPreviewPanel(KPLQuickLookPanel *panel) override;
    QUrl previewPanelPreviewItemAtIndex(KPLQuickLookPanel *panel, int index) override;
    void beginPreviewPanelControl(KPLQuickLookPanel *panel) override;

    bool isShowItemCount() const override { return false; }
    int rowHeightForItem(const KPLBaseTreeItem *item) const override;
    static constexpr int kGroupRowHeight = 31;
    static constexpr int kItemRowHeight = 26;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<KPLExternalWindowController> m_winCtl;
    void treeReady();
    void setupGroupCell();
    void fillFolderMenu(bool withSortItems, bool isTopFolder);
    void fillFileMenu();
    void addSortMenusWithMenu(QMenu *menu);
    QAction *addMenuItem(QMenu *menu, const QString &key, const char *action);
    void showPopoverFor(KPLExternalTopCatBaseViewController *controller, const QModelIndex &index);
    void popoverDidClose(KPLExternalTopCatBaseViewController *controller);
    void postDoubleClicked(const QStringList &paths);
    void postRearrange(const QVariantMap &userInfo = {});
    QWidget *sheetWindow() const;
    // The open folders (parents first, with their inodes) and the selected rows, by path, before a
    // refresh; after it, folders that another program renamed open again under their new names
    // and the selection follows them, or, for rows that are gone, goes.
    struct ShownRows {
        struct Folder {
            QString path;
            quint64 device = 0;
            quint64 inode = 0;
        };
        QList<Folder> expanded;
        QStringList selected;
    };
    ShownRows shownRows() const;
    void collectExpanded(const QModelIndex &parent, QList<ShownRows::Folder> &out) const;
    void followRenamedFolders(const ShownRows &before);

    KPLExternalTreeModel *m_model = nullptr;
    QMenu *m_menu = nullptr;
    QMenu *m_addMenu = nullptr;
    QPersistentModelIndex m_clickedIndex;
    QPointer<KPLExternalTopCatBaseViewController> m_currentPopover;
    QPointer<KPLExternalTopCatViewController> m_siteVC;
    QPointer<KPLExternalTopCatFloderViewController> m_floderVC;
    QStringList m_qlPreviewSelectedFiles;
    QString m_qlPreviewCurrentFilePath;
    QUrl m_qlPreviewingFileURL;
    QPointer<QToolButton> m_groupButton;
    bool m_isLoaded = false;
};
