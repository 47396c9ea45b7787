#include "app/KPLDocument.h"

#include "app/SharedServices.h"
#include "render/KPLDocumentPageBuilder.h"
#include "render/PreviewAssetSnippets.h"

#include "app/AppDelegate.h"
#include "app/HigherLibraryMakers.h"
#include "app/FilePanelInterface.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocumentOutsideChanges.h"
#include "external/core/KPLExternalRecentDocumentManager.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "app/KPLLibraryRecentDocumentManagerInterface.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/KPLMediaFilePlacement.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "core/StringExt.h"
#include "librarydb/KPLBaseTreeItem.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibraryDocumentFile.h"
#include "librarydb/LibraryFileNumber.h"
#include "librarydb/OtherMedia.h"
#include "librarydb/SqlConnection.h"
#include "external/core/ExternalFileOps.h"
#include "platform/Dispatch.h"
#include "platform/FileChangeWatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/RegularFileReader.h"
#include "platform/TextStorageMirror.h"

#include <QAction>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kAutoSaveIntervalMs = 600 * 1000;

// The extension of a typed file name: the text after its last dot, unless that dot starts the
// name (".hidden" has none).
QString pathExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return QString();
    }
    return name.mid(dot + 1);
}

int hexValue(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
        return c.unicode() - '0';
    }
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) {
        return c.unicode() - 'a' + 10;
    }
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) {
        return c.unicode() - 'A' + 10;
    }
    return -1;
}

// Percent-decoding that refuses a '%' without two hex digits and bytes that are not UTF-8.
std::optional<QString> removingPercentEncoding(const QString &s)
{
    if (!s.contains(QLatin1Char('%'))) {
        return s;
    }
    QByteArray bytes;
    const QByteArray utf8 = s.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8.at(i) != '%') {
            bytes.append(utf8.at(i));
            continue;
        }
        if (i + 2 >= utf8.size()) {
            return std::nullopt;
        }
        const int high = hexValue(QLatin1Char(utf8.at(i + 1)));
        const int low = hexValue(QLatin1Char(utf8.at(i + 2)));
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    return TextEncoding::utf8().decode(bytes);
}

