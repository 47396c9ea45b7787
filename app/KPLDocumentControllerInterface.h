#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class KPLBaseWindowControllerInterface;
class KPLDocument;

// The shared document controller: the open documents and opening a file.
class KPLDocumentControllerInterface
{
public:
    virtual ~KPLDocumentControllerInterface() = default;
    using OpenCompletion = std::function<void(KPLDocument *document, bool wasAlreadyOpen)>;

    // The open documents, in the controller's order.
    virtual QList<KPLDocument *> documents() const = 0;
    // Opens the file (or finds it open), shows it when `display` is set, and calls `completion`
    // with the document, or with null when the open failed.
    virtual void openDocumentWithContentsOfURL(const QUrl &url, bool display, OpenCompletion completion) = 0;
    // Opens the file (or finds it open) and shows it in a new main window of its kind, whatever
    // windows show it already: a window coming back as it was at quit. `completion` gets the
    // document and that window (nulls when the open failed) before the window shows, to place it
    // and hand it its record. A controller without windows of its own opens and shows the file as
    // openDocumentWithContentsOfURL does and then calls `completion`.
    using WindowOpenCompletion = std::function<void(KPLDocument *document, KPLBaseWindowControllerInterface *window)>;
    virtual void openDocumentInNewWindow(const QUrl &url, WindowOpenCompletion completion);
    // A new untitled document, shown when `display` is set; null when none could be made.
    virtual KPLDocument *openUntitledDocument(bool display)
    {
        Q_UNUSED(display);
        return nullptr;
    }
    // A new untitled document shown as a tab of the window that shows `neighbour`, or in a window
    // of its own when that window takes no such tab; null when none could be made.
    virtual KPLDocument *openUntitledDocumentBeside(KPLDocument *neighbour)
    {
        Q_UNUSED(neighbour);
        return openUntitledDocument(true);
    }
    // Saves every open document that has changes.
    virtual void saveAllDocuments() {}
    // Drops a document from the open documents (it is released when nothing else keeps it).
    virtual void removeDocument(KPLDocument *document) { Q_UNUSED(document); }
    // Adds a file the user opened or saved under a new name to the recent documents.
    virtual void noteNewRecentDocumentURL(const QUrl &url) { Q_UNUSED(url); }
    // The recent files, newest first.
    virtual QStringList recentDocumentPaths() { return {}; }
    // Empties the recent documents.
    virtual void clearRecentDocuments() {}
    // Takes `path` off the recent documents (a file that is gone).
    virtual void removeRecentDocumentPath(const QString &path) { Q_UNUSED(path); }
};
