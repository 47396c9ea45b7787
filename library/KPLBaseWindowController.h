#pragma once

#include "publish/core/KPLPublishingServiceItem.h"
#include "library/KPLBaseTreeViewController.h"
#include "library/KPLDocumentInfoViewController.h"

#include "app/AppDelegatePointer.h"
#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"

#include <QFrame>

#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class AppDelegate;
class KPLCatTreeItem;
class KPLLibraryListDataItem;
class KPLMDTextView;
class QPrinter;
class RichTextDocument;
class KPLEditorViewController;
class KPLEditorWrapViewController;
class KPLEditorWrapViewControllerInterface;
class KPLListViewController;
class KPLSplitViewController;
class KPLTableView;
class KPLTreeOutlineView;
class MyPreferences;
class QAction;
class QMenu;
#include <QMainWindow>
struct Notification;

// The controller of a main window, the base of the library and external-folders windows: the
// three panes side by side (tree | document list | editor area; the external-folders window has
// no list), the pane states and their toggles, the focus moving between the panes with Tab and the
// arrows, the light and dark look, floating and full screen, the document info pane docked beside
// the editor or in a popup, and closing tabs and windows.
//
// The controller owns its window; it registers itself as the window's controller, so panes and
// documents find it from any widget of the window. Set-up order: loadWindow() runs windowDidLoad()
// (look and observations); a subclass's windowDidLoad() calls the base first, then adds its panes
// (setTreeViewVC, setListViewVC, setEditorWrapViewVC and the split items), then setupBaseUI().
class KPLBaseWindowController : public QObject, public KPLBaseWindowControllerInterface
{
    Q_OBJECT
public:
    // The height of the info popup.
    static constexpr int kInfoPopoverHeight = 520;

    explicit KPLBaseWindowController(QObject *parent = nullptr);
    ~KPLBaseWindowController() override;

    QMainWindow *window() const { return m_window; }
    QWidget *windowWidget() const override;
    // Builds the window when needed, then brings it to the front.
    void showWindow(QObject *sender) override;
    bool isTreeViewReady() const override;
    // The list pane of a library window, the tree pane of a window without a list.
    QObject *openFilesNotificationObject() const override;
    // Builds the window's look and panes (once).
    void loadWindow();
    bool isWindowLoaded() const { return m_isWindowLoaded; }

    // ---- Panes ----
    KPLSplitViewController *splitViewController() const { return m_splitViewController; }
    // The editor area, as the window uses it (the real area or a stand-in).
    KPLEditorWrapViewControllerInterface *editorArea() const { return m_editorWrapViewVC; }
    void setEditorWrapViewVC(KPLEditorWrapViewControllerInterface *area);
    void setEditorWrapViewVC(KPLEditorWrapViewController *area);
    // The editor area when it is the program's own (null for a stand-in).
    KPLEditorWrapViewController *editorWrapViewVC() const override;
    KPLListViewController *listViewVC() const { return m_listViewVC; }
    void setListViewVC(KPLListViewController *list) { m_listViewVC = list; }
    KPLBaseTreeViewController *treeViewVC() const { return m_treeViewVC; }
    // Takes the tree pane, which learns its window.
    void setTreeViewVC(KPLBaseTreeViewController *tree);
    // Made on first use.
    KPLDocumentInfoViewController *docInfoVC();

    // ---- Accessors ----
    KPLEditorViewController *editorVC() const;
    KPLEditorViewController *currentEditorViewController() const override { return editorVC(); }
    void revealHeadingOfShownDocument(int number) override;
    // The current document: the shown tab's, else the one the window was made for.
    KPLDocument *theDoc() const;
    KPLDocument *document() const override { return theDoc(); }
    // A library window; the external-folders window answers true.
    bool isExternalWindow() const override { return false; }
    void setDocument(KPLDocument *doc) override;
    AppDelegate *appDelegate() const;
    // The application delegate the maker hands over (the one of the run when none was); the
    // window's panes reach it through the window.
    void setAppDelegate(AppDelegate *app);
    // The owners of appDelegate(); empty without one.
    AppOwners owners() const;
    MyPreferences *prfs() const;

    // ---- Saved state (applied by the subclasses) ----
    bool isWindowStateIsInited() const { return m_isWindowStateIsInited; }
    void setIsWindowStateIsInited(bool inited) { m_isWindowStateIsInited = inited; }
    QVariantMap windowStatesData() const { return m_windowStatesData; }
    void setWindowStatesData(const QVariantMap &data) override { m_windowStatesData = data; }
    double paneCatWidth() const { return m_paneCatWidth; }
    void setPaneCatWidth(double width) { m_paneCatWidth = width; }
    double paneListWidth() const { return m_paneListWidth; }
    void setPaneListWidth(double width) { m_paneListWidth = width; }

