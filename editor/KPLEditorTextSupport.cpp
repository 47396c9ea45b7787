/*
 * Drives one Markdown text view from the editor settings. Values go from MyPreferences into the
 * snapshot through takeSettings and from there into the highlighter; applySettingsChanges later
 * compares snapshot and preferences and pushes on what differs among the settings it covers. Caret
 * moves and painted passes both lead to the math check the editor handed in. The snapshot must be
 * filled before makeHighlighter, which copies from it, and makeHighlighter must run before the
 * theme calls, highlightText and applySettingsChanges, which use the highlighter pointer without
 * testing it.
 */
#include "editor/KPLEditorTextSupport.h"

#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLEditorTextGeometry.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLMDTextViewKeyHook.h"
#include "editor/KPLTextCheckingController.h"
#include "app/StorageLocations.h"
#include "core/MyPreferences.h"
#include "platform/ResourceFolder.h"

#include <QFile>
#include <QFontDatabase>

namespace {

// applyTheme reports this theme under a name written out separately, so the two have to change
// together.
const char *const kFallbackTheme = "v3setup/themes/EditorThemes/solarized-light.style";
// Longer texts are re-highlighted in their visible range only.
constexpr int kWholeHighlightLimit = 600001;

} // namespace

// Holds a reference to the editor's snapshot, not a copy: it must outlive this object, and values
// written to it later, as by takeSettings, are seen here.
KPLEditorTextSupport::KPLEditorTextSupport(KPLMDTextView *textView, KPLEditorTextGeometry *geometry, Settings &prfs,
                                           std::function<void()> parseAll, std::function<void()> checkMath)
    : m_textView(textView), m_geometry(geometry), m_prfs(prfs), m_parseAll(std::move(parseAll)),
      m_checkMath(std::move(checkMath))
{
}

KPLEditorTextSupport::~KPLEditorTextSupport()
{
    // The owner outlives this: its connections must not reach a support that is gone.
    QObject::disconnect(m_selectionConnection);
    QObject::disconnect(m_passConnection);
}

QFont KPLEditorTextSupport::currentEditorFont()
{
    if (const std::optional<QFont> font = MyPreferences::sharedInstance()->editorFont()) {
        return *font;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(16);
    return font;
}

void KPLEditorTextSupport::setupTextView(KPLMDTextView *textView)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    textView->setFrameShape(QFrame::NoFrame);
    textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textView->setUndoRedoEnabled(true);
    textView->setAutomaticSpellingCorrectionEnabled(prefs->isAutomaticSpellingCorrectionEnabled());
    textView->setGrammarCheckingEnabled(prefs->isGrammarCheckingEnabled());
    textView->setContinuousSpellCheckingEnabled(prefs->isContinuousSpellCheckingEnabled());
}

void KPLEditorTextSupport::takeSettings(Settings &prfs)
{
    MyPreferences *p = MyPreferences::sharedInstance();
    prfs.editorFont = currentEditorFont();
    prfs.editorThemeName = p->editorThemeName();
    prfs.darkEditorThemeName = p->editorDarkThemeName();
    prfs.editorLineSpacing = p->editorLineSpacing();
    // Starts off: the first settings change of any key applies it again.
    prfs.isDisableMathJaxPreviewInEditor = false;
    prfs.isEnableMath = p->isEnableMath();
    prfs.isShowLocalPictrueInEditor = p->isShowLocalPictrueInEditor();
    prfs.isMakeLinkClickable = p->isMakeLinksClickableInEditor();
    prfs.isDarkMode = p->isDarkThemes();
    prfs.changeCurrentLineBGColorState = p->changeCurrentLineBGColor();
}

