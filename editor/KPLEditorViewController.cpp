/*
 * Runs one editor pane: it binds a document's text storage to a text view, has it highlighted, and
 * shows a rendered preview beside it or in its place. The widgets are built at the first show or
 * first use, so a document may be bound before they exist. Binding hides the text and starts a
 * full highlighting pass; the end of that pass restores the scroll position, reveals the text and
 * lets the preview render. Edits arm three timers that refresh the preview, the outline and the
 * word count. A settings notification is compared with a stored snapshot to find what changed.
 * Info panels hear of changes through the notification center.
 */
#include "editor/KPLEditorViewController.h"

#include "app/KPLTextViewStateData.h"
#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLCatSettingViewControllerInterface.h"
#include "editor/KPLCategoriesAndTagsInfoView.h"
#include "editor/KPLEditorTextGeometry.h"
#include "editor/KPLFindBar.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLPreviewWebView.h"
#include "editor/KPLTextCheckingController.h"
#include "app/DocumentOpener.h"
#include "app/EditorViewStateStore.h"
#include "app/HigherLibraryMakers.h"
#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLAlertPresenter.h"
#include "app/SharedServices.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/OpenWithApplications.h"
#include "platform/ResourceFolder.h"
#include "platform/TextDocumentLayout.h"
#include "platform/TextStorageMirror.h"
#include "platform/UrlOpener.h"
#include "platform/web/WebPage.h"
#include "render/KPLDocumentPageBuilder.h"
#include "render/PreviewAssetSnippets.h"
#include "render/PreviewPage.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QScopedValueRollback>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// These delays run from the first edit after a quiet time, not from the last one, because
// armTimers leaves a running timer alone. With keys at 0, 100 and 300 ms the preview refreshes at
// 400 ms, and the next key starts a new wait.
constexpr int kLivePreviewMs = 400;
constexpr int kOutlineMs = 2000;
constexpr int kWordCountMs = 1300;
// Edits before this location may change the title (the first line).
constexpr int kTitleRefreshLimit = 79;
// The caret goes to the end of texts shorter than this when they show.
constexpr int kShortText = 300;
// A preview not shown for this long is dropped, with its renderer.
constexpr int kPreviewReleaseMs = 120000;

QTimer *makeTimer(QObject *parent, int ms)
{
    auto *timer = new QTimer(parent);
    // Single shot matters to armTimers: a repeating timer would stay active after firing, never be
    // armed afresh and go on refreshing without edits.
    timer->setSingleShot(true);
    timer->setInterval(ms);
    return timer;
}

} // namespace

// Builds the timers only; the text view, geometry and highlighter come with setupUI. The methods
// can therefore use the timers unchecked, while those reachable before the view is loaded have to
// test the widgets for null.
KPLEditorViewController::KPLEditorViewController(QWidget *parent) : QWidget(parent)
{
    m_livePreviewMarkdownTimer = makeTimer(this, kLivePreviewMs);
    m_updateOutlineORAttamentTimer = makeTimer(this, kOutlineMs);
    m_wordCharactersCounterTimer = makeTimer(this, kWordCountMs);
    connect(m_livePreviewMarkdownTimer, &QTimer::timeout, this, &KPLEditorViewController::doLivePreviewAction);
    connect(m_updateOutlineORAttamentTimer, &QTimer::timeout, this,
            &KPLEditorViewController::updateOutlineORAttamentTimerFire);
    connect(m_wordCharactersCounterTimer, &QTimer::timeout, this,
            &KPLEditorViewController::updateWordAndCharactersTimerFire);
    m_previewReleaseTimer = makeTimer(this, kPreviewReleaseMs);
    connect(m_previewReleaseTimer, &QTimer::timeout, this, &KPLEditorViewController::releasePreviewWebView);
}

KPLEditorViewController::~KPLEditorViewController()
{
    // The preview goes first: nothing it reports may reach a pane half taken apart.
    delete m_previewWebView.data();
    // The observers' lambdas capture this pane, so none may stay registered once it is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The child widgets are deleted by the QWidget destructor, after this body and after this
    // class's own members are gone. What they signal on the way out must no longer reach slots
    // that use those members.
    if (m_textView) {
        disconnect(m_textView, &KPLMDTextView::textDidChange, this, nullptr);
    }
    if (m_highlighter) {
        disconnect(m_highlighter, nullptr, this, nullptr);
        m_highlighter->deactivate();
    }
    m_livePreviewMarkdownTimer->stop();
    m_updateOutlineORAttamentTimer->stop();
    m_wordCharactersCounterTimer->stop();
    if (m_textView) {
        m_textView->setDelegate(nullptr);
    }
}

AppDelegate *KPLEditorViewController::appDelegate() const
{
    return m_app.orRunningApplication();
}

void KPLEditorViewController::setAppDelegate(AppDelegate *app)
{
    m_app = app;
    if (m_textView) {
        m_textView->setAppDelegate(app);
    }
}

KPLDocument *KPLEditorViewController::doc() const
{
    return m_doc;
}

// Computed afresh at each call and empty without a document. The highlighter is handed the result,
// not the document, so setDoc, setupUI and the media path notification each have to pass it on
// again.
QUrl KPLEditorViewController::mediaURL() const
{
    return m_doc ? m_doc->mediaSaveURL(nullptr, nullptr) : QUrl();
}

void KPLEditorViewController::showEvent(QShowEvent *event)
{
    loadViewIfNeeded();
    QWidget::showEvent(event);
    // A pane shown again within the release delay keeps its preview and the page in it.
    m_previewReleaseTimer->stop();
    // The preview is missing here in two cases: the view was loaded while the pane was hidden,
    // when previewForShownMode makes none, or the release timer deleted it in the meantime.
    if (m_editorAreaViewState != KPLEditorAreaViewStateEditorOnly && !m_previewWebView) {
        // The preview is made when a mode with a preview is first shown.
        const QScopedValueRollback<bool> layingOut(m_isLayingOutOnly, true);
        setupEditorPreviewViewMode(m_editorAreaViewState);
    }
}

void KPLEditorViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_previewWebView) {
        // Covers the pane as a whole going out of sight; hidePreview does the same for a change of
        // mode. Starting a timer that already runs begins its wait again.
        m_previewReleaseTimer->start();
    }
}

void KPLEditorViewController::loadViewIfNeeded()
{
    if (m_isViewDidLoaded) {
        return;
    }
    // A mode set for this pane in advance wins over the one saved in the preferences.
    m_editorAreaViewState = m_initialEditorAreaViewState.value_or(MyPreferences::sharedInstance()->editorAreaViewState());
    // Set before setupUI, not after: setupUI ends in setupEditorPreviewViewMode, which calls this
    // method again, and the flag is what stops it from building the view twice.
    m_isViewDidLoaded = true;
    // While this is set, setEditorAreaViewState writes nothing to the preferences. It counts when
    // the starting value is one the mode switch does not know: that falls back to editor only, a
    // change the user never chose.
    m_isApplyingStartingViewState = true;
    setupUI();
    m_isApplyingStartingViewState = false;
}

// ---- Binding ----

void KPLEditorViewController::setDoc(KPLDocument *doc)
{
    // Editing counts as not ready until the first full pass over the new text reports to
    // highlighterDidParseAllHighlightNotification, which then restores the view state and reveals
    // the pane.
    m_isDocumentReadyToEditing = false;
    m_isTypedBeforeReady = false;
    if (m_geometry) {
        m_geometry->setIsDocumentReadyToEditing(false);
    }
    // Without this the former document's later end would still run the lambda below and take the
    // new document's text out of the view.
    if (m_doc) {
        disconnect(m_doc, nullptr, this, nullptr);
    }
    m_doc = doc;
    // With no document the highlighter stops before the storage is exchanged, so it does not work
    // on a text that is being taken away.
    if (!doc) {
        if (m_highlighter && m_highlighter->isActive()) {
            m_highlighter->deactivate();
        }
        detachTextStorage();
        return;
    }
    // The text belongs to the document: a document that goes away takes it from the view first.
    connect(doc, &QObject::destroyed, this, [this] {
        if (m_highlighter && m_highlighter->isActive()) {
            m_highlighter->deactivate();
        }
        detachTextStorage();
    });
    connect(doc, &KPLDocument::textReloadedFromFile, this, &KPLEditorViewController::documentDidReloadFromFile);
    if (m_highlighter) {
        // The highlighter exists once setupUI has run. A document bound earlier finds none here,
        // and setupUI activates it instead.
        if (!m_highlighter->isActive()) {
            m_highlighter->activate();
        }
        m_highlighter->setMediaURL(mediaURL());
    }
    // Before the view is loaded only m_doc is kept; setupUI then makes the same binding when it
    // builds the text view.
    if (m_isViewDidLoaded && doc->textStorage()) {
        m_textView->setTextStorage(doc->textStorage());
        m_textView->setAssignDocument(doc);
        // From here on the text is mirrored as it changes (the view gave the storage its layout),
        // so that the preview's and the info pane's snapshots of it cost nothing.
        TextStorageMirror::of(doc->textStorage());
        m_textView->setFont(m_prfs.editorFont);
        // The view's font was already this one, so setting it again reached no text: the text
        // bound now takes it here.
        doc->textStorage()->setDefaultFont(m_textView->font());
        // A plain start at the top. The saved selection and scroll position are applied after the
        // first pass.
        m_textView->setSelectedRange({0, 0});
        m_textView->verticalScrollBar()->setValue(0);
        parseAllTextHihlightNow();
        // Hidden until the pass started above reports back; setEditorViewAlpha(1) there ends it.
        setEditorViewAlpha(0);
    }
}

