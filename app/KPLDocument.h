#pragma once

#include "app/KPLBaseWindowControllerInterface.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "upload/core/KPLImagesUploadServiceItem.h"
#include "platform/Document.h"
#include "platform/TextEncoding.h"
#include "platform/TextSnapshot.h"
#include "render/KPLDocumentPageBuilder.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppDelegate;
class KPLDocumentOutsideChanges;
class KPLMarkdownToHTMLInfo;
class PreviewPage;
class KPLBaseTreeItem;
class QLineEdit;
class QTextDocument;
class QTimer;
class QWidget;

// Posted after a document that is not a library document was saved, autosaves and failed saves
// included (object none, user info {"doc": the document as a QObject *}); the editor area
// refreshes its tab titles and paths.
inline const QString kKPLExternalTabsControlRearrageDataNotification =
    QStringLiteral("kKPLExternalTabsControlRearrageDataNotification");
// Posted when the user is asked about a document that may not be the tab shown (object none, user
// info {"doc": the document as a QObject *}): the editor area holding its tab shows it and brings
// its window forward.
inline const QString kKPLDocumentWantsToBeShownNotification = QStringLiteral("kKPLDocumentWantsToBeShownNotification");

// The model behind every editor tab: one Markdown file, its text, the encoding it was read in and
// what kind of document it is (library document, external document, quick note, plain or
// untitled), decided from its file.
//
// Reading detects the encoding (byte-order mark, strict UTF-8, then ICU's detector) and keeps it
// with the file's line-end convention, so a file saved unchanged keeps its bytes. Text that the
// encoding can't hold is saved as UTF-8 and the user is told once. A file that no encoding reads
// exactly is opened with replacement characters, and the first save over it asks first.
//
// Main thread only.
class KPLDocument : public Document
{
    Q_OBJECT
public:
    explicit KPLDocument(QObject *parent = nullptr);
    ~KPLDocument() override;

    // The type name documents are saved under.
    static QString markdownTypeName() { return QStringLiteral("Markdown"); }
    bool autosavesInPlace() const override { return true; }
    static bool usesUbiquitousStorage() { return false; }
    static bool fileNameExtensionWasHiddenInLastRunSavePanel() { return false; }

    // ---- Fields ----
    TextEncoding documentStringEncoding() const { return m_documentStringEncoding; }
    void setDocumentStringEncoding(const TextEncoding &encoding) { m_documentStringEncoding = encoding; }
    // False after reading a file that no encoding reads exactly (until a save over it is confirmed).
    bool isReadLosslessly() const { return m_readLosslessly; }

    // The preview page lives in the document's page builder, which guards it for workers.
    bool isReRenderMarkdownPreviewHtml() const { return pageBuilder()->isReRenderMarkdownPreviewHtml(); }
    void setIsReRenderMarkdownPreviewHtml(bool v) { pageBuilder()->setIsReRenderMarkdownPreviewHtml(v); }
    bool isQuickNoteDocument() const { return m_isQuickNoteDocument; }
    void setIsQuickNoteDocument(bool v) { m_isQuickNoteDocument = v; }
    // The preview asset folder among the program's resources; computed once.
    QString previewAssetFullPath();
    // The builder of this document's pages (preview, export, Evernote), which keeps the preview
    // page. The document hands it the text and a snapshot of itself (`pageSnapshot`).
    KPLDocumentPageBuilder *pageBuilder() const;
    // The document's text; created empty on first access. Every editor view edits this object.
    QTextDocument *textStorage();
    // Edits of the text storage made between these calls (inline images placed by the editor)
    // leave the document's change count and preview alone. They nest.
    void beginStorageOnlyEdit() { ++m_storageOnlyEdits; }
    void endStorageOnlyEdit() { --m_storageOnlyEdits; }
    QUrl libraryURL() const { return m_libraryURL; }
    void setLibraryURL(const QUrl &url) { m_libraryURL = url; }
    qint64 libraryDocumentUUID() const { return m_libraryDocumentUUID; }
    void setLibraryDocumentUUID(qint64 uuid) { m_libraryDocumentUUID = uuid; }
    // The external folder that holds the file, as found by `isExternalInnerDocument`.
    KPLExternalCategoryItem *externalCateroryItem() const;
    QTimer *timerAutoSaveDocuemntTimer() const { return m_timerAutoSaveDocuemntTimer; }

