#include "app/KPLUnsavedDrafts.h"

#include "app/KPLDocument.h"
#include "app/KPLDocumentController.h"
#include "platform/RegularFileReader.h"
#include "platform/SaveFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// A file name from a document's name: no folder separators, no leading dot, never empty.
QString draftBaseName(const QString &displayName)
{
    QString name = QFileInfo(displayName).completeBaseName();
    if (name.isEmpty()) {
        name = displayName;
    }
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    while (name.startsWith(QLatin1Char('.'))) {
        name.remove(0, 1);
    }
    name = name.trimmed().left(80);
    return name.isEmpty() ? QStringLiteral("Untitled") : name;
}

bool writeDraft(const QString &path, const QByteArray &bytes, const QString &name)
{
    QString reason;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        reason = QStringLiteral("the folder can't be made");
    } else if (SaveFileWriter::write(path, bytes, &reason)) {
        return true;
    }
    std::fprintf(stderr, "vorn: unsaved text of %s could not be kept in %s: %s\n", qPrintable(name), qPrintable(path),
                 qPrintable(reason));
    return false;
}

// Whether the document holds text that no file holds: text it would lose, or edits its file lacks
// (a save that failed or was not made).
bool hasTextInNoFile(KPLDocument *doc)
{
    return doc->wouldLoseTextOnClose() || (!doc->fileURL().isEmpty() && doc->isDocumentEdited());
}

// Whether the document's text is drafted while the program runs: text it would lose, and edits
// whose last save failed (a full disk, a file that can't be written), which stay in no file
// however long the typing after it goes on.
bool draftsWhileRunning(KPLDocument *doc)
{
    return doc->wouldLoseTextOnClose() || (doc->isLastSaveFailed() && doc->isDocumentEdited());
}

} // namespace

KPLUnsavedDrafts::KPLUnsavedDrafts(std::function<QUrl()> supportFolder, QObject *parent)
    : QObject(parent), m_supportFolder(std::move(supportFolder))
{
    // One file at a time, in the order they were handed over: a draft's removal never overtakes
    // its last write.
    m_writer.setMaxThreadCount(1);
}

KPLUnsavedDrafts::~KPLUnsavedDrafts()
{
    m_writer.waitForDone();
}

QString KPLUnsavedDrafts::folder() const
{
    return folderIn(m_supportFolder ? m_supportFolder() : QUrl());
}

QString KPLUnsavedDrafts::folderIn(const QUrl &supportFolder)
{
    if (supportFolder.isEmpty()) {
        return {};
    }
    return supportFolder.toLocalFile() + QStringLiteral("/unsavedDrafts");
}

void KPLUnsavedDrafts::follow(KPLDocumentController *controller)
{
    if (!controller) {
        return;
    }
    for (KPLDocument *open : controller->documents()) {
        follow(open);
    }
    connect(controller, &KPLDocumentController::documentAdded, this,
            [this](KPLDocument *document) { follow(document); });
    // A document that leaves (its tab closed) is decided on as it goes: a text emptied or let go
    // just before takes its draft with it.
    connect(controller, &KPLDocumentController::documentRemoved, this, [this](KPLDocument *document) {
        if (m_entries.contains(document)) {
            settle(document);
        }
    });
}

void KPLUnsavedDrafts::follow(KPLDocument *document)
{
    if (document) {
        entryFor(document);
    }
}

KPLUnsavedDrafts::Entry *KPLUnsavedDrafts::entryFor(KPLDocument *document)
{
    auto found = m_entries.find(document);
    if (found != m_entries.end()) {
        return &found.value();
    }
    Entry entry;
    entry.quiet = new QTimer(this);
    entry.quiet->setSingleShot(true);
    connect(entry.quiet, &QTimer::timeout, this, [this, document] { settle(document); });
    // Typing writes once it stops; a save, a Save As, a deleted file or text let go are decided
    // on at once.
    connect(document->textStorage(), &QTextDocument::contentsChanged, this, [this, document] {
        if (Entry *e = m_entries.contains(document) ? &m_entries[document] : nullptr) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (e->firstChangeMs == 0) {
                e->firstChangeMs = now;
            }
            e->quiet->start(int(std::clamp<qint64>(e->firstChangeMs + m_longestWaitMs - now, 0, m_quietIntervalMs)));
        }
    });
    connect(document, &Document::documentEditedChanged, this, [this, document](bool edited) {
        if (!edited) {
            settle(document);
        }
    });
    connect(document, &Document::fileURLChanged, this, [this, document] { settle(document); });
    connect(document, &KPLDocument::unsavedTextStateChanged, this, [this, document] { settle(document); });
    // The document's draft stays on disk when the document goes with the program.
    connect(document, &QObject::destroyed, this, [this, document] {
        const auto gone = m_entries.find(document);
        if (gone != m_entries.end()) {
            delete gone->quiet;
            m_entries.erase(gone);
        }
    });
    return &m_entries.insert(document, entry).value();
}

