#include "app/KPLDocumentOutsideChanges.h"

#include "app/AppDelegate.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "app/SharedServices.h"
#include "core/LocalizedStrings.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "external/core/KPLExternalRecentDocumentManager.h"
#include "platform/Dispatch.h"
#include "platform/FileChangeWatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/RegularFileReader.h"
#include "platform/SaveFileWriter.h"
#include "platform/Trash.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// A file this large is compared and read again on a worker.
constexpr qint64 kOutsideReadOnWorkerBytes = 4 * 1000 * 1000;
// A paragraph this long takes the text view about half a second to lay out again.
constexpr qsizetype kOutsideSlowParagraphCharacters = 500 * 1000;
// How long a file that left its path may take to turn up elsewhere: the external folders' watcher
// reports a move after its stream's latency and its gathering window (1.0 s and 1.3 s).
constexpr qint64 kOutsideMoveGraceMs = 4000;

} // namespace

KPLDocumentOutsideChanges::KPLDocumentOutsideChanges(KPLDocument *document)
    : QObject(document)
    , m_doc(document)
{
}

// What a worker found when it looked at a large file: how it compares with what the document
// knows, and when it changed, its text and the longest paragraph the change touches.
struct KPLDocumentOutsideChanges::LargeFileRead {
    FileDiskState::Comparison comparison = FileDiskState::Missing;
    FileDiskState now;
    bool hasText = false;
    FileText read;
    qsizetype paragraph = 0;
};


