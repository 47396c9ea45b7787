#pragma once

#include "app/AppDelegatePointer.h"
#include "platform/TextAttributes.h"
#include "platform/TextParagraphStyle.h"
#include "platform/TextRange.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AppDelegate;
class KPLDocument;
class KPLExternalCategoryItem;
class KPLImagesUploadServiceItem;
class QLabel;
class QNetworkAccessManager;
class KPLMDTextView;
class KPLHTMLPasteOperation;
class KPLMathChartPreviewCallback;
class KPLPictrueTextAttachment;
class KPLTableBuilderPreviewCallback;
class KPLTableBuilderWebView;
class KPLTextCheckingController;
class QMenu;
class QWebEngineView;
class QAction;
class QMimeData;
class TextDocumentLayout;

// Posted when an attachment was added to or taken from a saved document's text (object: none;
// "docURL": the document's file URL; "type": "quickNote" for a quick note's attachment).
inline const QString kKPLMDTextViewDidAddAttachmentNotification =
    QStringLiteral("kKPLMDTextViewDidAddAttachmentNotification");

// The type an image object is stored as: its extension and encoding.
enum KPLPictrueType {
    KPLPictrueTypeJPEG = 1, // "jpg"
    KPLPictrueTypePNG = 2,  // "png"
    KPLPictrueTypeGIF = 3,  // "gif", the bytes unchanged
};

// What the library's document list puts on a drag of its documents; the editor refuses it.
inline const QString kKPL_LIB_DOC_PASTEBOARD_TYPE = QStringLiteral("kKPL_LIB_DOC_PASTEBOARD_TYPE");

// The list type of a line.
enum KPLListItemType {
    KPLListItemTypeNone = 0,
    KPLListItemTypeOrdered = 1,
    KPLListItemTypeUnordered = 2,
};

// Decides on the key commands of a text view before the view carries them out itself.
class KPLMDTextViewDelegate
{
public:
    virtual ~KPLMDTextViewDelegate() = default;
    // `selector` is "insertNewline:", "insertTab:" or "deleteBackward:"; true when the delegate
    // handled it and the view must do nothing more.
    virtual bool textViewDoCommandBySelector(KPLMDTextView *textView, const QString &selector) = 0;
};

