#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class KPLDocument;
class QObject;
class QWidget;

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
    virtual void renderEditorPreviewWebViewIfNeeded() {}
    // The window's current document (the shown tab's); null when none.
    virtual KPLDocument *document() const { return nullptr; }
    // A library window (which also implements KPLLibraryWindowControllerInterface).
    virtual bool isLibraryWindow() const;
    // An external-folders window.
    virtual bool isExternalWindow() const { return false; }
    // Adds the tab of a document, or selects the tab that already shows it: a library window
    // takes the article id, an external-folders window the path.
    virtual void addNewOrReplaceTabByUUID(qint64 uuid, const QString &externalPath, bool isReplace, bool isDisplay)
    {
    }

    // Refresh the selected tab's title (from the editor's first line) and the document list; the
    // editor pane calls both, in this order, after edits near the top of the text.
    virtual void updateTabsTitlesAndRearrangeData() {}
    virtual void updateTheListContentData() {}
    // Whether the window's document info pane (side pane or popover) is showing.
    virtual bool isShowInfoPopoverInOpen() const { return false; }
    // Puts the HTML of the editor's selection (or whole text) on the clipboard.
    virtual void copyHtml(QObject *sender) {}

    // The controller that `widget`'s top-level window registered, or null.
    static KPLBaseWindowControllerInterface *forWidget(const QWidget *widget);
    // Registers (or with null, forgets) the controller of a top-level window; the registration
    // ends with the window.
    static void setControllerForWindow(QWidget *window, KPLBaseWindowControllerInterface *controller);
};

// What the library glue needs of an open document.
class KPLDocumentInterface
{
public:
    virtual ~KPLDocumentInterface() = default;
    virtual bool isLibraryDocument() = 0;
    // The document's window controllers, first one first.
    virtual QList<KPLBaseWindowControllerInterface *> documentWindowControllers() const = 0;
};

// The shared document controller: the open documents and opening a file.
class KPLDocumentControllerInterface
{
public:
    virtual ~KPLDocumentControllerInterface() = default;
    using OpenCompletion = std::function<void(KPLDocumentInterface *document, bool wasAlreadyOpen)>;

    // The open documents, in the controller's order.
    virtual QList<KPLDocumentInterface *> documents() const = 0;
    // Opens the file (or finds it open), shows it when `display` is set, and calls `completion`
    // with the document, or with null when the open failed.
    virtual void openDocumentWithContentsOfURL(const QUrl &url, bool display, OpenCompletion completion) = 0;
    // A new untitled document, shown when `display` is set; null when none could be made.
    virtual KPLDocument *openUntitledDocument(bool display)
    {
        Q_UNUSED(display);
        return nullptr;
    }
    // Saves every open document that has changes.
    virtual void saveAllDocuments() {}
};
