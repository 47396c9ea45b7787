#pragma once

#include "platform/Document.h"
#include "platform/FileDiskState.h"
#include "platform/FileTrail.h"
#include "platform/TextEncoding.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class KPLDocument;
class QTextDocument;

// Keeps a document and its file in step while other programs change, replace, rename, move or
// delete the file: watches it, shows a new version of a document without edits, asks about one
// with edits ("Reload" / "Keep Mine"), keeps the other version when the user keeps theirs, and
// follows a file that left its path. The document owns it and forwards its own calls here; the
// rules are those written at KPLDocument's "Changes made outside". Main thread only.
class KPLDocumentOutsideChanges : public QObject
{
    Q_OBJECT
public:
    // A file's text as a document holds it: decoded, with "\n" line ends, and how the file had it.
    struct FileText {
        QByteArray bytes;
        QString text;
        TextEncoding encoding;
        bool lossless = true;
        QString lineEnding = QStringLiteral("\n");
    };

    explicit KPLDocumentOutsideChanges(KPLDocument *document);

    // Reads and decodes the file (any thread).
    static std::optional<FileText> readFileText(const QUrl &url, QString *error);

    // Watches the document's file from now on (its path `url`).
    void watchFile(const QUrl &url);
    // Notes where the file is now, to find it again after it left its path.
    void recordFileTrail();
    // The trail no longer leads to the document's file (its other version went elsewhere).
    void forgetFileTrail() { m_fileTrail = FileTrail(); }
    // The file left its path and its trail was recorded.
    bool hasLeftItsPath() const { return m_fileTrail.isValid() && !m_fileTrail.isInPlace(); }
    bool followMovedFile(const QStringList &movedInto = {});
    // The file of an external document is missing: true while it may still turn up under another
    // name (the external folders' watcher reports moves a moment later), so automatic saves wait
    // instead of telling it deleted.
    bool mayStillBeMoving();

    void checkFileChangedOnDisk();
    bool reloadFromFile();
    bool isQuestionPending() const { return m_questionPending; }
    bool isUnanswered() const { return m_unanswered; }
    void setUnanswered(bool unanswered);
    // The same, once the file was looked at again: an answer is no longer wanted when the file
    // holds what the document knows again.
    bool stillUnanswered();
    // Asks "Reload" or "Keep Mine" once for any number of callers; each gets true when Keep Mine
    // saved the text.
    void askAboutOutsideChange(std::function<void(bool saved)> then);
    bool answerBeforeClosing();
    // Keep Mine: keeps the file's version, then saves the text over it and says where the other
    // version went. True when the text was saved.
    bool keepMine();
    // Undo took the text back past a reload and the other version is not kept yet: it is kept
    // (`keepMineAfterUndo`) as soon as the undo is done, and by any save that comes first.
    bool isUndonePastReload() const;
    // Keep Mine for an undo past a reload; false when nothing was saved.
    bool keepMineAfterUndo();
    // The text was replaced as a whole (read anew): no reload is left to undo.
    void forgetReloadUndoStep();
    // Writes through the document's base save, and when the file changed just before it was
    // replaced, keeps both versions and asks.
    void writeCheckingForOutsideChange(const QUrl &url, const QString &type, Document::SaveOperationType operation,
                                       Document::SaveCompletion finish);

    static QString otherVersionName(const QString &folder, const QString &fileName);
    static bool replaceChangedText(QTextDocument *storage, const QString &current, const QString &text);
    static qsizetype longestChangedParagraph(const QString &current, const QString &text);

private:
    struct LargeFileRead;
    // Moves the file's present version away: to the Trash, else beside it. The sentence telling
    // where, or empty with `error` filled when it stayed.
    QString keepOtherVersion(const QString &path, QString *error);
    void followMoveTo(const QString &path);
    void noteReloadUndoStep();
    // The file is larger than a document may be: says so once for each version of it.
    bool isTooLargeToRead();
    // The file changed outside and the document has no edits: shows the file's text, or, when
    // that means laying out a paragraph of half a million characters or more again, asks first.
    // A large file is compared and read on a worker, and shown (or asked about) when it is done.
    void showNewVersionOfFile();
    void showNewVersionOfLargeFile();
    // `state`: the file's state for those bytes when it is known already.
    void showNewVersionOfFile(const FileText &read, qsizetype paragraph, const FileDiskState &state);
    bool isReloadPutOff() const;
    // Shows the file's text just read as one undoable edit; the document then matches its file.
    void applyFileText(const QByteArray &bytes, const QString &text, const TextEncoding &encoding, bool lossless,
                       const QString &lineEnding);

    KPLDocument *m_doc;
    bool m_questionPending = false;
    bool m_unanswered = false;
    bool m_reloadQuestionPending = false;
    bool m_largeFileRead = false;
    bool m_largeFileReadAgain = false;
    bool m_isWatchingFile = false;
    FileTrail m_fileTrail;
    // The file as it was when the user put off showing its new version ("Not Now").
    FileDiskState m_reloadPutOff;
    // When the file was first found missing (0: it is not).
    qint64 m_missingSinceMs = 0;
    QList<std::function<void(bool)>> m_waiters;
    // The undo steps the text had right after the last reload (0: none to watch).
    int m_reloadUndoSteps = 0;
    bool m_watchingUndo = false;
    // The size and time of the too large file last told about.
    QString m_tooLargeTold;
};