// The view in which a Markdown document is written. It edits the document's text storage (a
// QTextDocument shared by every view of the document; one visible view lays it out at a time)
// and lays it out with TextDocumentLayout, whose display attributes the highlighter sets.
//
// Coordinates of rectangles (`highlightLineRect`, line rectangles) are those of the view's
// content: the document's, before scrolling.
class KPLMDTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit KPLMDTextView(QWidget *parent = nullptr);
    ~KPLMDTextView() override;

    // The application delegate the maker handed over (the one of the run when none was).
    AppDelegate *appDelegate() const;
    void setAppDelegate(AppDelegate *app);
    // The owners of appDelegate(); empty without one.
    AppOwners owners() const { return AppOwners::of(appDelegate()); }

    // ---- Text ----
    // Makes the view edit `storage` (laid out by a layout of ours, installed first).
    void setTextStorage(QTextDocument *storage);
    QTextDocument *textStorage() const { return document(); }
    // The layout of the text storage while this view lays it out; null when another view took
    // it over.
    TextDocumentLayout *textLayout() const;
    // The text, lines ending in "\n", attachment characters (U+FFFC) included. Read once per
    // revision of the text and shared with every caller until the text changes.
    QString string() const;
    TextRange selectedRange() const;
    void setSelectedRange(const TextRange &range);
    // Moves the selection and leaves the view scrolled where it is.
    void setSelectedRangeInPlace(const TextRange &range);

    // ---- Document link ----
    // The assigned document when there is one, else the document of the window's controller.
    KPLDocument *theDoc() const;
    KPLDocument *assignDocument() const;
    void setAssignDocument(KPLDocument *document);
    // Asked of `theDoc` and remembered; the remembered answer while there is no document.
    bool isLibaryDocument();
    bool isExternalInnerDocument();
    // The external folder of the window's document; null without one.
    KPLExternalCategoryItem *externalCateroryItem() const;

    // ---- Geometry ----
    void setTextContainerInset(const QSizeF &inset);
    QSizeF textContainerInset() const { return m_inset; }
    // The part of the vertical inset that shows below the text only.
    void setTextContainerBottomHeight(double height);
    double textContainerBottomHeight() const { return m_bottomHeight; }
    QPointF textContainerOrigin() const;
    void setDefaultParagraphStyle(const TextParagraphStyle &style);
    TextParagraphStyle defaultParagraphStyle() const { return m_paragraphStyle; }
    // The visible part of the content.
    QRectF visibleRect() const;
    // The height of the content: the laid-out text with its insets, at least the visible height.
    double contentHeight() const;
    // The characters of the lines in the visible part; {0, 0} when nothing is laid out.
    TextRange theVisibleCharRange() const;
    // Scrolls the least needed to show the range's start (the lines landing in view are laid
    // out first, so estimates of far text do not leave it half hidden).
    void scrollRangeToVisible(const TextRange &range);
    // The line fragment (spacing included) that holds the caret position `position`.
    QRectF lineFragmentRect(int position) const;

    // ---- Current line, colours, font ----
    QRectF highlightLineRect() const { return m_highlightLineRect; }
    // Stores the rectangle and repaints where the old and the new one are.
    void setHighlightLineRect(const QRectF &rect);
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);
    // The colour of the current line, derived from the background colour.
    QColor lineHighlightColor() const;
    static QColor lineHighlightColorFor(const QColor &background);
    // The editor font of the settings when set, else the view's own font.
    QFont editorFont() const;

    // ---- Look set by the highlighter's theme ----
    // The colour of plain text (the palette's text colour). Unlike QTextEdit's text colour it
    // puts no format into the text.
    QColor textColor() const;
    void setTextColor(const QColor &color);
    // The caret's colour; invalid: the text colour.
    QColor insertionPointColor() const { return m_insertionPointColor; }
    void setInsertionPointColor(const QColor &color);
    // Laid over selected text (foreground, background, underline); without keys the platform's
    // selection colours show.
    TextAttributes selectedTextAttributes() const { return m_selectedTextAttributes; }
    void setSelectedTextAttributes(const TextAttributes &attributes);
    // The background selected text is drawn on: the theme's, unless it lies too close to the
    // background or the current line to be seen (ΔE below `kMinimumHighlightDifference`); then a
    // blue that stands out. Invalid when the theme leaves the selection to the platform.
    QColor selectionBackgroundColor() const;
    // The background of the find matches that are not selected: an amber that stands out from
    // the background, the current line and the selection.
    QColor findMatchColor() const;
    static constexpr double kMinimumHighlightDifference = 20;
    // Marks these ranges as find matches (an empty list clears them).
    void setFindMatches(const QList<TextRange> &matches);
    QList<TextRange> findMatches() const { return m_findMatches; }
    // Laid over text that carries a link value (colours, underline, strike-through).
    TextAttributes linkTextAttributes() const { return m_linkTextAttributes; }
    void setLinkTextAttributes(const TextAttributes &attributes);
    // The attributes text typed at the caret gets (no link, no paragraph geometry). A move of the
    // caret takes those of the character before it; the highlighter then puts the element's.
    TextAttributes typingAttributes() const { return m_typingAttributes; }
    void setTypingAttributes(const TextAttributes &attributes);

    // ---- Typewriter scrolling ----
    // 1 keeps the caret line where it is on the screen while typing; any other value: off.
    qint64 isEnableTypewriterScrolling() const { return m_typewriterScrolling; }
    void setIsEnableTypewriterScrolling(qint64 state) { m_typewriterScrolling = state; }

    // ---- Editing ----
    // The selection just before the latest insertion through this view.
    TextRange textDidChangeOldSelectedRange() const { return m_textDidChangeOldSelectedRange; }
    // Inserts as typing does: in place of the selection (or of `replacementRange`).
    void insertText(const QString &text, const TextRange &replacementRange = {TextRange::NotFound, 0});
    // Appends at the end of the text, whatever the selection, as one undo step; nothing for an
    // empty string.
    void kpl_insertText(const QString &text);
    // Replaces the characters of `range` as one undo step; nothing in a read-only view.
    void replaceText(const QString &text, const TextRange &range);
    // The view's handling of a click on a link value at a character: task boxes toggle, links
    // are followed. True when the click was handled.
    bool clickedOnLink(const QString &link, int characterIndex, Qt::KeyboardModifiers modifiers);

    // ---- Undo groups ----
    // The edits between the outermost begin and its end are one undo step, which restores the
    // selection from before them when undone and the one after them when redone. An empty group
    // leaves no step. The group's change notification comes once, at its end.
    void beginUndoGrouping();
    void endUndoGrouping();
    class UndoGroup
    {
    public:
        explicit UndoGroup(KPLMDTextView *view) : m_view(view) { m_view->beginUndoGrouping(); }
        ~UndoGroup() { m_view->endUndoGrouping(); }
        UndoGroup(const UndoGroup &) = delete;
        UndoGroup &operator=(const UndoGroup &) = delete;

    private:
        KPLMDTextView *m_view;
    };
    // Replaces characters of the text storage with text that takes no format from its
    // neighbours (so it shows in the editor font); the selection moves only as the edit moves it.
    void replaceCharactersInRange(const TextRange &range, const QString &string);
    // insertText with text that takes no format from its neighbours.
    void insertTextWithDefaultFont(const QString &text, const TextRange &replacementRange);

    // ---- Markdown commands (KPLMDTextViewCommands.cpp) ----
    // Each is one undo step (text and selection).
    Q_INVOKABLE void convertToH1(QObject *sender);
    Q_INVOKABLE void convertToH2(QObject *sender);
    Q_INVOKABLE void convertToH3(QObject *sender);
    Q_INVOKABLE void convertToH4(QObject *sender);
    Q_INVOKABLE void convertToH5(QObject *sender);
    Q_INVOKABLE void convertToH6(QObject *sender);
    Q_INVOKABLE void convertToParagraph(QObject *sender);
    Q_INVOKABLE void toggleStrong(QObject *sender);
    Q_INVOKABLE void toggleEmphasis(QObject *sender);
    Q_INVOKABLE void toggleInlineCode(QObject *sender);
    Q_INVOKABLE void toggleBlockCode(QObject *sender);
    Q_INVOKABLE void toggleStrikethrough(QObject *sender);
    Q_INVOKABLE void toggleUnderline(QObject *sender);
    Q_INVOKABLE void toggleHighlight(QObject *sender);
    Q_INVOKABLE void toggleComment(QObject *sender);
    Q_INVOKABLE void toggleLink(QObject *sender);
    Q_INVOKABLE void toggleImage(QObject *sender);
    Q_INVOKABLE void toggleUnorderedList(QObject *sender);
    Q_INVOKABLE void toggleOrderedList(QObject *sender);
    Q_INVOKABLE void toggleTaskList(QObject *sender);
    Q_INVOKABLE void toggleBlockquote(QObject *sender);
    Q_INVOKABLE void indent(QObject *sender);
    Q_INVOKABLE void unindent(QObject *sender);
    Q_INVOKABLE void insertNewParagraph(QObject *sender);
    Q_INVOKABLE void insertCommentReadMore(QObject *sender);
    Q_INVOKABLE void insertHR(QObject *sender);
    Q_INVOKABLE void insertAmp(QObject *sender);
    Q_INVOKABLE void insertLt(QObject *sender);
    Q_INVOKABLE void insertGt(QObject *sender);
    Q_INVOKABLE void insertNbsp(QObject *sender);
    Q_INVOKABLE void insertQuot(QObject *sender);
    Q_INVOKABLE void insert39(QObject *sender);
    Q_INVOKABLE void insertEmsp(QObject *sender);
    Q_INVOKABLE void insertEnsp(QObject *sender);
    // Inserts a line break in place of the selection, without asking the delegate.
    Q_INVOKABLE void insertNewline(QObject *sender);
    // The action names of the Markdown commands above ("toggleStrong:", ...).
    static const QStringList &markdownCommandSelectors();

    // ---- Lists, quotes and indentation on Return (KPLMDTextViewLists.cpp) ----
    // The list type of the first line of the range.
    KPLListItemType currentLineListItemTypeWithRange(const TextRange &range) const;
    // Each continues the caret's line on a new line and answers true, or changes nothing and
    // answers false. `increment`: an ordered item continues with the next number.
    bool completeNextListItem(bool increment);
    bool completeNextBlockquoteLine();
    bool completeNextIndentedLine();
    // Numbers the ordered list around the selection from 1, each indentation column by itself.
    void processOrderListItem();

    KPLMDTextViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(KPLMDTextViewDelegate *delegate) { m_delegate = delegate; }

    // ---- Spelling, substitutions and speech (KPLMDTextViewTextChecking.cpp) ----
    // The checking of what is written (spelling marks, corrections, substitutions) is done by a
    // checker the editor attaches; without one the flags are only kept.
    KPLTextCheckingController *textChecking() const;
    void setTextChecking(KPLTextCheckingController *checking);
    bool isContinuousSpellCheckingEnabled() const { return m_continuousSpellChecking; }
    void setContinuousSpellCheckingEnabled(bool on);
    // Kept, never checked: there is no grammar service (its menu item stays disabled).
    bool isGrammarCheckingEnabled() const { return m_grammarChecking; }
    void setGrammarCheckingEnabled(bool on) { m_grammarChecking = on; }
    bool isAutomaticSpellingCorrectionEnabled() const { return m_automaticSpellingCorrection; }
    void setAutomaticSpellingCorrectionEnabled(bool on) { m_automaticSpellingCorrection = on; }
    // Substitutions while typing, each off in a new view: curly quotes, dashes for "--", typed
    // addresses made links, and typographic symbols for "(c)", "...", "1/2" and the like.
    bool isAutomaticQuoteSubstitutionEnabled() const { return m_smartQuotes; }
    void setAutomaticQuoteSubstitutionEnabled(bool on) { m_smartQuotes = on; }
    bool isAutomaticDashSubstitutionEnabled() const { return m_smartDashes; }
    void setAutomaticDashSubstitutionEnabled(bool on) { m_smartDashes = on; }
    bool isAutomaticLinkDetectionEnabled() const { return m_smartLinks; }
    void setAutomaticLinkDetectionEnabled(bool on) { m_smartLinks = on; }
    bool isAutomaticTextReplacementEnabled() const { return m_textReplacement; }
    void setAutomaticTextReplacementEnabled(bool on) { m_textReplacement = on; }
    Q_INVOKABLE void toggleAutomaticQuoteSubstitution(QObject *sender);
    Q_INVOKABLE void toggleAutomaticDashSubstitution(QObject *sender);
    Q_INVOKABLE void toggleAutomaticLinkDetection(QObject *sender);
    Q_INVOKABLE void toggleAutomaticTextReplacement(QObject *sender);
    // "Check Document Now": selects the next misspelt word after the selection.
    Q_INVOKABLE void checkSpelling(QObject *sender);
    // "Show Spelling and Grammar": the spelling panel on this view.
    Q_INVOKABLE void showGuessPanel(QObject *sender);
    // "Smart Copy/Paste" (off in a new view): pasted words get the spaces that keep them apart from
    // the words beside them, and cutting words takes along a space that would be left doubled.
    bool isSmartInsertDeleteEnabled() const { return m_smartInsertDelete; }
    void setSmartInsertDeleteEnabled(bool on) { m_smartInsertDelete = on; }
    Q_INVOKABLE void toggleSmartInsertDelete(QObject *sender);
    // What pasting `text` in place of `range` inserts: `text`, with the spaces Smart Copy/Paste adds.
    QString smartInsertText(const QString &text, const TextRange &range) const;
    // What cutting `range` removes: `range`, with the space Smart Copy/Paste takes along.
    TextRange smartDeleteRange(const TextRange &range) const;
    // Reads the selection aloud, or the whole text when nothing is selected; without a speech
    // engine an alert says so.
    Q_INVOKABLE void startSpeaking(QObject *sender);
    Q_INVOKABLE void stopSpeaking(QObject *sender);
    // The text Start Speaking reads: the selection, else the whole text, without attachments.
    QString textToSpeak() const;

    // Text object handlers (for U+FFFC attachments), kept across layouts.
    void registerTextObjectHandler(int objectType, QObject *handler);

    // ---- Inline images (KPLMDTextViewImages.cpp) ----
    // The image menu for the attachment character at `index`: "Image Menu", empty unless the
    // character carries a picture attachment; else actual size, half size, open, show in the file
    // manager, copy, delete from disk and the picture's information. Remembers the attachment
    // and the index for the commands. The caller owns the menu.
    QMenu *rightClickImageMenuWithAttachment(int index, QWidget *parent = nullptr);
    // The image menu for a right click at `viewportPos` when it falls on a picture attachment,
    // else null. The caller owns the menu.
    QMenu *imageMenuAt(const QPoint &viewportPos, QWidget *parent = nullptr);
    const std::shared_ptr<KPLPictrueTextAttachment> &clickedAttachment() const { return m_clickedAttachment; }
    int clickedAttachmentAtIndex() const { return m_clickedAttachmentAtIndex; }
    // The commands of the image menu, on the remembered attachment; nothing without one.
    // `tag` 1: actual size, 2: half size (rewrites the size suffix of the alternative text).
    void rightClickedHalfOfSizeImage(int tag);
    void rightClickedOpenImage();
    void rightClickedShowInFinder();
    void rightClickedCopyImage();
    // Moves the file to the Trash, then removes the image's Markdown, its character and a line
    // break after it; when the Markdown before the character changed, the character alone.
    void rightClickedDeleteImage();
    // Removes the inline image whose character is at `position`: its Markdown with it when the
    // text before the character still is that Markdown, else the character alone. One undo step.
    void removeInlineImageAt(int position, bool withLineBreak);
    // Tells observers that the document's attachments changed (saved documents only).
    void postAddAttachmentNotification();
    // The information line of an image: "Width: W Height: H " and, when the file can be read,
    // " Size: S" after it.
    static QString imageInformationText(const QSize &pixels, const QString &path);
    // A byte count in units of 1024 bytes: "512 bytes", "210 KB", "1.5 MB".
    static QString byteCountText(qint64 bytes);

    // ---- Inline math preview and table builder (KPLMDTextViewWebTools.cpp) ----
    // Two boxes float over the text, each a transparent web view on a tool page inside a container
    // that is a child of the viewport; their frames are kept in content coordinates and follow
    // scrolling. The pages and their script objects are made on first use.
    //
    // The math preview: the box's top at `rect`'s y (+30 in a library article), centred; a new
    // `markdown` goes to the page (rendered with the document's raw HTML as text), the same one
    // only moves the box. Nothing before the page has loaded.
    void showPreviewContainerViewIn(const QRectF &rect, const QString &markdown);
    void hidePreviewContainerView();
    bool isPreviewContainerShowing() const;
    bool isTableBuilderShowing() const;
    // The table command: opens the builder on the table at the caret (its own lines become the
    // selection; the builder gets each row and cell as written, and gives back unchanged what the
    // user did not change), or with the unfinished or the default table; closes it when it is
    // open. Not in a view with an assigned document (the quick note).
    Q_INVOKABLE void showTableBuilderHelperAction(QObject *sender);
    Q_INVOKABLE void insertTableSample(QObject *sender);
    // Opens the builder with `html` (empty: the unfinished table, else the default one) and the
    // table's Markdown as `MarkdownTableSource::toVariant` gives it (empty: none); toggles it off
    // when it is open. Asked before the page has loaded, the builder opens once it has.
    void showTableBuilderContainerViewWithHtml(const QString &html, const QVariantMap &source = {});
    void updateTableBuilderPosition();
    void hideTableBuilderContainerView();
    // Two line breaks ("\n" or "\r") in a row inside `range`: backward, the lower index of the last
    // pair; forward, the higher index of the first pair (a line break ending the text gives the
    // text's length). NotFound when there is none.
    static int findTwoLineNewLineWithString(const QString &string, const TextRange &range, bool isEndToStart);

    QWebEngineView *previewWebView();
    QWidget *previewContainerView();
    KPLTableBuilderWebView *tableBuilderWebView();
    QWidget *tableBuilderContainerView();
    KPLMathChartPreviewCallback *mathChartPreviewCallBack();
    KPLTableBuilderPreviewCallback *tableBuilderCallBack();
    bool webViewIsLoaded() const { return m_webViewIsLoaded; }
    bool tableBuildWebViewIsLoaded() const { return m_tableBuildWebViewIsLoaded; }
    QString previewMarkdownString() const { return m_previewMarkdownString; }
    // A tool box's frame in content coordinates, and setting it (the web view inside takes its size).
    QRectF toolContainerFrame(QWidget *container) const;
    void setToolContainerFrame(QWidget *container, const QRectF &frame);

    // ---- HTML paste (KPLMDTextViewHTMLPaste.cpp) ----
    // "Paste Markdown from HTML": the clipboard's HTML (else its plain text) converted to Markdown,
    // with Firefox's source page as the base of relative addresses.
    Q_INVOKABLE void pasteFromHTML(QObject *sender);
    // Starts the paste of `html`; the operation reports its end and deletes itself.
    KPLHTMLPasteOperation *fetchAllImagesToLocalWithHTML(const QString &html, const QUrl &baseURL);
    // The transient message at the top left of the text (shown by the image insertion; until then
    // only remembered).
    void showMsgInfoWithMsg(const QString &message);
    void hideMsgInfoWithMsg();
    QString msgInfo() const { return m_msgInfo; }

    // ---- Image and file insertion (KPLMDTextViewInsertion.cpp) ----
    // A document stores media in its media folder (library articles, external folders with a
    // media setting), uploads them to its image account (`checkDocumentIsAutoUploadImages`), or
    // else takes dropped files as their paths. Nothing in a media folder is ever replaced: the
    // same bytes are linked again, other bytes get a numbered name. Failures insert no link and
    // end in one "Error:" alert naming every failed file.
    QUrl mediaSaveURL(QString *folderName, int *folderType) const;
    // Creates the article's media folder (<docs>/media/<id>), or the external media folder.
    void setupDocMediaLibPath();
    void setupExternalMediaPath();
    qint64 nowDateUUID() const;
    // Inserts the files at `characterIndex` (moved to the end of the line above when it starts a
    // line and `isFixDrag`): copies linked as images or files, uploaded images' addresses, or the
    // paths as lines. True when something was inserted or an upload started.
    bool doCopyFilesInLibrary(const QStringList &paths, int characterIndex, bool isFixDrag);
    // Stores (or uploads) one image object and links it at the selection start, keeping the
    // selection. An image is written as PNG for KPLPictrueTypePNG, else as JPEG; data as it is.
    void pasteTheObject(const QImage &image, KPLPictrueType type);
    void pasteTheObject(const QByteArray &data, KPLPictrueType type);
    // A drop of `data` at character `index`: a web image (image with an address), files, text.
    // False when it carried nothing of these.
    bool performDragWithDraggingInfo(const QMimeData *data, int index);
    // The position nearest to a viewport point (the nearer edge of the glyph under it).
    int characterIndexOfPoint(const QPointF &viewportPoint) const;
    // An index right after a line break moves before it (to the end of the line above); 0 stays.
    int fixDragLocationCharacterIndex(int index) const;
    // The Edit menu's pastes of the clipboard.
    Q_INVOKABLE void pasteToPNG(QObject *sender);
    Q_INVOKABLE void pasteToPainText(QObject *sender);
    // The paste of `data` (the clipboard's, or what a key paste brought).
    void pasteMimeData(const QMimeData *data);
    void showImageUploadingInfoMsg();
    // Uploads and downloads not yet back; `transfersDidFinish` follows the last one.
    int pendingTransfers() const { return m_pendingTransfers; }
    // The link text of a copied file's base name: without a size suffix ("_w640", "-c300").
    static QString linkTextOfFileName(const QString &name);
    // The largest download kept, and how long one may stall.
    static constexpr qint64 kMaxDownloadBytes = 20 * 1024 * 1024;
    static constexpr int kDownloadTimeoutMs = 30000;

    // ---- Actions ----
    Q_INVOKABLE void copy(QObject *sender);
    Q_INVOKABLE void cut(QObject *sender);
    // Edit > Delete: removes the selection (as Cut does, without the clipboard), one undo step.
    Q_INVOKABLE void delete_(QObject *sender);
    Q_INVOKABLE void paste(QObject *sender);
    Q_INVOKABLE void undo(QObject *sender);
    Q_INVOKABLE void redo(QObject *sender);
    Q_INVOKABLE void selectAll(QObject *sender);
    Q_INVOKABLE void toggleContinuousSpellChecking(QObject *sender);
    Q_INVOKABLE void toggleGrammarChecking(QObject *sender);
    Q_INVOKABLE void toggleAutomaticSpellingCorrection(QObject *sender);
    Q_INVOKABLE bool validateUserInterfaceItem(QAction *item);

