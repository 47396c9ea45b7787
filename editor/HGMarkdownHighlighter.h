#pragma once

#include "editor/DocOutlineItem.h"
#include "highlight/HGMarkdownHighlightingStyle.h"
#include "platform/TextAttributes.h"
#include "platform/TextRange.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class HGMarkdownElementCache;
class KPLFencedCodeBlockHighlighterRegexp;
class KPLFencedCodeBlockMatcher;
class KPLMDTextView;
class KPLPictureTextAttachmentCell;
class KPLPictureTextAttachmentHandler;
class QThreadPool;
class QTimer;

// Keeps the Markdown of one text view coloured while the user types.
//
// A quiet moment after the last change, the text is copied and parsed on a worker of the
// highlighting pool; the elements come back to the main thread, which paints the visible text
// (plus a short look-ahead) into the text's attribute store from the style list, in one batch.
// After every reset (activation, a text that shrank or jumped, five seconds of quiet,
// highlightAllNow) the whole text is painted once and didParseAllAndHighlight is emitted. From the
// same elements come the outline, the math ranges and the typing attributes at the caret.
//
// One parse runs at a time per highlighter. A request made while it runs makes its result stale:
// the stale result is dropped and the text, as it is then, is parsed again. Results reach the main
// thread as queued calls; nothing waits for the main thread, so shutting down while a parse runs
// cannot deadlock, and a result whose highlighter is gone is simply released.
//
// Painting never touches the text, its undo stack or its modified state: it changes display
// attributes only. Main thread only, except the parse.
class HGMarkdownHighlighter : public QObject
{
    Q_OBJECT
public:
    // What one painting pass did (for tools and benchmarks).
    struct PassInfo {
        enum Kind { Visible, Whole };
        Kind kind = Visible;
        TextRange range;            // the characters painted
        double milliseconds = 0;    // main-thread time of the pass
    };

    // No text view, no styles; a wait interval of 0.5 s.
    explicit HGMarkdownHighlighter(QObject *parent = nullptr);
    explicit HGMarkdownHighlighter(KPLMDTextView *textView, QObject *parent = nullptr);
    // The wait interval becomes 0.15 s, whatever `waitInterval` says (so editors that pass 0.1
    // get 0.15).
    HGMarkdownHighlighter(KPLMDTextView *textView, double waitInterval, QObject *parent = nullptr);
    HGMarkdownHighlighter(KPLMDTextView *textView, double waitInterval,
                          const QList<HGMarkdownHighlightingStyle> &styles, QObject *parent = nullptr);
    ~HGMarkdownHighlighter() override;

    // The pool all highlighters parse on: a pool of its own (never the global one, which previews
    // and exports fill), threads kept alive.
    static QThreadPool *highlightingPool();

    // ---- Configuration ----
    KPLMDTextView *targetTextView() const { return m_textView; }
    // A different view: its plain text attributes are read at once.
    void setTargetTextView(KPLMDTextView *textView);
    // Seconds of quiet between the last change and a parse.
    double waitInterval() const { return m_waitInterval; }
    void setWaitInterval(double seconds) { m_waitInterval = seconds; }
    // Whether activate() follows the view's changes and selection.
    bool parseAndHighlightAutomatically() const { return m_parseAndHighlightAutomatically; }
    void setParseAndHighlightAutomatically(bool on) { m_parseAndHighlightAutomatically = on; }
    // Whether clearing the highlighting puts back the default paragraph style.
    bool resetTypingAttributes() const { return m_resetTypingAttributes; }
    void setResetTypingAttributes(bool on) { m_resetTypingAttributes = on; }
    // Links carry their address as link value while either is on: the first follows the setting
    // `isMakeLinksClickableInEditor`, the second is switched on while Ctrl alone is held.
    // Switching takes effect with the next pass (highlightNow()).
    bool makeLinksClickable() const { return m_makeLinksClickable; }
    void setMakeLinksClickable(bool on) { m_makeLinksClickable = on; }
    bool isEnableLinkClickable() const { return m_isEnableLinkClickable; }
    void setIsEnableLinkClickable(bool on) { m_isEnableLinkClickable = on; }
    // Extension bits for the parser.
    int extensions() const { return m_extensions; }
    void setExtensions(int bits) { m_extensions = bits; }
    // The base font of the typing attributes; while unset, the view's font (then kept).
    QFont editorDefaultFont();
    void setEditorDefaultFont(const QFont &font) { m_editorDefaultFont = font; }
    // The folder of the document's media (for inline images).
    QUrl mediaURL() const { return m_mediaURL; }
    void setMediaURL(const QUrl &url) { m_mediaURL = url; }
    // Whether math code spans are collected as math ranges.
    bool isEnableLaTeX() const { return m_isEnableLaTeX; }
    void setIsEnableLaTeX(bool on) { m_isEnableLaTeX = on; }
    // Headers without their hanging "#" marks.
    bool isDisableIndentMarkdownTitle() const { return m_isDisableIndentMarkdownTitle; }
    void setIsDisableIndentMarkdownTitle(bool on) { m_isDisableIndentMarkdownTitle = on; }
    bool isLocalPictrueAsTumbnail() const { return m_isLocalPictrueAsTumbnail; }
    void setIsLocalPictrueAsTumbnail(bool on) { m_isLocalPictrueAsTumbnail = on; }