    // ---- Pane state ----
    qint64 paneState() const override;
    bool isEditorOnlyMode() const override;
    bool isLibraryTwoPaneMode() const;
    bool isInFullScreen() const override;
    bool isShowInfoPopoverInOpen() const override;
    QString windowTitleForDocumentDisplayName(const QString &displayName) const;
    // Sets the window title from the current document.
    void synchronizeWindowTitleWithDocumentName() override;

    // ---- Set-up ----
    virtual void windowDidLoad();
    void setupBaseUI();

    // ---- Pane operations ----
    void setupPaneWithPaneState(qint64 state);
    Q_INVOKABLE void toggleShowPaneEditorOnly(QObject *sender) override;
    Q_INVOKABLE void toggleShowPaneTwoPane(QObject *sender);
    Q_INVOKABLE void toggleShowPaneThreePane(QObject *sender);
    void toggleSidebarWithVC(KPLSplitViewController *splitViewController);
    void doActionAfterResizePane();
    // The split view keeps the pane widths itself; nothing here.
    virtual void updateSplitViewCatAndListWidth() {}

    // ---- Focus ----
    Q_INVOKABLE void focusSearchField(QObject *sender);
    Q_INVOKABLE void focusEditorField(QObject *sender);

    // ---- Editor commands ----
    Q_INVOKABLE void toggleEditorAndPreviewViewMode(QObject *sender) override;
    Q_INVOKABLE void toggleEditorOnlyORPreviewOnlyMode(QObject *sender) override;
    Q_INVOKABLE void gotoToNextTabAction(QObject *sender);
    Q_INVOKABLE void gotoToPrevTabAction(QObject *sender);
    void parseAllTextHihlightNow() override;
    void renderEditorPreviewWebViewIfNeeded() override;
    void makeKeyAndOrderFront(QObject *sender) override;
    Q_INVOKABLE void copyHtml(QObject *sender) override;

    // ---- Document actions ----
    // The document's whole text, styled, on the clipboard as RTF, HTML and plain text.
    Q_INVOKABLE void copyRichText(QObject *sender) override;
    void copyMarkdownAttributeString(const QString &string);
    // `markdown` rendered into styled text, with the pictures the current document may show
    // (null without a current document).
    std::unique_ptr<RichTextDocument> attributeStringWithMarkdown(const QString &markdown);
    // The page that styled text of `doc` is read from, with the folder relative sources resolve
    // against and the only folder local pictures may come from.
    static QByteArray richTextPageOfDocument(KPLDocument *doc, const QString &markdown, QString *baseFolder,
                                             QString *rootFolder);
    // Save panel, then the document as one complete HTML page; a failed write is shown.
    Q_INVOKABLE void exportToHTML(QObject *sender);
    Q_INVOKABLE void exportAsRTF(QObject *sender) override;
    Q_INVOKABLE void exportAsDocx(QObject *sender) override;
    // Save panel ("rtf" or "docx"), then the styled text written in that type; a failure is shown.
    void exportMarkdown(const QString &markdown, const QString &docType);
    // Open panel; the chosen files are copied into the document's media and linked at the caret.
    Q_INVOKABLE void InsertPhotos(QObject *sender) override;
    // Switches the pane to preview only, waits until its page is ready and prints it on the pages
    // Page Setup chose.
    Q_INVOKABLE void printWebView(QObject *sender);
    // File > Page Setup...: the page-setup dialog; the pages chosen there are used by every later
    // print of the run.
    Q_INVOKABLE void runPageLayout(QObject *sender);
    // The pages the next print uses (the printer's default until Page Setup changes them).
    static QPageLayout pageLayout();
    static void setPageLayout(const QPageLayout &layout);
    Q_INVOKABLE void showShareMenuAction(QObject *sender);
    Q_INVOKABLE void revealInNavigator(QObject *sender);
    // Hands the view state of every shown tab's document to the application delegate.
    void saveWindownControllerAllDocsTextViewStateData() override;
    // A file name proposed in a save panel: "/" becomes "-", at most 200 bytes of UTF-8.
    static QString proposedFileName(const QString &name);

    // Copies files into the document's media and inserts their links at `characterIndex` of the
    // text view (the view's `doCopyFilesInLibrary`); replaceable for tools and tests, an empty
    // function puts the view's own back.
    using CopyFilesInLibrary = std::function<void(KPLMDTextView *textView, const QStringList &paths,
                                                  qint64 characterIndex, bool isFixDrag)>;
    static void setCopyFilesInLibrary(CopyFilesInLibrary copy);
    // Runs the print panel for `printer`; true when the user confirmed. Replaceable for tools and
    // tests.
    using PrintPanel = std::function<bool(QPrinter *printer, QWidget *window)>;
    static void setPrintPanel(PrintPanel panel);
    // Runs the page-setup dialog for `printer`; true when the user confirmed. Replaceable for
    // tools and tests.
    static void setPageSetupPanel(PrintPanel panel);