std::optional<KPLDocumentOutsideChanges::FileText> KPLDocumentOutsideChanges::readFileText(const QUrl &url, QString *error)
{
    QFile file;
    QString openError;
    if (!url.isLocalFile() || !RegularFileReader::open(url.toLocalFile(), file, &openError)) {
        if (error) {
            *error = KPLLocalizedString(QStringLiteral("The file “%1” could not be opened: %2"))
                         .arg(QFileInfo(url.toLocalFile()).fileName(),
                              url.isLocalFile() ? KPLLocalizedString(openError) : QStringLiteral("not a local file"));
        }
        return std::nullopt;
    }
    // Never more than a document may hold: a file replaced by a huge one is not read whole.
    if (file.size() > RegularFileReader::kDocumentLimit) {
        if (error) {
            *error = KPLLocalizedString(QStringLiteral("The file “%1” could not be read: %2"))
                         .arg(QFileInfo(url.toLocalFile()).fileName(),
                              KPLLocalizedString(RegularFileReader::tooLargeReason(RegularFileReader::kDocumentLimit)));
        }
        return std::nullopt;
    }
    FileText read;
    read.bytes = file.read(RegularFileReader::kDocumentLimit + 1);
    if (read.bytes.size() > RegularFileReader::kDocumentLimit) {
        if (error) {
            *error = KPLLocalizedString(QStringLiteral("The file “%1” could not be read: %2"))
                         .arg(QFileInfo(url.toLocalFile()).fileName(),
                              KPLLocalizedString(RegularFileReader::tooLargeReason(RegularFileReader::kDocumentLimit)));
        }
        return std::nullopt;
    }
    if (file.error() != QFileDevice::NoError) {
        if (error) {
            *error = KPLLocalizedString(QStringLiteral("The file “%1” could not be read: %2"))
                         .arg(url.toLocalFile(), file.errorString());
        }
        return std::nullopt;
    }
    TextEncoding::Detection detection = TextEncoding::detect(read.bytes);
    read.encoding = detection.encoding;
    read.lossless = detection.lossless;

    // The text keeps "\n" line ends; the file's own convention comes back when it is written.
    read.text = std::move(detection.text);
    const qsizetype crlf = read.text.count(QStringLiteral("\r\n"));
    const qsizetype cr = read.text.count(QLatin1Char('\r'));
    const qsizetype lf = read.text.count(QLatin1Char('\n'));
    if (crlf > 0 && crlf == cr && crlf == lf) {
        read.lineEnding = QStringLiteral("\r\n");
        read.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    } else if (cr > 0 && lf == 0) {
        read.lineEnding = QStringLiteral("\r");
        read.text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return read;
}


// ---- Changes made outside ------------------------------------------------------------------------

void KPLDocumentOutsideChanges::watchFile(const QUrl &url)
{
    recordFileTrail();
    FileChangeWatcher *watcher = FileChangeWatcher::shared();
    if (!watcher) {
        return;
    }
    if (!m_isWatchingFile) {
        m_isWatchingFile = true;
        connect(watcher, &FileChangeWatcher::filesMayHaveChanged, this, [this](const QStringList &paths) {
            if (m_doc->fileURL().isLocalFile() && paths.contains(QFileInfo(m_doc->fileURL().toLocalFile()).absoluteFilePath())) {
                checkFileChangedOnDisk();
                emit m_doc->unsavedTextStateChanged();
            }
        });
    }
    watcher->watch(this, url.isLocalFile() ? url.toLocalFile() : QString());
}

void KPLDocumentOutsideChanges::recordFileTrail()
{
    // A library document is its article's file: under another name it is no library document.
    if (!m_doc->fileURL().isLocalFile() || m_doc->isLibraryDocument()) {
        m_fileTrail = FileTrail();
        return;
    }
    const QString path = m_doc->fileURL().toLocalFile();
    // Inside an external folder the trail reaches that folder; a file opened alone is followed
    // through a rename of any folder above it.
    const QString top = m_doc->isExternalInnerDocument() && m_doc->externalCateroryItem()
        ? m_doc->externalCateroryItem()->fullPath()
        : QStringLiteral("/");
    const FileTrail trail = FileTrail::of(path, top);
    // A file that is gone keeps the trail it left.
    if (trail.isValid() || m_fileTrail.path() != QFileInfo(path).absoluteFilePath()) {
        m_fileTrail = trail;
    }
    if (trail.isValid()) {
        m_missingSinceMs = 0;
    }
}

bool KPLDocumentOutsideChanges::followMovedFile(const QStringList &movedInto)
{
    if (!m_doc->fileURL().isLocalFile() || !m_fileTrail.isValid() || m_fileTrail.isInPlace()) {
        return false;
    }
    for (const QString &candidate : m_fileTrail.candidates(movedInto)) {
        // The same file holds the bytes this document knows: a rename keeps them (an inode number
        // taken again by a new file does not).
        const FileDiskState::Comparison comparison = m_doc->fileDiskState().compare(candidate);
        if (comparison == FileDiskState::Same || comparison == FileDiskState::Touched) {
            followMoveTo(candidate);
            return true;
        }
    }
    return false;
}

void KPLDocumentOutsideChanges::followMoveTo(const QString &path)
{
    const FileDiskState moved = m_doc->fileDiskState().movedTo(path);
    m_doc->setFileURL(QUrl::fromLocalFile(path));
    m_doc->setFileModificationDate(QFileInfo(path).lastModified());
    m_doc->setFileDiskState(moved);
    m_doc->m_fileDeletedTold = false;
    m_missingSinceMs = 0;
    recordFileTrail();
    if (AppDelegate *app = m_doc->appDelegate()) {
        if (m_doc->isExternalInnerDocument()) {
            if (KPLExternalRecentDocumentManager *recent = app->externalRecentDocumentManager()) {
                recent->addItem(path);
            }
        }
    }
    emit m_doc->fileFollowed(path);
    NotificationCenter::defaultCenter().post(kKPLExternalTabsControlRearrageDataNotification, nullptr,
                                             QVariantMap{{QStringLiteral("doc"), QVariant::fromValue(static_cast<QObject *>(m_doc))}});
}

bool KPLDocumentOutsideChanges::mayStillBeMoving()
{
    // Only the external folders' watcher reports moves late; a rename in the file's own folder is
    // found at once.
    if (!m_fileTrail.isValid() || m_fileTrail.isInPlace() || !m_doc->isExternalInnerDocument()) {
        return false;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_missingSinceMs == 0) {
        m_missingSinceMs = now;
    }
    if (now - m_missingSinceMs >= kOutsideMoveGraceMs) {
        return false;
    }
    // Once the moment is over, an automatic save still pending tells what it found.
    QPointer<KPLDocumentOutsideChanges> self(this);
    QTimer::singleShot(int(kOutsideMoveGraceMs - (now - m_missingSinceMs)) + 50, this, [self] {
        if (self && self->m_doc->hasUnautosavedChanges()) {
            self->m_doc->saveCurrentDocument();
        }
    });
    return true;
}

void KPLDocumentOutsideChanges::checkFileChangedOnDisk()
{
    if (m_questionPending || m_reloadQuestionPending || !m_doc->fileURL().isLocalFile()) {
        return;
    }
    if (m_doc->isFileDeleted()) {
        followMovedFile();
        return;
    }
    // A file larger than any document is not read: the tab stays as it is.
    if (isTooLargeToRead()) {
        return;
    }
    // A large file is compared and read on a worker while the window goes on.
    if (!m_doc->isDocumentEdited() && QFileInfo(m_doc->fileURL().toLocalFile()).size() >= kOutsideReadOnWorkerBytes) {
        showNewVersionOfLargeFile();
        return;
    }
    if (!m_doc->isFileChangedOnDisk()) {
        // Back to what this document knows (the other program undid its change): nothing to ask.
        setUnanswered(false);
        recordFileTrail();
        return;
    }
    recordFileTrail();
    if (!m_doc->isDocumentEdited()) {
        showNewVersionOfFile();
        return;
    }
    // Asked already: the question comes back at the next Save or close.
    if (m_unanswered) {
        return;
    }
    askAboutOutsideChange(nullptr);
}

bool KPLDocumentOutsideChanges::stillUnanswered()
{
    if (m_unanswered && !m_doc->isFileChangedOnDisk()) {
        setUnanswered(false);
    }
    return m_unanswered;
}

void KPLDocumentOutsideChanges::setUnanswered(bool unanswered)
{
    if (m_unanswered == unanswered) {
        return;
    }
    m_unanswered = unanswered;
    // The tab shows whether its edits wait for an answer.
    NotificationCenter::defaultCenter().post(kKPLExternalTabsControlRearrageDataNotification, nullptr,
                                             QVariantMap{{QStringLiteral("doc"), QVariant::fromValue(static_cast<QObject *>(m_doc))}});
    emit m_doc->unsavedTextStateChanged();
}

bool KPLDocumentOutsideChanges::isTooLargeToRead()
{
    const QFileInfo info(m_doc->fileURL().toLocalFile());
    if (!info.isFile() || info.size() <= RegularFileReader::kDocumentLimit) {
        return false;
    }
    const QString seen = QStringLiteral("%1/%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    if (seen == m_tooLargeTold) {
        return true;
    }
    m_tooLargeTold = seen;
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    alert.messageText = KPLLocalizedString(QStringLiteral("“%1” was changed by another program")).arg(m_doc->displayName());
    alert.informativeText =
        KPLLocalizedString(QStringLiteral("It is now %1, larger than the %2 a document can hold, so it is not shown. The "
                                          "tab keeps its text as it is, and no automatic save writes over that file."))
            .arg(QLocale().formattedDataSize(info.size()), QLocale().formattedDataSize(RegularFileReader::kDocumentLimit));
    alert.buttons = {KPLLocalizedString(QStringLiteral("OK"))};
    if (AppDelegate *app = m_doc->appDelegate()) {
        app->sharedServices()->alertPresenter()->showSheet(alert, m_doc->documentWindow(), nullptr);
    } else {
        qWarning().noquote() << alert.messageText + QStringLiteral(": ") + alert.informativeText;
    }
    return true;
}

bool KPLDocumentOutsideChanges::reloadFromFile()
{
    if (isTooLargeToRead()) {
        return false;
    }
    std::optional<FileText> read = readFileText(m_doc->fileURL(), nullptr);
    if (!read) {
        // Unreadable for now (being written, or made private): the text stays as it is.
        return false;
    }
    applyFileText(read->bytes, read->text, read->encoding, read->lossless, read->lineEnding);
    return true;
}

void KPLDocumentOutsideChanges::applyFileText(const QByteArray &bytes, const QString &text, const TextEncoding &encoding,
                                bool lossless, const QString &lineEnding)
{
    const QUrl url = m_doc->fileURL();
    m_doc->setFileModificationDate(QFileInfo(url.toLocalFile()).lastModified());
    m_doc->setFileDiskState(FileDiskState::of(url.toLocalFile(), bytes));
    m_doc->m_documentStringEncoding = encoding;
    m_doc->m_readLosslessly = lossless;
    m_doc->m_lossyRefused = false;
    m_doc->m_lineEnding = lineEnding;
    m_doc->m_fileDeletedTold = false;
    m_doc->m_deletedTextLetGo = false;
    m_reloadPutOff = FileDiskState();
    setUnanswered(false);
    recordFileTrail();

    QTextDocument *storage = m_doc->textStorage();
    m_doc->m_settingText = true;
    const bool changed = replaceChangedText(storage, m_doc->textStorageString(), text);
    storage->setModified(false);
    m_doc->m_settingText = false;
    if (changed) {
        // Undoing this edit brings back a text that is not in the file any more.
        noteReloadUndoStep();
    }
    m_doc->updateChangeCount(Document::ChangeCleared);
    if (changed) {
        m_doc->setIsReRenderMarkdownPreviewHtml(true);
        emit m_doc->textReloadedFromFile();
    }
}

void KPLDocumentOutsideChanges::showNewVersionOfFile()
{
    // Put off by the user: not asked again until the file changes once more.
    if (isReloadPutOff()) {
        return;
    }
    std::optional<FileText> read = readFileText(m_doc->fileURL(), nullptr);
    if (!read) {
        return;
    }
    showNewVersionOfFile(*read, longestChangedParagraph(m_doc->textStorageString(), read->text),
                         FileDiskState());
}

bool KPLDocumentOutsideChanges::isReloadPutOff() const
{
    if (!m_reloadPutOff.isValid()) {
        return false;
    }
    const FileDiskState::Comparison comparison = m_reloadPutOff.compare(m_doc->fileURL().toLocalFile());
    return comparison == FileDiskState::Same || comparison == FileDiskState::Touched;
}

void KPLDocumentOutsideChanges::showNewVersionOfLargeFile()
{
    if (m_largeFileRead) {
        // One worker at a time: it looks again once it is done.
        m_largeFileReadAgain = true;
        return;
    }
    m_largeFileRead = true;
    m_largeFileReadAgain = false;
    QPointer<KPLDocumentOutsideChanges> self(this);
    const QUrl url = m_doc->fileURL();
    const FileDiskState known = m_doc->fileDiskState();
    const FileDiskState putOff = m_reloadPutOff;
    const int revision = m_doc->textStorage()->revision();
    // The text as it is now; its paragraph separators become line ends on the worker.
    const QString shown = m_doc->textStorageRawString();
    Dispatch::globalAsync([self, url, known, putOff, revision, shown] {
        auto result = std::make_shared<LargeFileRead>();
        FileDiskState now;
        const QString path = url.toLocalFile();
        result->comparison = known.compare(path, &now);
        result->now = now;
        const FileDiskState::Comparison seen = putOff.isValid() ? putOff.compare(path) : FileDiskState::Missing;
        if (result->comparison == FileDiskState::Changed && seen != FileDiskState::Same && seen != FileDiskState::Touched) {
            if (std::optional<FileText> read = readFileText(url, nullptr)) {
                QString current = shown;
                current.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
                result->paragraph = longestChangedParagraph(current, read->text);
                result->read = std::move(*read);
                result->hasText = true;
            }
        }
        Dispatch::mainAsync([self, url, revision, result] {
            if (!self) {
                return;
            }
            self->m_largeFileRead = false;
            // The document changed meanwhile (its file, its text, a question): look again.
            if (self->m_doc->fileURL() != url || self->m_doc->textStorage()->revision() != revision || self->m_doc->isDocumentEdited()
                || self->m_questionPending || self->m_reloadQuestionPending || self->m_largeFileReadAgain) {
                self->m_largeFileReadAgain = false;
                self->checkFileChangedOnDisk();
                return;
            }
            if (result->comparison == FileDiskState::Touched) {
                self->m_doc->setFileDiskState(result->now);
            }
            if (result->comparison != FileDiskState::Changed) {
                self->setUnanswered(false);
                self->recordFileTrail();
                return;
            }
            self->recordFileTrail();
            if (result->hasText) {
                self->showNewVersionOfFile(result->read, result->paragraph, result->now);
            }
        });
    });
}

void KPLDocumentOutsideChanges::showNewVersionOfFile(const FileText &read, qsizetype paragraph, const FileDiskState &state)
{
    const QString path = m_doc->fileURL().toLocalFile();
    // The text view lays a changed paragraph out again as a whole: a paragraph of millions of
    // characters (a log, a minified file) holds the window for seconds. The user chooses when.
    AppDelegate *app = m_doc->appDelegate();
    if (paragraph < kOutsideSlowParagraphCharacters || !app) {
        applyFileText(read.bytes, read.text, read.encoding, read.lossless, read.lineEnding);
        return;
    }
    KPLAlert alert;
    alert.style = KPLAlert::Informational;
    alert.messageText = KPLLocalizedString(QStringLiteral("“%1” was changed by another program")).arg(m_doc->displayName());
    alert.informativeText =
        KPLLocalizedString(QStringLiteral("It holds a paragraph of %1 characters: showing the new version takes a "
                                          "while, and the window does not answer meanwhile. The text in this tab has "
                                          "no edits of its own."))
            .arg(QLocale().toString(paragraph));
    alert.buttons = {KPLLocalizedString(QStringLiteral("Reload")), KPLLocalizedString(QStringLiteral("Not Now"))};
    alert.closingAnswersNothing = true;
    const FileDiskState seen = state.isValid() ? state : FileDiskState::of(path, read.bytes);
    m_reloadQuestionPending = true;
    QPointer<KPLDocumentOutsideChanges> self(this);
    app->sharedServices()->alertPresenter()->showSheet(alert, m_doc->documentWindow(), [self, seen](int button) {
        if (!self) {
            return;
        }
        self->m_reloadQuestionPending = false;
        if (button == 0) {
            self->reloadFromFile();
        } else {
            self->m_reloadPutOff = seen;
        }
    });
}

qsizetype KPLDocumentOutsideChanges::longestChangedParagraph(const QString &current, const QString &text)
{
    qsizetype start = 0;
    const qsizetype shorter = std::min(current.size(), text.size());
    while (start < shorter && current.at(start) == text.at(start)) {
        ++start;
    }
    qsizetype textEnd = text.size();
    qsizetype end = current.size();
    while (textEnd > start && end > start && current.at(end - 1) == text.at(textEnd - 1)) {
        --end;
        --textEnd;
    }
    if (start == current.size() && start == text.size()) {
        return 0;
    }
    // The paragraphs of the new text from the one where the change starts to the one where it ends.
    qsizetype longest = 0;
    qsizetype lineStart = start > 0 ? text.lastIndexOf(QLatin1Char('\n'), start - 1) + 1 : 0;
    for (;;) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0) {
            lineEnd = text.size();
        }
        longest = std::max(longest, lineEnd - lineStart);
        if (lineEnd >= textEnd || lineEnd == text.size()) {
            break;
        }
        lineStart = lineEnd + 1;
    }
    return longest;
}