void KPLEditorViewController::detachTextStorage()
{
    if (!m_textView) {
        return;
    }
    // The view gets an empty text of the pane's own in place of a null one. It is made at the
    // first need, kept for later calls and owned by the pane.
    if (!m_emptyStorage) {
        m_emptyStorage = new QTextDocument(this);
    }
    // Called from setDoc and from the document's end, this may run twice in a row; the second call
    // finds the empty text in place and does nothing.
    if (m_textView->textStorage() != m_emptyStorage) {
        m_textView->setAssignDocument(nullptr);
        m_textView->setTextStorage(m_emptyStorage);
    }
}

void KPLEditorViewController::setEditorViewAlpha(double alpha)
{
    // Works as a switch rather than a scale: 0 or less hides the editor, and a value above that,
    // 0.5 as much as 1, takes the effect off and shows it fully.
    m_alpha = alpha;
    if (!m_editorView) {
        return;
    }
    if (alpha <= 0) {
        // Not painted, but laid out: the first highlighting pass sees the real visible range.
        auto *effect = new QGraphicsOpacityEffect(m_editorView);
        effect->setOpacity(0);
        m_editorView->setGraphicsEffect(effect);
    } else {
        // The widget owns its effect, so setting null also deletes the one installed before.
        m_editorView->setGraphicsEffect(nullptr);
    }
}

// ---- Set-up ----

void KPLEditorViewController::takeSettingsSnapshot()
{
    // The snapshot is the old side of the comparisons in preferencesChangeNotification. A new
    // setting that should act at once needs a field filled here and a block there; otherwise its
    // change goes unnoticed.
    MyPreferences *p = MyPreferences::sharedInstance();
    KPLEditorTextSupport::takeSettings(m_prfs);
    m_prfs.previewCSSName = p->previewCSSName();
    m_prfs.laTeXFontName = p->latexFontName();
    m_prfs.editorTextInsetsH = p->editorTextInsetsH();
    m_prfs.editorTextInsetsV = p->editorTextInsetsV();
    // These two start at 0 (as the inline math preview's switch): the first settings change of
    // any key applies them again.
    m_prfs.typewriterScrollingState = 0;
    m_prfs.editorContentMaxWidth = 0;
    m_prfs.editorFirstLineIndent = p->editorTextIndentVal();
    m_prfs.isTranslateNewlineToBRtags = p->isTranslateNewlineToBRtags();
    m_prfs.isEnableCodeblockLineNumber = p->isEnableCodeblockLineNumber();
    m_prfs.isLocalPictrueAsTumbnail = p->isLocalPictrueAsTumbnail();
}

// The narrowest width still holds kNarrowestCharactersPerLine characters, so it changes with the
// font. If text and chrome need 320 pixels, the pane asks for 320 alone and 640 with the preview
// beside it. The height stays the layout's own.
QSize KPLEditorViewController::minimumSizeHint() const
{
    QSize hint = QWidget::minimumSizeHint();
    if (!m_textView || !m_geometry) {
        return hint;
    }
    // The text view's frame and scroll bar beside its viewport.
    const int chrome = 2 * m_textView->frameWidth() + m_textView->verticalScrollBar()->sizeHint().width();
    int width = m_geometry->viewWidthForCharacters(kNarrowestCharactersPerLine) + chrome;
    if (m_editorAreaViewState == KPLEditorAreaViewStateEditorAndPreview) {
        width *= 2; // the editor has half of the pane
    }
    hint.setWidth(std::max(hint.width(), width));
    return hint;
}

// Whole characters only: a column 700 wide with characters of 8.5 gives 82, not 82.35. The result
// is 0 until the view is loaded.
int KPLEditorViewController::charactersPerLine() const
{
    return m_geometry ? int(m_geometry->contentWidth() / m_geometry->characterWidth()) : 0;
}

// Runs once, from loadViewIfNeeded, and the order counts. The settings snapshot comes before the
// geometry and the text support, which are set up from it, and the text support comes before the
// highlighter it makes. The observers and the first layout come last because they use all of
// these.
void KPLEditorViewController::setupUI()
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // Holds the editor and the preview, which are placed by hand and not by a layout. The find bar
    // sits below it in the box, so opening the bar shrinks this widget, and the event filter then
    // lays both out again.
    m_containerView = new QWidget(this);
    box->addWidget(m_containerView, 1);
    // Shown with the pane, not later from the event loop as the layout would: a window activated
    // meanwhile would find its text out of sight and give the keys to another pane.
    m_containerView->show();

    m_editorView = new QWidget(m_containerView);
    auto *editorBox = new QVBoxLayout(m_editorView);
    editorBox->setContentsMargins(0, 0, 0, 0);
    m_textView = new KPLMDTextView(m_editorView);
    editorBox->addWidget(m_textView);
    KPLEditorTextSupport::setupTextView(m_textView);
    m_editorView->setGeometry(m_containerView->rect());
    setEditorViewAlpha(0);
    connect(m_textView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &KPLEditorViewController::syncEditorAndPreviewScrollPosition);

    m_findBar = new KPLFindBar(m_textView, this);
    box->addWidget(m_findBar);
    // Escape in the text closes the find bar while it is open.
    m_textView->installEventFilter(this);

    // Catches up on a document that setDoc received before there was a text view.
    if (m_doc && m_doc->textStorage()) {
        m_textView->setTextStorage(m_doc->textStorage());
        m_textView->setAssignDocument(m_doc);
        TextStorageMirror::of(m_doc->textStorage()); // as in setDoc
    }
    takeSettingsSnapshot();
    m_geometry = new KPLEditorTextGeometry(m_textView, this);
    m_textSupport = std::make_unique<KPLEditorTextSupport>(
        m_textView, m_geometry, m_prfs, [this] { parseAllTextHihlightNow(); }, [this] { checkIsShowMathChartPreview(); });
    m_geometry->setPrfsEditorTextInsetsH(m_prfs.editorTextInsetsH);
    m_geometry->setPrfsEditorTextInsetsV(m_prfs.editorTextInsetsV);
    m_geometry->setPrfsChangeCurrentLineBGColorState(m_prfs.changeCurrentLineBGColorState);
    // Read from the preferences and not from the snapshot, where this value is deliberately still
    // 0.
    m_textView->setIsEnableTypewriterScrolling(prefs->typewriterScrollingState());
    setupTextViewContainerInsetWithHeight();
    m_textView->setDefaultParagraphStyle(m_geometry->makeTextViewDefaultPraragraphStyle());
    m_textView->setFont(m_prfs.editorFont);

    m_textSupport->installKeyHook();
    // With this policy Qt sends a signal instead of opening the text view's own menu, so the
    // handler below decides which menu appears.
    m_textView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_textView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A right click on an inline image gets the image's own menu.
        if (std::unique_ptr<QMenu> imageMenu{m_textView->imageMenuAt(pos, m_textView)}) {
            // An image menu without entries still ends the click here; the text menu does not take
            // its place.
            if (!imageMenu->isEmpty()) {
                imageMenu->exec(m_textView->viewport()->mapToGlobal(pos));
            }
            return;
        }
        // The position may equal the text's length when the click falls after the last character.
        // textViewMenu then returns null and no menu opens.
        const int index = m_textView->cursorForPosition(pos).position();
        std::unique_ptr<QMenu> menu(textViewMenu(index));
        if (menu) {
            // exec returns after the menu has closed, and only then does the unique_ptr delete it,
            // so the menu and its actions are alive while an action runs.
            menu->exec(m_textView->mapToGlobal(pos));
        }
    });

    m_highlighter = m_textSupport->makeHighlighter(this);
    m_highlighter->setIsLocalPictrueAsTumbnail(m_prfs.isLocalPictrueAsTumbnail);
    m_highlighter->setMediaURL(mediaURL());
    clearTextViewHighlighterStyle();
    setupHighlighterStyle();
    // Without a document the highlighter stays inactive until setDoc binds one and activates it.
    if (m_doc) {
        m_highlighter->activate();
    }

    observe();
    if (m_doc && m_doc->isLibraryDocument()) {
        setupLibraryCategoriesAndTagsSettingsUI();
        updateLibraryCategoriesAndTagsSettingsUI(true, true);
    }
    m_containerView->installEventFilter(this);
    m_textView->installEventFilter(this);
    m_textView->hidePreviewContainerView();
    if (m_textView->isTableBuilderShowing()) {
        m_textView->hideTableBuilderContainerView();
    }
    // Marks the stored page stale, so the first layout that has a preview renders again instead of
    // relying on an earlier page.
    if (m_doc) {
        m_doc->setIsReRenderMarkdownPreviewHtml(true);
    }
    {
        // The flag tells focusTextForLayout that the pane lays itself out, so focus held elsewhere
        // in the window is left alone. The rollback brings the former value back at the end of the
        // block.
        const QScopedValueRollback<bool> layingOut(m_isLayingOutOnly, true);
        setupEditorPreviewViewMode(m_editorAreaViewState);
    }
    postInfoPanelWordCountDidChangedNotification();
}