QString KPLUnsavedDrafts::freePath(const QString &folder, const KPLDocument *document) const
{
    const QDir dir(folder);
    const QString base = draftBaseName(document->displayName());
    QStringList taken;
    for (const Entry &entry : m_entries) {
        taken << entry.path;
    }
    QString path = dir.filePath(base + QStringLiteral(".md"));
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink() || taken.contains(path); ++n) {
        path = dir.filePath(QStringLiteral("%1 %2.md").arg(base).arg(n));
    }
    return path;
}

void KPLUnsavedDrafts::removeDraftOf(Entry &entry)
{
    const QString path = std::exchange(entry.path, QString());
    entry.written.clear();
    m_writer.start([path] { QFile::remove(path); });
}

void KPLUnsavedDrafts::settle(KPLDocument *document)
{
    Entry *entry = m_entries.contains(document) ? &m_entries[document] : nullptr;
    if (!entry || m_ended) {
        return;
    }
    entry->quiet->stop();
    entry->firstChangeMs = 0;
    if (draftsWhileRunning(document)) {
        const QString text = document->documentPureMarkdownString();
        if (!entry->path.isEmpty() && text == entry->written) {
            return;
        }
        const QString folder = this->folder();
        if (folder.isEmpty()) {
            return;
        }
        if (entry->path.isEmpty()) {
            entry->path = freePath(folder, document);
        }
        entry->written = text;
        const QString path = entry->path;
        const QString name = document->displayName();
        m_writer.start([path, bytes = text.toUtf8(), name] { writeDraft(path, bytes, name); });
        return;
    }
    // The text is in a file now, or there is none to keep.
    if (!entry->path.isEmpty() && (document->fileURL().isEmpty() || !document->isDocumentEdited())) {
        removeDraftOf(*entry);
    }
}

int KPLUnsavedDrafts::keep(const QList<KPLDocument *> &documents)
{
    m_writer.waitForDone();
    const QString folder = this->folder();
    int kept = 0;
    for (KPLDocument *doc : documents) {
        if (!doc || folder.isEmpty()) {
            continue;
        }
        Entry *entry = entryFor(doc);
        entry->quiet->stop();
        if (!hasTextInNoFile(doc)) {
            if (!entry->path.isEmpty()) {
                QFile::remove(std::exchange(entry->path, QString()));
            }
            continue;
        }
        const QString text = doc->documentPureMarkdownString();
        if (!entry->path.isEmpty() && text == entry->written && QFileInfo::exists(entry->path)) {
            ++kept;
            continue;
        }
        if (entry->path.isEmpty()) {
            entry->path = freePath(folder, doc);
        }
        if (writeDraft(entry->path, text.toUtf8(), doc->displayName())) {
            entry->written = text;
            ++kept;
        }
    }
    m_ended = true;
    return kept;
}

int KPLUnsavedDrafts::reopen(KPLDocumentControllerInterface *documents)
{
    const QString folder = this->folder();
    if (!documents || folder.isEmpty()) {
        return 0;
    }
    QFileInfoList drafts = QDir(folder).entryInfoList({QStringLiteral("*.md")}, QDir::Files);
    std::stable_sort(drafts.begin(), drafts.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified();
    });
    int opened = 0;
    KPLDocument *first = nullptr;
    for (const QFileInfo &draft : drafts) {
        // Drafts are read at start, on the main thread: regular files of a bounded size only, so a
        // FIFO or a link to a device put among them can't hold the start up. What is not read
        // stays where it is.
        QString reason;
        const std::optional<QByteArray> bytes =
            RegularFileReader::read(draft.absoluteFilePath(), RegularFileReader::kDocumentLimit, &reason);
        if (!bytes) {
            std::fprintf(stderr, "vorn: the unsaved text %s was not reopened: %s\n", qPrintable(draft.absoluteFilePath()),
                         qPrintable(reason));
            continue;
        }
        const QString text = QString::fromUtf8(*bytes);
        KPLDocument *doc = first ? documents->openUntitledDocumentBeside(first) : documents->openUntitledDocument(true);
        if (!doc) {
            return opened;
        }
        first = first ? first : doc;
        Entry *entry = entryFor(doc);
        entry->path = draft.absoluteFilePath();
        QTextDocument *storage = doc->textStorage();
        storage->setPlainText(text);
        entry->written = doc->documentPureMarkdownString();
        // Edits that no file holds, however far they are undone: quitting asks about the text again.
        storage->setModified(true);
        ++opened;
    }
    return opened;
}

QString KPLUnsavedDrafts::draftPath(const KPLDocument *document) const
{
    const auto found = m_entries.constFind(document);
    return found == m_entries.constEnd() ? QString() : found->path;
}

void KPLUnsavedDrafts::waitForWrites()
{
    m_writer.waitForDone();
}