bool KPLDocumentOutsideChanges::replaceChangedText(QTextDocument *storage, const QString &current, const QString &text)
{
    // The text shown may hold attachment characters (U+FFFC, inline images) that the file has not:
    // they are passed over while the two texts are matched from each end.
    const QChar attachment(QChar::ObjectReplacementCharacter);
    qsizetype start = 0;
    qsizetype textStart = 0;
    while (start < current.size() && textStart < text.size()) {
        if (current.at(start) == attachment && text.at(textStart) != attachment) {
            ++start;
        } else if (current.at(start) == text.at(textStart)) {
            ++start;
            ++textStart;
        } else {
            break;
        }
    }
    qsizetype end = current.size();
    qsizetype textEnd = text.size();
    while (end > start && textEnd > textStart) {
        if (current.at(end - 1) == attachment && text.at(textEnd - 1) != attachment) {
            --end;
        } else if (current.at(end - 1) == text.at(textEnd - 1)) {
            --end;
            --textEnd;
        } else {
            break;
        }
    }
    // Never split a surrogate pair.
    if (start > 0 && current.at(start - 1).isHighSurrogate() && textStart > 0) {
        --start;
        --textStart;
    }
    if (end < current.size() && current.at(end).isLowSurrogate() && textEnd < text.size()) {
        ++end;
        ++textEnd;
    }
    if (start == end && textStart == textEnd) {
        return false;
    }
    // One edit, one undo step: undoing it brings the text from before the reload back, with the
    // caret at its end (where the block starts the cursor stands). The views' carets and scroll
    // positions stay where the text before and after the change is the same.
    QTextCursor cursor(storage);
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.insertText(text.mid(textStart, textEnd - textStart));
    cursor.endEditBlock();
    return true;
}