// Must follow the creation of the text view, the text support and the highlighter, which it
// connects to. Center observers are registered under this pane, so the destructor can remove them
// with a single call.
void KPLEditorViewController::observe()
{
    connect(m_textView, &KPLMDTextView::textDidChange, this, &KPLEditorViewController::textViewTextDidChange);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_textSupport->observeSelection(this);
    connect(m_highlighter, &HGMarkdownHighlighter::didParseAllAndHighlight, this,
            &KPLEditorViewController::highlighterDidParseAllHighlightNotification);
    center.addObserver(this, MyPreferencesDidChangeNotification, MyPreferences::sharedInstance(),
                       [this](const Notification &) { preferencesChangeNotification(); });
    center.addObserver(this, kKPLMDTextViewDidAddAttachmentNotification, [this](const Notification &n) {
        // The empty URL is ruled out first because an unsaved document has none: a notification
        // without a URL would compare equal to it and start a needless pass.
        if (m_doc && !m_doc->fileURL().isEmpty() && n.userInfo.value(QStringLiteral("docURL")).toUrl() == m_doc->fileURL()
            && n.userInfo.value(QStringLiteral("type")).toString() == QLatin1String("quickNote")) {
            parseAllTextHihlightNow();
        }
    });
    center.addObserver(this, kKPLHighlighterMediaPathDidChangedNotification, [this](const Notification &) {
        if (m_highlighter) {
            // The new location has to be pushed to the highlighter, which holds the URL it was
            // last given.
            m_highlighter->setMediaURL(mediaURL());
        }
    });
    center.addObserver(this, kKPLLibraryDocumentCategoriesDidChangeNotification,
                       [this](const Notification &) { updateLibraryCategoriesAndTagsSettingsUI(true, false); });
    center.addObserver(this, kKPLLibraryCategoryItemDidChangedNotification,
                       [this](const Notification &) { updateLibraryCategoriesAndTagsSettingsUI(true, false); });
    center.addObserver(this, kKPLHighlightDocumentNowNotification, [this](const Notification &n) {
        if (m_doc && !m_doc->fileURL().isEmpty() && n.userInfo.value(QStringLiteral("url")).toUrl() == m_doc->fileURL()) {
            parseAllTextHihlightNow();
        }
    });
}

