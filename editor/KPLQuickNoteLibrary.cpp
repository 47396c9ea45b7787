#include "editor/KPLQuickNoteLibrary.h"

#include "app/SharedServices.h"
#include "editor/KPLEditorTabItem.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLMDTextView.h"
#include "app/AppOwners.h"
#include "app/LibraryRegistry.h"
#include "app/AtomicFileReplacement.h"
#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/KPLMediaFilePlacement.h"
#include "app/LibraryTreeNotifications.h"
#include "core/DateExt.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibraryFileNumber.h"
#include "librarydb/LibraryDocumentFile.h"
#include "platform/NotificationCenter.h"
#include "platform/TextEncoding.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

Q_LOGGING_CATEGORY(lcQuickNote, "vorn.quicknote")

KPLQuickNoteLibrary::OpenViewFinder &finderSlot()
{
    static KPLQuickNoteLibrary::OpenViewFinder finder;
    return finder;
}

// The pane of an open library window whose document is `filePath`; windows back to front, as the
// first one found takes the section.
KPLMDTextView *searchOpenLibraryPanes(const QString &filePath)
{
    const QString target = QFileInfo(filePath).absoluteFilePath();
    QList<KPLBaseWindowControllerInterface *> windows = KPLBaseWindowControllerInterface::orderedWindowControllers();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        KPLBaseWindowControllerInterface *window = *it;
        if (!window->isLibraryWindow() || !window->editorWrapViewVC()) {
            continue;
        }
        for (KPLEditorTabItem *tab : window->editorWrapViewVC()->editorViewsArr()) {
            KPLEditorViewController *pane = tab ? tab->VC() : nullptr;
            KPLDocument *doc = pane ? pane->doc() : nullptr;
            if (doc && pane->textView() && doc->fileURL().isLocalFile()
                && QFileInfo(doc->fileURL().toLocalFile()).absoluteFilePath() == target) {
                return pane->textView();
            }
        }
    }
    return nullptr;
}

QString lineEndingOf(const QString &text)
{
    const qsizetype crlf = text.count(QStringLiteral("\r\n"));
    const qsizetype cr = text.count(QLatin1Char('\r'));
    const qsizetype lf = text.count(QLatin1Char('\n'));
    if (crlf > 0 && crlf == cr && crlf == lf) {
        return QStringLiteral("\r\n");
    }
    if (cr > 0 && lf == 0) {
        return QStringLiteral("\r");
    }
    return QStringLiteral("\n");
}

// Rewrites the links of `text` that point at media/<id>/<old name> to the new names, in one pass
// (so a name that is both renamed and the new name of another is rewritten once).
QString rewriteMediaLinks(const QString &text, qint64 id, const QHash<QString, QString> &renamed)
{
    if (renamed.isEmpty()) {
        return text;
    }
    const QString prefix = QStringLiteral("media/%1/").arg(id);
    QHash<QString, QString> forms; // link text as written -> replacement
    QStringList alternatives;
    for (auto it = renamed.cbegin(); it != renamed.cend(); ++it) {
        const QString plainOld = prefix + it.key();
        const QString encodedOld = KPLMediaFilePlacement::linkTarget(plainOld);
        const QString encodedNew = KPLMediaFilePlacement::linkTarget(prefix + it.value());
        for (const QString &old : {plainOld, encodedOld}) {
            if (!forms.contains(old)) {
                forms.insert(old, encodedNew);
                alternatives << QRegularExpression::escape(old);
            }
        }
    }
    // Longer names first, so "a.png.png" is not read as "a.png".
    std::sort(alternatives.begin(), alternatives.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    const QRegularExpression pattern(QStringLiteral("(%1)(?=[)\\s\"'>?#]|$)").arg(alternatives.join(QLatin1Char('|'))));
    QString out;
    qsizetype last = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += forms.value(m.captured(1));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

struct MediaCopy {
    int copied = 0;
    QStringList newFiles;        // files made by this filing (removed again when it fails)
    QHash<QString, QString> renamed;
    QString error;
};

MediaCopy copyNoteMedia(const QString &sourceFolder, const QString &targetFolder, const QString &root)
{
    MediaCopy copy;
    const QDir source(sourceFolder);
    if (!source.exists()) {
        return copy;
    }
    const QFileInfoList entries =
        source.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || entry.fileName().startsWith(QLatin1Char('.'))) {
            continue;
        }
        const KPLMediaFilePlacement::Result placed =
            KPLMediaFilePlacement::placeFile(entry.absoluteFilePath(), entry.fileName(), targetFolder, root);
        if (!placed.ok) {
            copy.error = placed.error;
            return copy;
        }
        if (!placed.reused) {
            ++copy.copied;
            copy.newFiles << placed.filePath;
        }
        if (placed.fileName != entry.fileName()) {
            copy.renamed.insert(entry.fileName(), placed.fileName);
        }
    }
    return copy;
}