bool isInsideFolder(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

KPLDocument::KPLDocument(QObject *parent)
    : Document(parent)
{
    setFileType(markdownTypeName());
    // Made here, on the document's thread, so workers only ever find it built.
    m_pageBuilder = new KPLDocumentPageBuilder(this);
    m_outside = new KPLDocumentOutsideChanges(this);
    m_timerAutoSaveDocuemntTimer = new QTimer(this);
    m_timerAutoSaveDocuemntTimer->setInterval(kAutoSaveIntervalMs);
    connect(m_timerAutoSaveDocuemntTimer, &QTimer::timeout, this, &KPLDocument::saveCurrentDocument);
    m_timerAutoSaveDocuemntTimer->start();
    // The file is watched while the document has it: a change made outside is shown (or asked
    // about), never written over.
    connect(this, &Document::fileURLChanged, m_outside, &KPLDocumentOutsideChanges::watchFile);
    // Each save puts a new file in place: the trail follows it.
    connect(this, &Document::fileWritten, this, [this] { m_outside->recordFileTrail(); });
    // A move to another folder shows in the external folders' watcher first.
    NotificationCenter::defaultCenter().addObserver(
        this, kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification, [this](const Notification &n) {
            const QVariant changed = n.userInfo.value(QStringLiteral("changePaths"));
            if (changed.isValid() && fileURL().isLocalFile() && !m_outside->isQuestionPending()
                && m_outside->hasLeftItsPath()) {
                m_outside->followMovedFile(changed.toStringList());
            }
        });
    // A save makes the text match the file again.
    connect(this, &Document::documentEditedChanged, this, [this](bool edited) {
        if (!edited) {
            // The text matches the file again (saved, reverted, reloaded or let go).
            m_lastSaveFailed = false;
        }
        if (!edited && m_textStorage && m_textStorage->isModified()) {
            m_settingText = true;
            m_textStorage->setModified(false);
            m_settingText = false;
        }
    });
}

KPLDocument::~KPLDocument()
{
    m_timerAutoSaveDocuemntTimer->stop();
}

QTextDocument *KPLDocument::textStorage()
{
    if (!m_textStorage) {
        m_textStorage = new QTextDocument(this);
        m_textStorage->setUndoRedoEnabled(true);
        connect(m_textStorage, &QTextDocument::modificationChanged, this, [this](bool modified) {
            if (m_settingText || m_storageOnlyEdits > 0) {
                return;
            }
            updateChangeCount(modified ? ChangeDone : ChangeCleared);
        });
        connect(m_textStorage, &QTextDocument::contentsChanged, this, [this] {
            if (m_storageOnlyEdits > 0) {
                return;
            }
            setIsReRenderMarkdownPreviewHtml(true);
        });
    }
    return m_textStorage;
}

KPLDocumentPageBuilder *KPLDocument::pageBuilder() const
{
    return m_pageBuilder;
}

QString KPLDocument::previewAssetFullPath()
{
    return PreviewAssetSnippets::previewAssetFullPath();
}

KPLExternalCategoryItem *KPLDocument::externalCateroryItem() const
{
    return m_externalCateroryItem.get();
}

AppDelegate *KPLDocument::appDelegate() const
{
    return AppDelegate::sharedDelegate();
}

// ---- Kind ---------------------------------------------------------------------------------------

bool KPLDocument::isLibraryDocument()
{
    m_isLibraryDocument = !m_libraryURL.isEmpty() && m_libraryDocumentUUID > 9999;
    return m_isLibraryDocument;
}

QString KPLDocument::folderForFilePanels()
{
    if (isLibraryDocument() || fileURL().isEmpty() || !fileURL().isLocalFile()) {
        return {};
    }
    return QFileInfo(fileURL().toLocalFile()).absolutePath();
}

void KPLDocument::checkDocumentIsInLibrary()
{
    if (fileURL().isEmpty()) {
        return;
    }
    const qint64 number = LibraryFileNumber::fromFileName(QFileInfo(fileURL().toLocalFile()).fileName());
    if (number <= 99999) {
        return;
    }
    AppDelegate *app = appDelegate();
    if (!app) {
        return;
    }
    const QUrl libURL = app->libraryURLByFileURL(fileURL());
    if (!libURL.isEmpty()) {
        setLibraryURL(libURL);
        setLibraryDocumentUUID(number);
    }
}

bool KPLDocument::isExternalInnerDocument()
{
    m_isExternalInnerDocument = false;
    AppDelegate *app = appDelegate();
    if (fileURL().isEmpty() || !app) {
        return false;
    }
    const QString path = fileURL().toLocalFile();
    for (const std::shared_ptr<KPLBaseTreeItem> &top : app->externalTreeData()) {
        if (!top) {
            continue;
        }
        for (const std::shared_ptr<KPLBaseTreeItem> &child : top->children()) {
            const KPLExternalCategoryItemPtr folder = KPLExternalCategoryItem::fromItem(child);
            if (!folder) {
                continue;
            }
            QString folderPath = folder->fullPath();
            if (folderPath.isEmpty()) {
                continue;
            }
            if (!folderPath.endsWith(QLatin1Char('/'))) {
                folderPath += QLatin1Char('/');
            }
            if (path.startsWith(folderPath)) {
                m_externalCateroryItem = folder;
                m_isExternalInnerDocument = true;
                return true;
            }
        }
    }
    return false;
}

bool KPLDocument::isMarkdownNewlineToBR()
{
    bool result = MyPreferences::sharedInstance()->isTranslateNewlineToBRtags();
    if (!isLibraryDocument() && isExternalInnerDocument()) {
        KPLExternalSourceItem *source = externalCateroryItem() ? externalCateroryItem()->rootSource() : nullptr;
        if (KPLExternalSettingData *settings = source ? source->settingData() : nullptr) {
            if (settings->newlinesToBR() == 1) {
                result = true;
            } else if (settings->newlinesToBR() == 2) {
                result = false;
            }
        }
    }
    m_isMarkdownNewlineToBR = result;
    return result;
}

QList<KPLBaseWindowControllerInterface *> KPLDocument::documentWindowControllers() const
{
    QList<KPLBaseWindowControllerInterface *> list;
    for (QObject *controller : windowControllers()) {
        if (auto *c = dynamic_cast<KPLBaseWindowControllerInterface *>(controller)) {
            list << c;
        }
    }
    return list;
}

// ---- Reading and writing --------------------------------------------------------------------------

void KPLDocument::setTextFromFile(const QString &text)
{
    QTextDocument *storage = textStorage();
    m_outside->forgetReloadUndoStep();
    m_settingText = true;
    storage->setPlainText(text);
    storage->setModified(false);
    m_settingText = false;
    setIsReRenderMarkdownPreviewHtml(true);
}


bool KPLDocument::readFromURL(const QUrl &url, const QString &type, QString *error)
{
    const QUrl previousURL = fileURL();
    setFileURL(url);
    checkDocumentIsInLibrary();

    // A library document is read only from inside its library, as its media are: a link to a file
    // elsewhere would have the library read, publish and overwrite that file.
    if (url.isLocalFile() && isLibraryDocument()) {
        const QString path = url.toLocalFile();
        if (LibraryDocumentFile::isRefused(path, libraryURL().toLocalFile())) {
            if (error) {
                *error = KPLLocalizedString(QStringLiteral("The file “%1” could not be opened: %2"))
                             .arg(QFileInfo(path).fileName(), LibraryDocumentFile::refusalReason());
            }
            setFileURL(previousURL);
            return false;
        }
    }
    std::optional<KPLDocumentOutsideChanges::FileText> read = KPLDocumentOutsideChanges::readFileText(url, error);
    if (!read) {
        setFileURL(previousURL);
        return false;
    }
    setFileModificationDate(QFileInfo(url.toLocalFile()).lastModified());
    setFileDiskState(FileDiskState::of(url.toLocalFile(), read->bytes));
    m_documentStringEncoding = read->encoding;
    m_readLosslessly = read->lossless;
    m_lineEnding = read->lineEnding;
    setTextFromFile(read->text);
    recordOpening();
    m_outside->recordFileTrail();
    return true;
}

// ---- Changes made outside (kept by KPLDocumentOutsideChanges) ----------------------------------------

void KPLDocument::checkFileChangedOnDisk()
{
    m_outside->checkFileChangedOnDisk();
}

bool KPLDocument::reloadFromFile()
{
    return m_outside->reloadFromFile();
}

bool KPLDocument::isOutsideChangeQuestionPending() const
{
    return m_outside->isQuestionPending();
}

bool KPLDocument::isOutsideChangeUnanswered() const
{
    return m_outside->isUnanswered();
}

bool KPLDocument::answerOutsideChangeBeforeClosing()
{
    return m_outside->answerBeforeClosing();
}

bool KPLDocument::followMovedFile(const QStringList &movedInto)
{
    return m_outside->followMovedFile(movedInto);
}

QString KPLDocument::otherVersionName(const QString &folder, const QString &fileName)
{
    return KPLDocumentOutsideChanges::otherVersionName(folder, fileName);
}

bool KPLDocument::replaceChangedText(QTextDocument *storage, const QString &current, const QString &text)
{
    return KPLDocumentOutsideChanges::replaceChangedText(storage, current, text);
}

qsizetype KPLDocument::longestChangedParagraph(const QString &current, const QString &text)
{
    return KPLDocumentOutsideChanges::longestChangedParagraph(current, text);
}

void KPLDocument::recordOpening()
{
    AppDelegate *app = appDelegate();
    if (!app) {
        return;
    }
    if (isLibraryDocument()) {
        if (KPLLibraryRecentDocumentManagerInterface *recent = app->libraryRecentDocumentManager()) {
            recent->addItem(QVariantMap{{QStringLiteral("libName"), QStringLiteral("")},
                                        {QStringLiteral("uuid"), m_libraryDocumentUUID}});
        }
    } else if (isExternalInnerDocument()) {
        if (KPLExternalRecentDocumentManager *recent = app->externalRecentDocumentManager()) {
            recent->addItem(fileURL().toLocalFile());
        }
    }
}

QString KPLDocument::removeUnkownCharWithString(const QString &string)
{
    QString s = string;
    s.remove(QChar(QChar::ObjectReplacementCharacter));
    return s;
}

QString KPLDocument::textStorageString() const
{
    if (!m_textStorage) {
        return QStringLiteral("");
    }
    // The raw text keeps non-breaking spaces (plain text would turn them into spaces) and joins
    // paragraphs with U+2029.
    QString text = m_textStorage->toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    return text;
}

QString KPLDocument::textStorageRawString() const
{
    return m_textStorage ? m_textStorage->toRawText() : QStringLiteral("");
}

TextSnapshot KPLDocument::textSnapshot()
{
    if (!m_textStorage) {
        return TextSnapshot(QStringLiteral(""));
    }
    return TextStorageMirror::of(m_textStorage)->snapshot();
}

QString KPLDocument::documentPureMarkdownString()
{
    return removeUnkownCharWithString(textStorageString());
}

QString KPLDocument::fetchRealImgPath(const QString &path)
{
    const qsizetype blank = path.indexOf(QLatin1Char(' '));
    return blank < 0 ? path : path.left(blank);
}

QStringList KPLDocument::otherMediaLinks(const QString &text, const QString &docsPath, qint64 uuid)
{
    QStringList links;
    const QString docs = QFileInfo(docsPath).canonicalFilePath();
    if (docs.isEmpty()) {
        return links;
    }
    static const QRegularExpression linkPattern(QStringLiteral("\\[.*?\\]\\((.*?)\\)"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QString ownMedia = QStringLiteral("media/%1/").arg(uuid);
    QRegularExpressionMatchIterator it = linkPattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString target = fetchRealImgPath(match.captured(1));
        if (target.isEmpty() || target.startsWith(QLatin1String("http://"))
            || target.startsWith(QLatin1String("https://"))) {
            continue;
        }
        const std::optional<QString> link = removingPercentEncoding(target);
        if (!link || link->isEmpty()) {
            continue;
        }
        // Only a file that really lies inside docs/, whatever `..` or links the path takes.
        const QFileInfo info(docs + QLatin1Char('/') + *link);
        const QString real = info.canonicalFilePath();
        if (!info.isFile() || !isInsideFolder(real, docs)) {
            continue;
        }
        if (QDir::cleanPath(*link).toLower().startsWith(ownMedia)) {
            continue;
        }
        links << *link;
    }
    return links;
}

void KPLDocument::writeLibraryBookkeeping(const QString &text)
{
    AppDelegate *app = appDelegate();
    if (!app) {
        return;
    }
    std::shared_ptr<KPLDBManager> manager = app->libraryModeDBManagerByURL(m_libraryURL);
    if (!manager) {
        return;
    }
    std::optional<KPLDBArticle> article = manager->itemDBArticleWithUUID(m_libraryDocumentUUID);
    if (!article) {
        return;
    }
    const QString docs = app->libraryModeDocsURLByLibURL(m_libraryURL).toLocalFile();
    article->setOtherMedia(OtherMedia::encode(otherMediaLinks(text, docs, m_libraryDocumentUUID)));
    article->setDateModif(QDateTime::currentSecsSinceEpoch());
    manager->saveItemDBArticle(*article);
}

std::optional<QByteArray> KPLDocument::dataOfType(const QString &type, QString *error)
{
    const QString text = documentPureMarkdownString();
    if (isLibraryDocument() && !m_isQuickNoteDocument) {
        writeLibraryBookkeeping(text);
    }
    if (!m_documentStringEncoding.isValid()) {
        m_documentStringEncoding = TextEncoding::utf8();
    }
    QString fileText = text;
    if (m_lineEnding != QLatin1String("\n")) {
        fileText.replace(QLatin1Char('\n'), m_lineEnding);
    }
    std::optional<QByteArray> data = m_documentStringEncoding.encode(fileText);
    if (!data && !m_documentStringEncoding.isUnicode()) {
        // The text outgrew its encoding: UTF-8 holds all of it.
        const TextEncoding previous = m_documentStringEncoding;
        data = TextEncoding::utf8().encode(fileText);
        if (data) {
            m_documentStringEncoding = TextEncoding::utf8();
            tellSavedAsUtf8(previous);
        }
    }
    if (!data && error) {
        *error = KPLLocalizedString(QStringLiteral("The text of “%1” holds characters that can't be saved."))
                     .arg(displayName());
    }
    return data;
}

void KPLDocument::tellSavedAsUtf8(const TextEncoding &previous)
{
    const QString title = KPLLocalizedString(QStringLiteral("Saved in UTF-8"));
    const QString message =
        KPLLocalizedString(QStringLiteral("“%1” now holds characters that %2 can't represent, so it was saved in UTF-8 "
                                          "instead. Programs that read it as %2 may show some characters differently."))
            .arg(displayName(), previous.displayName());
    if (AppDelegate *app = appDelegate()) {
        app->showAlertWithTitle(title, message, documentWindow(), nullptr);
    } else {
        qWarning().noquote() << title + QStringLiteral(": ") + message;
    }
}

void KPLDocument::saveToURL(const QUrl &url, const QString &type, SaveOperationType operation,
                            SaveCompletion completion)
{
    QPointer<KPLDocument> self(this);
    bool overwritesOwnFile = operation != SaveToOperation && !fileURL().isEmpty()
        && QFileInfo(url.toLocalFile()).absoluteFilePath() == QFileInfo(fileURL().toLocalFile()).absoluteFilePath();
    const bool leavesLibrary = operation == SaveAsOperation && !overwritesOwnFile && isLibraryDocument();
    SaveCompletion finish = [self, completion, leavesLibrary, operation](bool ok, const QString &error) {
        if (self && operation != SaveToOperation) {
            // Until a save succeeds, the edits are in no file.
            self->m_lastSaveFailed = !ok;
        }
        if (self && ok && leavesLibrary) {
            // Saved under a name of its own: the text is no longer the library's article.
            self->setLibraryURL(QUrl());
            self->setLibraryDocumentUUID(0);
            self->isLibraryDocument();
            self->checkDocumentIsInLibrary();
            self->m_outside->recordFileTrail();
        }
        if (completion) {
            completion(ok, error);
        }
        if (!self) {
            return;
        }
        if (ok) {
            // A later deletion of the file is told again.
            self->m_fileDeletedTold = false;
            self->m_deletedTextLetGo = false;
        }
        if (!ok && !error.isEmpty()) {
            self->presentError(error);
        }
        if (!self->isLibraryDocument()) {
            NotificationCenter::defaultCenter().post(
                kKPLExternalTabsControlRearrageDataNotification, nullptr,
                QVariantMap{{QStringLiteral("doc"), QVariant::fromValue(static_cast<QObject *>(self.data()))}});
        }
        if (self) {
            emit self->unsavedTextStateChanged();
        }
    };

    // The library's article file is written only while the library lists the article: a document
    // deleted for good would come back as a file the library does not know.
    if (overwritesOwnFile && isUnlistedLibraryDocument()) {
        tellUnlisted(m_isUserSave);
        finish(false, QString());
        return;
    }
    if (overwritesOwnFile && isFileDeleted()) {
        // Renamed or moved by another program: saved where it is now, never under the old name.
        if (m_outside->followMovedFile()) {
            saveToURL(fileURL(), type, operation, completion);
            return;
        }
        // A deleted file is not brought back behind the user's back: only their own Save writes
        // it. It is taken for deleted once it had time to turn up elsewhere.
        if (!m_isUserSave) {
            if (!m_outside->mayStillBeMoving()) {
                tellFileDeleted();
            }
            finish(false, QString());
            return;
        }
    }
    // Undo took the text back past a reload: the other version is kept before it is replaced.
    if (overwritesOwnFile && m_outside->isUndonePastReload()) {
        finish(m_outside->keepMineAfterUndo(), QString());
        return;
    }
    // A file someone else changed since this document read or wrote it is never written over
    // without asking.
    if (overwritesOwnFile) {
        const bool changed = isFileChangedOnDisk();
        if (!changed) {
            m_outside->setUnanswered(false);
        }
        if (changed || m_outside->isQuestionPending()) {
            if (!isDocumentEdited() && !m_outside->isQuestionPending()) {
                // Nothing here is newer than the file: show its text instead of writing the old one back.
                m_outside->reloadFromFile();
                finish(true, QString());
                return;
            }
            // Saves the program makes on its own (the autosave, leaving a tab, quitting) wait for
            // the answer; the user's Save asks again.
            if (!m_isUserSave && (m_outside->isQuestionPending() || m_outside->isUnanswered())) {
                finish(false, QString());
                return;
            }
            m_outside->askAboutOutsideChange([finish](bool saved) { finish(saved, QString()); });
            return;
        }
    }
    if (m_readLosslessly || !overwritesOwnFile) {
        m_outside->writeCheckingForOutsideChange(url, type, operation, finish);
        return;
    }

    // The file held bytes no encoding reads exactly: saving over it replaces them for good, so ask
    // once; while the question is open, or after a refusal, the file is left as it is.
    AppDelegate *app = appDelegate();
    if (m_lossyRefused && operation == AutosaveInPlaceOperation) {
        finish(false, QString());
        return;
    }
    if (m_lossyQuestionPending || !app) {
        finish(false, m_lossyQuestionPending
                          ? QString()
                          : KPLLocalizedString(QStringLiteral("“%1” was not saved: it holds bytes that are not valid "
                                                              "text, and saving would replace them."))
                                .arg(displayName()));
        return;
    }
    m_lossyQuestionPending = true;
    const QString title = KPLLocalizedString(QStringLiteral("Replace the unreadable parts of “%1”?")).arg(displayName());
    const QString message = KPLLocalizedString(
        QStringLiteral("Parts of this file are not valid text in any encoding Vorn recognises; they are shown as "
                       "replacement characters (\uFFFD). Saving writes them that way and the original bytes are lost. "
                       "Cancel keeps the file unchanged; your edits are not saved to it."));
    app->showAlertWithTitle(title, message, documentWindow(), [self, url, type, operation, finish](bool replace) {
        if (!self) {
            return;
        }
        self->m_lossyQuestionPending = false;
        if (!replace) {
            self->m_lossyRefused = true;
            finish(false, QString());
            return;
        }
        self->m_readLosslessly = true;
        self->m_outside->writeCheckingForOutsideChange(url, type, operation, finish);
    });
}

bool KPLDocument::isUnlistedLibraryDocument()
{
    if (m_isQuickNoteDocument || !isLibraryDocument()) {
        return false;
    }
    AppDelegate *app = appDelegate();
    const std::shared_ptr<KPLDBManager> manager = app ? app->libraryModeDBManagerByURL(m_libraryURL) : nullptr;
    if (!manager) {
        return false;
    }
    SqlConnection db(manager->dbURL(), manager->busyTimeoutMs());
    if (!db.open()) {
        return false;
    }
    bool ok = false;
    const bool listed = manager->itemDBArticleWithUUID(m_libraryDocumentUUID, &db, &ok).has_value();
    return ok && !listed;
}

void KPLDocument::tellUnlisted(bool always)
{
    if (m_unlistedTold && !always) {
        return;
    }
    m_unlistedTold = true;
    const QString title = KPLLocalizedString(QStringLiteral("“%1” is no longer in the library")).arg(documentTitleRemoveMark());
    const QString message = KPLLocalizedString(
        QStringLiteral("It was deleted from the library, so your edits were not saved to it. They stay in the open "
                       "tab; close the tab and choose Save... to keep them in a file of your own."));
    if (AppDelegate *app = appDelegate()) {
        app->showAlertWithTitle(title, message, documentWindow(), nullptr);
    } else {
        qWarning().noquote() << title + QStringLiteral(": ") + message;
    }
}

bool KPLDocument::isFileDeleted() const
{
    if (!fileURL().isLocalFile() || !fileModificationDate().isValid()) {
        return false;
    }
    const QFileInfo info(fileURL().toLocalFile());
    return !info.exists() && !info.isSymLink();
}

void KPLDocument::tellFileDeleted()
{
    if (m_fileDeletedTold) {
        return;
    }
    m_fileDeletedTold = true;
    const QString title = KPLLocalizedString(QStringLiteral("“%1” was deleted")).arg(displayName());
    const QString message = KPLLocalizedString(
        QStringLiteral("Its file is no longer on disk, so your edits were not saved to it. They stay in the open "
                       "tab; choose Save to write the file again."));
    if (AppDelegate *app = appDelegate()) {
        app->showAlertWithTitle(title, message, documentWindow(), nullptr);
    } else {
        qWarning().noquote() << title + QStringLiteral(": ") + message;
    }
}

void KPLDocument::saveDocument(QObject *)
{
    if (fileURL().isEmpty()) {
        runSaveAsPanel(nullptr);
        return;
    }
    m_isUserSave = true;
    Document::saveDocument({});
    m_isUserSave = false;
}

void KPLDocument::saveDocumentAs(QObject *)
{
    runSaveAsPanel(nullptr);
}

void KPLDocument::runSaveAsPanel(std::function<void(bool saved)> done)
{
    AppDelegate *app = appDelegate();
    FilePanelInterface *panel = app ? app->sharedServices()->filePanel() : nullptr;
    if (!panel) {
        if (done) {
            done(false);
        }
        return;
    }
    const QString title = fileURL().isEmpty() ? displayName() : QFileInfo(fileURL().toLocalFile()).completeBaseName();
    FilePanelInterface::SaveOptions options = FilePanelInterface::saveOptionsForTitle(title, QStringLiteral("md"));
    // Markdown under another of its names keeps that name.
    options.allowedFileTypes = {QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("txt")};
    options.directory = folderForFilePanels();
    QPointer<KPLDocument> self(this);
    panel->runSavePanel(documentWindow(), options, [self, done](const QString &path) {
        if (!self || path.isEmpty()) {
            if (done) {
                done(false);
            }
            return;
        }
        const QString target =
            FilePanelInterface::pathWithAllowedExtension(path, {QStringLiteral("md"), QStringLiteral("markdown"),
                                                                QStringLiteral("txt")});
        // The user chose the file (and agreed to replace one that is there): even the path of a
        // deleted file is written. A question on the way answers later.
        self->m_isUserSave = true;
        self->saveToURL(QUrl::fromLocalFile(target), markdownTypeName(), SaveAsOperation,
                        [self, done, target](bool ok, const QString &) {
                            // The file saved under its new name is one the user will look for in
                            // Open Recent.
                            AppDelegate *app = self ? self->appDelegate() : nullptr;
                            if (ok && app && app->sharedServices()->documentController()) {
                                app->sharedServices()->documentController()->noteNewRecentDocumentURL(
                                    QUrl::fromLocalFile(target));
                            }
                            if (done) {
                                done(ok);
                            }
                        });
        if (self) {
            self->m_isUserSave = false;
        }
    });
}

bool KPLDocument::wouldLoseTextOnClose()
{
    if (fileURL().isEmpty()) {
        return isDocumentEdited() && !textStorageRawString().isEmpty();
    }
    if (isDocumentEdited()
        && (m_outside->isQuestionPending() || m_outside->stillUnanswered() || isUnlistedLibraryDocument())) {
        return true;
    }
    if (isFileDeleted()) {
        m_outside->followMovedFile();
    }
    if (!isFileDeleted()) {
        return false;
    }
    if (isDocumentEdited()) {
        return true;
    }
    // A library article's text goes with the library's own deletion (Empty Trash); a file deleted
    // from outside leaves its only copy in this tab.
    return !isLibraryDocument() && !m_deletedTextLetGo && !textStorageRawString().isEmpty();
}

void KPLDocument::letTextGo()
{
    m_deletedTextLetGo = true;
    updateChangeCount(ChangeCleared);
    emit unsavedTextStateChanged();
}

void KPLDocument::saveBeforeClosing(std::function<void(bool saved)> done)
{
    if (fileURL().isEmpty() || (isFileDeleted() && !isLibraryDocument()) || isUnlistedLibraryDocument()) {
        runSaveAsPanel(std::move(done));
        return;
    }
    if (m_outside->stillUnanswered()) {
        const bool saved = m_outside->answerBeforeClosing();
        if (done) {
            done(saved);
        }
        return;
    }
    m_isUserSave = true;
    saveToURL(fileURL(), fileType().isEmpty() ? markdownTypeName() : fileType(), SaveOperation,
              [done](bool ok, const QString &) {
                  if (done) {
                      done(ok);
                  }
              });
    m_isUserSave = false;
}

void KPLDocument::saveCurrentDocument()
{
    // After the user refused to overwrite an unreadable file, only an explicit save asks again.
    if (fileURL().isEmpty() || !hasUnautosavedChanges() || m_lossyRefused) {
        return;
    }
    saveToURL(fileURL(), fileType().isEmpty() ? markdownTypeName() : fileType(), SaveOperation, nullptr);
}

// ---- Window controllers and restoration -----------------------------------------------------------

void KPLDocument::makeWindowControllers()
{
    if (windowControllers().isEmpty()) {
        makeWindowController();
    }
}

QObject *KPLDocument::makeWindowController()
{
    AppDelegate *app = appDelegate();
    QObject *controller = app ? app->higherLibraryMakers()->makeMainWindowController(isLibraryDocument()) : nullptr;
    if (!controller) {
        return nullptr;
    }
    if (isLibraryDocument()) {
        if (auto *library = dynamic_cast<KPLLibraryWindowControllerInterface *>(controller)) {
            library->setLibraryURL(m_libraryURL);
        }
    }
    addWindowController(controller);
    return controller;
}

QVariantMap KPLDocument::encodeRestorableState() const
{
    if (!m_libraryURL.isEmpty() && m_libraryDocumentUUID > 9999) {
        return QVariantMap{{QStringLiteral("libURL"), m_libraryURL},
                           {QStringLiteral("libDocUUID"), m_libraryDocumentUUID}};
    }
    return Document::encodeRestorableState();
}

void KPLDocument::restoreDocumentWindowWithIdentifier(const QString &identifier, const QVariantMap &state,
                                                      RestoreCompletion completion)
{
    const QVariant libURL = state.value(QStringLiteral("libURL"));
    if (libURL.isValid()) {
        setLibraryURL(libURL.toUrl());
        setLibraryDocumentUUID(state.value(QStringLiteral("libDocUUID")).toLongLong());
    }
    Document::restoreDocumentWindowWithIdentifier(identifier, state, std::move(completion));
}

QWidget *KPLDocument::documentWindow() const
{
    const QList<QObject *> controllers = windowControllers();
    if (controllers.isEmpty()) {
        return nullptr;
    }
    if (auto *widget = qobject_cast<QWidget *>(controllers.first())) {
        return widget->window();
    }
    return qobject_cast<QWidget *>(controllers.first()->parent());
}

// ---- Renaming ---------------------------------------------------------------------------------------

void KPLDocument::selectedFilenameNoExtWithTextField(QLineEdit *field)
{
    const QString text = field->text();
    const QString extension = pathExtension(text);
    if (extension.size() > 1) {
        field->setSelection(0, int(text.size() - extension.size() - 1));
    }
}

QString KPLDocument::renameCandidateName(const QString &folder, const QString &typed)
{
    QString extension = pathExtension(typed);
    QString base = typed;
    if (extension.isEmpty()) {
        extension = QStringLiteral(".md");
    } else {
        base.chop(extension.size() + 1);
        extension.prepend(QLatin1Char('.'));
    }
    const QDir dir(folder);
    auto taken = [&dir](const QString &name) {
        const QFileInfo info(dir.filePath(name));
        return info.exists() || info.isSymLink();
    };
    QString candidate = base + extension;
    for (qint64 n = 1; taken(candidate); ++n) {
        candidate = QStringLiteral("%1-%2%3").arg(base).arg(n).arg(extension);
    }
    return candidate;
}

bool KPLDocument::renameDocumentToName(const QString &typed)
{
    if (fileURL().isEmpty()) {
        return false;
    }
    const QFileInfo current(fileURL().toLocalFile());
    const QString oldName = current.fileName();
    const QString name = typed.isEmpty() ? oldName : typed;
    if (name == oldName) {
        return false;
    }
    auto showError = [this](const QString &message) {
        if (AppDelegate *app = appDelegate()) {
            app->showAlertWithTitle(KPLLocalizedString(QStringLiteral("Error:")), message, documentWindow(), nullptr);
        } else {
            presentError(message);
        }
    };
    // A name, not a path: the document stays in its folder.
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")) {
        showError(KPLLocalizedString(QStringLiteral("A document name can't contain “/”.")));
        return false;
    }
    const QString folder = current.absolutePath();
    const QString newPath = QDir(folder).filePath(renameCandidateName(folder, name));
    bool moved = false;
    moveToURL(QUrl::fromLocalFile(newPath), [&](bool ok, const QString &error) {
        moved = ok;
        if (!ok) {
            showError(error);
        }
    });
    if (moved) {
        const QVariantMap info{{QStringLiteral("path"), newPath}};
        NotificationCenter::defaultCenter().post(kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification,
                                                 nullptr, info);
        NotificationCenter::defaultCenter().post(kKPLExternalTabsControlRearrageDataNotification, nullptr, info);
    }
    return moved;
}

void KPLDocument::renameDocument(QObject *)
{
    if (fileURL().isEmpty()) {
        return;
    }
    const QString oldName = QFileInfo(fileURL().toLocalFile()).fileName();
    auto *dialog = new QDialog(documentWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(documentWindow() ? Qt::WindowModal : Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(dialog);
    auto *message = new QLabel(KPLLocalizedString(QStringLiteral("Rename the Document: %@")).replace(QStringLiteral("%@"), oldName), dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setTextFormat(Qt::PlainText);
    auto *info = new QLabel(KPLLocalizedString(QStringLiteral("Please enter the new Document name, the default extension is: %@"))
                                .replace(QStringLiteral("%@"), QStringLiteral(".md")),
                            dialog);
    info->setTextFormat(Qt::PlainText);
    auto *field = new QLineEdit(oldName, dialog);
    field->setFixedSize(300, 24);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(KPLLocalizedTitle(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    buttons->addButton(KPLLocalizedTitle(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    layout->addWidget(message);
    layout->addWidget(info);
    layout->addWidget(field);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QPointer<KPLDocument> self(this);
    connect(dialog, &QDialog::accepted, this, [self, field] {
        if (self) {
            self->renameDocumentToName(field->text());
        }
    });
    QTimer::singleShot(100, field, [field] { selectedFilenameNoExtWithTextField(field); });
    field->setFocus();
    dialog->open();
}

// ---- Reverting and menu validation -----------------------------------------------------------------

bool KPLDocument::revertToContentsOfURL(const QUrl &url, const QString &type, QString *error)
{
    const bool ok = Document::revertToContentsOfURL(url, type, error);
    if (ok) {
        if (const std::optional<QFont> font = MyPreferences::sharedInstance()->editorFont()) {
            textStorage()->setDefaultFont(*font);
        }
    }
    highlightAllDocumentWindowControllers();
    if (ok) {
        // The panes show the saved text everywhere they show the text (preview, outline, title).
        emit textReloadedFromFile();
    }
    return ok;
}

bool KPLDocument::hasChangesToRevert() const
{
    return fileURL().isLocalFile() && isDocumentEdited();
}

void KPLDocument::revertDocumentToSaved(QObject *sender)
{
    if (!hasChangesToRevert()) {
        return;
    }
    // Reading the file again drops the edits for good (Undo can't bring them back): the user
    // confirms first. Without anybody to ask, nothing is dropped.
    AppDelegate *app = appDelegate();
    if (!app) {
        return;
    }
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    alert.messageText = KPLLocalizedString(QStringLiteral("Revert to the saved version?"));
    alert.informativeText = KPLLocalizedString(QStringLiteral("Your changes since it was saved will be lost."));
    alert.buttons = {KPLLocalizedString(QStringLiteral("Revert")), KPLLocalizedString(QStringLiteral("Cancel"))};
    QPointer<KPLDocument> self(this);
    QPointer<QObject> guardedSender(sender);
    app->sharedServices()->alertPresenter()->showSheet(alert, documentWindow(), [self, guardedSender](int button) {
        if (!self || button != 0 || !self->fileURL().isLocalFile()) {
            return;
        }
        self->Document::revertDocumentToSaved(guardedSender);
        const QList<KPLBaseWindowControllerInterface *> controllers = self->documentWindowControllers();
        if (!controllers.isEmpty()) {
            controllers.first()->parseAllTextHihlightNow();
        }
    });
}

bool KPLDocument::validateUserInterfaceAction(const QString &selector)
{
    static const QStringList refusedForLibrary{QStringLiteral("moveDocument:"), QStringLiteral("saveDocumentAs:"),
                                               QStringLiteral("duplicateDocument:"), QStringLiteral("renameDocument:")};
    if (selector == QLatin1String("revertDocumentToSaved:")) {
        return hasChangesToRevert();
    }
    return !(isLibraryDocument() && refusedForLibrary.contains(selector));
}

bool KPLDocument::validateUserInterfaceItem(QAction *item)
{
    if (!item) {
        return true;
    }
    const QVariant selector = item->property("selector");
    return validateUserInterfaceAction(selector.isValid() ? selector.toString() : item->objectName());
}

void KPLDocument::presentError(const QString &message)
{
    if (AppDelegate *app = appDelegate()) {
        app->showErrorAlertWithMessage(message, documentWindow());
    } else {
        Document::presentError(message);
    }
}

void KPLDocument::highlightAllDocumentWindowControllers()
{
    for (KPLBaseWindowControllerInterface *controller : documentWindowControllers()) {
        controller->parseAllTextHihlightNow();
    }
}

// ---- Services for other parts -----------------------------------------------------------------------

QUrl KPLDocument::mediaSaveURL(QString *folderName, int *folderType)
{
    AppDelegate *app = appDelegate();
    if (isLibraryDocument()) {
        if (folderName) {
            *folderName = QStringLiteral("media");
        }
        return app ? app->libraryModeDocsURLByLibURL(m_libraryURL) : QUrl();
    }
    if (!isExternalInnerDocument()) {
        return QUrl();
    }
    KPLExternalSourceItem *source = externalCateroryItem() ? externalCateroryItem()->rootSource() : nullptr;
    KPLExternalSettingData *settings = source ? source->settingData() : nullptr;
    if (!settings) {
        return QUrl();
    }
    if (folderName && !settings->mediaFloder().isEmpty()) {
        *folderName = settings->mediaFloder();
    }
    if (folderType) {
        *folderType = int(settings->folderType());
    }
    if (settings->folderType() == 11) {
        return settings->externalFolderURL();
    }
    if (settings->folderType() == 10) {
        return QUrl::fromLocalFile(QFileInfo(fileURL().toLocalFile()).absolutePath());
    }
    return QUrl();
}

bool KPLDocument::checkDocumentIsAutoUploadImages(KPLImagesUploadServiceItemPtr *item)
{
    if (isLibraryDocument()) {
        return false;
    }
    QString wantedKey;
    if (isExternalInnerDocument()) {
        KPLExternalSourceItem *source = externalCateroryItem() ? externalCateroryItem()->rootSource() : nullptr;
        KPLExternalSettingData *settings = source ? source->settingData() : nullptr;
        if (!settings || !settings->autoUploadInsertedImage()) {
            return false;
        }
        wantedKey = settings->autoUploadInsertedImageKey();
    }
    AppDelegate *app = appDelegate();
    KPLImagesUploadServiceManager *manager = app ? app->imagesUploadServiceManager() : nullptr;
    const QList<KPLImagesUploadServiceItemPtr> services =
        manager ? manager->serviceItems() : QList<KPLImagesUploadServiceItemPtr>();
    KPLImagesUploadServiceItemPtr chosen;
    if (!wantedKey.isEmpty()) {
        for (const auto &service : services) {
            if (service && service->itemKey() == wantedKey) {
                chosen = service;
                break;
            }
        }
    }
    if (!chosen && !services.isEmpty()) {
        chosen = services.first();
    }
    if (item) {
        *item = chosen;
    }
    return true;
}

QStringList KPLDocument::libraryDocumentCats()
{
    AppDelegate *app = appDelegate();
    std::shared_ptr<KPLDBManager> manager = app ? app->libraryModeDBManagerByURL(m_libraryURL) : nullptr;
    if (!manager) {
        return {};
    }
    return manager->dicArticleCatsMaps().value(m_libraryDocumentUUID).names;
}

QStringList KPLDocument::libraryDocumentTags()
{
    AppDelegate *app = appDelegate();
    std::shared_ptr<KPLDBManager> manager = app ? app->libraryModeDBManagerByURL(m_libraryURL) : nullptr;
    if (!manager) {
        return {};
    }
    return manager->articleTagsNamesByArticleUUID(m_libraryDocumentUUID);
}

QDateTime KPLDocument::documentCreateDate()
{
    if (isLibraryDocument()) {
        AppDelegate *app = appDelegate();
        if (std::shared_ptr<KPLDBManager> manager = app ? app->libraryModeDBManagerByURL(m_libraryURL) : nullptr) {
            if (std::optional<KPLDBArticle> article = manager->itemDBArticleWithUUID(m_libraryDocumentUUID)) {
                return QDateTime::fromSecsSinceEpoch(article->dateArt());
            }
        }
    }
    const QFileInfo info(fileURL().toLocalFile());
    if (!fileURL().isEmpty() && info.exists()) {
        const QDateTime birth = info.birthTime();
        return birth.isValid() ? birth : info.lastModified();
    }
    return QDateTime::currentDateTime();
}

QDateTime KPLDocument::documentLastModifDate()
{
    const QFileInfo info(fileURL().toLocalFile());
    if (!fileURL().isEmpty() && info.exists()) {
        return info.lastModified();
    }
    return QDateTime::currentDateTime();
}

QString KPLDocument::documentTitleRemoveMark()
{
    if (isLibraryDocument()) {
        const QString text = documentPureMarkdownString();
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        const QString title = StringExt::documentTitleRemoveMark(end < 0 ? text : text.left(end));
        return title.isEmpty() ? KPLLocalizedString(QStringLiteral("Untitled")) : title;
    }
    if (!fileURL().isEmpty()) {
        return QFileInfo(fileURL().toLocalFile()).completeBaseName();
    }
    return QStringLiteral("");
}

// ---- Pages --------------------------------------------------------------------------------------------

namespace {

QString localFolderPath(const QUrl &url)
{
    if (url.isEmpty() || !url.isLocalFile()) {
        return {};
    }
    return QDir::cleanPath(url.toLocalFile());
}

} // namespace

QUrl KPLDocument::previewMarkdownBaseURL()
{
    QString folder = localFolderPath(mediaSaveURL(nullptr, nullptr));
    if (folder.isEmpty()) {
        const QString file = localFolderPath(fileURL());
        if (!file.isEmpty()) {
            folder = QFileInfo(file).absolutePath();
        }
    }
    if (folder.isEmpty()) {
        AppDelegate *app = appDelegate();
        folder = localFolderPath(app ? app->libraryModeDocsURLByLibURL(m_libraryURL) : QUrl());
    }
    if (folder.isEmpty()) {
        return {};
    }
    return QUrl::fromLocalFile(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

KPLDocumentPageSnapshot KPLDocument::pageSnapshot(bool darkPreview)
{
    AppDelegate *app = appDelegate();
    KPLDocumentPageSnapshot s;
    QString mediaFloder;
    int floderType = 0;
    s.imageBaseFolder = localFolderPath(mediaSaveURL(&mediaFloder, &floderType));
    s.floderType = floderType;
    if (floderType == 10 || floderType == 11) {
        s.externalNewlinesToBR = externalFolderNewlinesToBR();
    }
    s.baseFolder = localFolderPath(previewMarkdownBaseURL());
    if (isLibraryDocument()) {
        s.documentRoot = localFolderPath(app ? app->libraryModeDocsURLByLibURL(m_libraryURL) : QUrl());
    } else if (isExternalInnerDocument()) {
        s.documentRoot = localFolderPath(externalFolderURL());
    }
    if (s.documentRoot.isEmpty()) {
        const QString file = localFolderPath(fileURL());
        if (!file.isEmpty()) {
            s.documentRoot = QFileInfo(file).absolutePath();
        }
    }
    s.userStyleSheetFolder = localFolderPath(app ? app->applicationThemesDirectoryPreviewCSS() : QUrl());
    s.darkPreview = darkPreview;
    return s;
}

QString KPLDocument::makeHTMLWithString(const QString &string, const QString &title, KPLMarkdownToHTMLInfo *info,
                                        bool isShowCode, bool isEvernote, bool isPreview)
{
    return KPLDocumentPageBuilder::makeHTML(pageSnapshot(), string, title, info, isShowCode, isEvernote, isPreview);
}

QString KPLDocument::makeHTMLWithString(const QString &string, const QString &title, KPLMarkdownToHTMLInfo *info,
                                        bool isShowCode, bool isPreview)
{
    return makeHTMLWithString(string, title, info, isShowCode, false, isPreview);
}

QString KPLDocument::makePreviewHTMLStringWithMarkdown(const QString &markdown, const QString &titleString,
                                                       KPLMarkdownToHTMLInfo *info, bool isShowCode)
{
    return makeHTMLWithString(markdown, titleString, info, isShowCode, false, true);
}

QString KPLDocument::evernotePreviewTemplateHtmlWithString(const QString &string, KPLMarkdownToHTMLInfo *info)
{
    return makeHTMLWithString(string, QString(), info, false, true, false);
}

QString KPLDocument::markdownPreviewHtml()
{
    return m_pageBuilder->markdownPreviewHtml(textStorageString(), pageSnapshot());
}

void KPLDocument::markdownPreviewPageAsync(const KPLDocumentPageSnapshot &snapshot,
                                           std::function<void(const std::shared_ptr<const PreviewPage> &page)> done)
{
    m_pageBuilder->markdownPreviewPageAsync(textSnapshot(), snapshot, std::move(done));
}

void KPLDocument::markdownPreviewHtmlAsync(const KPLDocumentPageSnapshot &snapshot,
                                           std::function<void(const QString &html)> done)
{
    m_pageBuilder->markdownPreviewHtmlAsync(textSnapshot(), snapshot, std::move(done));
}

QUrl KPLDocument::externalFolderURL()
{
    if (!isExternalInnerDocument() || !externalCateroryItem()) {
        return QUrl();
    }
    KPLExternalSourceItem *source = externalCateroryItem()->rootSource();
    return source ? source->realURL() : QUrl::fromLocalFile(externalCateroryItem()->fullPath());
}

unsigned int KPLDocument::externalFolderNewlinesToBR()
{
    if (!isExternalInnerDocument() || !externalCateroryItem()) {
        return 0;
    }
    KPLExternalSourceItem *source = externalCateroryItem()->rootSource();
    KPLExternalSettingData *settings = source ? source->settingData() : nullptr;
    return settings ? unsigned(settings->newlinesToBR()) : 0;
}