bool KPLEditorTextSupport::isMathPreviewSource(const QString &s)
{
    const auto both = [&s](const char *mark) {
        const QLatin1String m(mark);
        // Twice the mark's length keeps one mark from serving as both ends. "$$" alone has 2
        // characters instead of the 4 needed, and the single-dollar case below then refuses it
        // because it starts with "$$".
        return s.size() >= 2 * m.size() && s.startsWith(m) && s.endsWith(m);
    };
    if (both("$$")) {
        return true;
    }
    if (both("$") && !s.startsWith(QLatin1String("$$")) && !s.endsWith(QLatin1String("$$"))) {
        return true;
    }
    // Unescaped, each mark is two backslashes and a bracket, three characters, so 6 is the
    // shortest source with both ends.
    return s.size() >= 6 && s.startsWith(QLatin1String("\\\\[")) && s.endsWith(QLatin1String("\\\\]"));
}

void KPLEditorTextSupport::installKeyHook()
{
    m_keyHook = std::make_unique<KPLMDTextViewKeyHook>();
    m_textView->setDelegate(m_keyHook.get());
}

HGMarkdownHighlighter *KPLEditorTextSupport::makeHighlighter(QObject *parent)
{
    m_highlighter = new HGMarkdownHighlighter(m_textView, 0.1, parent);
    m_highlighter->setEditorDefaultFont(m_prfs.editorFont);
    m_highlighter->setMakeLinksClickable(m_prfs.isMakeLinkClickable);
    m_highlighter->setIsEnableLaTeX(m_prfs.isEnableMath);
    m_textChecking = std::make_unique<KPLTextCheckingController>(m_textView, m_highlighter);
    return m_highlighter;
}

void KPLEditorTextSupport::observeSelection(QObject *owner)
{
    // `owner` is the context object, so its destruction cuts the connection too; the handle is
    // kept because the lambda captures this object, which may go first.
    m_selectionConnection = QObject::connect(m_textView, &KPLMDTextView::selectionDidChange, owner, [this] {
        m_geometry->highlightCurrentLine();
        m_checkMath();
    });
    // The math ranges come from the highlighter, so a finished pass can change the answer even
    // when the caret has not moved.
    m_passConnection =
        QObject::connect(m_highlighter, &HGMarkdownHighlighter::passPainted, owner, [this] { m_checkMath(); });
}

// ---- Theme ----

void KPLEditorTextSupport::clearTextViewHighlighterStyle()
{
    m_textView->setTextColor(Qt::transparent);
    m_textView->setBackgroundColor(Qt::transparent);
    // No styles at all, as opposed to an empty set; the plain text ones are then read back from
    // the view, which is why its colours are set first.
    m_highlighter->setStyles(std::nullopt);
    m_highlighter->readClearTextStylesFromTextView();
}

KPLEditorTextSupport::Theme KPLEditorTextSupport::applyTheme(const QString &theme, StorageLocations *storage,
                                                             const std::function<void(const QStringList &)> &errorHandler)
{
    // An empty path means no user theme, whether the name is empty, the storage is null or no file
    // was found. All three lead to the bundled theme.
    QString path = storage && !theme.isEmpty() ? storage->editorThemeFilePathWithName(theme) : QString();
    Theme applied;
    applied.isUser = !path.isEmpty();
    if (path.isEmpty()) {
        path = ResourceFolder::filePath(QString::fromLatin1(kFallbackTheme));
    }
    applied.name = applied.isUser ? theme : QStringLiteral("solarized-light");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Name and origin are already filled in, so the caller can tell which theme failed; the
        // highlighter keeps the styles it had.
        return applied;
    }
    m_highlighter->applyStylesFromStylesheet(QString::fromUtf8(file.readAll()), errorHandler);
    applied.isLoaded = true;
    return applied;
}

// ---- Highlighting ----

void KPLEditorTextSupport::highlightText(qsizetype length)
{
    // A text of 600000 characters is still highlighted whole; from 600001 on, only its visible
    // range is.
    if (length < kWholeHighlightLimit) {
        m_highlighter->highlightAllNow();
    } else {
        m_highlighter->highlightNow();
    }
}