    // ---- Sheets ----
    // The export, upload and publish sheets live in higher libraries: the window asks for them
    // with its request signals, and whoever answers begins the sheet on the window and ends it
    // through these.
    void beginSheet(QWidget *sheet);
    // Ends a begun sheet as its button with `tag` does (12: OK, anything else: cancel).
    void endSheet(QWidget *sheet, int tag);
    // An object that holds sheets of this window: deleted with the controller, before the window
    // its sheets were begun on.
    void addSheetOwner(QObject *owner);
    Q_INVOKABLE void shareCopyToOrSaveAsImage(QObject *sender) override;
    Q_INVOKABLE void shareSaveAsPDF(QObject *sender);
    Q_INVOKABLE void exportToEpub(QObject *sender);
    // A book of these list rows of the library at `libraryURL`, or of the category `cat` with its
    // sub-categories, in the EPUB export sheet.
    void exportLibraryListItemsToEpub(const QList<std::shared_ptr<KPLLibraryListDataItem>> &items,
                                      const QUrl &libraryURL);
    void exportLibraryCategoryToEpub(const std::shared_ptr<KPLCatTreeItem> &cat, const QUrl &libraryURL);
    // These library document files joined with page breaks, with `baseURL` as base of their
    // relative links, in the PDF export sheet.
    void exportLibraryDocsToPDF(const QList<QUrl> &docs, const QUrl &baseURL);
    Q_INVOKABLE void uploadLocalImagesToRemote(QObject *sender) override;
    // The sender is a Publish menu action whose data holds the account.
    Q_INVOKABLE void publishDocumentToService(QObject *sender) override;
    Q_INVOKABLE void publishToServicesSettings(QObject *sender) override;
    // The Publish menu's own items, answered here before they reach the application delegate: each
    // runs the window's action of the same name with the same sender.
    Q_INVOKABLE void publishMenuCopyRichText(QObject *sender) { copyRichText(sender); }
    Q_INVOKABLE void publishMenuExportAsRTF(QObject *sender) { exportAsRTF(sender); }
    Q_INVOKABLE void publishMenuExportAsDocx(QObject *sender) { exportAsDocx(sender); }
    Q_INVOKABLE void publishMenuUploadLocalImagesToRemote(QObject *sender) { uploadLocalImagesToRemote(sender); }
    Q_INVOKABLE void publishMenuPublishDocumentToService(QObject *sender) { publishDocumentToService(sender); }
    Q_INVOKABLE void publishMenuPublishToServicesSettings(QObject *sender) { publishToServicesSettings(sender); }

    // ---- Window commands ----
    // Escape: leaves full screen (after closing the table builder, when one is open).
    Q_INVOKABLE void cancelOperation(QObject *sender);
    Q_INVOKABLE void toggleFloating(QObject *sender);
    Q_INVOKABLE void toggleFullScreen(QObject *sender);
    // 3 while the window floats above the others, else 0.
    int windowLevel() const override { return m_windowLevel; }
    // Closes the current tab, or the window with its last tab.
    Q_INVOKABLE void closeCurrentTab(QObject *sender);
    // Asks the window to close, as its close button and the Close command do.
    Q_INVOKABLE void performClose(QObject *sender);
    // Whether the window may close now: Ctrl (without Shift) or the close-tab command closes a tab
    // instead while two or more are open; otherwise the window's last state is saved.
    bool windowShouldClose();
    // False while text that is in no file would go with the window: the user is asked (Save...,
    // Don't Save, Cancel), and the window closes once every such document was saved or let go.
    bool askBeforeLosingText();
    // Sheet items are disabled while nobody answers their request; the others are enabled.
    Q_INVOKABLE virtual bool validateUserInterfaceItem(QAction *item);
    // The keys held, read when the window is asked to close (replaceable for tools and tests).
    static void setKeyboardModifiersQuery(std::function<Qt::KeyboardModifiers()> query);

    // ---- Info pane ----
    Q_INVOKABLE void toggleShowOrHideOutlineView(QObject *sender) override;
    // The popup of the info pane in popup mode; null until first used.
    QFrame *showInfoPanelPopover() const { return m_infoPopover; }

    // ---- Theme ----
    virtual void updateThemeMode();
    bool isDarkMode() const { return m_prfsIsDarkMode; }

    // ---- Messages in the tree pane ----
    void showMessageInfo(const QString &message);
    void hideMessageInfo();

