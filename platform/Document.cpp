#include "platform/Document.h"

#include "platform/SaveFileWriter.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

#include <algorithm>

Document::Document(QObject *parent)
    : QObject(parent)
{
}

namespace {

// Which document each window controller belongs to: a controller shows one document at a time.
QHash<const QObject *, Document *> &controllerOwners()
{
    static QHash<const QObject *, Document *> owners;
    return owners;
}

} // namespace

Document::~Document()
{
    controllerOwners().removeIf([this](const QHash<const QObject *, Document *>::iterator it) { return it.value() == this; });
}

void Document::setFileURL(const QUrl &url)
{
    if (m_fileURL == url) {
        return;
    }
    m_fileURL = url;
    emit fileURLChanged(url);
}

bool Document::isFileChangedOnDisk()
{
    if (!m_fileDiskState.isValid() || !m_fileURL.isLocalFile()) {
        return false;
    }
    FileDiskState now;
    switch (m_fileDiskState.compare(m_fileURL.toLocalFile(), &now)) {
    case FileDiskState::Same:
    case FileDiskState::Missing:
        return false;
    case FileDiskState::Touched:
        m_fileDiskState = now;
        return false;
    case FileDiskState::Changed:
        break;
    }
    return true;
}

QString Document::displayName() const
{
    if (m_fileURL.isEmpty()) {
        return tr("Untitled");
    }
    return QFileInfo(m_fileURL.toLocalFile()).fileName();
}

void Document::updateChangeCount(ChangeType change)
{
    const bool wasEdited = isDocumentEdited();
    switch (change) {
    case ChangeDone:
        ++m_changeCount;
        m_unautosaved = true;
        break;
    case ChangeUndone:
        --m_changeCount;
        m_unautosaved = true;
        break;
    case ChangeCleared:
        m_changeCount = 0;
        m_unautosaved = false;
        break;
    case ChangeAutosaved:
        m_unautosaved = false;
        break;
    }
    scheduleAutosave();
    if (wasEdited != isDocumentEdited()) {
        emit documentEditedChanged(isDocumentEdited());
    }
}

void Document::setAutosaveDelays(int afterLastChangeMs, int longestWaitMs)
{
    m_autosaveDelayMs = afterLastChangeMs;
    m_autosaveLongestWaitMs = longestWaitMs;
}

void Document::scheduleAutosave()
{
    if (!m_unautosaved || !autosavesInPlace()) {
        m_unautosavedSinceMs = 0;
        if (m_autosaveTimer) {
            m_autosaveTimer->stop();
        }
        return;
    }
    if (!m_autosaveTimer) {
        m_autosaveTimer = new QTimer(this);
        m_autosaveTimer->setSingleShot(true);
        connect(m_autosaveTimer, &QTimer::timeout, this, [this] {
            // The longest wait starts again with this try, whether or not it writes.
            m_unautosavedSinceMs = QDateTime::currentMSecsSinceEpoch();
            // Only a file of the disk is written; a document without one waits for Save.
            if (m_fileURL.isLocalFile()) {
                autosaveInPlace();
            }
        });
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_unautosavedSinceMs == 0) {
        m_unautosavedSinceMs = now;
    }
    // Each change starts the wait again, so the file is written once the typing pauses; typing
    // that never pauses long enough is written once its first change waited the longest wait.
    const qint64 left = m_unautosavedSinceMs + m_autosaveLongestWaitMs - now;
    m_autosaveTimer->start(int(std::clamp<qint64>(left, 0, m_autosaveDelayMs)));
}

void Document::saveToURL(const QUrl &url, const QString &type, SaveOperationType operation,
                         SaveCompletion completion)
{
    m_saveFoundFileChanged = false;
    auto finish = [&](bool ok, const QString &error) {
        if (completion) {
            completion(ok, error);
        }
    };
    if (!url.isLocalFile()) {
        finish(false, tr("The document has no file to save to."));
        return;
    }
    QString error;
    const std::optional<QByteArray> data = dataOfType(type, &error);
    if (!data) {
        finish(false, error.isEmpty() ? tr("The document could not be converted for saving.") : error);
        return;
    }

    // Write through a symbolic link to its target, so the link stays a link.
    QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty()) {
            path = target;
        }
    }
    const bool ownFile = operation != SaveToOperation && m_fileDiskState.isValid() && m_fileURL.isLocalFile()
        && QFileInfo(url.toLocalFile()).absoluteFilePath() == QFileInfo(m_fileURL.toLocalFile()).absoluteFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (ownFile && !QFileInfo(folder).isDir()) {
        // The folder that held the file is gone (deleted, or renamed where the file was not
        // found): making it again would leave a second copy apart from the first.
        finish(false, tr("“%1” was not saved: its folder “%2” is no longer there. Choose Save As… to keep "
                         "your text in a file.")
                          .arg(QFileInfo(path).fileName(), folder));
        return;
    }
    QDir().mkpath(folder);
    // Saving over the file this document read or wrote: right before its new bytes take the
    // file's place, the file must still hold what the document knows of it (or still be missing,
    // when it was missing as the save began). Anything else is another program's version, which
    // is never replaced unseen.
    SaveFileWriter::ReplaceCheck mayReplace;
    if (ownFile) {
        const QString ownPath = url.toLocalFile();
        const bool existed = QFileInfo::exists(ownPath);
        mayReplace = [this, ownPath, existed] {
            switch (m_fileDiskState.compare(ownPath)) {
            case FileDiskState::Same:
            case FileDiskState::Touched:
                return true;
            case FileDiskState::Missing:
                m_saveFoundFileChanged = existed;
                return !existed;
            case FileDiskState::Changed:
                break;
            }
            m_saveFoundFileChanged = true;
            return false;
        };
    }
    QString reason;
    if (!SaveFileWriter::write(path, *data, &reason, {}, mayReplace)) {
        finish(false, m_saveFoundFileChanged
                          ? QString()
                          : tr("The file “%1” could not be written: %2").arg(QFileInfo(path).fileName(), reason));
        return;
    }

    emit fileWritten(QUrl::fromLocalFile(path));
    if (operation != SaveToOperation) {
        setFileURL(url);
        setFileType(type);
        m_fileModificationDate = QFileInfo(path).lastModified();
        m_fileDiskState = FileDiskState::of(path, *data);
        updateChangeCount(ChangeCleared);
    }
    finish(true, QString());
}

