#pragma once

#include "app/AppOwners.h"
#include "library/KPLListDataItem.h"
#include "library/KPLListRowText.h"
#include "app/KPLBrowserNotifications.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class AppDelegate;
class KPLBaseTreeItem;
class KPLBaseWindowController;
class KPLDBManager;
class KPLLibraryWindowController;
class KPLListModel;
class KPLTableView;
class KPLListRowDelegate;
class QAction;
class QLineEdit;
class QMimeData;
class QMenu;
class QToolButton;

// The middle pane of the library window: the search field, the table of document rows and the add
// button. The library window fills `listContent`, sets what the list shows and reloads; the list
// shows the rows (titles read from the files of the rows painted), turns selections into
// kKPLListViewControllerSelectionDidChanged and double clicks, Return and "Open In New Tab" into
// kKPLListViewControllerDidDoubleClicked, moves the focus between field and table with the
// arrows, and offers the context menu.
class KPLListViewController : public QWidget
{
    Q_OBJECT
public:
    explicit KPLListViewController(QWidget *parent = nullptr);
    ~KPLListViewController() override;

    // The rows; their keys move the focus between the panes.
    KPLTableView *tableView() const { return m_tableView; }
    QLineEdit *tbSearchTextField() const { return m_searchField; }
    // Selects the first document row when no row is selected.
    void selectFirstIfNoSelected();
    void updateUIWithDarkMode(bool dark);
    // Re-lays out the pane after a change of the panes or of full screen.
    void updateListViewConstraint();

    void setWinCtl(KPLBaseWindowController *winCtl);
    // A library window's list: the library commands (export, empty trash, refetch) reach it.
    void setWinCtl(KPLLibraryWindowController *winCtl);
    KPLBaseWindowController *winCtl() const;
    // The application delegate of the list's window; null without a window.
    AppDelegate *appDelegate() const;
    // The owners of appDelegate(); empty without one.
    AppOwners owners() const;

    // The rows in display order; reload after changing them.
    QList<KPLListDataItemPtr> &listContent();
    void reloadData();
    QUrl libDocsURL() const { return m_libDocsURL; }
    void setLibDocsURL(const QUrl &url) { m_libDocsURL = url; }
    QStringList &searchHighlightKeys() { return m_searchHighlightKeys; }
    // The text of the last search sent from the field.
    QString highlightString() const { return m_highlightString; }
    void setHighlightString(const QString &text) { m_highlightString = text; }
    qint64 fetchUUID() const { return m_fetchUUID; }
    void setFetchUUID(qint64 uuid) { m_fetchUUID = uuid; }
    bool isFetchTag() const { return m_isFetchTag; }
    void setIsFetchTag(bool isTag) { m_isFetchTag = isTag; }
    qint64 fetchInCatUUID() const { return m_fetchInCatUUID; }
    void setFetchInCatUUID(qint64 uuid) { m_fetchInCatUUID = uuid; }

    // Where the context menu finds the tree's selected item and the library's database (the
    // category orders); the window installs them.
    void setSelectedTreeItemProvider(std::function<std::shared_ptr<KPLBaseTreeItem>()> provider)
    {
        m_selectedTreeItem = std::move(provider);
    }
    void setDBManager(std::shared_ptr<KPLDBManager> manager) { m_dbManager = std::move(manager); }

    bool isDarkTheme() const { return m_isDarkTheme; }
    int displayType() const { return m_displayType; }
    QString dateFormat() const { return m_dateFormat; }
    // The text of a document row as it is painted now.
    KPLListRowText rowText(int row) const;
    KPLListRowText::Options rowTextOptions() const;
    KPLListModel *model() const { return m_model; }
    QToolButton *btnAddDocument() const { return m_btnAddDocument; }
    int spacerHeight() const;

    // The context menu, refilled each time it opens for a click on `clickedRow` (-1: no row);
    // false when no menu is to show (a group row).
    bool menuNeedsUpdate(int clickedRow);
    QMenu *contextMenu() const { return m_menu; }
    QList<QAction *> sortMenuItemsArr() const { return m_sortMenuItemsArr; }
    // The rows the commands act on: the clicked row when it is not selected, else the selected
    // rows in ascending order.
    QList<KPLListDataItemPtr> tableViewSelectionsItems() const;
    // The row the context menu was opened on (-1: none); the menu sets it when it opens.
    int clickedRow() const { return m_clickedRow; }
    void setClickedRow(int row) { m_clickedRow = row; }

