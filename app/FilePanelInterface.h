#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Save and open panels. The program's panels are file dialogs opened as sheets on a window
// (FilePanel); tests and the developer tool install a double that answers from a queue
// (QueuedFilePanel). The application delegate holds the one in use.
// Main thread only.
class FilePanelInterface
{
public:
    // What a panel is for: a panel starts in the folder the last panel of its purpose was left
    // in, unless it is about a document that has a folder of its own.
    enum class Purpose { Documents, Export, Import, Images, Library, Folder, Settings };
    struct SaveOptions {
        QString proposedName;        // file name put in the name field
        QStringList allowedFileTypes; // extensions without the dot ("pdf"); the first is added
                                      // to a name typed without one
        bool canCreateDirectories = true;
        Purpose purpose = Purpose::Documents;
        QString directory;            // the document's own folder, when it has one
    };
    struct OpenOptions {
        QStringList allowedFileTypes; // empty = any file
        bool canChooseFiles = true;
        bool canChooseDirectories = false;
        bool allowsMultipleSelection = false;
        bool canCreateDirectories = true;
        QString prompt;               // the confirming button's text; empty: the usual one
        Purpose purpose = Purpose::Documents;
        QString directory;            // the document's own folder, when it has one
    };
    // The chosen path; empty when the user cancelled. Runs once, on the main thread, after the
    // panel has closed.
    using SaveCompletion = std::function<void(const QString &path)>;
    // The chosen paths; empty when the user cancelled.
    using OpenCompletion = std::function<void(const QStringList &paths)>;

    virtual ~FilePanelInterface() = default;

    // A save panel for a file made from a document: the title plus ".<extension>" proposed (made
    // fit for a file name, "untitled" when nothing is left), that one type allowed.
    static SaveOptions saveOptionsForTitle(const QString &title, const QString &extension);
    // `path` with ".<first allowed type>" added unless its name already ends with one of them (in
    // any letter case): "Node.js" becomes "Node.js.pdf". Unchanged without allowed types.
    static QString pathWithAllowedExtension(const QString &path, const QStringList &allowedFileTypes);
    // The folder a panel starts in, never the program's working folder: `directory` when it is
    // a folder, else the one the last panel of `purpose` was left in, else the user's documents
    // folder, else the home folder.
    static QString startFolder(const QString &directory, Purpose purpose);
    // Remembers where `chosen` (a file or folder the user picked) lies, for the next panel of
    // `purpose`.
    static void rememberChoice(Purpose purpose, const QString &chosen);

    // A save panel as a sheet on `window` (application-modal without one). A panel that answers
    // a path of an existing file has asked the user to replace it.
    virtual void runSavePanel(QWidget *window, const SaveOptions &options, SaveCompletion completion) = 0;
    virtual void runOpenPanel(QWidget *window, const OpenOptions &options, OpenCompletion completion) = 0;
};