void Document::saveDocument(SaveCompletion completion)
{
    if (m_fileURL.isEmpty()) {
        if (completion) {
            completion(false, tr("The document has no file to save to."));
        }
        return;
    }
    saveToURL(m_fileURL, m_fileType, SaveOperation, std::move(completion));
}

void Document::autosaveInPlace(SaveCompletion completion)
{
    if (m_fileURL.isEmpty() || !hasUnautosavedChanges()) {
        if (completion) {
            completion(true, QString());
        }
        return;
    }
    saveToURL(m_fileURL, m_fileType, AutosaveInPlaceOperation, std::move(completion));
}

void Document::moveToURL(const QUrl &url, MoveCompletion completion)
{
    auto finish = [&](bool ok, const QString &error) {
        if (completion) {
            completion(ok, error);
        }
    };
    if (m_fileURL.isEmpty() || !url.isLocalFile()) {
        finish(false, tr("The document has no file to move."));
        return;
    }
    const QString from = m_fileURL.toLocalFile();
    const QString to = url.toLocalFile();
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        finish(false, tr("“%1” already exists.").arg(QFileInfo(to).fileName()));
        return;
    }
    QFile file(from);
    if (!file.rename(to)) {
        finish(false, tr("“%1” could not be moved: %2").arg(QFileInfo(from).fileName(), file.errorString()));
        return;
    }
    setFileURL(url);
    m_fileModificationDate = QFileInfo(to).lastModified();
    m_fileDiskState = m_fileDiskState.movedTo(to);
    finish(true, QString());
}

bool Document::revertToContentsOfURL(const QUrl &url, const QString &type, QString *error)
{
    QString readError;
    if (!readFromURL(url, type, &readError)) {
        if (error) {
            *error = readError;
        }
        return false;
    }
    setFileURL(url);
    setFileType(type);
    m_fileModificationDate = QFileInfo(url.toLocalFile()).lastModified();
    updateChangeCount(ChangeCleared);
    return true;
}

void Document::revertDocumentToSaved(QObject *)
{
    if (m_fileURL.isEmpty()) {
        return;
    }
    QString error;
    if (!revertToContentsOfURL(m_fileURL, m_fileType, &error)) {
        presentError(error.isEmpty() ? tr("The document could not be reverted.") : error);
    }
}

QList<QObject *> Document::windowControllers() const
{
    QList<QObject *> list;
    for (const QPointer<QObject> &controller : m_windowControllers) {
        if (controller) {
            list << controller.data();
        }
    }
    return list;
}

void Document::addWindowController(QObject *controller)
{
    if (!controller || windowControllers().contains(controller)) {
        return;
    }
    // The controller leaves the document it showed before.
    Document *previous = controllerOwners().value(controller);
    if (previous && previous != this && previous->windowControllers().contains(controller)) {
        previous->removeWindowController(controller);
    }
    m_windowControllers << QPointer<QObject>(controller);
    controllerOwners().insert(controller, this);
}

void Document::removeWindowController(QObject *controller)
{
    m_windowControllers.removeIf([controller](const QPointer<QObject> &c) { return !c || c == controller; });
    if (controller && controllerOwners().value(controller) == this) {
        controllerOwners().remove(controller);
    }
}

QVariantMap Document::encodeRestorableState() const
{
    QVariantMap state;
    if (!m_fileURL.isEmpty()) {
        state.insert(QStringLiteral("fileURL"), m_fileURL.toString());
        state.insert(QStringLiteral("fileType"), m_fileType);
    }
    return state;
}

void Document::restoreDocumentWindowWithIdentifier(const QString &, const QVariantMap &,
                                                   RestoreCompletion completion)
{
    if (windowControllers().isEmpty()) {
        makeWindowControllers();
    }
    const QList<QObject *> controllers = windowControllers();
    if (completion) {
        if (controllers.isEmpty()) {
            completion(nullptr, tr("The document has no window to restore."));
        } else {
            completion(controllers.first(), QString());
        }
    }
}

void Document::presentError(const QString &message)
{
    qWarning().noquote() << "Document:" << message;
}