signals:
    // After every edit made through the view.
    void textDidChange();
    // After typed characters went into the text at [location, location + length).
    void didInsertTypedText(int location, int length);
    // After the selection changed.
    void selectionDidChange();
    // The view gained the keyboard focus (not merely got it back with its window or from a menu).
    void becameFirstResponder();
    // The last pending upload or download came back.
    void transfersDidFinish();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    AppDelegatePointer m_app;
    friend class EditScope;
    class EditScope;
    friend class SelectionUndoItem;
    class SelectionUndoItem;

    void insertTextWithFormat(const QString &text, const TextRange &replacementRange, const QTextCharFormat *format);
    // The check marks and enabling of the spelling, substitution and speech items; nullopt for
    // other items.
    std::optional<bool> validateTextCheckingItem(QAction *item, const QString &selector) const;

    // Image and file insertion.
    struct UploadBatch;
    bool uploadFiles(const QStringList &paths, int index, bool isFixDrag,
                     const std::shared_ptr<KPLImagesUploadServiceItem> &account);
    void storeImageBytes(const QByteArray &bytes, const QString &extension, const QString &alt, int index);
    void pasteImageObject(const QImage &image, const QByteArray *data, KPLPictrueType type, int index);
    // Inserts plain text at `index` in one edit; with `keepSelection` the selection stays on the
    // same characters.
    void insertMarkdownAt(const QString &text, int index, bool keepSelection);
    // Fetches an http(s) image; `done` gets its bytes, or nothing on any failure.
    void downloadImage(const QUrl &url, std::function<void(const QByteArray &)> done);
    void beginTransfer();
    void endTransfer();
    void showNoUploadAccountAlert();
    void showInsertionErrors(const QStringList &failures);
    bool handleFileDrop(const QList<QUrl> &urls, int index);

    void installLayout(QTextDocument *document);
    void documentLayoutChanged();
    void contentsChange(int from, int removed, int added);
    void selectionMaybeChanged();
    // Typewriter scrolling: the position of the change about to happen.
    void rangeForUserTextChange();
    // After an edit through the view: typewriter scrolling, then the notification.
    void didChangeText();
    void updateTypewriterScrolling();
    QPointF contentPoint(const QPointF &viewportPoint) const;
    int characterIndexAt(const QPointF &viewportPoint) const;
    QString linkAt(int characterIndex) const;
    // Gives typed text the typing attributes; takes them from the text when the caret moves.
    void applyTypingAttributes(int from, int length);
    void takeTypingAttributesFromText();
    // Hands the selection's and the find matches' colours, as drawn, to the layout.
    void applyHighlightColors();