    // ---- Kind ----
    // True when `libraryURL` is set and the id is above 9999; cached in the field of that name.
    bool isLibraryDocument();
    bool isLibraryDocumentCached() const { return m_isLibraryDocument; }
    // The folder a file dialog about this document starts in: its file's folder; none for a
    // library document (that folder is the library's own) or a document without a file.
    QString folderForFilePanels();
    // True when the file lies in one of the external folders of the application delegate's
    // external tree; sets `externalCateroryItem`.
    bool isExternalInnerDocument();
    // The line-break rule: the global setting, overridden by the external folder's settings.
    bool isMarkdownNewlineToBR();
    // Fills `libraryURL` and `libraryDocumentUUID` when the file is <lib>/docs/<id>.md of a known
    // library (id above 99999).
    void checkDocumentIsInLibrary();

    // The document's window controllers, first one first.
    QList<KPLBaseWindowControllerInterface *> documentWindowControllers() const;

    // ---- Reading and writing ----
    bool readFromURL(const QUrl &url, const QString &type, QString *error) override;
    std::optional<QByteArray> dataOfType(const QString &type, QString *error) override;
    void saveToURL(const QUrl &url, const QString &type, SaveOperationType operation,
                   SaveCompletion completion) override;
    // Saves now when there is a file with changes not yet autosaved.
    void saveCurrentDocument();
    // The user's Save command: the one save that writes a file again after it was deleted. A
    // document without a file asks where to save it first (Save As).
    using Document::saveDocument;
    Q_INVOKABLE void saveDocument(QObject *sender);
    // The user's Save As command: a save panel proposing the document's name with ".md"; the
    // chosen file becomes the document's file.
    Q_INVOKABLE void saveDocumentAs(QObject *sender);
    // Runs the save panel of Save As; `done` (optional) gets whether the document was written.
    void runSaveAsPanel(std::function<void(bool saved)> done);
    // Closing this document's tab or window, or quitting, would lose text: an untitled document
    // with text of its own, one whose file was deleted under its edits, a document outside the
    // library whose file was deleted while it is open (the tab holds the only copy of its text),
    // edits not saved because another program changed the file and the question about it is not
    // answered, or edits of a library document that the library no longer lists.
    bool wouldLoseTextOnClose();
    // The last save of the text to the document's file (the user's Save, an autosave, Save As)
    // did not write it: the disk is full, the file can't be written, or the save was held back.
    // Cleared by the next save that writes it, and whenever the text matches its file again.
    bool isLastSaveFailed() const { return m_lastSaveFailed; }
    // The user let the text go ("Don't Save", or the file moved to the Trash on purpose): its
    // edits are dropped and a deleted file's text is not asked about again until it changes.
    void letTextGo();
    // Saves before closing: Save As for an untitled document, for a deleted file outside the
    // library and for a library document the library no longer lists, the user's Save (which
    // writes the file again) for another library document. `done` gets whether the text is now in
    // a file.
    void saveBeforeClosing(std::function<void(bool saved)> done);
    // A library document (not a quick note) whose article the library's database says it does not
    // have (deleted for good): no save writes its file. False when the database can't be asked.
    bool isUnlistedLibraryDocument();
    // The document was read from or written to its file, and nothing is at that path any more
    // (the file, or a folder above it, was deleted). Saves other than the user's own then leave
    // the path alone and the window is told once.
    bool isFileDeleted() const;

    // ---- Changes made outside ----
    // The file is watched while the document has it. When it holds other bytes than the document
    // last read or wrote: a document without unsaved edits shows the file's text (`reloadFromFile`);
    // one with edits asks whether to reload or keep its text. Saving over such a file asks the
    // same first; a save also looks once more right before the file is replaced, and when the
    // file changed meanwhile it leaves it alone and asks. The document's own saves are never taken
    // for outside changes.
    //
    // "Reload" shows the file's text (Undo brings the edits back; an undo past the reload is then
    // Keep Mine). "Keep Mine" first keeps a copy of the other version (in the desktop Trash, or,
    // when the Trash can't take it, beside the file), then saves the text through the path (a link
    // stays a link, the file keeps its mode) and says where the other version is. A file grown
    // past the size any document may have is not read: the tab stays as it is and the user is
    // told. Closing the question (Escape) decides nothing: the file stays as it is and the edits stay in the tab, which shows
    // that they are not saved; automatic saves (the autosave, leaving a tab, quitting) then write
    // nothing, and the question comes back at the user's next Save or when the tab, its window or
    // the program is closed.
    //
    // A file that left its path is looked for: renamed in its folder, under a renamed folder above
    // it (any folder for a file opened alone), or moved within its external folder (the folders its watcher saw change). Found with the
    // bytes the document knows, it becomes the document's file (the tab follows it) and nothing is
    // written under the old name. A document of an external folder waits a moment before it takes
    // its file for deleted.
    void checkFileChangedOnDisk();
    // Reads the file again into the text as one undoable edit of the part that differs, so the
    // views keep their carets and scroll positions wherever the text allows; the document then
    // matches its file. False (nothing changes) when the file can't be read.
    bool reloadFromFile();
    // The "Reload" / "Keep Mine" question is open.
    bool isOutsideChangeQuestionPending() const;
    // The question was closed without an answer (and the file differed when last looked at): the
    // edits are not saved until it is answered.
    bool isOutsideChangeUnanswered() const;
    // Closing the document with the question unanswered: shows its tab and asks it again, as an
    // application-modal alert with "Reload", "Keep Mine" and "Cancel". True when it may close (the
    // text was saved, the other version kept); Reload shows the file's text and keeps the tab.
    bool answerOutsideChangeBeforeClosing();
    // Looks for the file after it left its path (see above), in its folder, under renamed folders
    // above it and among the entries of `movedInto`; true when the document now has it.
    bool followMovedFile(const QStringList &movedInto = {});
    // The name a kept version of `fileName` gets beside it in `folder`: "<base> (other version).<ext>",
    // numbered when taken.
    static QString otherVersionName(const QString &folder, const QString &fileName);
    // Replaces the part of `storage` (whose text is `current`) that differs from `text` in one
    // edit; attachment characters of `current` outside that part stay. False when nothing differs.
    static bool replaceChangedText(QTextDocument *storage, const QString &current, const QString &text);
    // The longest paragraph (line) of `text` that the change from `current` touches: what the
    // text view lays out again when it shows `text`. 0 when nothing differs.
    static qsizetype longestChangedParagraph(const QString &current, const QString &text);