void KPLDocumentOutsideChanges::askAboutOutsideChange(std::function<void(bool saved)> then)
{
    if (then) {
        m_waiters << std::move(then);
    }
    if (m_questionPending) {
        return;
    }
    AppDelegate *app = m_doc->appDelegate();
    if (!app || app->isEndingWithoutAsking()) {
        // No one to ask (the program ends by a signal or with the session): the edits stay here,
        // to be kept as a draft, and the file stays as it is.
        for (const auto &waiter : std::exchange(m_waiters, {})) {
            waiter(false);
        }
        return;
    }
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    alert.messageText = KPLLocalizedString(QStringLiteral("“%1” was changed by another program")).arg(m_doc->displayName());
    alert.informativeText = KPLLocalizedString(
        QStringLiteral("The file on disk is newer than the text in this tab, which has edits that are not saved. "
                       "Reload shows the file's text (Undo brings your edits back). Keep Mine saves your text and "
                       "first moves the other version to the Trash. Closing this question decides nothing: your "
                       "edits are not saved until you choose."));
    alert.buttons = {KPLLocalizedString(QStringLiteral("Reload")), KPLLocalizedString(QStringLiteral("Keep Mine"))};
    // A reflex Return (or a key meant for the text) keeps the edits; Reload is chosen on purpose.
    alert.defaultButton = 1;
    alert.closingAnswersNothing = true;
    m_questionPending = true;
    QPointer<KPLDocumentOutsideChanges> self(this);
    auto answered = [self](int button) {
        if (!self) {
            return;
        }
        self->m_questionPending = false;
        bool saved = false;
        if (button == 0) {
            self->reloadFromFile();
        } else if (button == 1) {
            saved = self->keepMine();
        } else {
            // Closed without an answer: nothing is decided and nothing is written.
            self->setUnanswered(self->m_doc->isFileChangedOnDisk());
        }
        for (const auto &waiter : std::exchange(self->m_waiters, {})) {
            waiter(saved);
        }
    };
    // Quitting can't wait for a sheet: the question is asked before the program goes on.
    if (app->hasTerminated()) {
        // The tab asked about is the one shown.
        NotificationCenter::defaultCenter().post(kKPLDocumentWantsToBeShownNotification, nullptr,
                                                 QVariantMap{{QStringLiteral("doc"), QVariant::fromValue(static_cast<QObject *>(m_doc))}});
        answered(app->sharedServices()->alertPresenter()->runModal(alert));
    } else {
        app->sharedServices()->alertPresenter()->showSheet(alert, m_doc->documentWindow(), answered);
    }
}

