#pragma once

#include <QList>
#include <QUrl>

#include <functional>

class KPLDocument;
class QObject;

// What the library glue of the application delegate needs of a main window's controller.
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
};