    // ---- Hooks for the window kinds ----
    // The menu of tags that the tree's categories/tags switch pops up; none here.
    virtual QMenu *getLibraryTagsMenu() { return nullptr; }
    virtual void openInNewWindowWithURL(const QUrl &url) {}
    Q_INVOKABLE virtual void newDocument(QObject *sender) {}
    void setupTheWindowTabsAndTreeState() override {}
    // The window's state record.
    QVariantMap theWindowStates() override { return {}; }
    Q_INVOKABLE virtual void openInNewWindow(QObject *sender) {}
    Q_INVOKABLE virtual void copyNoteLink(QObject *sender) {}
    Q_INVOKABLE virtual void shareFromService(QObject *sender) {}
    Q_INVOKABLE virtual void importToLibrary(QObject *sender) {}
    Q_INVOKABLE virtual void shareSaveAsEpub(QObject *sender) {}

signals:
    // The window was closed (its last state saved).
    void windowDidClose();
    // A sheet was begun on the window, or ended with `result` (1 OK, 0 cancel).
    void sheetBegun(QWidget *sheet);
    void sheetEnded(QWidget *sheet, int result);
    // The share menu popped up: the toolbar's ("toolbar"), or the Publish menu ("publish") at
    // `at` in the editor pane.
    void shareMenuShown(const QString &which, const QPoint &at);
    // A print finished (`ok` false: it failed and was shown).
    void printFinished(bool ok);

    // Requests for the sheets of higher libraries, each for the window's current document unless
    // it says otherwise: the image and PDF export sheets, the PDF of several library documents
    // joined, the EPUB export of a document, of list rows or of a category, the upload of a
    // document's local images, and the publish sheet for the account of a Publish menu item.
    void saveToImageRequested(KPLDocument *doc);
    void saveToPdfRequested(KPLDocument *doc);
    void libraryDocsToPdfRequested(const QList<QUrl> &docs, const QUrl &baseURL);
    void saveToEpubRequested(KPLDocument *doc);
    void libraryListItemsToEpubRequested(const QList<std::shared_ptr<KPLLibraryListDataItem>> &items,
                                         const QUrl &libraryURL);
    void libraryCategoryToEpubRequested(const std::shared_ptr<KPLCatTreeItem> &cat, const QUrl &libraryURL);
    void uploadLocalImagesRequested(KPLDocument *doc);
    void publishRequested(const KPLPublishingServiceItemPtr &item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The light and dark palettes of the windows.
    static QPalette windowPalette(bool dark);

private:
    void preferencesChangeBaseNotification();
    void editorLinkEnableClickableNotification(bool enable);
    void windowDidChangeFullScreen();
    // Keys of the tree and the list: only those of this window's panes count.
    void outlineViewTabKeyDown(const KPLTreeOutlineView *outline);
    void outlineViewBacktabKeyDown(const KPLTreeOutlineView *outline);
    void searchFieldTabKeyDown();
    void outlineViewRightKeyDown(const KPLTreeOutlineView *outline);
    void tableViewTabKeyDown(const KPLTableView *table);
    void tableViewLeftKeyDown(const KPLTableView *table);
    void focusEditor();
    void setCollapsed(QObject *item, bool collapsed);
    QFrame *infoPopover();
    void showInfoPopover();

    // Prints the current pane's preview once its page is ready; `restoreLayout` runs when the
    // print has ended, was cancelled or could not start.
    void printPreviewWhenReady(std::function<void()> restoreLayout);
    void writeExport(const QString &path, const QByteArray &data, const QString &error);

    QList<QPointer<QObject>> m_sheetOwners;
    QPointer<QMenu> m_publishMenu;
    QPointer<QMainWindow> m_window;
    // The window whose events this filters, while it does (removed before the window's parts go).
    QObject *m_filteredWindow = nullptr;
    KPLSplitViewController *m_splitViewController = nullptr;
    AppDelegatePointer m_app;
    KPLEditorWrapViewControllerInterface *m_editorWrapViewVC = nullptr;
    // The same editor area when it is the program's own (not a stand-in); null otherwise.
    KPLEditorWrapViewController *m_editorWrapView = nullptr;
    KPLListViewController *m_listViewVC = nullptr;
    QPointer<KPLBaseTreeViewController> m_treeViewVC;
    QPointer<KPLDocumentInfoViewController> m_docInfoVC;
    QPointer<QFrame> m_infoPopover;
    QPointer<KPLDocument> m_document;
    QVariantMap m_windowStatesData;
    double m_paneCatWidth = 0;
    double m_paneListWidth = 0;
    int m_windowLevel = 0;
    qint64 m_prfsOutlineDisplayType = 0;
    bool m_prfsIsDarkMode = false;
    bool m_isDoCloseCurrentTab = false;
    bool m_closesAfterQuestion = false;
    bool m_isWindowStateIsInited = false;
    bool m_isWindowLoaded = false;
    bool m_wasFullScreen = false;
};
