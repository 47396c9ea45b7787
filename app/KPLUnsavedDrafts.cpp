#include "app/KPLUnsavedDrafts.h"

#include "app/KPLDocument.h"
#include "app/KPLDocumentControllerInterface.h"
#include "platform/RegularFileReader.h"
#include "platform/SaveFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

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

QString freePath(const QDir &dir, const QString &base)
{
    QString path = dir.filePath(base + QStringLiteral(".md"));
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n) {
        path = dir.filePath(QStringLiteral("%1 %2.md").arg(base).arg(n));
    }
    return path;
}

} // namespace

int KPLUnsavedDrafts::keep(const QList<KPLDocument *> &documents, const QString &folder)
{
    int kept = 0;
    if (folder.isEmpty()) {
        return kept;
    }
    for (KPLDocument *doc : documents) {
        if (!doc) {
            continue;
        }
        // A document whose file is there but whose edits are not in it: its last save failed.
        const bool failedSave = !doc->fileURL().isEmpty() && doc->isDocumentEdited();
        if (!doc->wouldLoseTextOnClose() && !failedSave) {
            continue;
        }
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "vorn: unsaved text could not be kept: %s can't be made\n", qPrintable(folder));
            return kept;
        }
        const QString path = freePath(QDir(folder), draftBaseName(doc->displayName()));
        QString reason;
        if (!SaveFileWriter::write(path, doc->documentPureMarkdownString().toUtf8(), &reason)) {
            std::fprintf(stderr, "vorn: unsaved text of %s could not be kept in %s: %s\n", qPrintable(doc->displayName()),
                         qPrintable(path), qPrintable(reason));
            continue;
        }
        ++kept;
    }
    return kept;
}

int KPLUnsavedDrafts::reopen(KPLDocumentControllerInterface *documents, const QString &folder)
{
    if (!documents || folder.isEmpty()) {
        return 0;
    }
    QFileInfoList drafts = QDir(folder).entryInfoList({QStringLiteral("*.md")}, QDir::Files);
    std::stable_sort(drafts.begin(), drafts.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified();
    });
    int opened = 0;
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
        KPLDocument *doc = documents->openUntitledDocument(true);
        if (!doc) {
            return opened;
        }
        doc->textStorage()->setPlainText(text);
        doc->updateChangeCount(Document::ChangeDone);
        // The text is in a document with edits now: quitting asks about it again.
        QFile::remove(draft.absoluteFilePath());
        ++opened;
    }
    return opened;
}

QString KPLUnsavedDrafts::folderIn(const QUrl &supportFolder)
{
    if (supportFolder.isEmpty()) {
        return {};
    }
    return supportFolder.toLocalFile() + QStringLiteral("/unsavedDrafts");
}