bool KPLDocumentOutsideChanges::answerBeforeClosing()
{
    AppDelegate *app = m_doc->appDelegate();
    if (!app || app->isEndingWithoutAsking() || m_questionPending) {
        return false;
    }
    // The same question, buttons and meanings as when the change was first seen, with a Cancel:
    // Reload never drops the edits for good (the tab stays open, Undo brings them back).
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    alert.messageText = KPLLocalizedString(QStringLiteral("“%1” was changed by another program")).arg(m_doc->displayName());
    alert.informativeText = KPLLocalizedString(
        QStringLiteral("The file on disk is newer than the text in this tab, which has edits that are not saved. "
                       "Reload shows the file's text and keeps the tab open (Undo brings your edits back). Keep Mine "
                       "saves your text and first moves the other version to the Trash. Cancel keeps the tab as it "
                       "is."));
    alert.buttons = {KPLLocalizedString(QStringLiteral("Reload")), KPLLocalizedString(QStringLiteral("Keep Mine")),
                     KPLLocalizedString(QStringLiteral("Cancel"))};
    alert.defaultButton = 1;
    // The tab asked about is the one shown.
    NotificationCenter::defaultCenter().post(kKPLDocumentWantsToBeShownNotification, nullptr,
                                             QVariantMap{{QStringLiteral("doc"), QVariant::fromValue(static_cast<QObject *>(m_doc))}});
    m_questionPending = true;
    const int answer = app->sharedServices()->alertPresenter()->runModal(alert);
    m_questionPending = false;
    if (answer == 0) {
        reloadFromFile();
        return false;
    }
    if (answer == 1) {
        return keepMine();
    }
    return false;
}