// One filter serves the text view, the container, the viewport once the strip exists, and the
// popover. Only a plain Escape with the find bar open is consumed; other events go on to their
// widget.
bool KPLEditorViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textView && event->type() == QEvent::Resize) {
        m_textView->updateTableBuilderPosition();
    }
    if (watched == m_containerView && event->type() == QEvent::Resize) {
        containerViewFrameDidChanged();
    }
    if (m_textView && watched == m_textView->viewport() && event->type() == QEvent::Resize) {
        placeLibraryCategoriesAndTagsInfoView();
    }
    if (watched == m_textView && event->type() == QEvent::KeyPress && m_findBar && m_findBar->isVisible()) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad modifier is masked out before the test. Escape with Shift or Control still
        // differs from no modifier and goes on to the text.
        if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            m_findBar->closeBar();
            key->accept();
            // Returning true keeps the key from the text view, so closing the bar has no second
            // effect there.
            return true;
        }
    }
    // A popup closes itself on a click outside it, without calling this class. Its Hide event
    // catches that way of closing as well as the explicit hide().
    if (watched == m_showCatAndTagEditPopover && event->type() == QEvent::Hide) {
        // After the popover's own hiding has finished.
        QMetaObject::invokeMethod(this, &KPLEditorViewController::popoverDidClose, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Reveal ----

void KPLEditorViewController::highlighterDidParseAllHighlightNotification()
{
    // The first pass after setDoc takes this block and reveals the pane. Later passes find the
    // pane ready and only refresh the outline below.
    if (!m_isDocumentReadyToEditing) {
        // Keys typed before the text was ready (a document opened to be written at once) keep the
        // caret and the view where they put them.
        if (!m_isTypedBeforeReady && !updateCurrentDocumentTextViewStateData()) {
            // Without a saved position the document opens at its top, the strip above its first
            // line in view, whatever the text view scrolled to while the pane was still small.
            m_textView->verticalScrollBar()->setValue(0);
        }
        // The pane may be destroyed during the 20 ms wait, so the call holds a guarded pointer
        // rather than this.
        QPointer<KPLEditorViewController> self(this);
        Dispatch::mainAfter(20, [self] {
            if (self) {
                self->highlightCurrentLine();
            }
        });
        // Comes after the scroll position has been restored, so the reader does not see the text
        // jump.
        setEditorViewAlpha(1);
        const int length = int(m_textView->string().size());
        // Applies after a restored selection too: a text of 299 characters gets its caret at 299,
        // while one of 300 keeps the saved selection.
        if (length < kShortText && !m_isTypedBeforeReady) {
            // A short text shows whole from its top: the caret at its end moves no view.
            m_textView->setSelectedRangeInPlace({length, 0});
        }
        postInfoPanelWordCountDidChangedNotification();
        postInfoPanelOutlineDataDidChangedNotification();
        renderEditorPreviewWebViewIfNeeded();
        // Must be set before the heading is handled below: revealHeading on a pane that is not
        // ready would only store the number again.
        m_isDocumentReadyToEditing = true;
        m_geometry->setIsDocumentReadyToEditing(true);
        emit revealed();
        // A link to one of its headings opened the document: the heading is shown, not where the
        // document was left.
        if (m_headingToReveal >= 0) {
            // exchange empties the field as it reads it, so a request is served once and does not
            // come back with the next document.
            revealHeading(std::exchange(m_headingToReveal, -1));
        }
    }
    m_isDocumentReadyToEditing = true;
    m_geometry->setIsDocumentReadyToEditing(true);
    // Uses the timer's own slot because that also stops a pending outline timer, which would
    // otherwise post the same outline again shortly afterwards.
    updateOutlineORAttamentTimerFire();
}

// A heading that cannot be shown yet is remembered, not lost: in m_headingToReveal until the text
// is ready, in m_previewHeadingToReveal until the next page is shown. Numbers count from 0, and a
// negative one is ignored.
void KPLEditorViewController::revealHeading(int number)
{
    if (number < 0) {
        return;
    }
    if (!m_isDocumentReadyToEditing) {
        m_headingToReveal = number;
        return;
    }
    if (m_editorAreaViewState == 2) {
        KPLPreviewWebView *preview = m_previewWebView;
        if (preview && preview->hasPage() && !preview->isUpdating()) {
            // The element's id is built from the number, so heading 3 is looked for as toc_3.
            jumpThePreviewPosWithEleIDName(QStringLiteral("toc_%1").arg(number));
        } else {
            m_previewHeadingToReveal = number;
        }
        return;
    }
    // The outline lists the headings in the order the preview numbers them.
    const QList<DocOutlineItem> &outline = m_highlighter->docOutlineData();
    // The number comes from a link and may exceed the headings the text has now; then the view
    // stays where it is.
    if (number >= outline.size() || !m_textView) {
        return;
    }
    const TextRange range = outline.at(number).range;
    m_textView->scrollRangeToVisible(range);
    m_textView->setSelectedRange(range);
}

// ---- View state ----

void KPLEditorViewController::saveCurrentDocumentTextViewStateData()
{
    EditorViewStateStore *states = owners().editorViewStates;
    // The file's URL is the key the state is stored under, so an unsaved document keeps none.
    if (!m_doc || m_doc->fileURL().isEmpty() || !m_textView || !states) {
        return;
    }
    // The rectangle alone would not do, because text may be laid out with other heights next time.
    // The visible character range lets the restore find the same first line again.
    const KPLTextViewStateData state(m_textView->visibleRect(), m_textView->selectedRange(),
                                     m_textView->theVisibleCharRange());
    states->add(m_doc->fileURL(), state);
}

void KPLEditorViewController::scrollRectToVisible(const QRectF &rect)
{
    // The scroll bar limits a value to its range, and that range depends on the layout, so the
    // text down to the rectangle is laid out before scrolling.
    if (TextDocumentLayout *layout = m_textView->textLayout()) {
        layout->ensureLaidOut(rect);
    }
    const QRectF visible = m_textView->visibleRect();
    QScrollBar *bar = m_textView->verticalScrollBar();
    // Moves as little as possible: a rectangle already in view leaves the scroll bar alone, and
    // one above the view comes to the top edge.
    if (rect.top() < visible.top()) {
        bar->setValue(int(std::floor(rect.top())));
    } else if (rect.bottom() > visible.bottom()) {
        // With 0 to 600 visible, a rectangle from 700 to 900 scrolls to 300, which puts its end at
        // the lower edge. One from 700 to 1500 is taller than the view, so min picks 700 and its
        // beginning shows.
        bar->setValue(int(std::ceil(std::min(rect.top(), rect.bottom() - visible.height()))));
    }
}

bool KPLEditorViewController::updateCurrentDocumentTextViewStateData()
{
    EditorViewStateStore *states = owners().editorViewStates;
    // False means that no saved state was applied, and the caller then scrolls to the top itself.
    if (!m_doc || m_doc->fileURL().isEmpty() || !states) {
        return false;
    }
    const std::optional<KPLTextViewStateData> state = states->stateFor(m_doc->fileURL());
    if (!state) {
        return false;
    }
    m_textView->scrollRangeToVisible(state->charRange);
    const qint64 length = m_textView->string().size();
    // The file may have become shorter since the state was saved. A selection at 90 of length 20
    // ends at 110 and is skipped in a text of 100 characters; scrolling still takes place. The sum
    // is made in 64 bits so it cannot overflow.
    if (qint64(state->selectedRange.location) + state->selectedRange.length <= length) {
        m_textView->setSelectedRange(state->selectedRange);
    }
    scrollRectToVisible(state->visibleRect);
    // The saved rectangle is in pixels of the text as it was laid out then; text above it not laid
    // out yet counts with estimated heights, so the same offset may show other lines. The first
    // line seen then comes back to the top instead.
    const int first = int(state->charRange.location);
    // A view that began with character 0 needs no correction by lines.
    if (first > 0 && first < m_textView->string().size()) {
        // Each correction can lay out more text and so shift the line again. Three attempts bound
        // the work if the heights do not settle.
        for (int pass = 0; pass < 3; ++pass) {
            const QRectF line = m_textView->lineFragmentRect(first);
            const double top = m_textView->visibleRect().top();
            // Good enough when the view's upper edge falls anywhere inside the line, so a line
            // that was half scrolled out stays that way.
            if (line.top() <= top && top < line.bottom()) {
                break;
            }
            // Rounded up on purpose: for a line that starts at 120.4, position 121 passes the test
            // above, while 120 lies before the line and would fail it in every pass.
            m_textView->verticalScrollBar()->setValue(int(std::ceil(line.top())));
            if (TextDocumentLayout *layout = m_textView->textLayout()) {
                layout->ensureLaidOut(m_textView->visibleRect());
            }
        }
    }
    return true;
}

// ---- Highlighting, theme and geometry ----

void KPLEditorViewController::parseAllTextHihlightNow()
{
    // The length passed below is one less than characterCount because QTextDocument counts a
    // closing paragraph separator: an empty text counts 1 and passes 0. With no document, storage
    // or highlighter there is nothing to colour.
    if (!m_doc || !m_doc->textStorage() || !m_highlighter) {
        return;
    }
    // The pane is not shown until the pass is painted, so no unstyled text is seen.
    m_textSupport->highlightText(m_doc->textStorage()->characterCount() - 1);
}

void KPLEditorViewController::reLayoutTheTextView()
{
    if (m_editorView && m_containerView) {
        // Beside the preview the editor has the left half.
        QSize size = m_containerView->size();
        if (m_editorAreaViewState == KPLEditorAreaViewStateEditorAndPreview) {
            // Integer division, as in the two-column set-up: a container 801 wide gives the editor
            // 400, and the preview has the remaining 401.
            size.setWidth(size.width() / 2);
        }
        m_editorView->setGeometry(QRect(QPoint(0, 0), size));
    }
}

void KPLEditorViewController::highlightCurrentLine()
{
    if (m_geometry) {
        m_geometry->highlightCurrentLine();
    }
}

void KPLEditorViewController::checkIsShowMathChartPreview()
{
    if (m_textSupport) {
        m_textSupport->checkIsShowMathChartPreview(double(m_prfs.editorTextInsetsV)
                                                   + (m_geometry ? m_geometry->editorMinLineHeight() : 0));
    }
}

void KPLEditorViewController::setupTextViewContainerInsetWithHeight()
{
    // The extra room below the last line. syncPreviewSrollPositionWithEditorRect subtracts the
    // same amount under the same condition, so the two have to change together.
    setupTextViewContainerInsetWithHeight(owners().isEmpty() ? 0 : PreviewAssetSnippets::theEditorBottomSpaceHeight());
}

void KPLEditorViewController::setupTextViewContainerInsetWithHeight(double height)
{
    if (m_geometry) {
        m_geometry->setupTextViewContainerInsetWithHeight(height);
    }
}

void KPLEditorViewController::clearTextViewHighlighterStyle()
{
    m_textSupport->clearTextViewHighlighterStyle();
}

void KPLEditorViewController::setupHighlighterStyle()
{
    setupHighlighterStyleWithName({});
}

void KPLEditorViewController::setupHighlighterStyleWithName(const QString &name)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    // A dark look reads its theme from the preferences, a light one from the snapshot. A name
    // passed in overrides both.
    QString theme = prefs->isDarkThemes() ? prefs->editorDarkThemeName() : m_prfs.editorThemeName;
    if (!name.isEmpty()) {
        theme = name;
    }
    const AppDelegatePointer app(appDelegate());
    const KPLEditorTextSupport::Theme applied = m_textSupport->applyTheme(
        theme, app.owners().storage, [delegate = app](const QStringList &errors) {
        QString info;
        for (const QString &message : errors) {
            info += QStringLiteral("• ") + message + QLatin1Char('\n');
        }
        // Never inside the settings notification that may have led here: its observers run
        // synchronously.
        Dispatch::mainAsync([info, delegate] {
            // The services are looked up when the posted call runs, and without them the message
            // is dropped.
            if (SharedServices *services = delegate.owners().services) {
                services->alertPresenter()->alertWithMessage(
                    KPLLocalizedString(QStringLiteral("There were some errors when parsing the stylesheet:")), info);
            }
        });
    });
    m_appliedThemeIsUser = applied.isUser;
    m_appliedThemeName = applied.name;
    // The strip takes its title colour from the highlighter, so it is repainted only after a theme
    // has really been loaded.
    if (applied.isLoaded) {
        updateLibraryCategoriesAndTagsSettingsUI(false, true);
    }
}

void KPLEditorViewController::updateThemeMode()
{
    setupHighlighterStyle();
}

// Moves a caret that still rests at the very start to the end of the first line. A selection or a
// caret elsewhere is the user's own and stays.
void KPLEditorViewController::textViewSelectionMoveToFirstLineIfInBegin()
{
    if (!m_textView || m_textView->selectedRange() != TextRange{0, 0}) {
        return;
    }
    // In "Title\nBody" the break is at 5 and the caret goes there. A text without a line break
    // keeps its caret at 0.
    const qsizetype newline = m_textView->string().indexOf(QLatin1Char('\n'));
    if (newline >= 0) {
        // The pane may not have its final size yet (the area announces a pane as it shows it):
        // scrolling to the caret now would leave the document scrolled, its top hidden.
        m_textView->setSelectedRangeInPlace({int(newline), 0});
    }
}

// ---- Live settings ----

void KPLEditorViewController::rerender()
{
    // The document is marked stale even while no preview shows; the page is then rendered when a
    // mode with a preview comes up.
    if (m_doc) {
        m_doc->setIsReRenderMarkdownPreviewHtml(true);
    }
    renderEditorPreviewWebViewIfNeeded();
}

// One notification stands for a change of any key, so each setting is compared with its snapshot
// value and only those that differ act. The new value has to reach the snapshot, or the same
// change would be applied again at the next notification.
void KPLEditorViewController::preferencesChangeNotification()
{
    if (!m_isViewDidLoaded) {
        return;
    }
    MyPreferences *p = MyPreferences::sharedInstance();
    Snapshot &s = m_prfs;
    const QFont font = KPLEditorTextSupport::currentEditorFont();
    if (font != s.editorFont) {
        // What is measured from the font is renewed before the full pass at the end of the block,
        // so the text is coloured once, with the new widths and styles in place.
        m_textSupport->applyEditorFont(font);
        clearTextViewHighlighterStyle();
        m_textView->setDefaultParagraphStyle(m_geometry->makeTextViewDefaultPraragraphStyle());
        // The side spaces and the pane's narrowest width follow the characters' width.
        m_geometry->updateTextViewContainerInsetWidth();
        updateGeometry();
        setupHighlighterStyle();
        parseAllTextHihlightNow();
        highlightCurrentLine();
    }
    if (p->typewriterScrollingState() != s.typewriterScrollingState) {
        s.typewriterScrollingState = p->typewriterScrollingState();
        m_textView->setIsEnableTypewriterScrolling(s.typewriterScrollingState);
        // The insets are set up again together with the typewriter switch. As the snapshot starts
        // at 0, this also runs at the first change of another key if typewriter scrolling is on.
        setupTextViewContainerInsetWithHeight();
    }
    if (p->editorContentMaxWidth() != s.editorContentMaxWidth) {
        s.editorContentMaxWidth = p->editorContentMaxWidth();
        m_geometry->updateTextViewContainerInsetWidth();
    }
    // A newly named theme, light or dark, shows at once whichever look shows, until the look
    // changes and shows its own theme again.
    if (p->editorThemeName() != s.editorThemeName) {
        s.editorThemeName = p->editorThemeName();
        setupHighlighterStyleWithName(s.editorThemeName);
        parseAllTextHihlightNow();
    }
    if (p->editorDarkThemeName() != s.darkEditorThemeName) {
        s.darkEditorThemeName = p->editorDarkThemeName();
        setupHighlighterStyleWithName(s.darkEditorThemeName);
        parseAllTextHihlightNow();
    }
    if (p->editorTextInsetsH() != s.editorTextInsetsH || p->editorTextInsetsV() != s.editorTextInsetsV) {
        s.editorTextInsetsH = p->editorTextInsetsH();
        s.editorTextInsetsV = p->editorTextInsetsV();
        // The geometry holds its own copies of both insets, so they are handed over before the
        // container insets are worked out from them.
        m_geometry->setPrfsEditorTextInsetsH(s.editorTextInsetsH);
        m_geometry->setPrfsEditorTextInsetsV(s.editorTextInsetsV);
        setupTextViewContainerInsetWithHeight();
        highlightCurrentLine();
        placeLibraryCategoriesAndTagsInfoView();
    }
    if (p->previewCSSName() != s.previewCSSName) {
        s.previewCSSName = p->previewCSSName();
        rerender();
    }
    if (p->editorTextIndentVal() != s.editorFirstLineIndent) {
        s.editorFirstLineIndent = p->editorTextIndentVal();
        rerender();
    }
    if (p->latexFontName() != s.laTeXFontName) {
        s.laTeXFontName = p->latexFontName();
        rerender();
    }
    if (p->isTranslateNewlineToBRtags() != s.isTranslateNewlineToBRtags) {
        s.isTranslateNewlineToBRtags = p->isTranslateNewlineToBRtags();
        rerender();
    }
    if (p->isEnableCodeblockLineNumber() != s.isEnableCodeblockLineNumber) {
        s.isEnableCodeblockLineNumber = p->isEnableCodeblockLineNumber();
        rerender();
    }
    if (p->isLocalPictrueAsTumbnail() != s.isLocalPictrueAsTumbnail) {
        s.isLocalPictrueAsTumbnail = p->isLocalPictrueAsTumbnail();
        // The switch is set first because the pass that follows draws the images according to it.
        m_highlighter->setIsLocalPictrueAsTumbnail(s.isLocalPictrueAsTumbnail);
        parseAllTextHihlightNow();
    }
    if (m_textSupport->applySettingsChanges()) {
        // Math switched: the page changes with it.
        rerender();
    }
    // Stands after the blocks for theme names on purpose: when a name and the look change in one
    // notification, the theme that belongs to the look is applied last and stays.
    if (p->isDarkThemes() != s.isDarkMode) {
        s.isDarkMode = p->isDarkThemes();
        updateThemeMode();
        parseAllTextHihlightNow();
        rerender(); // the preview's style sheet follows the appearance
    }
}

// ---- Typing and refreshes ----

void KPLEditorViewController::textViewTextDidChange()
{
    if (!m_doc) {
        return;
    }
    const QUrl url = m_doc->fileURL();
    // Meant for the first edit only. An unsaved document posts nothing, yet the flag below is set
    // all the same, so its later edits post nothing either.
    if (!m_isTextViewTextDidChanged && !url.isEmpty()) {
        NotificationCenter::defaultCenter().post(kKPLEditorTextViewTextDidFirstChangeNotification, nullptr,
                                                 {{QStringLiteral("url"), url}});
    }
    m_isTextViewTextDidChanged = true;
    // Once true it stays true until setDoc binds another document. The reveal then leaves the
    // caret and the scroll position as the typing made them.
    m_isTypedBeforeReady = m_isTypedBeforeReady || !m_isDocumentReadyToEditing;
    const TextRange before = m_textView->textDidChangeOldSelectedRange();
    // Judged by where the selection stood before the edit, and the limit is included: an edit at
    // 79 refreshes the titles and the list, one at 80 does not.
    if (!before.isNotFound() && before.location <= kTitleRefreshLimit && !url.isEmpty()) {
        for (KPLBaseWindowControllerInterface *controller : m_doc->documentWindowControllers()) {
            controller->updateTabsTitlesAndRearrangeData();
            controller->updateTheListContentData();
        }
    }
    // The document marked its page stale when its text changed.
    m_doc->updateChangeCount(Document::ChangeDone);
    armTimers();
}

void KPLEditorViewController::documentDidReloadFromFile()
{
    // The text changed without an edit in this view: what typing refreshes, the reload refreshes.
    for (KPLBaseWindowControllerInterface *controller : m_doc ? m_doc->documentWindowControllers()
                                                              : QList<KPLBaseWindowControllerInterface *>()) {
        controller->updateTabsTitlesAndRearrangeData();
        controller->updateTheListContentData();
    }
    // Unlike typing, a reload does not raise the document's change count: this text has just come
    // from the file.
    armTimers();
    // The highlighter hears edits of the view only: the lines read in are coloured now.
    if (m_highlighter && m_highlighter->isActive()) {
        m_highlighter->highlightAllNow();
    }
}

void KPLEditorViewController::armTimers()
{
    // Throttles: a pending timer is neither restarted nor replaced.
    for (QTimer *timer : {m_livePreviewMarkdownTimer, m_updateOutlineORAttamentTimer, m_wordCharactersCounterTimer}) {
        if (!timer->isActive()) {
            timer->start();
        }
    }
}

bool KPLEditorViewController::isLivePreviewTimerPending() const
{
    return m_livePreviewMarkdownTimer->isActive();
}

bool KPLEditorViewController::isOutlineTimerPending() const
{
    return m_updateOutlineORAttamentTimer->isActive();
}

bool KPLEditorViewController::isWordCountTimerPending() const
{
    return m_wordCharactersCounterTimer->isActive();
}

void KPLEditorViewController::doLivePreviewAction()
{
    // Stops the timer too, so that a direct call leaves no second refresh pending.
    m_livePreviewMarkdownTimer->stop();
    // The edits since the last refresh marked the document's page stale; the builder hands back
    // its stored page at once when that page is current already.
    if (m_doc && m_previewWebView && !m_previewWebView->isHidden()) {
        renderEditorPreviewWebView();
    }
}

void KPLEditorViewController::updateOutlineORAttamentTimerFire()
{
    m_updateOutlineORAttamentTimer->stop();
    postInfoPanelOutlineDataDidChangedNotification();
}

void KPLEditorViewController::updateWordAndCharactersTimerFire()
{
    m_wordCharactersCounterTimer->stop();
    postInfoPanelWordCountDidChangedNotification();
}

void KPLEditorViewController::renderEditorPreviewWebViewIfNeeded()
{
    // isHidden tells whether the preview itself was hidden by a mode. It stays false when just the
    // pane around it is out of sight, so such a pane still renders.
    if (!m_doc || !m_previewWebView || m_previewWebView->isHidden()) {
        return;
    }
    // A preview made a moment ago holds no page even if the document's stored one is current,
    // hence the second test.
    if (m_doc->isReRenderMarkdownPreviewHtml() || !m_previewWebView->hasPage()) {
        renderEditorPreviewWebView();
    }
}

void KPLEditorViewController::renderEditorPreviewWebView()
{
    if (!m_doc || !m_previewWebView) {
        return;
    }
    // Taken at the time of the request: the page is built from this text and this look, whatever
    // is typed while the builder works.
    const KPLDocumentPageSnapshot snapshot = m_doc->pageSnapshot(MyPreferences::sharedInstance()->isDarkThemes());
    const QPointer<KPLEditorViewController> self(this);
    // The builder drops a page that comes after a later request's.
    m_doc->markdownPreviewPageAsync(snapshot, [self, snapshot](const std::shared_ptr<const PreviewPage> &page) {
        // Both may have gone while the page was being built: the pane closed, or the preview
        // deleted by its release timer.
        if (!self || !self->m_previewWebView) {
            return;
        }
        // The folders come from the snapshot and not from the document as it is now, so they
        // belong to the page being shown even if the document has changed since.
        WebPageSource source;
        source.html = page->html();
        source.baseFolder = snapshot.baseFolder;
        source.resourceRoots = QStringList{ResourceFolder::path(), snapshot.userStyleSheetFolder};
        source.documentRoot = snapshot.documentRoot;
        self->m_previewWebView->showPage(source, page);
    });
}

void KPLEditorViewController::postInfoPanelOutlineDataDidChangedNotification()
{
    QVariantMap info;
    // Without a document the notification still goes out, with neither key, so a receiver has to
    // cope with an empty map. The doc entry tells panes apart, as no sender is given.
    if (m_doc && m_highlighter) {
        info.insert(QStringLiteral("data"), QVariant::fromValue(m_highlighter->docOutlineData()));
        info.insert(QStringLiteral("doc"), QVariant::fromValue(static_cast<QObject *>(m_doc.data())));
    }
    NotificationCenter::defaultCenter().post(kKPLInfoPanelOutlineDataDidChangedNotification, nullptr, info);
}

void KPLEditorViewController::postInfoPanelWordCountDidChangedNotification()
{
    QVariantMap info;
    if (m_doc) {
        info.insert(QStringLiteral("doc"), QVariant::fromValue(static_cast<QObject *>(m_doc.data())));
    }
    NotificationCenter::defaultCenter().post(kKPLInfoPanelWordCountDidChangedNotification, nullptr, info);
}

void KPLEditorViewController::postInfoCurrentDocDidChangedNotification()
{
    KPLBaseWindowControllerInterface *controller = KPLBaseWindowControllerInterface::forWidget(this);
    // Posted only while the window's info popover is open; outside a window controller nothing
    // happens.
    if (!controller || !controller->isShowInfoPopoverInOpen() || !m_doc) {
        return;
    }
    NotificationCenter::defaultCenter().post(kKPLInfoPanelCurrentDocDidChangedNotification, nullptr,
                                             {{QStringLiteral("doc"), QVariant::fromValue(static_cast<QObject *>(m_doc.data()))}});
}

void KPLEditorViewController::postInfoPanelCurrentDocumentChangedNotification()
{
    if (!m_doc) {
        return;
    }
    postInfoPanelOutlineDataDidChangedNotification();
    postInfoPanelWordCountDidChangedNotification();
    postInfoCurrentDocDidChangedNotification();
    textViewSelectionMoveToFirstLineIfInBegin();
}

// ---- Layout modes ----

void KPLEditorViewController::setEditorAreaViewState(qint64 state)
{
    // A pane made later starts in the mode chosen last: a change of mode, not the pane applying
    // the mode it has (at its start, or when its preview is made again).
    const bool changed = state != m_editorAreaViewState;
    // Stored before the geometry update and the preference write, since both can lead to code that
    // reads it: minimumSizeHint doubles its width according to this value.
    m_editorAreaViewState = state;
    if (changed) {
        updateGeometry(); // beside the preview the pane needs room for two columns
    }
    // An equal value is not written again, which spares a round of change notifications.
    if (changed && !m_isApplyingStartingViewState && MyPreferences::sharedInstance()->editorAreaViewState() != state) {
        MyPreferences::sharedInstance()->setEditorAreaViewState(state);
    }
}

// Expects the editor-only state to be set already: reLayoutTheTextView reads it and would
// otherwise give the editor half of the width.
void KPLEditorViewController::layoutEditorOnly()
{
    if (!m_editorView) {
        return;
    }
    m_editorView->show();
    reLayoutTheTextView();
    if (m_geometry) {
        m_geometry->updateTextViewContainerInsetWidth();
    }
}

// Returns null while the pane is out of sight and has no preview yet, so callers test the result.
// showEvent calls the mode set-up again later and makes it then.
KPLPreviewWebView *KPLEditorViewController::previewForShownMode()
{
    if (!m_previewWebView && m_containerView && isVisible()) {
        auto *preview = new KPLPreviewWebView(m_containerView);
        m_previewWebView = preview;
        preview->previewPage()->setLinkHandler([this](const QUrl &url) { previewLinkClicked(url); });
        connect(preview, &KPLPreviewWebView::pageShown, this, &KPLEditorViewController::previewPageDidShow);
        // Keeps the offset the user scrolled to, for previewPageDidShow to restore after a render.
        // A value of 0 means no place is kept, so scrolling back to the top lets the preview
        // follow the editor again.
        connect(preview, &KPLPreviewWebView::userScrollEnded, this, [this](double y) {
            m_lastWebViewContentHeight = qMax<qint64>(0, qint64(y));
        });
    }
    if (m_previewWebView) {
        m_previewReleaseTimer->stop();
        m_previewWebView->show();
    }
    return m_previewWebView;
}

// The preview is hidden, not deleted, so going back to a preview mode within the release delay
// finds its page still loaded.
void KPLEditorViewController::hidePreview()
{
    if (m_previewWebView) {
        m_previewWebView->hide();
        m_previewReleaseTimer->start();
    }
}

void KPLEditorViewController::releasePreviewWebView()
{
    // Checked again when the timer fires, so a preview on screen is kept. After the deletion the
    // guarded pointer reads null, and the next mode with a preview makes a new one.
    if (m_previewWebView && (m_previewWebView->isHidden() || !isVisible())) {
        delete m_previewWebView.data();
    }
}

KPLPreviewWebView *KPLEditorViewController::previewWebView() const
{
    return m_previewWebView;
}

int KPLEditorViewController::previewReleaseDelay() const
{
    return m_previewReleaseTimer->interval();
}

void KPLEditorViewController::setPreviewReleaseDelay(int milliseconds)
{
    m_previewReleaseTimer->setInterval(milliseconds);
}

bool KPLEditorViewController::isPreviewFocused() const
{
    const QWidget *focus = QApplication::focusWidget();
    // The keyboard focus may sit in a widget inside the preview, so descendants count as well.
    return m_previewWebView && focus && (focus == m_previewWebView || m_previewWebView->isAncestorOf(focus));
}

void KPLEditorViewController::focusTextForLayout()
{
    // A layout the pane makes for itself (loaded, shown, resized) leaves the focus where the user
    // put it, so browsing the list's rows keeps the keys in the list; only where nothing else in the
    // window holds the focus yet (a window just opened) does the text take it. A layout the user
    // chose takes the focus into the text.
    if (m_isLayingOutOnly) {
        // Asks the window and not the application, so the answer holds even while the window is
        // not active.
        const QWidget *focus = window()->focusWidget();
        // Focus is left alone only if it is outside this pane and visible. A hidden widget that
        // still counts as focused would leave the keys with nothing on screen.
        if (focus && focus != m_textView && !isAncestorOf(focus) && focus->isVisible()) {
            return;
        }
    }
    m_textView->setFocus();
}

void KPLEditorViewController::setupEditorPreviewEditorOnlyViewMode()
{
    // The state comes first, as the layout below takes the editor's width from it.
    setEditorAreaViewState(KPLEditorAreaViewStateEditorOnly);
    hidePreview();
    layoutEditorOnly();
    focusTextForLayout();
    highlightCurrentLine();
}

void KPLEditorViewController::setupEditorPreviewEditorAndPreviewViewMode()
{
    setEditorAreaViewState(KPLEditorAreaViewStateEditorAndPreview);
    const QSize c = m_containerView->size();
    // The preview gets the container's width minus this half, so an odd width such as 801 splits
    // into 400 and 401 with no gap.
    const int half = c.width() / 2;
    m_editorView->show();
    m_editorView->setGeometry(0, 0, half, c.height());
    if (KPLPreviewWebView *preview = previewForShownMode()) {
        preview->setGeometry(half, 0, c.width() - half, c.height());
    }
    // The side spaces depend on the width of the text view, so they are worked out after the
    // editor has been narrowed.
    m_geometry->updateTextViewContainerInsetWidth();
    renderEditorPreviewWebViewIfNeeded();
    focusTextForLayout();
    highlightCurrentLine();
}

// Leaves the focus where it is, so a resize can repeat this set-up without moving the keys.
// toggleEditorOnlyORPreviewOnlyMode gives the preview the focus itself.
void KPLEditorViewController::setupEditorPreviewOnlyMode()
{
    setEditorAreaViewState(KPLEditorAreaViewStatePreviewOnly);
    m_editorView->hide();
    if (KPLPreviewWebView *preview = previewForShownMode()) {
        preview->setGeometry(m_containerView->rect());
    }
    renderEditorPreviewWebViewIfNeeded();
}

void KPLEditorViewController::setupEditorPreviewViewMode(qint64 mode)
{
    loadViewIfNeeded();
    switch (mode) {
    case KPLEditorAreaViewStatePreviewOnly:
        setupEditorPreviewOnlyMode();
        break;
    case KPLEditorAreaViewStateEditorAndPreview:
        setupEditorPreviewEditorAndPreviewViewMode();
        break;
    // A value outside the two preview modes, such as a stray stored one, gives a usable editor
    // instead of an empty pane.
    default:
        setupEditorPreviewEditorOnlyViewMode();
    }
}

bool KPLEditorViewController::isEditorPreviewPaneViewMode() const
{
    return m_editorView && !m_editorView->isHidden()
        && m_editorAreaViewState == KPLEditorAreaViewStateEditorAndPreview;
}

void KPLEditorViewController::toggleEditorAndPreviewViewMode()
{
    loadViewIfNeeded();
    // While set, containerViewFrameDidChanged returns at once, so a resize caused by the switch
    // does not lay out a mode that is half changed.
    m_isChangingEditorPreviewViewMode = true;
    if (isEditorPreviewPaneViewMode()) {
        setupEditorPreviewEditorOnlyViewMode();
    } else {
        setupEditorPreviewEditorAndPreviewViewMode();
    }
    m_isChangingEditorPreviewViewMode = false;
}

void KPLEditorViewController::toggleEditorOnlyORPreviewOnlyMode()
{
    loadViewIfNeeded();
    // Coming from preview only, this goes to the editor alone even if both halves showed before.
    // From either mode with an editor it goes to the preview alone.
    if (m_editorView->isHidden()) {
        setupEditorPreviewEditorOnlyViewMode();
        return;
    }
    setupEditorPreviewOnlyMode();
    // There is no preview to focus when the pane is out of sight.
    if (m_previewWebView) {
        m_previewWebView->setFocus();
    }
}

void KPLEditorViewController::containerViewFrameDidChanged()
{
    if (m_isChangingEditorPreviewViewMode || !m_editorView) {
        return;
    }
    const QScopedValueRollback<bool> layingOut(m_isLayingOutOnly, true);
    // Lays out again according to what is on screen: a hidden editor means preview only, whatever
    // the stored state says.
    if (m_editorView->isHidden()) {
        setupEditorPreviewOnlyMode();
    } else {
        setupEditorPreviewViewMode(m_editorAreaViewState == KPLEditorAreaViewStateEditorAndPreview
                                       ? KPLEditorAreaViewStateEditorAndPreview
                                       : KPLEditorAreaViewStateEditorOnly);
    }
}

// ---- Scroll synchronisation, offset, links ----

void KPLEditorViewController::syncEditorAndPreviewScrollPosition()
{
    if (!m_textView || !m_previewWebView || m_previewWebView->isHidden() || !m_previewWebView->hasPage()) {
        return;
    }
    const QRectF visible = m_textView->visibleRect();
    // Before the first layout the view has no size, and a ratio taken from it would mean nothing.
    if (visible.width() <= 0 || visible.height() <= 0) {
        return;
    }
    syncPreviewSrollPositionWithEditorRect(visible, m_textView->contentHeight());
}

void KPLEditorViewController::syncPreviewSrollPositionWithEditorRect(const QRectF &editorRect, double contentHeight)
{
    if (!m_previewWebView) {
        return;
    }
    // The bottom space is not part of the text, so it is left out of the ratio. With content of
    // 2100, a space of 100, a view 500 high and an offset of 750 the ratio is 750 / 1500 = 0.5;
    // fully scrolled, at 1600, it is about 1.07. Text no taller than the view gives 0, which also
    // avoids dividing by zero.
    const double height = contentHeight - (owners().isEmpty() ? 0 : PreviewAssetSnippets::theEditorBottomSpaceHeight());
    // Not limited to 0..1: an editor scrolled into its bottom space puts the preview past its end.
    const double ratio = height > editorRect.height() ? editorRect.y() / (height - editorRect.height()) : 0;
    const QPointer<KPLEditorViewController> self(this);
    // The offset reached is reported back and remembered, so the next render returns to it.
    m_previewWebView->scrollToRatio(ratio, [self](double y) {
        if (self) {
            self->m_lastWebViewContentHeight = qMax<qint64>(0, qint64(y));
        }
    });
}

void KPLEditorViewController::previewPageDidShow(bool fullLoad)
{
    // The heading a link asked for, once the page that holds it is drawn.
    if (m_previewHeadingToReveal >= 0) {
        // The request is cleared as it is read, so later renders of the same document do not jump
        // back to the heading. It takes priority over the kept offset, which would scroll away
        // from it.
        jumpThePreviewPosWithEleIDName(QStringLiteral("toc_%1").arg(std::exchange(m_previewHeadingToReveal, -1)));
        emit previewUpdated(fullLoad);
        return;
    }
    // The user's place is kept across renders; without one the preview follows the editor.
    if (m_lastWebViewContentHeight != 0) {
        // A new page starts at its own top, so without this each refresh while typing would lose
        // the reader's place.
        m_previewWebView->scrollToOffset(double(m_lastWebViewContentHeight));
    } else {
        syncEditorAndPreviewScrollPosition();
    }
    emit previewUpdated(fullLoad);
}

void KPLEditorViewController::jumpThePreviewPosWithEleIDName(const QString &elementId)
{
    if (m_previewWebView && !elementId.isEmpty()) {
        m_previewWebView->jumpToElement(elementId);
    }
}

void KPLEditorViewController::previewLinkClicked(const QUrl &url)
{
    DocumentOpener *opener = owners().opener;
    KPLBaseWindowControllerInterface *controller = KPLBaseWindowControllerInterface::forWidget(this);
    const QString root = m_doc ? m_doc->pageSnapshot().documentRoot : QString();
    if (url.isLocalFile() && url.hasFragment()) {
        // An anchor: the page scrolls to it.
        jumpThePreviewPosWithEleIDName(url.fragment(QUrl::FullyDecoded));
        return;
    }
    QUrl target = url;
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        // A path that does not exist as it stands is tried below the preview's base folder:
        // /img/a.png with the base /docs becomes /docs/img/a.png, cleanPath removing the doubled
        // slash.
        if (!QFileInfo::exists(path) && m_doc) {
            const QString base = m_doc->previewMarkdownBaseURL().toLocalFile();
            if (!base.isEmpty()) {
                target = QUrl::fromLocalFile(QDir::cleanPath(base + QLatin1Char('/') + path));
            }
        }
    }
    // Files are followed only inside the document's root, as links clicked in the editor.
    const UrlOpener::Decision decision = UrlOpener::decide(target, root);
    // Local files and addresses without a host are offered to the document opener first; an
    // address with a host goes straight to perform.
    if (target.isLocalFile() || target.host().isEmpty()) {
        // A local file is offered under the path the decision settled on, not the one clicked. If
        // that path is empty the opener is not asked, and the decision alone says what happens.
        const QUrl inner = target.isLocalFile() ? (decision.path.isEmpty() ? QUrl() : QUrl::fromLocalFile(decision.path))
                                                : target;
        if (opener && !inner.isEmpty() && opener->openInnerClickURL(inner, controller)) {
            return;
        }
    }
    UrlOpener::perform(decision, this);
}