    // ---- Window controllers and restoration ----
    // The document's window, made when it has none.
    void makeWindowControllers() override;
    // One more main window of the document's kind (a library window of its library), made and
    // added to its window controllers whatever windows it has; null when none could be made.
    QObject *makeWindowController();
    // A library document keeps only {"libURL", "libDocUUID"}; others the base state.
    QVariantMap encodeRestorableState() const override;
    void restoreDocumentWindowWithIdentifier(const QString &identifier, const QVariantMap &state,
                                             RestoreCompletion completion) override;
    // The window of the first window controller (for sheets).
    QWidget *documentWindow() const;

    // ---- Renaming, reverting, menu validation ----
    // File > Rename...: the rename sheet (the base's rename for a document without a file).
    Q_INVOKABLE void renameDocument(QObject *sender = nullptr);
    // What the rename sheet's OK does with the typed text: picks a free name in the file's folder
    // and moves the file there. False when nothing was moved.
    bool renameDocumentToName(const QString &typed);
    // The name a rename to `typed` moves to: ".md" is added when `typed` has no extension, and a
    // taken name gets "-1", "-2", ... before its extension.
    static QString renameCandidateName(const QString &folder, const QString &typed);
    // Selects the name without its extension in the field.
    static void selectedFilenameNoExtWithTextField(QLineEdit *field);
    bool revertToContentsOfURL(const QUrl &url, const QString &type, QString *error) override;
    // File > Revert to Saved: after the user confirmed it ("Revert" / "Cancel"; Escape cancels),
    // the text is read again from the file and every pane shows it. Nothing without edits.
    Q_INVOKABLE void revertDocumentToSaved(QObject *sender = nullptr) override;
    // The text has edits its file does not hold (Revert to Saved has something to do).
    bool hasChangesToRevert() const;
    // The File menu's document items: those a library document refuses are disabled for it, and
    // Revert to Saved while there is nothing to revert.
    Q_INVOKABLE bool validateUserInterfaceItem(QAction *item) override;
    // The same decision by action name ("moveDocument:").
    bool validateUserInterfaceAction(const QString &selector);
    void presentError(const QString &message) override;

    // ---- Services for other parts ----
    AppDelegate *appDelegate() const;
    // The base folder of the document's images; `folderName` and `folderType` are filled as
    // described for library and external documents.
    QUrl mediaSaveURL(QString *folderName, int *folderType);
    // Whether pasted images are uploaded at once, and to which account.
    bool checkDocumentIsAutoUploadImages(KPLImagesUploadServiceItemPtr *item);
    QStringList libraryDocumentCats();
    QStringList libraryDocumentTags();
    QDateTime documentCreateDate();
    QDateTime documentLastModifDate();
    QString documentTitleRemoveMark();
    // The text without attachment characters (U+FFFC), lines ending in "\n".
    QString documentPureMarkdownString();
    static QString removeUnkownCharWithString(const QString &string);
    static QString fetchRealImgPath(const QString &path);
    void highlightAllDocumentWindowControllers();

    // The local files a library document's text links outside its own media folder: link targets
    // relative to <lib>/docs whose canonical file lies inside <lib>/docs, in text order.
    static QStringList otherMediaLinks(const QString &text, const QString &docsPath, qint64 uuid);