void removeFiles(const QStringList &paths, const QString &folder, bool folderWasThere)
{
    for (const QString &path : paths) {
        QFile::remove(path);
    }
    if (!folderWasThere) {
        QDir().rmdir(folder); // only when left empty
    }
}

} // namespace

int KPLQuickNoteLibrary::periodDaysForType(qint64 type)
{
    switch (type) {
    case 1:
        return 3;
    case 2:
        return 7;
    case 3:
        return 14;
    default:
        return 1;
    }
}

QDateTime KPLQuickNoteLibrary::localMidnightOfId(qint64 id)
{
    const QDateTime made = QDateTime::fromMSecsSinceEpoch(id / 10, Qt::LocalTime);
    return made.date().startOfDay(Qt::LocalTime);
}

bool KPLQuickNoteLibrary::isDue(qint64 id, qint64 type, const QDateTime &now)
{
    const QDate day = QDateTime::fromMSecsSinceEpoch(id / 10, Qt::LocalTime).date();
    const QDateTime dueAfter = day.addDays(periodDaysForType(type)).startOfDay(Qt::LocalTime);
    return now > dueAfter;
}

QString KPLQuickNoteLibrary::findNoteFile(const QString &docsFolder)
{
    const QStringList names = QDir(docsFolder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names) {
        if (LibraryFileNumber::fromFileName(name) > kMinNoteId) {
            const qint64 id = LibraryFileNumber::fromFileName(name);
            return QDir(docsFolder).filePath(QStringLiteral("%1.md").arg(id));
        }
    }
    return {};
}

QString KPLQuickNoteLibrary::sectionText(const QDateTime &when, const QString &noteText)
{
    QString body = noteText;
    body.remove(QChar(0xFFFC));
    const QString date = DateExt::stringFormDateInLocaleTime(when, QStringLiteral("yyyy-MM-dd HH:mm:ss aa"));
    return QStringLiteral("# %1 \n\n%2\n\n").arg(date, body);
}

bool KPLQuickNoteLibrary::appendSectionToFile(const QString &path, const QString &section, QString *error)
{
    QByteArray bytes;
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            if (error) {
                *error = file.errorString();
            }
            return false;
        }
        bytes = file.readAll();
        file.close();
    }
    std::optional<QByteArray> data;
    if (bytes.isEmpty()) {
        data = TextEncoding::utf8().encode(section);
    } else {
        const TextEncoding::Detection detection = TextEncoding::detect(bytes);
        QString added = section;
        const QString ending = lineEndingOf(detection.text);
        if (ending != QLatin1String("\n")) {
            added.replace(QLatin1Char('\n'), ending);
        }
        if (detection.lossless) {
            // The old bytes stay as they are; the section in the file's encoding (no second mark).
            const TextEncoding bodyEncoding(detection.encoding.name(), false);
            if (std::optional<QByteArray> tail = bodyEncoding.encode(added)) {
                data = bytes + *tail;
            } else if (std::optional<QByteArray> whole = TextEncoding::utf8().encode(detection.text + added)) {
                data = whole; // the encoding can't hold the section: the file becomes UTF-8
            }
        } else {
            // Bytes no encoding reads exactly are kept as they are, the section after them as UTF-8.
            if (std::optional<QByteArray> tail = TextEncoding::utf8().encode(added)) {
                data = bytes + *tail;
            }
        }
    }
    if (!data) {
        if (error) {
            *error = QStringLiteral("the note's text can't be written into %1").arg(path);
        }
        return false;
    }
    return AtomicFileReplacement::writeData(*data, path, error);
}

void KPLQuickNoteLibrary::setOpenViewFinder(OpenViewFinder finder)
{
    finderSlot() = std::move(finder);
}

KPLMDTextView *KPLQuickNoteLibrary::openViewForFile(const QString &filePath)
{
    if (finderSlot()) {
        return finderSlot()(filePath);
    }
    return searchOpenLibraryPanes(filePath);
}