QString KPLDocumentOutsideChanges::otherVersionName(const QString &folder, const QString &fileName)
{
    const QFileInfo name(fileName);
    const QString base = name.completeBaseName().isEmpty() ? fileName : name.completeBaseName();
    const QString extension = name.completeBaseName().isEmpty() || name.suffix().isEmpty()
        ? QString()
        : QLatin1Char('.') + name.suffix();
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString candidate = n == 1
            ? KPLLocalizedString(QStringLiteral("%1 (other version)%2")).arg(base, extension)
            : KPLLocalizedString(QStringLiteral("%1 (other version %2)%3")).arg(base).arg(n).arg(extension);
        const QFileInfo info(dir.filePath(candidate));
        if (!info.exists() && !info.isSymLink()) {
            return candidate;
        }
    }
}

QString KPLDocumentOutsideChanges::keepOtherVersion(const QString &path, QString *error)
{
    // A copy of the file the path leads to (through a link, the linked file), with its permissions:
    // the file itself stays where it is, so the save then writes through the link and keeps its
    // mode.
    QString trashReason;
    QString trashed;
    if (Trash::keepCopy(path, path, &trashReason, &trashed)) {
        return KPLLocalizedString(QStringLiteral("The other version is in the Trash as “%1”; you can put it back from there."))
            .arg(QFileInfo(trashed).fileName());
    }
    // The Trash can't take it: the copy stays beside the file.
    const QString folder = QFileInfo(path).absolutePath();
    const QString name = otherVersionName(folder, QFileInfo(path).fileName());
    QString copyError;
    QFile in;
    if (RegularFileReader::open(path, in, &copyError)
        && SaveFileWriter::write(QDir(folder).filePath(name), SaveFileWriter::copying(in), &copyError,
                                 in.permissions())) {
        return KPLLocalizedString(QStringLiteral("The other version was kept beside it as “%1”.")).arg(name);
    }
    if (error) {
        *error = trashReason.isEmpty() ? copyError : trashReason + QStringLiteral("; ") + copyError;
    }
    return QString();
}

