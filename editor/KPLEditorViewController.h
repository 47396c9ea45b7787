#pragma once

#include "app/AppDelegatePointer.h"
#include "editor/KPLEditorTextSupport.h"
#include "platform/TextRange.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AppDelegate;
class HGMarkdownHighlighter;
class KPLDocument;
class KPLCatSettingViewControllerInterface;
class KPLCategoriesAndTagsInfoView;
class KPLEditorTextGeometry;
class KPLFindBar;
class KPLMDTextView;
class KPLPreviewWebView;
class QMenu;
class QTextDocument;
class QTimer;
struct Notification;

// Posted at the first edit made in a pane to a document with a file ({"url": the file URL}).
inline const QString kKPLEditorTextViewTextDidFirstChangeNotification =
    QStringLiteral("kKPLEditorTextViewTextDidFirstChangeNotification");
// For the document info pane: {"data": the outline (QList<DocOutlineItem>), "doc": the document}.
inline const QString kKPLInfoPanelOutlineDataDidChangedNotification =
    QStringLiteral("kKPLInfoPanelOutlineDataDidChangedNotification");
// {"doc": the document}; the info pane counts words itself.
inline const QString kKPLInfoPanelWordCountDidChangedNotification =
    QStringLiteral("kKPLInfoPanelWordCountDidChangedNotification");
inline const QString kKPLInfoPanelCurrentDocDidChangedNotification =
    QStringLiteral("kKPLInfoPanelCurrentDocDidChangedNotification");
inline const QString kKPLHighlighterMediaPathDidChangedNotification =
    QStringLiteral("kKPLHighlighterMediaPathDidChangedNotification");
// {"url": a document's file URL}: re-highlight that document now.
inline const QString kKPLHighlightDocumentNowNotification = QStringLiteral("kKPLHighlightDocumentNowNotification");
inline const QString kKPLLibraryDocumentCategoriesDidChangeNotification =
    QStringLiteral("kKPLLibraryDocumentCategoriesDidChangeNotification");
inline const QString kKPLLibraryCategoryItemDidChangedNotification =
    QStringLiteral("kKPLLibraryCategoryItemDidChangedNotification");

// Posted after the settings popover of a library document changed it (object none;
// {"docUUID": the article id}).
inline const QString kKPLCatSettingViewControllerCatDidChangedNotification =
    QStringLiteral("kKPLCatSettingViewControllerCatDidChangedNotification");

// The layout of a pane.
enum KPLEditorAreaViewState {
    KPLEditorAreaViewStateEditorOnly = 0,
    KPLEditorAreaViewStateEditorAndPreview = 1,
    KPLEditorAreaViewStatePreviewOnly = 2,
};

// The editor pane of one open document: its text view (sharing the document's text), the
// highlighter bound to it, the editor theme and every editor setting applied live, the saved
// caret and scroll position, the find bar and the context menu.
//
// A bound pane stays invisible (it keeps its geometry, so the first pass sees the right visible
// range) until the highlighter has painted the whole text; then the saved view state is applied
// and the pane shows. Edits throttle three refreshes: preview 0.4 s, outline 2.0 s, word count
// 1.3 s, each counted from the first edit after its previous refresh.
class KPLEditorViewController : public QWidget
{
    Q_OBJECT
public:
    // The settings as last applied.
    struct Snapshot : KPLEditorTextSupport::Settings {
        QString previewCSSName, laTeXFontName;
        qint64 editorTextInsetsH = 0, editorTextInsetsV = 0;
        qint64 typewriterScrollingState = 0, editorContentMaxWidth = 0, editorFirstLineIndent = 0;
        bool isTranslateNewlineToBRtags = false, isEnableCodeblockLineNumber = false;
        bool isLocalPictrueAsTumbnail = false;
    };

    explicit KPLEditorViewController(QWidget *parent = nullptr);
    ~KPLEditorViewController() override;

    // The application delegate the maker handed over (the one of the run when none was).
    AppDelegate *appDelegate() const;
    // Hands it on to the pane's text view.
    void setAppDelegate(AppDelegate *app);
    // The owners of appDelegate(); empty without one.
    AppOwners owners() const { return AppOwners::of(appDelegate()); }