// ---- Context menu ----

QMenu *KPLEditorViewController::textViewMenu(int index)
{
    // The index must name a character, so an empty text gets no menu. The caller owns the menu
    // that is returned.
    if (!m_textView || index < 0 || index >= m_textView->string().size()) {
        return nullptr;
    }
    QMenu *menu = m_textView->createStandardContextMenu();
    // The first standard entry is the fixed point: each insertion before it lands below the ones
    // made earlier, so the calls read in menu order. In an empty menu it is null, and the entries
    // are appended.
    QAction *first = menu->actions().value(0);
    auto *copyHtmlItem = new QAction(KPLLocalizedTitle(QStringLiteral("Copy HTML")), menu);
    connect(copyHtmlItem, &QAction::triggered, this, [this, copyHtmlItem] { copyHtml(copyHtmlItem); });
    menu->insertAction(first, copyHtmlItem);
    menu->insertSeparator(first);

    if (m_doc && m_doc->fileURL().isLocalFile() && !m_doc->isLibraryDocument()) {
        const QString file = m_doc->fileURL().toLocalFile();
        const QList<OpenWithApplications::Application> apps = OpenWithApplications::applicationsForFile(file);
        if (!apps.isEmpty()) {
            auto addItem = [this](QMenu *into, QAction *before, const OpenWithApplications::Application &app) {
                auto *item = new QAction(app.icon(), app.name, into);
                // The path travels with the action, since two applications may look alike by name;
                // openDocumentWithExternalAppAction reads it back.
                item->setData(app.path);
                connect(item, &QAction::triggered, this, [this, item] { openDocumentWithExternalAppAction(item); });
                into->insertAction(before, item);
            };
            OpenWithApplications::Application preferred = apps.first();
            const QString last = MyPreferences::sharedInstance()->openWithLastSelectedAppPath();
            // The application used last is preferred only if it is still on disk and yields a
            // name; otherwise the first one in the list for this file stands.
            if (!last.isEmpty() && QFileInfo::exists(last)) {
                const OpenWithApplications::Application remembered = OpenWithApplications::applicationAt(last);
                if (!remembered.name.isEmpty()) {
                    preferred = remembered;
                }
            }
            auto *submenu = new QMenu(KPLLocalizedTitle(QStringLiteral("Open With")), menu);
            QStringList titles;
            for (const OpenWithApplications::Application &app : apps) {
                // Entries that would look the same are shown once, the first one winning, and
                // nameless ones are left out.
                if (app.name.isEmpty() || titles.contains(app.name)) {
                    continue;
                }
                titles << app.name;
                addItem(submenu, nullptr, app);
            }
            // From the top this gives Copy HTML, a separator, the preferred application, the Open
            // With submenu, a separator and then the standard entries.
            addItem(menu, first, preferred);
            menu->insertMenu(first, submenu);
            menu->insertSeparator(first);
        }
    }
    // A misspelt word's guesses come first.
    if (KPLTextCheckingController *checking = m_textSupport ? m_textSupport->textChecking() : nullptr) {
        checking->addSpellingItems(menu, menu->actions().value(0), index);
    }
    return menu;
}