bool KPLDocumentOutsideChanges::keepMine()
{
    m_reloadUndoSteps = 0;
    const QString path = m_doc->fileURL().toLocalFile();
    const QString name = m_doc->displayName();
    QString where;
    if (QFileInfo::exists(path)) {
        // The version kept is the one the save may replace: when the file changes once more before
        // the save, the save finds it and asks again.
        const FileDiskState other = FileDiskState::ofFile(path);
        QString error;
        where = keepOtherVersion(path, &error);
        if (where.isEmpty() || !other.isValid()) {
            // Not replaced without a copy: the question stays open for the next save or close.
            setUnanswered(true);
            m_doc->presentError(KPLLocalizedString(QStringLiteral("“%1” was not saved: the other program's version could "
                                                                  "not be kept (%2)."))
                                    .arg(name, error));
            return false;
        }
        m_doc->setFileDiskState(other);
    }
    setUnanswered(false);
    // The file's bytes that no encoding read are in the kept version.
    m_doc->m_readLosslessly = true;
    m_doc->m_lossyRefused = false;
    bool saved = false;
    m_doc->m_isUserSave = true;
    m_doc->saveToURL(m_doc->fileURL(), m_doc->fileType().isEmpty() ? KPLDocument::markdownTypeName() : m_doc->fileType(),
                     Document::SaveOperation, [&saved](bool ok, const QString &) { saved = ok; });
    m_doc->m_isUserSave = false;
    if (!where.isEmpty()) {
        KPLAlert note;
        note.style = saved ? KPLAlert::Informational : KPLAlert::Warning;
        note.messageText = saved ? KPLLocalizedString(QStringLiteral("Your text was saved to “%1”")).arg(name)
                                 : KPLLocalizedString(QStringLiteral("“%1” was not saved")).arg(name);
        note.informativeText = where;
        note.buttons = {KPLLocalizedString(QStringLiteral("OK"))};
        if (AppDelegate *app = m_doc->appDelegate()) {
            app->sharedServices()->alertPresenter()->showSheet(note, m_doc->documentWindow(), nullptr);
        } else {
            qWarning().noquote() << note.messageText + QStringLiteral(": ") + where;
        }
    }
    return saved;
}