    // ---- Inline images (HGMarkdownHighlighterImages.cpp) ----
    // While the setting `isShowLocalPictrueInEditor` is on, every image link of the text whose
    // target is a local image file inside the document's root folder is followed by an
    // attachment character (KPLPictrueTextAttachment) that shows the picture; images whose link
    // changed or whose file went away are taken out. These edits are storage edits: no change
    // notification, the document's modified state and change count untouched, and no undo step of
    // their own for the user: the text view undoes and redoes them with the user's step before
    // them (after opening there is none, and they make none). While Redo is available they wait,
    // so that Redo stays. Runs at the start of every parse request.
    void placeInlineImages();
    // The same on `text`, the text view's string taken by the caller; when images were placed or
    // taken out, `text` is the text view's string afterwards.
    void placeInlineImages(QString &text);
    // The folder image files must lie in (canonically); empty: the text view's document root,
    // else the media folder.
    QString imageRootFolder() const { return m_imageRootFolder; }
    void setImageRootFolder(const QString &folder) { m_imageRootFolder = folder; }
    // Lets every decoded picture go; the attachment characters stay.
    void clearTextViewImages();
    // The size suffix of an image's alternative text ("-w300", "c200", ...) into the cell's
    // width and alignment; the thumbnail width when thumbnails are on.
    void checkPicAttachmentCell(KPLPictureTextAttachmentCell *cell, const QString &alt) const;
    // Attachments made since the highlighter was created (reused ones do not count).
    int inlineImagesCreated() const { return m_inlineImagesCreated; }

    // ---- Control (main thread) ----
    void activate();
    void deactivate();
    bool isActive() const { return m_isActive; }
    // A visible pass from the last result, without parsing.
    void highlightNow();
    // Parses and paints the whole text again, then posts the parse-all notification.
    void highlightAllNow();
    void parseAndHighlightNow();
    // Whether a parse is waiting for its timer, running, or waiting to be painted.
    bool hasPendingParse() const;

    // ---- Outputs ----
    // The outline of the last accepted result, grouped by style order, then by position.
    const QList<DocOutlineItem> &docOutlineData() const { return m_docOutlineData; }
    // The math code spans found by the last painting pass.
    const QList<TextRange> &mathChartPreviewDataItems() const { return m_mathChartPreviewDataItems; }
    void addMathChartPreviewDataItem(const TextRange &range) { m_mathChartPreviewDataItems.append(range); }
    // The first math range that strictly contains `position` (location < position < end), else
    // {NotFound, 0}.
    TextRange getMathChartRangeByPosition(int position) const;
    // The visible range, with its look-ahead, of the last visible pass.
    TextRange lastHighlightRange() const { return m_lastHighlightRange; }
    // The elements of the last accepted parse while they still describe the text (no change
    // waits to be parsed); else null.
    std::shared_ptr<const HGMarkdownElementCache> currentElements() const;

    // ---- Styles and the editor theme ----
    // The built-in styles (made once per process).
    static const QList<HGMarkdownHighlightingStyle> &getDefaultStyles();
    const QList<HGMarkdownHighlightingStyle> &styles() const { return m_styles; }
    // nullopt installs the default styles. With a text view the link look follows at once, else
    // at activation.
    void setStyles(const std::optional<QList<HGMarkdownHighlightingStyle>> &styles);
    // The first LINK style gives the view the look of its links.
    void applyStyleDependenciesToTargetTextView();
    // Installs a theme text: its styles, and on the view its text, background, caret and
    // selection colours. With a handler, the theme's errors ("(Line n): ...") reach it once,
    // before anything is applied; the valid rest is applied anyway.
    void applyStylesFromStylesheet(const QString &styleSheet,
                                   const std::function<void(const QStringList &)> &errorHandler);
    // The look of selected text that a view has before any theme: the platform's (no keys).
    static TextAttributes getDefaultSelectedTextAttributes();
    // Reads the plain text attributes of the view: font traits and size, text colour, typing
    // attributes.
    void readClearTextStylesFromTextView();
    static quint64 getClearFontTraitMask(quint64 traits) { return HGMarkdownHighlightingStyle::clearFontTraitMask(traits); }
    // Takes the highlighting off the whole text, or a range (sizes back to the view's; underline
    // and strike-through stay).
    void clearHighlighting();
    void clearHighlightingForRange(const TextRange &range);
    const std::optional<HGMarkdownHighlightingStyle> &currentLineStyle() const { return m_currentLineStyle; }
    QColor editorTextColor() const { return m_editorTextColor; }
    QColor defaultTextColor() const { return m_defaultTextColor; }
    TextAttributes defaultTypingAttributes() const { return m_defaultTypingAttributes; }

signals:
    // At the end of every painting pass, visible or whole.
    void passPainted(const HGMarkdownHighlighter::PassInfo &pass);
    // After the first whole pass since a reset.
    void didParseAllAndHighlight();
    // A parse came back: whether it was painted (false: stale, dropped), the parse's time on the
    // worker and the main-thread time spent on it.
    void parseDelivered(bool accepted, double parseMilliseconds, double mainMilliseconds);

private:
    struct StylePlan;
    class PassText;