    // The fewest characters a line of the editor holds: the pane is never narrower than that
    // (twice that beside the preview), so the window's other panes give way first.
    static constexpr int kNarrowestCharactersPerLine = 20;
    QSize minimumSizeHint() const override;
    // The characters of an average width that a line of the text view holds now.
    int charactersPerLine() const;

    // Builds the views (once); also done when the pane is first shown.
    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_isViewDidLoaded; }

    KPLDocument *doc() const;
    // Binds a document (null unbinds); a shown pane hides until the next whole highlighting.
    void setDoc(KPLDocument *doc);
    KPLMDTextView *textView() const { return m_textView; }
    HGMarkdownHighlighter *highlighter() const { return m_highlighter; }
    KPLEditorTextGeometry *textGeometry() const { return m_geometry; }
    KPLFindBar *findBar() const { return m_findBar; }
    QWidget *containerView() const { return m_containerView; }
    QWidget *editorView() const { return m_editorView; }
    // 0 until the reveal after binding, then 1.
    double editorViewAlpha() const { return m_alpha; }
    bool isDocumentReadyToEditing() const { return m_isDocumentReadyToEditing; }
    qint64 editorAreaViewState() const { return m_editorAreaViewState; }
    // The layout the pane starts in instead of the setting `editorAreaViewState` (a restored
    // tab's saved one); set before the pane is first shown. Starting in it is no user's choice, so
    // the setting keeps its value.
    void setInitialEditorAreaViewState(std::optional<qint64> state) { m_initialEditorAreaViewState = state; }
    qint64 winCtlPaneState() const { return m_winCtlPaneState; }
    void setWinCtlPaneState(qint64 state) { m_winCtlPaneState = state; }
    const Snapshot &settingsSnapshot() const { return m_prfs; }

    // The editor theme as last applied: its name and whether it came from the user's folder.
    QString appliedThemeName() const { return m_appliedThemeName; }
    bool appliedThemeIsUser() const { return m_appliedThemeIsUser; }

    // ---- View state ----
    void saveCurrentDocumentTextViewStateData();
    // Applies the document's saved view state; false when it has none.
    bool updateCurrentDocumentTextViewStateData();

    // ---- Highlighting and geometry ----
    void parseAllTextHihlightNow();
    void reLayoutTheTextView();
    void highlightCurrentLine();
    // Shows the inline math preview under the math at the caret ($$...$$, $...$ or \\[...\\]),
    // hides it when the caret left it; chart blocks leave it as it is.
    void checkIsShowMathChartPreview();
    static bool isMathPreviewSource(const QString &source) { return KPLEditorTextSupport::isMathPreviewSource(source); }
    // Bottom space below the text: half of `height` (plus the vertical inset share).
    void setupTextViewContainerInsetWithHeight(double height);
    void setupHighlighterStyle();
    // The theme of the current appearance, or the one named.
    void setupHighlighterStyleWithName(const QString &name);
    void clearTextViewHighlighterStyle();
    void updateThemeMode();
    void textViewSelectionMoveToFirstLineIfInBegin();

    // ---- Categories-and-tags strip of a library document ----
    // A library document bound when the pane is set up gets a strip at the top of its text (a
    // child of the viewport at content y 0, V / 2 + 30 high for the vertical inset V, the
    // viewport's width); a click on it opens the document's settings popover below the anchor
    // rectangle (width / 2 - 10, V / 2 + 10, 20, 20).
    void setupLibraryCategoriesAndTagsSettingsUI();
    // With `data` the categories and tags again, with `isTheme` the colours; the date always.
    void updateLibraryCategoriesAndTagsSettingsUI(bool data, bool isTheme);
    void makeLibraryCatsTabsSettingHidden(bool hidden);
    KPLCategoriesAndTagsInfoView *libraryCategoriesAndTagsInfoView() const;
    // The popover's anchor, in content coordinates of the text view.
    QRectF libraryCategoriesAndTagsPopoverAnchor() const;
    void libraryCategoriesAndTagsInfoViewDidClickNotification();
    // Closes the popover when it is shown, else opens it.
    Q_INVOKABLE void showLibraryCategoriesAndTagsInfoView(QObject *sender = nullptr);
    // The popover's content, made on first read (null without a maker).
    KPLCatSettingViewControllerInterface *docCatSettingVC();
    QWidget *showCatAndTagEditPopover() const { return m_showCatAndTagEditPopover; }
    bool isCatAndTagEditPopoverShown() const;
    // After the popover closed: a change is posted and shown.
    void popoverDidClose();

    // ---- Typing, refreshes and layout modes ----
    // Renders when the preview is shown and the document's page is stale (or the preview shows no
    // page yet).
    void renderEditorPreviewWebViewIfNeeded();
    // Builds the document's page on a worker and shows it in the preview.
    void renderEditorPreviewWebView();
    void postInfoPanelOutlineDataDidChangedNotification();
    void postInfoPanelWordCountDidChangedNotification();
    void postInfoCurrentDocDidChangedNotification();
    void postInfoPanelCurrentDocumentChangedNotification();
    void setupEditorPreviewEditorOnlyViewMode();
    void setupEditorPreviewEditorAndPreviewViewMode();
    void setupEditorPreviewOnlyMode();
    // The layout of `mode` (a KPLEditorAreaViewState; other values mean editor only).
    void setupEditorPreviewViewMode(qint64 mode);
    bool isEditorPreviewPaneViewMode() const;
    // Editor and preview <-> editor only; from preview only to editor and preview.
    void toggleEditorAndPreviewViewMode();
    // Preview only <-> editor only; from editor and preview to preview only, the preview focused.
    void toggleEditorOnlyORPreviewOnlyMode();
    bool isChangingEditorPreviewViewMode() const { return m_isChangingEditorPreviewViewMode; }

    // ---- Preview ----
    // The preview, made when a mode with a preview is first shown and dropped when the pane (or
    // the preview) has not been shown for `previewReleaseDelay` ms; null meanwhile.
    KPLPreviewWebView *previewWebView() const;
    bool isPreviewFocused() const;
    // The preview's remembered vertical offset (0: none), kept when the preview is dropped.
    qint64 lastWebViewContentHeight() const { return m_lastWebViewContentHeight; }
    int previewReleaseDelay() const;
    void setPreviewReleaseDelay(int milliseconds);
    // Moves the preview to the editor's place: the same fraction of their scroll ranges, the
    // editor's less its bottom space.
    void syncEditorAndPreviewScrollPosition();
    void syncPreviewSrollPositionWithEditorRect(const QRectF &editorRect, double contentHeight);
    // Scrolls the preview to the element with that id (its top when there is none).
    void jumpThePreviewPosWithEleIDName(const QString &elementId);
    // Shows the heading the preview names "toc_<number>" (a note's link "vornlib://ID#toc_2"): with
    // the preview alone the preview scrolls to it, else the text view selects the heading and
    // scrolls it into view. A document not shown yet, or a preview not drawn yet, takes it once it
    // is; a number past the last heading does nothing.
    void revealHeading(int number);
    bool isLivePreviewTimerPending() const;
    bool isOutlineTimerPending() const;
    bool isWordCountTimerPending() const;
    bool isTextViewTextDidChanged() const { return m_isTextViewTextDidChanged; }

    // ---- Context menu ----
    // The menu for a right click on character `index` (owned by the caller), or null for none.
    QMenu *textViewMenu(int index);
    Q_INVOKABLE void openDocumentWithExternalAppAction(QObject *sender);
    Q_INVOKABLE void copyHtml(QObject *sender);

    // ---- Find bar and case changes (answered for the text view) ----
    Q_INVOKABLE void showFindBar(QObject *sender);
    Q_INVOKABLE void showFindAndReplaceBar(QObject *sender);
    Q_INVOKABLE void findNext(QObject *sender);
    Q_INVOKABLE void findPrevious(QObject *sender);
    Q_INVOKABLE void useSelectionForFind(QObject *sender);
    Q_INVOKABLE void centerSelectionInVisibleArea(QObject *sender);
    Q_INVOKABLE void replaceAndFind(QObject *sender);
    Q_INVOKABLE void replaceAll(QObject *sender);
    Q_INVOKABLE void uppercaseWord(QObject *sender);
    Q_INVOKABLE void lowercaseWord(QObject *sender);
    Q_INVOKABLE void capitalizeWord(QObject *sender);