    // ---- Pages (main thread) ----
    // What a page of this document needs, taken now (the page builder never reads the document):
    // the image base folder and its folder type, the external folder's line-break rule, the base
    // folder (`previewMarkdownBaseURL`), the folder local images may come from (the library's docs
    // folder, the external folder, else the file's folder) and the user's preview style sheets.
    // `darkPreview` for a live preview in dark appearance.
    KPLDocumentPageSnapshot pageSnapshot(bool darkPreview = false);
    // The base URL against which the document's pages resolve relative links: the image base
    // folder, else the folder of the document's file, else the docs folder of its library (the
    // main library when it has none). Empty when there is none of these.
    QUrl previewMarkdownBaseURL();
    // A page built from `string` (Markdown, or a body already rendered when `info` is given) for
    // this document, as KPLDocumentPageBuilder::makeHTML builds it.
    QString makeHTMLWithString(const QString &string, const QString &title, KPLMarkdownToHTMLInfo *info,
                               bool isShowCode, bool isEvernote, bool isPreview);
    QString makeHTMLWithString(const QString &string, const QString &title, KPLMarkdownToHTMLInfo *info,
                               bool isShowCode, bool isPreview);
    QString makePreviewHTMLStringWithMarkdown(const QString &markdown, const QString &titleString,
                                              KPLMarkdownToHTMLInfo *info, bool isShowCode);
    QString evernotePreviewTemplateHtmlWithString(const QString &string, KPLMarkdownToHTMLInfo *info);
    // The cached preview page, built first from the text when it is stale or absent.
    QString markdownPreviewHtml();
    // The preview page built on a worker from the text as it is now and `snapshot` (this
    // document's `pageSnapshot`): `done` runs on the main thread with it, unless a later request's
    // page came first (KPLDocumentPageBuilder::markdownPreviewPageAsync).
    void markdownPreviewPageAsync(const KPLDocumentPageSnapshot &snapshot,
                                  std::function<void(const std::shared_ptr<const PreviewPage> &page)> done);
    // The same for the light appearance, as the page's HTML.
    void markdownPreviewHtmlAsync(const KPLDocumentPageSnapshot &snapshot, std::function<void(const QString &html)> done);
    // The text storage's string (attachment characters included), lines ending in "\n".
    QString textStorageString() const;
    // The same copied as cheaply as can be: paragraphs may still be joined by U+2029.
    QString textStorageRawString() const;
    // The text storage's raw text as it is now, as shared pieces that cost nothing to take however
    // long the text (TextStorageMirror); a worker joins them.
    TextSnapshot textSnapshot();
    // The external folder's own URL; empty for a document outside the external folders.
    QUrl externalFolderURL();
    // The external folder's `newlinesToBR`; 0 without settings.
    unsigned int externalFolderNewlinesToBR();

signals:
    // The text was read again from the file: it changed outside, or the user reverted to it.
    void textReloadedFromFile();
    // The file was found under another path after another program renamed or moved it.
    void fileFollowed(const QString &path);
    // Whether the text is in a file may have changed: a save ended, the file changed or went on
    // disk, or the text was let go.
    void unsavedTextStateChanged();
    // The open documents let it go (the document controller's removeDocument): it is deleted once
    // the event loop comes back. A view that shows its text takes another document now.
    void aboutToBeReleased();

private:
    friend class KPLDocumentOutsideChanges;
    void writeLibraryBookkeeping(const QString &text);
    void tellSavedAsUtf8(const TextEncoding &previous);
    void recordOpening();
    void setTextFromFile(const QString &text);
    void tellFileDeleted();
    void tellUnlisted(bool always);

    TextEncoding m_documentStringEncoding;
    bool m_readLosslessly = true;
    bool m_lossyQuestionPending = false;
    bool m_lossyRefused = false;
    bool m_isUserSave = false;
    bool m_lastSaveFailed = false;
    bool m_fileDeletedTold = false;
    bool m_deletedTextLetGo = false;
    bool m_unlistedTold = false;
    QString m_lineEnding = QStringLiteral("\n");
    bool m_isLibraryDocument = false;
    bool m_isMarkdownNewlineToBR = false;
    bool m_isExternalInnerDocument = false;
    KPLDocumentPageBuilder *m_pageBuilder = nullptr;
    KPLDocumentOutsideChanges *m_outside = nullptr;
    bool m_isQuickNoteDocument = false;
    QTextDocument *m_textStorage = nullptr;
    bool m_settingText = false;
    int m_storageOnlyEdits = 0;
    QUrl m_libraryURL;
    qint64 m_libraryDocumentUUID = 0;
    KPLExternalCategoryItemPtr m_externalCateroryItem;
    QTimer *m_timerAutoSaveDocuemntTimer = nullptr;
};