KPLQuickNoteLibrary::Result KPLQuickNoteLibrary::fileNote(const Filing &filing)
{
    Result result;
    const QString mainDocs = QDir(filing.mainLibrary).filePath(QStringLiteral("docs"));
    const QString dbPath = QDir(filing.mainLibrary).filePath(QStringLiteral("mainlib.db"));
    if (filing.mainLibrary.isEmpty() || !QFileInfo(mainDocs).isDir() || !QFileInfo::exists(dbPath)) {
        result.error = QStringLiteral("there is no valid main library");
        return result;
    }
    const AppOwners owners = AppOwners::of(filing.app);
    std::shared_ptr<KPLDBManager> db =
        owners.libraries ? owners.libraries->libraryModeDBManagerByURL(QUrl::fromLocalFile(filing.mainLibrary)) : nullptr;
    if (!db) {
        db = std::make_shared<KPLDBManager>(dbPath);
    }
    const qint64 id = filing.noteId;
    const QString target = QDir(mainDocs).filePath(QStringLiteral("%1.md").arg(id));
    // The note's text is read and written back: never through a link out of the library.
    if (LibraryDocumentFile::isRefused(target, filing.mainLibrary)) {
        result.error = QStringLiteral("%1: %2").arg(target, LibraryDocumentFile::refusalReason());
        return result;
    }
    const std::optional<KPLDBArticle> article = db->itemDBArticleWithUUID(id);

    // The media first: the section's links must name the files as they end up.
    const QString noteMedia = QDir(filing.quickNoteDocs).filePath(QStringLiteral("media/%1").arg(id));
    const QString articleMedia = QDir(mainDocs).filePath(QStringLiteral("media/%1").arg(id));
    const bool articleMediaWasThere = QFileInfo(articleMedia).isDir();
    MediaCopy media = copyNoteMedia(noteMedia, articleMedia, mainDocs);
    const auto undoMedia = [&] { removeFiles(media.newFiles, articleMedia, articleMediaWasThere); };
    if (!media.error.isEmpty()) {
        undoMedia();
        result.error = QStringLiteral("the note's media could not be copied: %1").arg(media.error);
        return result;
    }
    const QString section = sectionText(filing.now, rewriteMediaLinks(filing.noteText, id, media.renamed));

    if (article) {
        if (KPLMDTextView *view = openViewForFile(target)) {
            view->kpl_insertText(section);
            result.insertedIntoView = true;
        } else {
            QString error;
            if (!appendSectionToFile(target, section, &error)) {
                undoMedia();
                result.error = error;
                return result;
            }
            // An open document of the file reads it again when next opened.
            if (KPLDocumentControllerInterface *documents = owners.services ? owners.services->documentController() : nullptr) {
                for (KPLDocument *doc : documents->documents()) {
                    if (doc && doc->fileURL() == QUrl::fromLocalFile(target)) {
                        documents->removeDocument(doc);
                        break;
                    }
                }
            }
        }
    } else {
        // A file without a row (left by an earlier failure) keeps its text: the section goes after it.
        const bool fileWasThere = QFileInfo::exists(target);
        QByteArray previous;
        if (fileWasThere) {
            QFile old(target);
            if (!old.open(QIODevice::ReadOnly)) {
                undoMedia();
                result.error = old.errorString();
                return result;
            }
            previous = old.readAll();
        }
        QString error;
        const bool written = fileWasThere ? appendSectionToFile(target, section, &error)
                                          : AtomicFileReplacement::writeData(*TextEncoding::utf8().encode(section),
                                                                             target, &error);
        if (!written) {
            undoMedia();
            result.error = error;
            return result;
        }
        KPLDBArticle record;
        const qint64 seconds = filing.now.toSecsSinceEpoch();
        record.setUuid(id);
        record.setType(0);
        record.setState(1);
        record.setSort(id);
        record.setDateAdd(seconds);
        record.setDateModif(seconds);
        record.setDateArt(seconds);
        if (!db->insertItemDBArticle(record)) {
            // No row: the library must not keep a file it does not list.
            if (fileWasThere) {
                AtomicFileReplacement::writeData(previous, target);
            } else {
                QFile::remove(target);
            }
            undoMedia();
            result.error = QStringLiteral("the library database did not take the new document");
            return result;
        }
        // A category deleted since it was chosen would leave the note in none, not even
        // Uncategorized: the note is filed uncategorized instead.
        if (filing.categoryId >= kMinCategoryId && db->itemDBCatWithUUID(filing.categoryId).has_value()) {
            db->updateDBArticleWithCatIIDS(id, {filing.categoryId});
        } else if (owners.libraries) {
            owners.libraries->updateLibraryCategoryWithAllCats(false);
        }
        result.created = true;
        NotificationCenter::defaultCenter().post(
            kKPLLibraryDocumentDidAddNotification, nullptr,
            {{QStringLiteral("libURL"), QUrl::fromLocalFile(filing.mainLibrary)}, {QStringLiteral("uuid"), id}});
    }
    result.ok = true;
    result.mediaCopied = media.copied;
    // The note's media are in the article now; its own folder goes to the Trash.
    if (QFileInfo(noteMedia).isDir()) {
        QString reason;
        if (owners.isEmpty() || !Trash::moveToTrash(noteMedia, &reason)) {
            qCWarning(lcQuickNote) << "The quick note's media folder stays:" << noteMedia << reason;
        }
    }
    return result;
}
