#pragma once

#include "library/KPLBaseWindowController.h"
#include "library/KPLLibraryDocumentImport.h"
#include "library/KPLLibraryListDataItem.h"
#include "library/KPLQuickLookPanel.h"

#include "app/KPLLibraryWindowControllerInterface.h"

#include <QList>
#include <QUrl>

#include <memory>
#include <optional>

class KPLCatTreeItem;
class QTimer;

class KPLDBManager;
class KPLEditorWrapViewController;
class KPLListViewController;
class KPLTreeViewController;

// The main window of the library: the category tree, the document list and the editor area. It
// turns the item chosen in the tree into the list's rows (which documents, in which order, under
// which group rows), moves the list to a revealed document and keeps the edited document's row in
// step with its text. One window shows one library.
class KPLLibraryWindowController : public KPLBaseWindowController,
                                   public KPLLibraryWindowControllerInterface,
                                   public KPLQuickLookPanelDataSource
{
    Q_OBJECT
public:
    explicit KPLLibraryWindowController(QObject *parent = nullptr);
    ~KPLLibraryWindowController() override;

    // A new library window controller; its window is made by loadWindow() and not shown yet.
    static KPLLibraryWindowController *windowControllerByStoryboard();

    // The library folder; unset, it becomes the main library's (and stays so).
    QUrl libraryURL() const override;
    void setLibraryURL(const QUrl &url) override { m_libraryURL = url; }
    void requestClose() override { performClose(nullptr); }
    // Whether the window shows the main library.
    bool isMainLibrary() const;
    std::shared_ptr<KPLDBManager> dbManager() const;

    KPLTreeViewControllerInterface *treeViewVC() override;
    KPLTreeViewController *libraryTreeVC() const { return m_tree; }
    KPLListViewController *libraryListVC() const { return m_list; }
    KPLEditorWrapViewController *libraryEditorArea() const { return m_area; }

    // ---- List building ----
    // The rows of a list: a fixed item (14 Trash, 15 Inbox, 18 Recent, 19 Uncategorized), a
    // category, or a tag (`isFetchTag`) narrowed to the tree item `inCurrentCatUUID` (0: none).
    // Inbox and Uncategorized first import stray files of docs/; Recent drops entries the main
    // library no longer holds and corrects the Recent count.
    QList<KPLLibraryListDataItemPtr> fetchListDataByCatUUID(qint64 uuid, bool isFetchTag, qint64 inCurrentCatUUID);
    // The same for the library `libraryURL` of `delegate`, without a window.
    static QList<KPLLibraryListDataItemPtr> fetchListDataForLibrary(AppDelegate &delegate, const QUrl &libraryURL,
                                                                    qint64 uuid, bool isFetchTag,
                                                                    qint64 inCurrentCatUUID);
    // Stores what the list shows, replaces its rows and reloads it (selection and scroll stay).
    void fetchAndReloadListDataByCatUUID(qint64 uuid, bool isFetchTag, qint64 inCurrentCatUUID);
    // The tree-driven fetch: leaves tag mode and clears the tree's message.
    void fetchAndReloadListDataByCatUUID(qint64 uuid);
    // A row per article in the Trash, database order, titles not read.
    QList<KPLLibraryListDataItemPtr> allTrashArticles();
    // A row per article outside the Trash filed directly in the category, database order.
    QList<KPLLibraryListDataItemPtr> listDataItemByCatItem(const KPLCatTreeItem &item);
    // Selects the first row of the article (scrolling two rows beyond it into view when they
    // exist); the list then opens it.
    void selectedAndMoveToListItemWithDocUUID(qint64 docUUID);
    // Retitles the row of the document being edited from the head of its text.
    void updateTheListContentData() override;
    // The list's Empty Trash (the tree's Trash item sends it here).
    Q_INVOKABLE void emptyTrashAction(QObject *sender) override;
    // Reloads the main library, then announces the change to every tree and refills the list.
    Q_INVOKABLE void doReloadTheLibraryCatTreeAndDocsListDataAction(QObject *sender);

    void addNewOrReplaceLibraryTabByUUID(qint64 uuid, bool isReplace, bool isDisplay) override;
    // ---- New documents, import, export (both bases declare the first two; these answer for both) ----
    // Makes `docs/<id>.md` holding "# ", files it in the category of the tree's clicked item (else
    // its selected one) when that is a category, opens it in a new tab and, shortly after, refills
    // the list for the item selected when the command began and puts the caret after "# ".
    Q_INVOKABLE void newDocument(QObject *sender) override;
    // Asks for Markdown and text files or folders and imports them into the category of the
    // tree's clicked item (noted before the panel opens); one "Error:" alert lists the files
    // that were not taken.
    Q_INVOKABLE void importToLibrary(QObject *sender) override;
    // Saves the current document and exports it as Markdown into a folder the user picks.
    Q_INVOKABLE void exportToMarkdown(QObject *sender);
    // Writes the documents of the rows (group rows skipped) into the folder as "<title>.md",
    // numbered ("<title>-1.md") instead of replacing a file, each with its media folder; one
    // "Error:" alert lists what could not be written.
    void exportDocumentsToMarkdown(const QList<KPLLibraryListDataItemPtr> &rows, const QUrl &exportURL) override;
    // Opens the PDF export sheet for the existing files of the rows' documents.
    void exportDocumentsToPDF(const QList<KPLLibraryListDataItemPtr> &rows) override;
    // The file name (without ".md") a document is exported under: its title without heading
    // marks, "/" as "-", at most 200 bytes of UTF-8; the id when that leaves nothing.
    static QString exportBaseName(const QString &title, qint64 uuid);
    // Shows one "Error:" alert with a line per failure; nothing when there are none.
    void reportFailures(const QStringList &lines);
    // Shows what an import did, on the main thread.
    void importDidFinish(const KPLLibraryDocumentImport::Outcome &outcome, qint64 cat);
    void addNewOrReplaceTabByUUID(qint64 uuid, const QString &externalPath, bool isReplace, bool isDisplay) override;

    // ---- Window state ----
    // The window's "lib" state record: library, panes and their widths, the tree's expanded and
    // selected items, the list's visible rectangle, the tabs with their layouts, the current
    // document, the frame and the info pane. Ids that key "categoriesState" are decimal strings;
    // "winRect" and "listRect" use the rectangle text form (WindowRectText, top-left origin).
    QVariantMap theWindowStates() override;
    // Applies a record: panes, the tree and the list (only when it has both "listRect" and
    // "categoriesState"), the info pane; `isRestoreDocs` also reopens its tabs, each starting in
    // its saved layout; `isNewWin` also places the window 20 right and 20 down of the saved frame.
    void setupWindowStates(const QVariantMap &record, bool isRestoreDocs, bool isNewWin);
    // Applies windowStatesData() once, with the tabs, as soon as both the record and the tree are
    // there; whichever of the two arrives last applies it.
    void setupTheWindowTabsAndTreeState() override;
    // Depth first under `parent`: expands the rows whose item id keys `expanded` (parents before
    // their children) and selects the row of `selectedUUID` alone.
    void setupOutlineViewState(const QModelIndex &parent, const QVariantMap &expanded, qint64 selectedUUID);

    // ---- Tabs ----
    // A row per open tab whose article still exists: the current document's first, then the
    // others in tab order. Titles are not read.
    QList<KPLLibraryListDataItemPtr> tabsOpenedDocumentData() override;
    // Retitles the selected tab from the head of its pane's text and the window title with it.
    void updateTabsTitlesAndRearrangeData() override;
    // The list's selection follows the shown tab: its document's row when the list shows it (a
    // selection that holds it already stays), else none.
    void shownDocumentDidChange() override;
    // A tab's title for an editor text: its first 40 characters up to the first line break of any
    // kind, heading marks removed; "Untitled" when that leaves nothing.
    static QString tabTitleForText(const QString &text);

    // ---- New window ----
    // Opens the current document in a new library window.
    Q_INVOKABLE void openInNewWindow(QObject *sender) override;
    // Opens the file in a new library window with this window's panes, tree and list, placed 20
    // right and 20 down, and reveals it there. Nothing happens when no file is there.
    void openInNewWindowWithURL(const QUrl &url) override;

    // ---- Search ----
    // Ms from the last change of the search field to the search.
    static constexpr int kSearchDelayMs = 400;
    // A user change of the search field: the search starts once the field has been left alone
    // for kSearchDelayMs.
    void searchTextFieldDidChange();
    // Sends the field's text to the search engine, or (empty) brings back the list of the tree's
    // selected item.
    void doSearchTimerFireAction();
    bool isSearchPending() const;
    // Search requests this window has sent.
    int searchRequestCount() const { return m_searchRequestCount; }
    // The list becomes one header row "Searching..." (the current header).
    void showSearching();
    // Appends a header row titled `text` (the current header) without reloading.
    void addGroupWithString(const QString &text);
    KPLListDataItemPtr currentHeaderItem() const { return m_currentHeaderItem; }

    // ---- Tags ----
    // A new menu (deleted once hidden): the library's tags with documents outside the Trash and,
    // with a category, Recent or Uncategorized selected, the tags of the list's documents.
    // Items carry the tag id as data and their action as the "selector" property.
    QMenu *getLibraryTagsMenu() override;
    // Tags of the list's rows with the number of rows holding each, most frequent first.
    QList<std::shared_ptr<KPLCatTreeItem>> currentListDocumentTags() const;
    Q_INVOKABLE void showTheDocumentByTagsAction(QObject *sender);
    Q_INVOKABLE void showTheDocumentByTagsInCurrentCatAction(QObject *sender);

    // ---- Other commands ----
    // The current library document's note link on the clipboard; nothing without one.
    Q_INVOKABLE void copyNoteLink(QObject *sender) override;
    // The categories-and-tags editor of the current document.
    Q_INVOKABLE void toggleDocumentSetting(QObject *sender);
    Q_INVOKABLE bool validateUserInterfaceItem(QAction *item) override;

    // ---- Preview panel ----
    // Opens the shared preview panel on `items` (file paths), at `current` when it is one of them
    // (an empty `current` keeps the one given before), else at the first.
    void showFilesInPreviewPanel(const QStringList &items, const QString &current = QString());
    // The files the preview panel shows, and the one it opens on.
    QStringList qlPreviewSelectedFiles() const { return m_qlPreviewSelectedFiles; }
    QString qlPreviewCurrentFilePath() const { return m_qlPreviewCurrentFilePath; }
    int numberOfPreviewItemsInPreviewPanel(KPLQuickLookPanel *panel) override;
    QUrl previewPanelPreviewItemAtIndex(KPLQuickLookPanel *panel, int index) override;
    void beginPreviewPanelControl(KPLQuickLookPanel *panel) override;

signals:
    // The search field's text went to the search engine.
    void searchRequested(const QString &text);
    // Search results (or the searching state) were applied to the list.
    void searchListDidUpdate();
    // A new window was opened by openInNewWindowWithURL (it deletes itself once closed).
    void didOpenNewWindow(KPLLibraryWindowController *window);
    // A new document was made; a file was imported as a document; an export file was written.
    void documentCreated(qint64 uuid);
    void documentImported(qint64 uuid, const QString &source);
    // An import ended (its files are read and stored off the main thread) and its outcome is shown.
    void importFinished();
    void documentExported(const QString &fileName);

public:

    void windowDidLoad() override;

private:
    void setupSearch();
    bool acceptsSearchNotification(const Notification &notification) const;
    void searchInfoUIDidUpdateNotification(const Notification &notification);
    void searchResultDidUpdateNotification(const Notification &notification);
    // Reloads the list; a focused table keeps its focus and its selected document.
    void reloadListKeepingSelection();
    void chooseTag(QObject *sender, bool inCurrentCat);
    // The list shows the documents of tag `tagUUID` (within category `inCatUUID` unless 0); the
    // search results go.
    void showTagDocuments(qint64 tagUUID, qint64 inCatUUID);
    void treeViewSelectionDidChange(qint64 uuid);
    // The search field, its marks in the rows and a pending search go: another list was chosen.
    void clearSearch();
    // A category was renamed: the rows that name it show the new name.
    void categoryItemDidChangeNotification(const Notification &notification);
    void catSortTypeDidChangedNotification(const Notification &notification);
    // A document joined this window's library from elsewhere: the list is fetched again (search
    // results stay as they are), the shown document's row still marked.
    void libraryDocumentDidAddNotification(const Notification &notification);
    void preferencesDidChangeNotification();
    qint64 selectedTreeItemUUID(bool *hasSelection) const;

    mutable QUrl m_libraryURL;
    KPLTreeViewController *m_tree = nullptr;
    KPLListViewController *m_list = nullptr;
    KPLEditorWrapViewController *m_area = nullptr;
    bool m_prfsIsDocumentListGroupByCategories = false;
    qint64 m_prfsLibraryDefaultSortType = 0;

    QTimer *m_searchTimer = nullptr;
    KPLListDataItemPtr m_currentHeaderItem;
    int m_searchRequestCount = 0;
    std::optional<QList<std::shared_ptr<KPLCatTreeItem>>> m_currentListShowCatInTagsItems;
    QStringList m_qlPreviewSelectedFiles;
    QString m_qlPreviewCurrentFilePath;
};