    void init();
    void rebuildStylePlans();
    QTextDocument *textStorage() const;
    int textLength() const;

    // Requests and results.
    void requestParsing();
    void addImageAttributesData(QString &text);
    void deliver(std::shared_ptr<const HGMarkdownElementCache> result, double parseMilliseconds);
    void parserDidParse(std::shared_ptr<const HGMarkdownElementCache> result);
    void threadDidExit();
    void cacheElementList(std::shared_ptr<const HGMarkdownElementCache> elements);
    void clearElementsCache() { cacheElementList(nullptr); }
    void updateDocOutlineData(const HGMarkdownElementCache &elements);

    // Timers and the view's signals.
    void textViewTextDidChange();
    void textViewDidChangeSelection();
    void textViewUpdateTimerFire();
    void textViewHighlightAllTimerFire();
    void observeTextView();
    void stopObservingTextView();

    // Painting.
    void applyVisibleRangeHighlighting();
    void applyHighlighting(const HGMarkdownElementCache &elements, const TextRange &range, PassInfo::Kind kind);
    void fixCurrentTypingAttribute();
    std::optional<TextAttributes> typingAttribute(const HGMarkdownElementCache *elements, int location);
    QFont fontFor(const TextAttributes &attributes) const;
    double widthOf(const QString &text, const TextAttributes &attributes, double startX) const;
    double measure(int from, int to, PassText &text) const;

    QPointer<KPLMDTextView> m_textView;
    // The view's textDidChange and selectionDidChange while observed.
    QMetaObject::Connection m_textChangeConnection;
    QMetaObject::Connection m_selectionConnection;
    double m_waitInterval = 0.5;
    bool m_parseAndHighlightAutomatically = true;
    bool m_resetTypingAttributes = true;
    bool m_makeLinksClickable = false;
    bool m_isEnableLinkClickable = false;
    int m_extensions = 0;
    std::optional<QFont> m_editorDefaultFont;
    QUrl m_mediaURL;
    bool m_isEnableLaTeX = false;
    bool m_isDisableIndentMarkdownTitle = false;
    bool m_isLocalPictrueAsTumbnail = false;
    QString m_imageRootFolder;
    int m_inlineImagesCreated = 0;
    QPointer<KPLPictureTextAttachmentHandler> m_pictureHandler;
    QPointer<KPLMDTextView> m_pictureHandlerView;

    QList<DocOutlineItem> m_docOutlineData;
    QList<TextRange> m_mathChartPreviewDataItems;
    TextRange m_lastHighlightRange{0, 0};
    bool m_isActive = false;

    // Styles and the plain text attributes.
    QList<HGMarkdownHighlightingStyle> m_styles;
    bool m_hasStyles = false;
    std::vector<StylePlan> m_plans;
    std::optional<HGMarkdownHighlightingStyle> m_currentLineStyle;
    QColor m_editorTextColor;
    QColor m_defaultTextColor;
    TextAttributes m_defaultTypingAttributes;
    quint64 m_clearFontTraitMask = 0;
    double m_defaultTextSize = 0;
    bool m_styleDependenciesPending = false;
    QStringList m_styleParsingErrors;

    // Working state.
    std::unique_ptr<KPLFencedCodeBlockHighlighterRegexp> m_fencedCodeBlockHLRegex;
    std::unique_ptr<KPLFencedCodeBlockMatcher> m_fencedCodeBlockMatcher;
    QTimer *m_updateTimer = nullptr;
    QTimer *m_highlightAllTimer = nullptr;
    bool m_workerRunning = false;
    bool m_workerThreadResultsInvalid = false;
    // The length (UTF-16 units) of the text copied at the last request: results, the outline and
    // the typing attributes apply only while the text has that length.
    qint64 m_highlightSeedRandomNumber = -1;
    std::shared_ptr<const HGMarkdownElementCache> m_cachedElements;
    std::vector<int> m_paintStorage; // reused by every pass
    bool m_isHighlightAll = false;
    int m_currentTextViewStringLength = 0;
};

Q_DECLARE_METATYPE(HGMarkdownHighlighter::PassInfo)