void KPLEditorViewController::openDocumentWithExternalAppAction(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    const QString app = item ? item->data().toString() : QString();
    if (app.isEmpty() || !m_doc || !m_doc->fileURL().isLocalFile()) {
        return;
    }
    OpenWithApplications::launch(app, m_doc->fileURL().toLocalFile());
    // Read back by textViewMenu, which offers this application directly the next time.
    MyPreferences::sharedInstance()->setOpenWithLastSelectedAppPath(app);
}

void KPLEditorViewController::copyHtml(QObject *sender)
{
    if (KPLBaseWindowControllerInterface *controller = KPLBaseWindowControllerInterface::forWidget(this)) {
        controller->copyHtml(sender);
    }
}

// ---- Find bar and case changes ----

void KPLEditorViewController::showFindBar(QObject *)
{
    // The find bar is made with the view, so the two show commands load it first. Finding and
    // replacing do nothing as long as there is no bar.
    loadViewIfNeeded();
    m_findBar->showBar(false);
}

void KPLEditorViewController::showFindAndReplaceBar(QObject *)
{
    loadViewIfNeeded();
    m_findBar->showBar(true);
}

void KPLEditorViewController::findNext(QObject *)
{
    if (m_findBar) {
        m_findBar->findNext();
    }
}

void KPLEditorViewController::findPrevious(QObject *)
{
    if (m_findBar) {
        m_findBar->findPrevious();
    }
}