signals:
    // The pane became visible after binding.
    void revealed();
    // The preview shows a new page (loaded whole, or its body replaced), its offset applied.
    void previewUpdated(bool fullLoad);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The text takes the focus after a layout (see m_isLayingOutOnly).
    void focusTextForLayout();
    AppDelegatePointer m_app;
    void setupUI();
    void takeSettingsSnapshot();
    void setEditorViewAlpha(double alpha);
    // The view shows an empty text of the pane's own while no document is bound.
    void detachTextStorage();
    void observe();
    void highlighterDidParseAllHighlightNotification();
    void preferencesChangeNotification();
    void textViewTextDidChange();
    void documentDidReloadFromFile();
    void armTimers();
    void doLivePreviewAction();
    void updateOutlineORAttamentTimerFire();
    void updateWordAndCharactersTimerFire();
    void setupTextViewContainerInsetWithHeight();
    void layoutEditorOnly();
    void setEditorAreaViewState(qint64 state);
    void containerViewFrameDidChanged();
    // Makes the preview when the pane is shown; null otherwise.
    KPLPreviewWebView *previewForShownMode();
    void hidePreview();
    void releasePreviewWebView();
    void previewPageDidShow(bool fullLoad);
    void previewLinkClicked(const QUrl &url);
    void rerender();
    void changeCaseOfWord(int mode);
    void scrollRectToVisible(const QRectF &rect);
    QUrl mediaURL() const;
    double libraryCategoriesAndTagsHeight() const;
    void placeLibraryCategoriesAndTagsInfoView();

    QPointer<KPLDocument> m_doc;
    KPLMDTextView *m_textView = nullptr;
    HGMarkdownHighlighter *m_highlighter = nullptr;
    KPLEditorTextGeometry *m_geometry = nullptr;
    std::unique_ptr<KPLEditorTextSupport> m_textSupport;
    KPLFindBar *m_findBar = nullptr;
    QTextDocument *m_emptyStorage = nullptr;
    QWidget *m_containerView = nullptr;
    QWidget *m_editorView = nullptr;
    QTimer *m_livePreviewMarkdownTimer = nullptr;
    QTimer *m_updateOutlineORAttamentTimer = nullptr;
    QTimer *m_wordCharactersCounterTimer = nullptr;
    QPointer<KPLPreviewWebView> m_previewWebView;
    QTimer *m_previewReleaseTimer = nullptr;
    qint64 m_lastWebViewContentHeight = 0;
    bool m_isChangingEditorPreviewViewMode = false;
    // Set while the pane lays itself out for a load, a show or a new size rather than for a mode the
    // user chose: such a layout leaves the focus where it is.
    bool m_isLayingOutOnly = false;
    Snapshot m_prfs;
    QString m_appliedThemeName;
    bool m_appliedThemeIsUser = false;
    double m_alpha = 0;
    qint64 m_editorAreaViewState = 0;
    std::optional<qint64> m_initialEditorAreaViewState;
    bool m_isApplyingStartingViewState = false;
    qint64 m_winCtlPaneState = 0;
    bool m_isDocumentReadyToEditing = false;
    // The heading revealHeading waits to show in the text (until the document is shown) or in the
    // preview (until it draws its page); -1 for none.
    int m_headingToReveal = -1;
    int m_previewHeadingToReveal = -1;
    bool m_isViewDidLoaded = false;
    bool m_isTextViewTextDidChanged = false;
    QPointer<KPLCategoriesAndTagsInfoView> m_libraryCategoriesAndTagsInfoView;
    QPointer<QWidget> m_showCatAndTagEditPopover;
    std::unique_ptr<KPLCatSettingViewControllerInterface> m_docCatSettingVC;
};
