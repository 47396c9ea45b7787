#pragma once

#include "platform/FileDiskState.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class QAction;
class QTimer;

// The document base of the desktop: one file, whether it has unsaved changes, saving with a
// completion, autosaving in place, moving and renaming its file, reverting to the file, its window
// controllers and a restorable state. Subclasses read and write the content (`readFromURL`,
// `dataOfType`); the base does the file work and the bookkeeping. Main thread only.
class Document : public QObject
{
    Q_OBJECT
public:
    enum SaveOperationType {
        SaveOperation,            // save to the document's own file
        SaveAsOperation,          // save to a new file that becomes the document's file
        SaveToOperation,          // write a copy; the document keeps its file and its changes
        AutosaveInPlaceOperation, // save to the document's own file on the system's initiative
    };
    enum ChangeType {
        ChangeDone,
        ChangeUndone,
        ChangeCleared,   // the content now matches the file
        ChangeAutosaved, // the content has been autosaved (nothing left to autosave)
    };
    // `ok` false: `error` says why (empty when the save was cancelled).
    using SaveCompletion = std::function<void(bool ok, const QString &error)>;
    using MoveCompletion = std::function<void(bool ok, const QString &error)>;
    using RestoreCompletion = std::function<void(QObject *windowController, const QString &error)>;

    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    QUrl fileURL() const { return m_fileURL; }
    void setFileURL(const QUrl &url);
    QString fileType() const { return m_fileType; }
    void setFileType(const QString &type) { m_fileType = type; }
    // The file's modification time when it was last read or written by this document.
    QDateTime fileModificationDate() const { return m_fileModificationDate; }
    // The file as this document last read or wrote it (invalid before either).
    FileDiskState fileDiskState() const { return m_fileDiskState; }
    // True when the file at the document's path holds other bytes than the document last read or
    // wrote there (someone else changed or replaced it). A missing file, or one touched without a
    // change of its bytes, is no change (the latter is taken as read).
    bool isFileChangedOnDisk();
    // The file name, or "Untitled" for a document without a file.
    QString displayName() const;

    // ---- Changes ----
    bool isDocumentEdited() const { return m_changeCount != 0; }
    bool hasUnautosavedChanges() const { return m_unautosaved; }
    void updateChangeCount(ChangeType change);

    // ---- Reading and writing (subclasses) ----
    // Replaces the content with the file's. False with `error` filled when it can't be read.
    virtual bool readFromURL(const QUrl &url, const QString &type, QString *error) = 0;
    // The bytes to write. Empty optional with `error` filled when the content can't be written.
    virtual std::optional<QByteArray> dataOfType(const QString &type, QString *error) = 0;

    // ---- Saving ----
    // Writes `dataOfType` atomically to `url` (a symbolic link is followed, the file's permissions
    // are kept). Save, Save As and autosave then make `url` the document's file and clear the
    // unsaved-change state; Save To leaves both alone. The completion runs before this returns.
    // A save over the document's own file replaces it only when, right before the new bytes take
    // its place, it still holds what the document last read or wrote there: otherwise nothing is
    // written, the completion gets false with no error and `saveFoundFileChanged` tells why.
    virtual void saveToURL(const QUrl &url, const QString &type, SaveOperationType operation,
                           SaveCompletion completion);
    // The last save left the file alone because another program changed it meanwhile.
    bool saveFoundFileChanged() const { return m_saveFoundFileChanged; }
    // Save to the document's own file (fails without one).
    void saveDocument(SaveCompletion completion = {});
    // Saves in place when the document has a file and changes not yet autosaved; otherwise the
    // completion runs at once with success.
    void autosaveInPlace(SaveCompletion completion = {});
    // True: autosaving writes the document's own file, on its own `kAutosaveDelayMs` after the
    // last change, and while changes go on, once the first change not yet autosaved is
    // `kAutosaveLongestWaitMs` old (a crash or a kill then loses at most the last moments of
    // typing, however long the typing lasts).
    virtual bool autosavesInPlace() const { return false; }
    static constexpr int kAutosaveDelayMs = 2000;
    static constexpr int kAutosaveLongestWaitMs = 30000;
    // The two waits of this document (the constants above unless set).
    void setAutosaveDelays(int afterLastChangeMs, int longestWaitMs);

    // ---- Moving and reverting ----
    // Moves the document's file to `url` (never over an existing file) and makes it the
    // document's file. The completion runs before this returns.
    virtual void moveToURL(const QUrl &url, MoveCompletion completion);
    // Reads the file again, discarding the changes; the read's result.
    virtual bool revertToContentsOfURL(const QUrl &url, const QString &type, QString *error);
    // The Revert command: reverts to the document's file and presents a failure.
    virtual void revertDocumentToSaved(QObject *sender = nullptr);

    // ---- Window controllers ----
    // In the order they were added; a controller that is destroyed leaves the list.
    QList<QObject *> windowControllers() const;
    // A controller shows one document: adding it here takes it from the document that had it.
    void addWindowController(QObject *controller);
    void removeWindowController(QObject *controller);
    // Makes the document's window controllers; the base makes none.
    virtual void makeWindowControllers() {}

    // ---- Restoration ----
    // The state window restoration keeps for this document; the base keeps its file URL and type.
    virtual QVariantMap encodeRestorableState() const;
    // Gives the document its window again: makes the window controllers when it has none and
    // hands the first one to the completion (null and an error when there is none).
    virtual void restoreDocumentWindowWithIdentifier(const QString &identifier, const QVariantMap &state,
                                                     RestoreCompletion completion);

    // ---- Menu validation ----
    // Whether the menu item is enabled for this document; the base enables everything.
    virtual bool validateUserInterfaceItem(QAction *item) { return true; }

    // Shows a failure to the user; the base logs it.
    virtual void presentError(const QString &message);

protected:
    // For subclasses that read the file themselves.
    void setFileModificationDate(const QDateTime &date) { m_fileModificationDate = date; }
    // Records the file at `path` as holding `bytes`, just read from it.
    void setFileDiskState(const FileDiskState &state) { m_fileDiskState = state; }

signals:
    void documentEditedChanged(bool edited);
    void fileURLChanged(const QUrl &url);
    // A save (of any kind) wrote the file at `url`.
    void fileWritten(const QUrl &url);

private:
    // Starts (again) or stops the wait before the next autosave, after a change of the state.
    void scheduleAutosave();

    QUrl m_fileURL;
    QString m_fileType;
    QDateTime m_fileModificationDate;
    FileDiskState m_fileDiskState;
    bool m_saveFoundFileChanged = false;
    int m_changeCount = 0;
    bool m_unautosaved = false;
    QTimer *m_autosaveTimer = nullptr;
    int m_autosaveDelayMs = kAutosaveDelayMs;
    int m_autosaveLongestWaitMs = kAutosaveLongestWaitMs;
    // When the first change not yet autosaved was made (0: none waits).
    qint64 m_unautosavedSinceMs = 0;
    QList<QPointer<QObject>> m_windowControllers;
};