void KPLEditorViewController::useSelectionForFind(QObject *)
{
    if (!m_findBar) {
        return;
    }
    const TextRange selection = m_textView->selectedRange();
    // With only a caret the search text stays as it was, instead of being emptied.
    if (selection.length > 0) {
        m_findBar->setFindString(m_textView->string().mid(selection.location, selection.length));
    }
}

void KPLEditorViewController::centerSelectionInVisibleArea(QObject *)
{
    if (!m_textView || !m_textView->textLayout()) {
        return;
    }
    // The line is brought into view first so that it is laid out and its position is real. After
    // that, a line centred at 1000 in a viewport 600 high scrolls to 700, and the scroll bar
    // limits the value near both ends of the text.
    m_textView->scrollRangeToVisible(m_textView->selectedRange());
    const QRectF line = m_textView->lineFragmentRect(m_textView->selectedRange().location);
    m_textView->verticalScrollBar()->setValue(int(line.center().y() - m_textView->viewport()->height() / 2.0));
}

void KPLEditorViewController::replaceAndFind(QObject *)
{
    if (m_findBar) {
        m_findBar->replaceAndFind();
    }
}

void KPLEditorViewController::replaceAll(QObject *)
{
    if (m_findBar) {
        m_findBar->replaceAll();
    }
}

void KPLEditorViewController::changeCaseOfWord(int mode)
{
    if (!m_textView) {
        return;
    }
    TextRange range = m_textView->selectedRange();
    const bool hadSelection = range.length > 0;
    if (!hadSelection) {
        // The word that holds the caret or ends at it, words as Unicode tells them apart (an
        // apostrophe inside "don't" does not end it).
        const QTextCursor cursor = m_textView->textCursor();
        const QTextBlock block = cursor.block();
        const QString line = block.text();
        // The finder works on one paragraph, so the caret is counted from the start of its block.
        // The block's position is added back when the range is made.
        const int caret = cursor.position() - block.position();
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, line);
        qsizetype start = -1;
        // Walks the boundaries up to the caret and keeps the start of the latest word still open.
        // In "foo bar" with the caret at 5, 0 opens a word, 3 closes it and 4 opens the next,
        // giving 4 to 7. With the caret at 3 the end is not before the caret, so "foo" stays
        // chosen.
        for (qsizetype at = words.position(); at >= 0 && at <= caret; at = words.toNextBoundary()) {
            if (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem) {
                start = at;
            } else if (start >= 0 && (words.boundaryReasons() & QTextBoundaryFinder::EndOfItem) && at < caret) {
                start = -1; // that word ended before the caret
            }
        }
        range = {};
        if (start >= 0) {
            words.setPosition(start);
            const qsizetype end = words.toNextBoundary();
            if (end >= caret) {
                range = {block.position() + int(start), int(end - start)};
            }
        }
    }
    // Reached with no length when the caret touches no word, for example between two spaces.
    if (range.length <= 0) {
        return;
    }
    const QString text = m_textView->string().mid(range.location, range.length);
    QString changed;
    // 0 makes upper case, 1 lower case, and any other value capitalizes each word.
    if (mode == 0) {
        changed = text.toUpper();
    } else if (mode == 1) {
        changed = text.toLower();
    } else {
        // The first character of every word in title case, words as Unicode tells them apart: an
        // apostrophe inside a word ("don't") starts no new one.
        const QString lower = text.toLower();
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, lower);
        // Counts how much of the lower-case text is already in the result. Each word start appends
        // what lies between there and its own first letter, then the letter in title case.
        qsizetype copied = 0;
        for (qsizetype at = words.position(); at >= 0 && at < lower.size(); at = words.toNextBoundary()) {
            if (!(words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
                continue;
            }
            char32_t first = lower.at(at).unicode();
            qsizetype units = 1;
            // A character beyond the 16-bit range takes two units. Both are read as one code point
            // and skipped together, or half of the pair would be copied a second time.
            if (lower.at(at).isHighSurrogate() && at + 1 < lower.size() && lower.at(at + 1).isLowSurrogate()) {
                first = QChar::surrogateToUcs4(lower.at(at), lower.at(at + 1));
                units = 2;
            }
            const char32_t title = QChar::toTitleCase(first);
            changed += QStringView(lower).mid(copied, at - copied);
            changed += QString::fromUcs4(&title, 1);
            copied = at + units;
        }
        // Adds what follows the last capital, so "don't STOP" ends as "Don't Stop". With no word
        // found this is the whole text.
        changed += QStringView(lower).mid(copied);
    }
    // Text that already has the wanted case is not replaced, so the document is not edited for
    // nothing.
    if (changed == text) {
        return;
    }
    m_textView->replaceText(changed, range);
    // Uses the new length because a change of case can alter it: the six letters of "straße"
    // become the seven of "STRASSE". A former selection covers the result; a lone caret goes to
    // its end.
    m_textView->setSelectedRange(hadSelection ? TextRange{range.location, int(changed.size())}
                                              : TextRange{range.location + int(changed.size()), 0});
}