    // ---- Commands (on the command rows) ----
    Q_INVOKABLE void openInNewTabAction(QObject *sender);
    // Opens each document in a new window.
    Q_INVOKABLE void openInNewWindowAction(QObject *sender);
    // "[title](vornlib://id)" per row, joined by LF, as the clipboard's text; "\", "[" and "]"
    // of a title escaped. Nothing without rows.
    Q_INVOKABLE void copyNoteLinkMenuAction(QObject *sender);
    Q_INVOKABLE void exportToPDFMenuAction(QObject *sender);
    Q_INVOKABLE void exportToEpubMenuAction(QObject *sender);
    // Asks for a folder, then writes the rows (taken now) there as Markdown.
    Q_INVOKABLE void exportToMarkdownMenuAction(QObject *sender);
    // Sets the documents' state (Trash 0, back 1); a row leaves the list once its state is stored.
    Q_INVOKABLE void moveToTrashAction(QObject *sender);
    Q_INVOKABLE void putBackAction(QObject *sender);
    // Deletes the rows in the Trash for ever (others are skipped).
    Q_INVOKABLE void deleteAction(QObject *sender);
    // Asks, then deletes every document in the Trash for ever.
    Q_INVOKABLE void emptyTrashAction(QObject *sender);
    // Turns the grouping by sub-categories on or off.
    Q_INVOKABLE void groupByCategoriesAction(QObject *sender);
    // The order of the fixed lists (sender: a menu item holding the order in its data).
    Q_INVOKABLE void changeGlobalSortMenuItemAction(QObject *sender);
    // The order of the selected category's top-level category (sender: a menu item holding it).
    Q_INVOKABLE void changeCatSortMenuItemAction(QObject *sender);
    // Per document in the Trash: its row and links leave the database (one transaction), then its
    // text and media folder go to the desktop's trash; a failure is reported and the next goes on.
    // An open document among them with unsaved edits is asked about first (saved elsewhere through
    // Save As, or let go); Cancel deletes nothing. `deleted` runs once the rows were deleted.
    void deleteDBArticlesWithArray(const QList<KPLListDataItemPtr> &rows, std::function<void()> deleted = {});
    // Ctrl+Delete: Trash, or delete for ever when the first command row is in the Trash.
    void tableViewDeleteKeyDidPress();
    // Edit > Delete while the list has the focus: what Ctrl+Delete does.
    Q_INVOKABLE void delete_(QObject *sender);
    // Delete is enabled while a document row is selected.
    Q_INVOKABLE bool validateUserInterfaceItem(QAction *item);
    // The note link of a title and an id.
    static QString noteLink(const QString &title, qint64 uuid);

    // ---- Drag and drop ----
    // The payload of a drag of these rows: the documents as a keyed archive under
    // kKPL_LIB_DOC_PASTEBOARD_TYPE (group rows left out) and their existing files as URLs.
    QMimeData *mimeDataForRows(const QList<int> &rows) const;
    // The rows of the drag under way from this list; empty when none is.
    const QList<int> &draggedRowIndexes() const { return m_draggedRows; }
    void setDraggedRowIndexes(const QList<int> &rows) { m_draggedRows = rows; }
    // Whether a drag is this list's own reorder drag.
    bool dragIsLocalReorder(const QObject *source, const QMimeData *data) const;
    // Drops the dragged rows at row `row` (between rows row - 1 and row); false when refused.
    bool acceptDropAtRow(int row);
    // The alert that offers the custom order for the top-level category `catUUID`, 0.3 s later.
    void showCanotDragMessageWithCatUUID(qint64 catUUID);

signals:
    // Tab in the search field (the window moves the focus on).
    void searchFieldTabKeyDown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupUI();
    // The deletion itself, once the open documents of the rows were asked about.
    void deleteTrashedRows(const QList<KPLListDataItemPtr> &rows);
    void buildNonMenuItemAndSet(QMenu *menu);
    void buildTrashMenu(QMenu *menu);
    QAction *addMenuItem(QMenu *menu, const QString &key, bool enabled);
    void tableViewSelectionDidChange();
    void openRow(int row);
    void postOpen(const QList<qint64> &ids);
    int selectedRow() const;
    void selectRow(int row);
    int firstDocumentRow() const;
    int lastDocumentRow() const;
    void tableViewUpKeyDown();
    void tableViewDownKeyDown();
    void tableViewEnterKeyDown();
    void preferencesDidChange();
    void showContextMenu(const QPoint &pos);
    void setRowStates(int state);
    void updateMenuItemsEnabled();
    void reportFailures(const QStringList &lines);
    QList<qint64> documentIds(const QList<KPLListDataItemPtr> &rows) const;
    QString docPath(qint64 uuid) const;
    QAction *connectedItem(QMenu *menu, const QString &key, void (KPLListViewController::*command)(QObject *));
    void refetch();
    qint64 selectedCategorySortType(const std::shared_ptr<KPLBaseTreeItem> &item) const;

    QPointer<KPLBaseWindowController> m_winCtl;
    QPointer<KPLLibraryWindowController> m_libraryWinCtl;
    QWidget *m_spacer = nullptr;
    QLineEdit *m_searchField = nullptr;
    KPLTableView *m_tableView = nullptr;
    QToolButton *m_btnAddDocument = nullptr;
    KPLListModel *m_model = nullptr;
    KPLListRowDelegate *m_delegate = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_groupByCategoriesItem = nullptr;
    QList<QAction *> m_sortMenuItemsArr;
    int m_clickedRow = -1;
    QList<int> m_draggedRows;
    QList<QAction *> m_rowItems; // items that need command rows

    QUrl m_libDocsURL;
    QStringList m_searchHighlightKeys;
    QString m_highlightString;
    qint64 m_fetchUUID = 0;
    bool m_isFetchTag = false;
    qint64 m_fetchInCatUUID = 0;

    QString m_dateFormat;
    int m_displayType = 0;
    bool m_isDarkTheme = false;
    QColor m_dateColor;
    QColor m_titleColor;
    QColor m_summaryColor;

    std::function<std::shared_ptr<KPLBaseTreeItem>()> m_selectedTreeItem;
    std::shared_ptr<KPLDBManager> m_dbManager;
};