public:
    // The folder relative links of the document resolve against, and (when given) the root
    // folder that files it opens must lie in; empty without a document.
    QString documentBaseFolder(QString *rootFolder) const;
private:
    bool toggleTaskBox(const QString &link, int characterIndex);

    void ensurePreviewWebView();
    void ensureTableBuilderWebView();
    void placeToolContainers();
    QRectF glyphRectForTableBuilder() const;

    // Inline math preview and table builder.
    QPointer<QWebEngineView> m_previewWebView;
    QPointer<QWidget> m_previewContainerView;
    QPointer<KPLTableBuilderWebView> m_tableBuilderWebView;
    QPointer<QWidget> m_tableBuilderContainerView;
    KPLMathChartPreviewCallback *m_mathChartPreviewCallBack = nullptr;
    KPLTableBuilderPreviewCallback *m_tableBuilderCallBack = nullptr;
    QString m_previewMarkdownString;
    bool m_webViewIsLoaded = false;
    bool m_tableBuildWebViewIsLoaded = false;
    bool m_isFixTableBuilderPosition = false;
    bool m_tableBuilderRequested = false;
    QString m_tableBuilderRequestedHtml;
    QVariantMap m_tableBuilderRequestedSource;
    QString m_msgInfo;
    QPointer<QLabel> m_lbMsgInfo;
    QNetworkAccessManager *m_network = nullptr;
    int m_pendingTransfers = 0;
    bool m_isInternalDrop = false;

    QPointer<KPLDocument> m_assignDocument;
    std::shared_ptr<KPLPictrueTextAttachment> m_clickedAttachment;
    int m_clickedAttachmentAtIndex = -1;
    KPLMDTextViewDelegate *m_delegate = nullptr;
    QPointer<TextDocumentLayout> m_layout;
    QMetaObject::Connection m_contentsConnection;
    QMetaObject::Connection m_layoutConnection;
    // The last string() and the text state it was read at: the document, its revision (raised by
    // every edit, undo and redo, once per edit block) and its length (which an insertion or
    // removal inside an edit block changes).
    struct StringCache {
        QPointer<const QTextDocument> document;
        int revision = -1;
        int length = -1;
        QString text;
    };
    mutable StringCache m_stringCache;
    QList<QPair<int, QPointer<QObject>>> m_objectHandlers;

    QSizeF m_inset;
    double m_bottomHeight = 0;
    TextParagraphStyle m_paragraphStyle;
    QRectF m_highlightLineRect;
    QColor m_insertionPointColor;
    TextAttributes m_selectedTextAttributes;
    QList<TextRange> m_findMatches;
    TextAttributes m_linkTextAttributes;
    TextAttributes m_typingAttributes;
    qint64 m_typewriterScrolling = 0;
    bool m_continuousSpellChecking = false;
    bool m_grammarChecking = false;
    bool m_automaticSpellingCorrection = false;
    bool m_smartQuotes = false;
    bool m_smartDashes = false;
    bool m_smartLinks = false;
    bool m_textReplacement = false;
    bool m_smartInsertDelete = false;
    QPointer<KPLTextCheckingController> m_textChecking;
    bool m_isLibaryDocument = false;
    bool m_isExternalInnerDocument = false;

    TextRange m_oldSelectedRange;
    TextRange m_textDidChangeOldSelectedRange{TextRange::NotFound, 0};
    // Typewriter scrolling.
    QRectF m_oldTextViewRectPosition;
    TextRange m_oldTypewriterScrollingChangeRange{TextRange::NotFound, 0};
    bool m_isTypewriterScrollingLineChange = false;
    int m_scrollBeforeEdit = 0;

    // Edits through the view.
    int m_editDepth = 0;
    bool m_changedInEdit = false;

    // Undo groups.
    int m_undoGroupDepth = 0;
    bool m_undoGroupChanged = false;
    TextRange m_undoGroupSelection;
    QTextCursor m_undoGroupCursor;
    std::unique_ptr<EditScope> m_undoGroupScope;
    // The selection an undo or redo inside the current edit scope restores.
    TextRange m_restoreSelection{TextRange::NotFound, 0};

    // A press on a link waits for its release.
    int m_pressedLinkIndex = -1;
    QString m_pressedLink;
    QPointF m_pressPosition;
    bool m_pressForwarded = false;
};