void KPLDocumentOutsideChanges::noteReloadUndoStep()
{
    QTextDocument *storage = m_doc->textStorage();
    m_reloadUndoSteps = storage->availableUndoSteps();
    if (!m_watchingUndo) {
        m_watchingUndo = true;
        // Looked at once the undo is complete.
        connect(storage, &QTextDocument::contentsChanged, this, [this] {
            if (m_reloadUndoSteps > 0) {
                QMetaObject::invokeMethod(this, [this] {
                    if (isUndonePastReload()) {
                        keepMineAfterUndo();
                    }
                }, Qt::QueuedConnection);
            }
        });
    }
}

void KPLDocumentOutsideChanges::forgetReloadUndoStep()
{
    m_reloadUndoSteps = 0;
}

bool KPLDocumentOutsideChanges::isUndonePastReload() const
{
    return m_reloadUndoSteps > 0 && !m_doc->m_settingText
        && m_doc->textStorage()->availableUndoSteps() < m_reloadUndoSteps;
}

bool KPLDocumentOutsideChanges::keepMineAfterUndo()
{
    // Undo took the text back past a reload: the file holds another program's version, which the
    // next save would replace unseen. It is Keep Mine: that version is kept first, then the text
    // is saved, and the user is told where the other version is.
    m_reloadUndoSteps = 0;
    // Nothing to keep: the text is the file's again, or there is no file.
    if (!m_doc->isDocumentEdited() || !m_doc->fileURL().isLocalFile() || !QFileInfo::exists(m_doc->fileURL().toLocalFile())) {
        return false;
    }
    return keepMine();
}

void KPLDocumentOutsideChanges::writeCheckingForOutsideChange(const QUrl &url, const QString &type, Document::SaveOperationType operation,
                                                Document::SaveCompletion finish)
{
    QPointer<KPLDocumentOutsideChanges> self(this);
    m_doc->Document::saveToURL(url, type, operation, [self, finish](bool ok, const QString &error) {
        if (self && !ok && self->m_doc->saveFoundFileChanged()) {
            // Another program wrote the file while this save was under way: both versions stay
            // (the file holds theirs, the tab this one) and the user chooses.
            if (self->m_doc->isDocumentEdited()) {
                self->askAboutOutsideChange([finish](bool saved) { finish(saved, QString()); });
            } else {
                self->reloadFromFile();
                finish(true, QString());
            }
            return;
        }
        finish(ok, error);
    });
}

