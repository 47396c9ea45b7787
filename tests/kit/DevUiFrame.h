#pragma once

#include "launch/VornComposition.h"
#include "library/KPLBaseWindowController.h"

#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class AppDelegate;
class KPLBaseTreeViewController;
class KPLDocument;
class KPLListViewController;
class QWidget;

// The main window of `vorn-dev ui`, off-screen: a tree pane holding the four fixed library items,
// the document list with a row per article of the run's library (library kind only) and the editor area with
// the run's documents, one per tab. The library kind's documents are articles of a temporary
// library taken as the main library for the run; the external kind's are files of a temporary
// folder. Settings and window states written during the run land in temporary folders.
class DevUiFrame : public KPLBaseWindowController
{
public:
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    struct Options {
        bool library = true;
        int tabs = 1;
        bool dark = false;
        QSize size{780, 540};
        // Settings written before the window is made (KEY=VALUE, as `prefs set` takes them).
        QStringList settings;
        // The first document's text (a sample when empty) and, for the external kind, its file
        // name; the window shows the first document when it is open.
        QString firstText;
        QString firstFileName;
        // How many of the last tabs are opened without being shown.
        int unshown = 0;
        // One given file in place of the made documents: an article of `libraryDir` (a library
        // folder) when that is set, else a file of an external folder. Never written to.
        QString file;
        QString libraryDir;
        // For the external kind: the external folder that holds `file` (its documents' media
        // follow `folderType`: 10 relative to the file, 11 absolute from the folder).
        QString externalFolder;
        int folderType = 10;
        // When set, the program is composed around the run's delegate (with these stand-ins)
        // before the window is made.
        std::optional<VornComposition::Overrides> composition;
    };

    // The data root of a run: a temporary folder of its own, or the caller's.
    enum class DataRoot { Run, Caller };

    // Call before the application object exists: points settings and (unless `dataRoot` is the
    // caller's) the data root of the run at temporary folders. An error, or empty.
    static QString prepareRun(DataRoot dataRoot = DataRoot::Run);

    // While it lives, the data root is the caller's again, so that what goes to the Trash goes to
    // the Trash the program uses (a run's own data folder is removed when the run ends).
    class UserTrash
    {
    public:
        UserTrash();
        ~UserTrash();
        UserTrash(const UserTrash &) = delete;
        UserTrash &operator=(const UserTrash &) = delete;

    private:
        QByteArray m_runData;
        bool m_runDataSet = false;
    };
    // Reads --kind lib|ext (default lib) out of `args`. An error, or empty.
    static QString takeKind(QStringList &args, bool *library);

    explicit DevUiFrame(const Options &options);
    ~DevUiFrame() override;

    // Makes the documents and the window, shows it and waits until the editor shows its text. An
    // error, or empty.
    QString open();

    KPLBaseTreeViewController *tree() const { return m_tree; }
    AppDelegate *appDelegate() const;
    QWidget *listPane() const;
    KPLListViewController *listController() const;
    // Fills the document list with a row per article of the library in `dir` that is not in the
    // Trash, in database order. An error, or empty.
    QString fillListWithLibrary(const QString &dir);
    QWidget *searchField() const;
    QWidget *listRows() const;
    QWidget *editorTextView() const;
    int tabCount() const;
    // The files of the run's documents, first one first.
    QStringList documentPaths() const;
    // "tree", "list", "search", "editor" or "none": where the keyboard focus is.
    QString focusName() const;
    // "lib", "ext" or "none": the window state files written since the last call (library first).
    QString takeSavedState();

    void windowDidLoad() override;
    QVariantMap theWindowStates() override;

private:
    struct Parts;
    QString makeDocuments();

    Options m_options;
    std::unique_ptr<Parts> m_parts;
    KPLBaseTreeViewController *m_tree = nullptr;
};

// Runs the event loop for `milliseconds`.
void devUiRunFor(int milliseconds);

// A verb of `vorn-dev ui` (`ui panes`, `ui keys`, ...). Define one per verb with a static object:
//   static DevUiVerb verb("panes", "panes --kind lib|ext ACTION...", runPanes);
// `run` gets the arguments after the verb; the application object does not exist yet.
struct DevUiVerb {
    using Run = int (*)(int argc, char **argv, const QStringList &args);
    DevUiVerb(const char *name, const char *usage, Run run);

    const char *name;
    const char *usage;
    Run run;

    static const QList<DevUiVerb *> &all();
};