void KPLEditorTextSupport::checkIsShowMathChartPreview(double lineOffset)
{
    if (!m_textView || !m_highlighter) {
        return;
    }
    if (!m_prfs.isEnableMath || m_prfs.isDisableMathJaxPreviewInEditor) {
        m_textView->hidePreviewContainerView();
        return;
    }
    const int location = m_textView->selectedRange().location;
    // A caret at 0 counts as outside any math without asking the highlighter, so the preview is
    // hidden there.
    const TextRange range = location == 0 ? TextRange{TextRange::NotFound, 0}
                                          : m_highlighter->getMathChartRangeByPosition(location);
    if (range.isNotFound()) {
        m_textView->hidePreviewContainerView();
        return;
    }
    const QString text = m_textView->string();
    // The range stems from an earlier pass and may reach past a text shortened since. The preview
    // then stays as it is, and the next painted pass checks again.
    if (range.end() > text.size()) {
        return;
    }
    const QString source = text.mid(range.location, range.length);
    if (!isMathPreviewSource(source)) {
        return; // a chart block
    }
    // The line holding the end of the math is the anchor, so a formula over several lines gets its
    // preview below the last one. With a lineOffset of 30 the rect moves down by 20.
    QRectF rect = m_textView->lineFragmentRect(range.end());
    rect.translate(0, lineOffset - 10);
    m_textView->showPreviewContainerViewIn(rect, source);
}

// ---- Live settings ----

void KPLEditorTextSupport::applyEditorFont(const QFont &font)
{
    // The snapshot, the highlighter and the view change together; no whole-text pass is started
    // here.
    m_prfs.editorFont = font;
    m_highlighter->setEditorDefaultFont(font);
    m_textView->setFont(font);
}

// Each block stores the new value in the snapshot before acting on it, so the editor's callbacks
// already see it and a second call with unchanged preferences does nothing. The blocks are
// independent: if line spacing and clickable links both changed, the whole-text pass runs twice.
bool KPLEditorTextSupport::applySettingsChanges()
{
    MyPreferences *p = MyPreferences::sharedInstance();
    Settings &s = m_prfs;
    if (p->changeCurrentLineBGColor() != s.changeCurrentLineBGColorState) {
        s.changeCurrentLineBGColorState = p->changeCurrentLineBGColor();
        m_geometry->setPrfsChangeCurrentLineBGColorState(s.changeCurrentLineBGColorState);
        if (s.changeCurrentLineBGColorState) {
            m_geometry->highlightCurrentLine();
        } else {
            // An empty rect removes the band, because highlightCurrentLine returns early once the
            // setting is off and would leave the old one standing.
            m_textView->setHighlightLineRect(QRectF());
        }
        m_textView->viewport()->update();
    }
    if (p->editorLineSpacing() != s.editorLineSpacing) {
        s.editorLineSpacing = p->editorLineSpacing();
        // Building the style also renews the geometry's minimum line height, which sets the least
        // height of the band; so the band is placed again after the pass.
        m_textView->setDefaultParagraphStyle(m_geometry->makeTextViewDefaultPraragraphStyle());
        m_parseAll();
        m_geometry->highlightCurrentLine();
    }
    if (p->isShowLocalPictrueInEditor() != s.isShowLocalPictrueInEditor) {
        s.isShowLocalPictrueInEditor = p->isShowLocalPictrueInEditor();
        m_parseAll();
    }
    const bool mathSwitched = p->isEnableMath() != s.isEnableMath;
    if (mathSwitched) {
        s.isEnableMath = p->isEnableMath();
        // The highlighter must know the new state before the pass, or the text would be parsed
        // under the old one. The check afterwards hides the preview when math went off.
        m_highlighter->setIsEnableLaTeX(s.isEnableMath);
        m_parseAll();
        m_checkMath();
    }
    if (p->isMakeLinksClickableInEditor() != s.isMakeLinkClickable) {
        s.isMakeLinkClickable = p->isMakeLinksClickableInEditor();
        m_highlighter->setMakeLinksClickable(s.isMakeLinkClickable);
        m_parseAll();
    }
    if (p->isDisableEditorMathJaxPreview() != s.isDisableMathJaxPreviewInEditor) {
        s.isDisableMathJaxPreviewInEditor = p->isDisableEditorMathJaxPreview();
        m_checkMath();
    }
    return mathSwitched;
}
