#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>

class KPLDocument;
class KPLDocumentController;
class KPLDocumentControllerInterface;
class QTimer;

// Text that is in no file, kept as drafts in a folder of the data folder so that neither a crash
// nor the end of the program loses it, and opened again at the next start.
//
// - While the program runs, the text of an untitled document, of a document whose file was
//   deleted and of a document whose last save failed (a full disk, a file that can't be written)
//   is written as that document's draft a few seconds after typing stops (`quietInterval`),
//   or, while typing goes on, once its first change waited `kLongestWaitMs`, on a worker, through
//   the writer every save uses (SaveFileWriter); a failed save writes it at once. A document keeps
//   one draft file, written again as its text changes.
// - When the program ends without being able to ask (SIGTERM, the end of the desktop session),
//   `keep` writes the draft of every text that is in no file at once: also the edits of a file
//   whose save failed (a full disk) or was not made (the file changed outside).
// - A draft stays on disk until its text is saved to a file or let go (Don't Save, the text
//   emptied); then its file is removed. A document opened again from a draft keeps that draft.
// Documents whose file holds their text, or will at their next autosave, have no draft while the
// program runs.
//
// Main thread only; the files are written on the worker, in order.
class KPLUnsavedDrafts : public QObject
{
    Q_OBJECT
public:
    // How long after the last change a draft is written, and, while changes go on, how old the
    // first change not yet written may grow before it is written all the same.
    static constexpr int kQuietIntervalMs = 3000;
    static constexpr int kLongestWaitMs = 30000;

    // `supportFolder` answers the program's data folder (empty while there is none).
    explicit KPLUnsavedDrafts(std::function<QUrl()> supportFolder, QObject *parent = nullptr);
    // Waits for the drafts being written.
    ~KPLUnsavedDrafts() override;

    // The drafts' folder; empty without a data folder.
    QString folder() const;
    // The drafts' folder inside the data folder `supportFolder`; empty without one.
    static QString folderIn(const QUrl &supportFolder);

    int quietInterval() const { return m_quietIntervalMs; }
    void setQuietInterval(int milliseconds) { m_quietIntervalMs = milliseconds; }
    void setLongestWait(int milliseconds) { m_longestWaitMs = milliseconds; }

    // Keeps the drafts of the documents `controller` holds, now and as it opens more, until each
    // leaves it.
    void follow(KPLDocumentController *controller);
    // Keeps the draft of `document` until it is destroyed (once per document).
    void follow(KPLDocument *document);

    // The program ends without asking: writes at once one draft for each of `documents` that
    // would lose text (KPLDocument::wouldLoseTextOnClose) or still has edits its file does not
    // hold, and removes the drafts of those whose text is now in their file; nothing changes the
    // drafts after this. The number kept; a draft that can't be written is reported on standard
    // error and the others still are.
    int keep(const QList<KPLDocument *> &documents);

    // Opens each draft of the folder as a new untitled document with unsaved edits through
    // `documents`, oldest first: the first in a window of its own, the others as tabs of that
    // window. Each keeps its draft. The number opened.
    int reopen(KPLDocumentControllerInterface *documents);

    // The draft file of `document`; empty while it has none.
    QString draftPath(const KPLDocument *document) const;
    // Waits until the drafts handed to the worker are written or removed.
    void waitForWrites();

private:
    struct Entry {
        QString path;     // the draft file, empty while there is none
        QString written;  // the text the draft file holds
        QTimer *quiet = nullptr;
        qint64 firstChangeMs = 0; // the first change not yet written (0: none)
    };

    Entry *entryFor(KPLDocument *document);
    // Writes or removes the document's draft as its text stands now.
    void settle(KPLDocument *document);
    QString freePath(const QString &folder, const KPLDocument *document) const;
    void removeDraftOf(Entry &entry);

    std::function<QUrl()> m_supportFolder;
    int m_quietIntervalMs = kQuietIntervalMs;
    int m_longestWaitMs = kLongestWaitMs;
    bool m_ended = false;
    QHash<const KPLDocument *, Entry> m_entries;
    QThreadPool m_writer;
};
