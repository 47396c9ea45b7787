#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

class KPLDocument;
class KPLEditorViewController;
class KPLEditorWrapViewController;
class QObject;
class QWidget;

// How a main window shows its panes: 1 the editor only, 2 the list and the editor, 3 the tree,
// the list and the editor.
enum KPLPaneState {
    KPLPaneStateEditorOnly = 1,
    KPLPaneStateListAndEditor = 2,
    KPLPaneStateThreePanes = 3,
};

// The level of a window that floats above the others ("Always on Top").
constexpr int kKPLFloatingWindowLevel = 3;

// What the application delegate and the editor need of a main window's controller.
class KPLBaseWindowControllerInterface
{
public:
    virtual ~KPLBaseWindowControllerInterface() = default;
    // Brings the controller's window to the front and makes it the key window.
    virtual void makeKeyAndOrderFront(QObject *sender) = 0;
    // Re-parses and re-highlights the whole text of the window's current editor.
    virtual void parseAllTextHihlightNow() = 0;
    // Renders the current editor pane's preview again when it is shown and its document is marked
    // for a new rendering; nothing otherwise.
    virtual void renderEditorPreviewWebViewIfNeeded() = 0;
    // The window's current document (the shown tab's); null when none.
    virtual KPLDocument *document() const = 0;
    // The editor pane the window's editor area shows; null when none.
    virtual KPLEditorViewController *currentEditorViewController() const = 0;
    // A library window (which also implements KPLLibraryWindowControllerInterface).
    virtual bool isLibraryWindow() const;
    // An external-folders window.
    virtual bool isExternalWindow() const = 0;
    // Adds the tab of a document, or selects the tab that already shows it: a library window
    // takes the article id, an external-folders window the path.
    virtual void addNewOrReplaceTabByUUID(qint64 uuid, const QString &externalPath, bool isReplace, bool isDisplay)
    {
    }
    // Shows the heading the preview names "toc_<number>" of the document of the shown tab (a link
    // to a note's heading opened it).
    virtual void revealHeadingOfShownDocument(int number) { Q_UNUSED(number); }
    // Shows `document`, one without a file, in a tab of its own (shown when `isDisplay`); false
    // when the window takes no such tab.
    virtual bool addUntitledDocumentTab(KPLDocument *document, bool isDisplay)
    {
        Q_UNUSED(document);
        Q_UNUSED(isDisplay);
        return false;
    }

    // Refresh the selected tab's title (from the editor's first line) and the document list; the
    // editor pane calls both, in this order, after edits near the top of the text.
    virtual void updateTabsTitlesAndRearrangeData() = 0;
    virtual void updateTheListContentData() = 0;
    // Whether the window's document info pane (side pane or popover) is showing.
    virtual bool isShowInfoPopoverInOpen() const = 0;
    // Puts the HTML of the editor's selection (or whole text) on the clipboard.
    virtual void copyHtml(QObject *sender) {}

    // ---- The Publish menu's actions the window answers (the sender is the menu item) ----
    virtual void shareCopyToOrSaveAsImage(QObject *sender) {}
    virtual void copyRichText(QObject *sender) {}
    virtual void exportAsRTF(QObject *sender) {}
    virtual void exportAsDocx(QObject *sender) {}
    virtual void uploadLocalImagesToRemote(QObject *sender) {}
    // The sender is a Publish menu action whose data holds the account.
    virtual void publishDocumentToService(QObject *sender) {}
    virtual void publishToServicesSettings(QObject *sender) {}

    // ---- What the editor area and its toolbar ask of the window ----
    // The window's editor area; null while it has none.
    virtual KPLEditorWrapViewController *editorWrapViewVC() const { return nullptr; }
    // The panes the window shows (KPLPaneState).
    virtual qint64 paneState() const { return KPLPaneStateThreePanes; }
    // The list pane (the tree pane of an external-folders window) is collapsed: only the editor
    // shows.
    virtual bool isEditorOnlyMode() const { return false; }
    virtual bool isInFullScreen() const { return false; }
    // The window's level: kKPLFloatingWindowLevel while it floats above the other windows, else 0.
    virtual int windowLevel() const { return 0; }
    // Toolbar actions the window answers (the sender is the toolbar button): editor only versus
    // the two or three panes; the shown pane's editor-and-preview and editor-or-preview toggles;
    // inserting images chosen in a file panel; the document outline.
    virtual void toggleShowPaneEditorOnly(QObject *sender) {}
    virtual void toggleEditorAndPreviewViewMode(QObject *sender) {}
    virtual void toggleEditorOnlyORPreviewOnlyMode(QObject *sender) {}
    virtual void InsertPhotos(QObject *sender) {}
    virtual void toggleShowOrHideOutlineView(QObject *sender) {}

    // ---- What opening documents and restoring windows ask of the window ----
    // The window itself; null while it has none.
    virtual QWidget *windowWidget() const { return nullptr; }
    // The document the window is made for (its first tab).
    virtual void setDocument(KPLDocument *document) { Q_UNUSED(document); }
    // Makes the window when it is not made yet, then brings it to the front.
    virtual void showWindow(QObject *sender) { makeKeyAndOrderFront(sender); }
    // Keeps a state record for the window to apply (panes, tree, tabs) once its tree is ready.
    virtual void setWindowStatesData(const QVariantMap &record) { Q_UNUSED(record); }
    // Applies the kept record; the tree pane calls it itself when it becomes ready.
    virtual void setupTheWindowTabsAndTreeState() {}
    // The window's sidebar has been filled.
    virtual bool isTreeViewReady() const { return true; }
    // The window's state record.
    virtual QVariantMap theWindowStates() { return {}; }
    // The pane that the open-files notifications name as their object: the document list of a
    // library window, the sidebar of an external-folders window. Null when there is none.
    virtual QObject *openFilesNotificationObject() const { return nullptr; }
    // Hands the view state of every shown tab's document to the application delegate.
    virtual void saveWindownControllerAllDocsTextViewStateData() {}
    // Sets the window's title from the document of the shown tab (called whenever another tab is
    // shown).
    virtual void synchronizeWindowTitleWithDocumentName() {}
    // Another tab's document is shown (after the window's title followed it).
    virtual void shownDocumentDidChange() {}

    // ---- Window order ----
    // The controllers of the visible windows, front to back (the most recently shown or activated
    // window first).
    static QList<KPLBaseWindowControllerInterface *> orderedWindowControllers();
    // Marks the window of `controller` as the front-most one.
    static void noteOrderedFront(const KPLBaseWindowControllerInterface *controller);

    // The controller that `widget`'s top-level window registered, or null.
    static KPLBaseWindowControllerInterface *forWidget(const QWidget *widget);
    // Registers (or with null, forgets) the controller of a top-level window; the registration
    // ends with the window.
    static void setControllerForWindow(QWidget *window, KPLBaseWindowControllerInterface *controller);
};