void KPLEditorViewController::uppercaseWord(QObject *)
{
    changeCaseOfWord(0);
}

void KPLEditorViewController::lowercaseWord(QObject *)
{
    changeCaseOfWord(1);
}

void KPLEditorViewController::capitalizeWord(QObject *)
{
    changeCaseOfWord(2);
}

// ---- Categories-and-tags strip ----

KPLCategoriesAndTagsInfoView *KPLEditorViewController::libraryCategoriesAndTagsInfoView() const
{
    return m_libraryCategoriesAndTagsInfoView;
}

double KPLEditorViewController::libraryCategoriesAndTagsHeight() const
{
    // A vertical inset of 20 gives a height of 40.
    return double(float(m_prfs.editorTextInsetsV) * 0.5f + 30.0f);
}

void KPLEditorViewController::setupLibraryCategoriesAndTagsSettingsUI()
{
    // The strip is made once, so a second call adds no further connections or observers.
    if (m_libraryCategoriesAndTagsInfoView || !m_textView) {
        return;
    }
    auto *strip = new KPLCategoriesAndTagsInfoView(
        QRect(0, 0, m_textView->viewport()->width(), int(std::lround(libraryCategoriesAndTagsHeight()))),
        m_textView->viewport());
    m_libraryCategoriesAndTagsInfoView = strip;
    const bool hidden = m_winCtlPaneState == 1 && MyPreferences::sharedInstance()->isHideTabbarToolbarOnEditorOnly();
    strip->setVisible(!hidden);
    strip->setContentWidth(m_geometry ? m_geometry->contentWidth() : 0);
    // It sits on the text: it scrolls with it and follows the view's width and text column.
    m_textView->viewport()->installEventFilter(this);
    // The strip is the context object here, so the connection ends with it.
    connect(m_textView->verticalScrollBar(), &QScrollBar::valueChanged, strip,
            [this] { placeLibraryCategoriesAndTagsInfoView(); });
    if (m_geometry) {
        connect(m_geometry, &KPLEditorTextGeometry::contentWidthChanged, strip, [this](double width) {
            if (m_libraryCategoriesAndTagsInfoView) {
                m_libraryCategoriesAndTagsInfoView->setContentWidth(width);
                placeLibraryCategoriesAndTagsInfoView();
            }
        });
    }
    // Only clicks sent by this pane's own strip are heard; the strips of other panes post under
    // the same name.
    NotificationCenter::defaultCenter().addObserver(this, kKPLCategoriesAndTagsInfoViewDidClickNotification, strip,
                                                    [this](const Notification &) {
                                                        libraryCategoriesAndTagsInfoViewDidClickNotification();
                                                    });
    placeLibraryCategoriesAndTagsInfoView();
}

void KPLEditorViewController::placeLibraryCategoriesAndTagsInfoView()
{
    if (!m_libraryCategoriesAndTagsInfoView || !m_textView) {
        return;
    }
    // The strip is a child of the viewport, which does not move when the text scrolls. The
    // negative offset carries it along: scrolled down by 25, its top is at -25.
    m_libraryCategoriesAndTagsInfoView->setGeometry(0, -m_textView->verticalScrollBar()->value(),
                                                    m_textView->viewport()->width(),
                                                    int(std::lround(libraryCategoriesAndTagsHeight())));
}

void KPLEditorViewController::updateLibraryCategoriesAndTagsSettingsUI(bool data, bool isTheme)
{
    KPLCategoriesAndTagsInfoView *strip = m_libraryCategoriesAndTagsInfoView;
    if (!strip || !m_doc) {
        return;
    }
    // The two flags spare work: a change of categories leaves the colours alone, and a change of
    // theme does not fetch the lists. The modification date is refreshed either way.
    if (data) {
        strip->setCategories(m_doc->libraryDocumentCats());
        strip->setTags(m_doc->libraryDocumentTags());
    }
    if (isTheme && m_highlighter && m_textView) {
        strip->setTitleColor(m_highlighter->editorTextColor());
        strip->setLineColorLight(m_textView->lineHighlightColor());
    }
    strip->setLastModif(m_doc->documentLastModifDate());
    strip->update();
}

void KPLEditorViewController::makeLibraryCatsTabsSettingHidden(bool hidden)
{
    KPLCategoriesAndTagsInfoView *strip = m_libraryCategoriesAndTagsInfoView;
    if (!strip || strip->isHidden() == hidden) {
        return;
    }
    strip->setVisible(!hidden);
}

QRectF KPLEditorViewController::libraryCategoriesAndTagsPopoverAnchor() const
{
    const double width = m_textView ? m_textView->viewport()->width() : 0;
    // Ends level with the strip: for an inset of 20 the square runs from 20 to 40, and the strip
    // is 40 high. In a viewport 600 wide it spans 290 to 310. Scrolling is not included here, so
    // the caller subtracts it.
    const float v = float(m_prfs.editorTextInsetsV) * 0.5f + 10.0f;
    return QRectF(width * 0.5 - 10, double(v), 20, 20);
}

KPLCatSettingViewControllerInterface *KPLEditorViewController::docCatSettingVC()
{
    // Made at the first use and then kept. While no maker is available the result is null, and the
    // next call tries again.
    if (!m_docCatSettingVC) {
        if (HigherLibraryMakers *makers = owners().makers) {
            m_docCatSettingVC.reset(makers->makeCatSetting());
        }
    }
    return m_docCatSettingVC.get();
}

bool KPLEditorViewController::isCatAndTagEditPopoverShown() const
{
    return m_showCatAndTagEditPopover && m_showCatAndTagEditPopover->isVisible();
}

void KPLEditorViewController::libraryCategoriesAndTagsInfoViewDidClickNotification()
{
    KPLCatSettingViewControllerInterface *content = docCatSettingVC();
    if (!content || !m_doc || !m_textView) {
        return;
    }
    // The popup window and its content are built once and used again; only the data is renewed at
    // each opening.
    if (!m_showCatAndTagEditPopover) {
        auto *popover = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
        auto *box = new QVBoxLayout(popover);
        box->setContentsMargins(0, 0, 0, 0);
        if (QWidget *view = content->view()) {
            box->addWidget(view);
        }
        popover->installEventFilter(this);
        m_showCatAndTagEditPopover = popover;
    }
    // The data goes in before adjustSize, so that the popover is measured with the content it will
    // show.
    content->setupDataWithLibURL(m_doc->libraryURL(), m_doc->libraryDocumentUUID());
    QWidget *popover = m_showCatAndTagEditPopover;
    popover->adjustSize();
    // Below the anchor, centred on it.
    const QRectF anchor = libraryCategoriesAndTagsPopoverAnchor().translated(0, -m_textView->verticalScrollBar()->value());
    const QPoint below = m_textView->viewport()->mapToGlobal(QPointF(anchor.center().x(), anchor.bottom()).toPoint());
    // The anchor's centre becomes the popover's centre: at a width of 200 it starts 100 to the
    // left.
    popover->move(below - QPoint(popover->width() / 2, 0));
    popover->show();
    // The keys go to the field the content is there to be typed in (its focus proxy).
    if (QWidget *view = content->view()) {
        view->setFocus(Qt::PopupFocusReason);
    }
}

void KPLEditorViewController::showLibraryCategoriesAndTagsInfoView(QObject *)
{
    // Works as a toggle: asked for again while open, the popover closes, and its Hide event leads
    // to popoverDidClose.
    if (isCatAndTagEditPopoverShown()) {
        m_showCatAndTagEditPopover->hide();
        return;
    }
    libraryCategoriesAndTagsInfoViewDidClickNotification();
}

void KPLEditorViewController::popoverDidClose()
{
    // This call was queued, so the popover may have been opened again in the meantime; its edits
    // are then still going on and are handled at the next close. Closing without a change posts
    // nothing.
    if (isCatAndTagEditPopoverShown() || !m_docCatSettingVC || !m_docCatSettingVC->isDataChnaged() || !m_doc) {
        return;
    }
    // Other listeners recognise the document by its UUID. This pane's own strip is refreshed
    // directly below.
    NotificationCenter::defaultCenter().post(kKPLCatSettingViewControllerCatDidChangedNotification, nullptr,
                                             QVariantMap{{QStringLiteral("docUUID"), m_doc->libraryDocumentUUID()}});
    updateLibraryCategoriesAndTagsSettingsUI(true, false);
}
