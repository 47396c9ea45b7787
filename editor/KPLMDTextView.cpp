#include "editor/KPLMDTextView.h"
#include "editor/KPLTextCheckingController.h"

#include "core/ColorDifference.h"

#include "editor/KPLPictrueTextAttachment.h"

#include "app/AppOwners.h"
#include "app/DocumentOpener.h"
#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "core/MyPreferences.h"
#include "platform/ActionDispatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/TextAttributeStore.h"
#include "platform/TextDocumentLayout.h"
#include "platform/UrlOpener.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

// Marks the edits made through the view: when the outermost scope ends after a change of the
// text, the view posts its change notification (and scrolls for typewriter scrolling).
//
// An undo or redo of a command's step inside the outermost scope hands the view the selection to
// restore, which the view takes when the scope ends.
class KPLMDTextView::EditScope
{
public:
    EditScope(KPLMDTextView *view, bool userChange) : m_view(view)
    {
        if (m_view->m_editDepth++ == 0) {
            m_view->m_changedInEdit = false;
            m_view->m_scrollBeforeEdit = m_view->verticalScrollBar()->value();
            m_view->m_restoreSelection = TextRange{TextRange::NotFound, 0};
            m_outer = s_viewInEdit;
            s_viewInEdit = m_view;
            if (userChange) {
                m_view->rangeForUserTextChange();
            }
        }
    }
    ~EditScope()
    {
        if (!m_view) {
            return;
        }
        if (--m_view->m_editDepth == 0) {
            s_viewInEdit = m_outer;
            const TextRange restore = m_view->m_restoreSelection;
            if (!restore.isNotFound()) {
                m_view->m_restoreSelection = TextRange{TextRange::NotFound, 0};
                m_view->setSelectedRange(restore);
                m_view->ensureCursorVisible();
            }
            if (m_view->m_changedInEdit) {
                m_view->didChangeText();
            }
        }
    }
    EditScope(const EditScope &) = delete;
    EditScope &operator=(const EditScope &) = delete;

    // The view whose outermost edit scope is open (undo steps restore its selection).
    static inline QPointer<KPLMDTextView> s_viewInEdit;

private:
    QPointer<KPLMDTextView> m_view;
    QPointer<KPLMDTextView> m_outer;
};

// The last command of an undo group: undoing the group selects what was selected before it,
// redoing it what was selected after it, in the view that undoes it.
class KPLMDTextView::SelectionUndoItem : public QAbstractUndoItem
{
public:
    SelectionUndoItem(QTextDocument *document, const TextRange &before, const TextRange &after)
        : m_document(document), m_before(before), m_after(after)
    {
    }
    void undo() override { restore(m_before); }
    void redo() override { restore(m_after); }

private:
    void restore(const TextRange &range)
    {
        KPLMDTextView *view = EditScope::s_viewInEdit;
        if (view && view->document() == m_document) {
            view->m_restoreSelection = range;
        }
    }
    QTextDocument *m_document;
    TextRange m_before;
    TextRange m_after;
};

namespace {

bool isEditingKey(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return true;
    default:
        break;
    }
    for (QKeySequence::StandardKey key :
         {QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine,
          QKeySequence::DeleteCompleteLine, QKeySequence::InsertParagraphSeparator,
          QKeySequence::InsertLineSeparator}) {
        if (event->matches(key)) {
            return true;
        }
    }
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// Plain typing: printable characters without Ctrl or Meta (Alt may compose characters).
bool isTyping(const QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        return false;
    }
    const QString text = event->text();
    if (text.isEmpty()) {
        return false;
    }
    for (QChar c : text) {
        if (!c.isPrint() && !c.isSurrogate()) {
            return false;
        }
    }
    return true;
}

// Paragraph and line separators become line ends, in one pass over the text. Whole runs of 64
// characters are rewritten without a branch, which the compiler turns into vector code.
QString plainText(QString text)
{
    char16_t *const c = reinterpret_cast<char16_t *>(text.data());
    const qsizetype size = text.size();
    const auto lineEnd = [](char16_t u) { return (u & 0xFFFE) == 0x2028 ? char16_t(u'\n') : u; };
    qsizetype i = 0;
    for (constexpr int run = 64; i + run <= size; i += run) {
        char16_t *const p = c + i;
        for (int k = 0; k < run; ++k) {
            p[k] = lineEnd(p[k]);
        }
    }
    for (; i < size; ++i) {
        c[i] = lineEnd(c[i]);
    }
    return text;
}

} // namespace

KPLMDTextView::KPLMDTextView(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabStopDistance(28);
    viewport()->setMouseTracking(true);
    connect(this, &QTextEdit::cursorPositionChanged, this, &KPLMDTextView::selectionMaybeChanged);
    connect(this, &QTextEdit::selectionChanged, this, &KPLMDTextView::selectionMaybeChanged);
    QTextDocument *own = document();
    m_contentsConnection = connect(own, &QTextDocument::contentsChange, this, &KPLMDTextView::contentsChange);
    m_layoutConnection = connect(own, &QTextDocument::documentLayoutChanged, this, &KPLMDTextView::documentLayoutChanged);
    installLayout(own);
    m_oldSelectedRange = selectedRange();
}

KPLMDTextView::~KPLMDTextView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // The checker's filter goes before the view's parts: their events must not reach a filter that
    // takes this for a whole view.
    if (m_textChecking) {
        removeEventFilter(m_textChecking.data());
    }
}

AppDelegate *KPLMDTextView::appDelegate() const
{
    return m_app.orRunningApplication();
}

void KPLMDTextView::setAppDelegate(AppDelegate *app)
{
    m_app = app;
}

// ---- Text ----------------------------------------------------------------------------------------------

void KPLMDTextView::installLayout(QTextDocument *doc)
{
    auto *layout = new TextDocumentLayout(doc);
    layout->setTextContainerInset(m_inset);
    layout->setTextContainerBottomHeight(m_bottomHeight);
    layout->setDefaultParagraphStyle(m_paragraphStyle);
    layout->setCaretColor(m_insertionPointColor);

    layout->setLinkTextAttributes(m_linkTextAttributes);
    for (const auto &[type, handler] : std::as_const(m_objectHandlers)) {
        if (handler) {
            layout->registerHandler(type, handler);
        }
    }
    m_layout = layout;
    doc->setDocumentLayout(layout); // the document owns it from here
    applyHighlightColors();
}

void KPLMDTextView::documentLayoutChanged()
{
    auto *current = qobject_cast<TextDocumentLayout *>(document()->documentLayout());
    if (current && current == m_layout) {
        return;
    }
    if (!current) {
        // Something put a layout of another kind on the text: ours again.
        installLayout(document());
        return;
    }
    // Another view of the same text took it over; this one takes it back when shown again.
    m_layout = nullptr;
}

void KPLMDTextView::setTextStorage(QTextDocument *storage)
{
    if (!storage || storage == document()) {
        return;
    }
    disconnect(m_contentsConnection);
    disconnect(m_layoutConnection);
    // Marks of another text mean nothing here.
    m_findMatches.clear();
    setExtraSelections({});
    m_stringCache = StringCache();
    // The layout goes on before the view meets the text, so no other layout is ever made for it.
    installLayout(storage);
    setDocument(storage);
    m_contentsConnection = connect(storage, &QTextDocument::contentsChange, this, &KPLMDTextView::contentsChange);
    m_layoutConnection =
        connect(storage, &QTextDocument::documentLayoutChanged, this, &KPLMDTextView::documentLayoutChanged);
    m_oldSelectedRange = selectedRange();
}

TextDocumentLayout *KPLMDTextView::textLayout() const
{
    return m_layout;
}

QString KPLMDTextView::string() const
{
    const QTextDocument *document = this->document();
    // Inside an undo group the edits of one edit block keep the revision: read afresh.
    if (m_undoGroupDepth > 0) {
        return plainText(document->toRawText());
    }
    StringCache &cache = m_stringCache;
    const int revision = document->revision();
    const int length = document->characterCount();
    if (cache.document != document || cache.revision != revision || cache.length != length) {
        cache.text = QString(); // no second copy of the text while the new one is read
        cache.text = plainText(document->toRawText());
        cache.document = document;
        cache.revision = revision;
        cache.length = length;
    }
    return cache.text;
}

TextRange KPLMDTextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    return TextRange{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void KPLMDTextView::setSelectedRange(const TextRange &range)
{
    const int last = document()->characterCount() - 1;
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(range.location, 0, last));
    cursor.setPosition(std::clamp(range.end(), 0, last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void KPLMDTextView::setSelectedRangeInPlace(const TextRange &range)
{
    const int horizontal = horizontalScrollBar()->value();
    const int vertical = verticalScrollBar()->value();
    setSelectedRange(range);
    horizontalScrollBar()->setValue(horizontal);
    verticalScrollBar()->setValue(vertical);
}

void KPLMDTextView::contentsChange(int, int, int)
{
    if (m_editDepth > 0) {
        m_changedInEdit = true;
    }
    if (m_undoGroupDepth > 0) {
        m_undoGroupChanged = true;
    }
}

void KPLMDTextView::selectionMaybeChanged()
{
    const TextRange range = selectedRange();
    if (range == m_oldSelectedRange) {
        return;
    }
    if (m_oldSelectedRange.length >= 3) {
        viewport()->update();
    }
    m_oldSelectedRange = range;
    takeTypingAttributesFromText();
    emit selectionDidChange();
}

// ---- Document link -----------------------------------------------------------------------------------

KPLDocument *KPLMDTextView::assignDocument() const
{
    return m_assignDocument;
}

void KPLMDTextView::setAssignDocument(KPLDocument *document)
{
    m_assignDocument = document;
}

KPLDocument *KPLMDTextView::theDoc() const
{
    if (m_assignDocument) {
        return m_assignDocument;
    }
    KPLBaseWindowControllerInterface *controller = KPLBaseWindowControllerInterface::forWidget(this);
    return controller ? controller->document() : nullptr;
}

bool KPLMDTextView::isLibaryDocument()
{
    if (KPLDocument *doc = theDoc()) {
        m_isLibaryDocument = doc->isLibraryDocument();
    }
    return m_isLibaryDocument;
}

bool KPLMDTextView::isExternalInnerDocument()
{
    if (KPLDocument *doc = theDoc()) {
        m_isExternalInnerDocument = doc->isExternalInnerDocument();
    }
    return m_isExternalInnerDocument;
}

KPLExternalCategoryItem *KPLMDTextView::externalCateroryItem() const
{
    // Asked afresh: a remembered tree node could be gone by now.
    KPLBaseWindowControllerInterface *controller = KPLBaseWindowControllerInterface::forWidget(this);
    KPLDocument *doc = controller ? controller->document() : nullptr;
    return doc ? doc->externalCateroryItem() : nullptr;
}

// ---- Geometry ------------------------------------------------------------------------------------------

void KPLMDTextView::setTextContainerInset(const QSizeF &inset)
{
    m_inset = inset;
    if (m_layout) {
        m_layout->setTextContainerInset(inset);
    }
}

void KPLMDTextView::setTextContainerBottomHeight(double height)
{
    m_bottomHeight = height;
    if (m_layout) {
        m_layout->setTextContainerBottomHeight(height);
    }
}

QPointF KPLMDTextView::textContainerOrigin() const
{
    return QPointF(m_inset.width(), m_inset.height() - m_bottomHeight);
}

void KPLMDTextView::setDefaultParagraphStyle(const TextParagraphStyle &style)
{
    m_paragraphStyle = style;
    if (m_layout) {
        m_layout->setDefaultParagraphStyle(style);
    }
}

QRectF KPLMDTextView::visibleRect() const
{
    return QRectF(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                  viewport()->height());
}

double KPLMDTextView::contentHeight() const
{
    const double height = m_layout ? m_layout->documentSize().height() : 0;
    return std::max<double>(height, viewport()->height());
}

TextRange KPLMDTextView::theVisibleCharRange() const
{
    const QRectF visible = visibleRect();
    if (!m_layout || visible.width() <= 0 || visible.height() <= 0) {
        return TextRange{0, 0};
    }
    const QPair<int, int> range = m_layout->characterRange(visible);
    return TextRange{range.first, range.second - range.first};
}

void KPLMDTextView::scrollRangeToVisible(const TextRange &range)
{
    if (!m_layout || range.isNotFound()) {
        return;
    }
    for (int pass = 0; pass < 3; ++pass) {
        const QRectF target = lineFragmentRect(range.location);
        // The scroll range takes in what laying the target out added.
        m_layout->updateDocumentSize();
        const QRectF visible = visibleRect();
        int value = verticalScrollBar()->value();
        if (target.top() < visible.top()) {
            value = int(std::floor(target.top()));
        } else if (target.bottom() > visible.bottom()) {
            value = int(std::ceil(target.bottom() - visible.height()));
        } else {
            return;
        }
        verticalScrollBar()->setValue(value);
        // Lines now in view get their real heights, which may move the target again.
        m_layout->ensureLaidOut(visibleRect());
    }
}

QRectF KPLMDTextView::lineFragmentRect(int position) const
{
    return m_layout ? m_layout->lineFragmentRect(position) : QRectF();
}

void KPLMDTextView::registerTextObjectHandler(int objectType, QObject *handler)
{
    m_objectHandlers.append({objectType, handler});
    if (m_layout) {
        m_layout->registerHandler(objectType, handler);
    }
}

// ---- Current line, colours, font ---------------------------------------------------------------------

void KPLMDTextView::setHighlightLineRect(const QRectF &rect)
{
    if (rect == m_highlightLineRect) {
        return;
    }
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRectF old = m_highlightLineRect;
    m_highlightLineRect = rect;
    if (!old.isEmpty()) {
        viewport()->update(old.translated(-scroll).toAlignedRect());
    }
    if (!rect.isEmpty()) {
        viewport()->update(rect.translated(-scroll).toAlignedRect());
    }
}

QColor KPLMDTextView::backgroundColor() const
{
    return viewport()->palette().color(QPalette::Base);
}

void KPLMDTextView::setBackgroundColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
    applyHighlightColors();
}

QColor KPLMDTextView::lineHighlightColor() const
{
    return lineHighlightColorFor(backgroundColor());
}

QColor KPLMDTextView::lineHighlightColorFor(const QColor &background)
{
    const QColor rgb = (background.isValid() ? background : QColor(Qt::white)).toRgb();
    float components[3] = {rgb.redF(), rgb.greenF(), rgb.blueF()};
    for (float &c : components) {
        if (c == 0.0f) {
            c = 0.06f;
        }
    }
    const float offset = components[0] > 0.5f ? -0.03f : 0.03f;
    for (float &c : components) {
        c += offset;
        if (c < 0) {
            c = 0;
        } else if (c > 1) {
            c = 0.97f;
        }
    }
    return QColor::fromRgbF(components[0], components[1], components[2], 1.0f);
}

QColor KPLMDTextView::textColor() const
{
    return palette().color(QPalette::Text);
}

void KPLMDTextView::setTextColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
    viewport()->update();
}

void KPLMDTextView::setInsertionPointColor(const QColor &color)
{
    m_insertionPointColor = color;
    if (m_layout) {
        m_layout->setCaretColor(color);
    }
    viewport()->update();
}

void KPLMDTextView::setSelectedTextAttributes(const TextAttributes &attributes)
{
    m_selectedTextAttributes = attributes;
    applyHighlightColors();
}

QColor KPLMDTextView::selectionBackgroundColor() const
{
    if (!m_selectedTextAttributes.has(TextAttributes::Background)) {
        return QColor();
    }
    const QColor theme = m_selectedTextAttributes.background();
    const QColor background = backgroundColor();
    const QColor line = lineHighlightColor();
    if (ColorDifference::deltaE(theme, background) >= kMinimumHighlightDifference
        && ColorDifference::deltaE(theme, line) >= kMinimumHighlightDifference) {
        return theme;
    }
    return ColorDifference::firstDistinct(background, QColor(0x3b, 0x82, 0xd6), {background, line},
                                          kMinimumHighlightDifference);
}

QColor KPLMDTextView::findMatchColor() const
{
    const QColor background = backgroundColor();
    const QColor line = lineHighlightColor();
    const QColor selection = selectionBackgroundColor();
    const QColor amber(0xf5, 0xb0, 0x00);
    return selection.isValid()
        ? ColorDifference::firstDistinct(background, amber, {background, line, selection}, kMinimumHighlightDifference)
        : ColorDifference::firstDistinct(background, amber, {background, line}, kMinimumHighlightDifference);
}

void KPLMDTextView::applyHighlightColors()
{
    TextAttributes selection = m_selectedTextAttributes;
    if (const QColor background = selectionBackgroundColor(); background.isValid() && background != selection.background()) {
        selection.setBackground(background);
        // The stronger background lies near the text's own: the text's colour reads on it.
        if (!selection.has(TextAttributes::Foreground)) {
            selection.setForeground(textColor());
        }
    }
    if (m_layout) {
        m_layout->setSelectionAttributes(selection);
    }
    if (!m_findMatches.isEmpty()) {
        setFindMatches(m_findMatches);
    }
    viewport()->update();
}

void KPLMDTextView::setFindMatches(const QList<TextRange> &matches)
{
    m_findMatches = matches;
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(matches.size());
    QTextCharFormat format;
    format.setBackground(findMatchColor());
    const int last = document()->characterCount() - 1;
    for (const TextRange &match : matches) {
        QTextCursor cursor(document());
        cursor.setPosition(std::clamp(match.location, 0, last));
        cursor.setPosition(std::clamp(match.end(), 0, last), QTextCursor::KeepAnchor);
        selections.append({cursor, format});
    }
    setExtraSelections(selections);
}

void KPLMDTextView::setLinkTextAttributes(const TextAttributes &attributes)
{
    m_linkTextAttributes = attributes;
    if (m_layout) {
        m_layout->setLinkTextAttributes(attributes);
    }
}

void KPLMDTextView::setTypingAttributes(const TextAttributes &attributes)
{
    m_typingAttributes = attributes;
    m_typingAttributes.remove(TextAttributes::Link | TextAttributes::Paragraph);
}

void KPLMDTextView::takeTypingAttributesFromText()
{
    const TextAttributeStore *store = TextAttributeStore::existingForDocument(document());
    if (!store) {
        m_typingAttributes = TextAttributes();
        return;
    }
    const TextRange range = selectedRange();
    const int position = range.length > 0 ? range.location : std::max(0, range.location - 1);
    setTypingAttributes(store->attributesAt(position));
}

void KPLMDTextView::applyTypingAttributes(int from, int length)
{
    TextAttributeStore *store = TextAttributeStore::existingForDocument(document());
    if (length <= 0 || (!store && m_typingAttributes.isEmpty())) {
        return;
    }
    store = TextAttributeStore::forDocument(document());
    store->beginEditing();
    // The paragraph keeps its geometry; everything else is the typing attributes'.
    store->removeAttributes(TextAttributes::AllKeys & ~TextAttributes::Paragraph, from, length);
    store->addAttributes(m_typingAttributes, from, length);
    store->endEditing();
}

QFont KPLMDTextView::editorFont() const
{
    return MyPreferences::sharedInstance()->editorFont().value_or(font());
}

// ---- Editing -------------------------------------------------------------------------------------------

void KPLMDTextView::insertText(const QString &text, const TextRange &replacementRange)
{
    insertTextWithFormat(text, replacementRange, nullptr);
}

void KPLMDTextView::insertTextWithFormat(const QString &text, const TextRange &replacementRange,
                                         const QTextCharFormat *format)
{
    m_textDidChangeOldSelectedRange = selectedRange();
    if (isReadOnly()) {
        return;
    }
    EditScope scope(this, true);
    QTextCursor cursor = textCursor();
    if (!replacementRange.isNotFound()) {
        const int last = document()->characterCount() - 1;
        cursor.setPosition(std::clamp(replacementRange.location, 0, last));
        cursor.setPosition(std::clamp(replacementRange.end(), 0, last), QTextCursor::KeepAnchor);
    }
    const TextAttributes typing = m_typingAttributes;
    if (cursor.hasSelection()) {
        // Removing the selection and inserting make one undo step.
        cursor.beginEditBlock();
        format ? cursor.insertText(text, *format) : cursor.insertText(text);
        cursor.endEditBlock();
    } else {
        // A lone insertion; consecutive typing may merge into one undo step.
        format ? cursor.insertText(text, *format) : cursor.insertText(text);
    }
    m_typingAttributes = typing; // the insertion may have moved the caret meanwhile
    applyTypingAttributes(cursor.position() - int(text.size()), int(text.size()));
    setTextCursor(cursor);
    ensureCursorVisible();
}

void KPLMDTextView::kpl_insertText(const QString &text)
{
    m_textDidChangeOldSelectedRange = selectedRange();
    if (text.isEmpty() || isReadOnly()) {
        return;
    }
    EditScope scope(this, true);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void KPLMDTextView::replaceText(const QString &text, const TextRange &range)
{
    if (isReadOnly() || range.isNotFound()) {
        return;
    }
    EditScope scope(this, false);
    const int last = document()->characterCount() - 1;
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(range.location, 0, last));
    cursor.setPosition(std::clamp(range.end(), 0, last), QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
}

// ---- Undo groups ----------------------------------------------------------------------------------------

void KPLMDTextView::beginUndoGrouping()
{
    if (m_undoGroupDepth++ > 0) {
        return;
    }
    m_undoGroupChanged = false;
    m_undoGroupSelection = selectedRange();
    m_textDidChangeOldSelectedRange = m_undoGroupSelection;
    m_undoGroupScope = std::make_unique<EditScope>(this, true);
    m_undoGroupCursor = QTextCursor(document());
    m_undoGroupCursor.beginEditBlock();
}

void KPLMDTextView::endUndoGrouping()
{
    if (m_undoGroupDepth <= 0 || m_undoGroupDepth > 1) {
        m_undoGroupDepth = std::max(0, m_undoGroupDepth - 1);
        return;
    }
    // The document reports the group's changes when its edit block ends.
    m_undoGroupCursor.endEditBlock();
    m_undoGroupDepth = 0;
    if (m_undoGroupChanged && document()->isUndoRedoEnabled()) {
        // The selection step joins the block, as its last command: text typed next never merges
        // into the group.
        m_undoGroupCursor.joinPreviousEditBlock();
        document()->appendUndoItem(new SelectionUndoItem(document(), m_undoGroupSelection, selectedRange()));
        m_undoGroupCursor.endEditBlock();
    }
    m_undoGroupCursor = QTextCursor();
    m_undoGroupScope.reset();
}

void KPLMDTextView::replaceCharactersInRange(const TextRange &range, const QString &string)
{
    if (isReadOnly() || range.isNotFound()) {
        return;
    }
    const int last = document()->characterCount() - 1;
    const int from = std::clamp(range.location, 0, last);
    const int to = std::clamp(range.end(), from, last);
    if (from == to && string.isEmpty()) {
        return;
    }
    UndoGroup group(this);
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    if (string.isEmpty()) {
        cursor.removeSelectedText();
    } else {
        cursor.insertText(string, QTextCharFormat());
    }
}

void KPLMDTextView::insertTextWithDefaultFont(const QString &text, const TextRange &replacementRange)
{
    const QTextCharFormat plain;
    insertTextWithFormat(text, replacementRange, &plain);
}

void KPLMDTextView::rangeForUserTextChange()
{
    if (m_typewriterScrolling != 1 || !m_layout) {
        return;
    }
    const int position = selectedRange().end();
    // In the text container's coordinates, as the rule below measures from the first line.
    m_oldTextViewRectPosition = lineFragmentRect(position).translated(-textContainerOrigin());
    if (position != m_oldTypewriterScrollingChangeRange.location || m_oldTypewriterScrollingChangeRange.length != 0) {
        m_oldTypewriterScrollingChangeRange = TextRange{position, 0};
        m_isTypewriterScrollingLineChange = true;
    }
}

void KPLMDTextView::updateTypewriterScrolling()
{
    if (m_typewriterScrolling != 1 || !m_isTypewriterScrollingLineChange || !m_layout) {
        return;
    }
    const double y = lineFragmentRect(selectedRange().location).translated(-textContainerOrigin()).y();
    const double oldY = m_oldTextViewRectPosition.y();
    if (y == oldY) {
        return;
    }
    const double d = oldY - y;
    if (std::abs(d) <= 6) {
        return; // small moves wait for the next change
    }
    m_isTypewriterScrollingLineChange = false;
    const QRectF visible = visibleRect();
    if (visible.height() <= 0) {
        return;
    }
    const qint64 percent = MyPreferences::sharedInstance()->typewriterScrollingActivatePercent();
    const double ratio = (contentHeight() - 2 * m_inset.height()) / visible.height() * 100;
    if (ratio <= double(percent)) {
        return;
    }
    double shift = d;
    if (oldY < 10) {
        // A change on the first line of the text.
        shift = d + textContainerOrigin().y();
        if (std::abs(d) >= visible.height()) {
            shift += visible.height() * double(percent) / 100;
        }
    }
    verticalScrollBar()->setValue(int(std::lround(m_scrollBeforeEdit - shift)));
}

void KPLMDTextView::didChangeText()
{
    updateTypewriterScrolling();
    emit textDidChange();
}

// ---- Links ----------------------------------------------------------------------------------------------

QPointF KPLMDTextView::contentPoint(const QPointF &viewportPoint) const
{
    return viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

int KPLMDTextView::characterIndexAt(const QPointF &viewportPoint) const
{
    return m_layout ? m_layout->characterIndexAt(contentPoint(viewportPoint)) : -1;
}

QString KPLMDTextView::linkAt(int characterIndex) const
{
    const TextAttributeStore *store = TextAttributeStore::existingForDocument(document());
    if (!store || characterIndex < 0) {
        return {};
    }
    const TextAttributes attributes = store->attributesAt(characterIndex);
    return attributes.has(TextAttributes::Link) ? attributes.link() : QString();
}

QString KPLMDTextView::documentBaseFolder(QString *rootFolder) const
{
    KPLDocument *doc = theDoc();
    if (!doc) {
        return {};
    }
    const QUrl media = doc->mediaSaveURL(nullptr, nullptr);
    QString base = media.isLocalFile() ? media.toLocalFile() : QString();
    if (base.isEmpty() && doc->fileURL().isLocalFile()) {
        base = QFileInfo(doc->fileURL().toLocalFile()).absolutePath();
    }
    QString root = base;
    if (!doc->isLibraryDocument() && doc->isExternalInnerDocument()) {
        if (KPLExternalCategoryItem *item = doc->externalCateroryItem()) {
            if (!item->fullPath().isEmpty()) {
                root = item->fullPath();
            }
        }
    }
    if (rootFolder) {
        *rootFolder = root;
    }
    return base;
}

bool KPLMDTextView::toggleTaskBox(const QString &link, int characterIndex)
{
    if (link != QLatin1String("[ ]") && link != QLatin1String("[x]")) {
        return false;
    }
    const TextAttributeStore *store = TextAttributeStore::existingForDocument(document());
    int start = 0;
    int end = 0;
    if (store) {
        store->attributesAt(characterIndex, TextAttributes::Link, &start, &end);
    }
    if (end - start == 3) {
        const QChar middle = document()->characterAt(start + 1);
        if (middle == QLatin1Char(' ')) {
            replaceText(QStringLiteral("x"), TextRange{start + 1, 1});
        } else if (middle == QLatin1Char('x')) {
            replaceText(QStringLiteral(" "), TextRange{start + 1, 1});
        }
    }
    return true;
}

bool KPLMDTextView::clickedOnLink(const QString &link, int characterIndex, Qt::KeyboardModifiers modifiers)
{
    if (MyPreferences::sharedInstance()->isMakeLinksClickableInEditor() && (modifiers & Qt::ControlModifier)) {
        setSelectedRange(TextRange{characterIndex, 0});
        return true;
    }
    const QString s = QUrl::fromPercentEncoding(link.toUtf8());
    QString root;
    const QString base = documentBaseFolder(&root);
    if (!s.startsWith(QLatin1String("http"))) {
        if (toggleTaskBox(s, characterIndex)) {
            return true;
        }
        DocumentOpener *opener = AppOwners::of(appDelegate()).opener;
        KPLBaseWindowControllerInterface *controller = KPLBaseWindowControllerInterface::forWidget(this);
        bool handled = false;
        if (opener && s.startsWith(QLatin1String("vornlib://"))) {
            handled = opener->openInnerClickURL(QUrl(s), controller);
        }
        if (!handled && opener) {
            // A path relative to the document's folder, and only one that stays inside it.
            const UrlOpener::Decision local = UrlOpener::decideLink(s, base, root);
            if (!local.path.isEmpty()) {
                handled = opener->openInnerClickURL(QUrl::fromLocalFile(local.path), controller);
            }
        }
        if (handled) {
            return true;
        }
    }
    // Followed like any other link: the part before a title that follows it.
    const QString target = s.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    return UrlOpener::perform(UrlOpener::decideLink(target, base, root), this);
}

// ---- Events ----------------------------------------------------------------------------------------------

bool KPLMDTextView::event(QEvent *event)
{
    if (event->type() != QEvent::Resize || !m_layout || !isVisible()) {
        return QTextEdit::event(event);
    }
    // A new width lays the text out again with estimates for what is not in view: keep the line
    // at the top of the view where it is.
    const QRectF before = visibleRect();
    const int anchor = m_layout->hitTest(QPointF(before.left(), before.top()), Qt::FuzzyHit);
    const qreal offset = m_layout->lineFragmentRect(anchor).top() - before.top();
    const bool handled = QTextEdit::event(event);
    if (anchor > 0 && m_layout) {
        for (int pass = 0; pass < 2; ++pass) {
            verticalScrollBar()->setValue(int(std::lround(m_layout->lineFragmentRect(anchor).top() - offset)));
            m_layout->ensureLaidOut(visibleRect());
        }
    }
    return handled;
}

void KPLMDTextView::keyPressEvent(QKeyEvent *event)
{
    const bool shiftTab = event->key() == Qt::Key_Backtab
        || (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
    if (shiftTab) {
        ActionDispatcher::sendAction(QStringLiteral("unindent:"), this, this);
        event->accept();
        return;
    }
    if (!isReadOnly() && event->matches(QKeySequence::Cut)) {
        cut(nullptr);
        event->accept();
        return;
    }
    // Undo and Redo step over the steps that only placed inline images.
    if (!isReadOnly() && (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
        if (event->matches(QKeySequence::Undo)) {
            undo(nullptr);
        } else {
            redo(nullptr);
        }
        event->accept();
        return;
    }
    if (m_delegate && !isReadOnly()) {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        QString selector;
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            selector = QStringLiteral("insertNewline:");
        } else if (event->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
            selector = QStringLiteral("insertTab:");
        } else if (event->key() == Qt::Key_Backspace && mods == Qt::NoModifier) {
            selector = QStringLiteral("deleteBackward:");
        }
        if (!selector.isEmpty()) {
            EditScope scope(this, true);
            if (m_delegate->textViewDoCommandBySelector(this, selector)) {
                event->accept();
                return;
            }
        }
    }
    if (!isReadOnly() && isTyping(event)) {
        const QString typed = event->text();
        insertText(typed);
        event->accept();
        emit didInsertTypedText(selectedRange().location - int(typed.size()), int(typed.size()));
        return;
    }
    EditScope scope(this, !isReadOnly() && isEditingKey(event));
    QTextEdit::keyPressEvent(event);
}

void KPLMDTextView::inputMethodEvent(QInputMethodEvent *event)
{
    const bool commits = !event->commitString().isEmpty() || event->replacementLength() > 0;
    if (!commits) {
        // Composing text is not editing it (the document reports the composed block changed).
        QTextEdit::inputMethodEvent(event);
        return;
    }
    m_textDidChangeOldSelectedRange = selectedRange();
    EditScope scope(this, true);
    QTextEdit::inputMethodEvent(event);
}

void KPLMDTextView::mousePressEvent(QMouseEvent *event)
{
    m_pressedLinkIndex = -1;
    m_pressForwarded = false;
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier)) {
        const int index = characterIndexAt(event->position());
        const QString link = linkAt(index);
        if (!link.isEmpty()) {
            // A click on a link does not move the caret; its release follows the link.
            m_pressedLinkIndex = index;
            m_pressedLink = link;
            m_pressPosition = event->position();
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void KPLMDTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedLinkIndex >= 0 && (event->buttons() & Qt::LeftButton)
        && (event->position() - m_pressPosition).manhattanLength() > QApplication::startDragDistance()) {
        // Dragging from a link selects text as anywhere else.
        QMouseEvent press(QEvent::MouseButtonPress, m_pressPosition, event->globalPosition(), Qt::LeftButton,
                          Qt::LeftButton, event->modifiers());
        m_pressedLinkIndex = -1;
        m_pressForwarded = true;
        QTextEdit::mousePressEvent(&press);
    }
    if (m_pressedLinkIndex >= 0) {
        event->accept();
        return;
    }
    QTextEdit::mouseMoveEvent(event);
    if (event->buttons() == Qt::NoButton) {
        const bool overLink = !linkAt(characterIndexAt(event->position())).isEmpty();
        viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
    }
}

void KPLMDTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressedLinkIndex >= 0 && event->button() == Qt::LeftButton) {
        const int index = m_pressedLinkIndex;
        const QString link = m_pressedLink;
        m_pressedLinkIndex = -1;
        if (linkAt(characterIndexAt(event->position())) == link) {
            clickedOnLink(link, index, event->modifiers());
        }
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

void KPLMDTextView::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    // Its window becoming active again, or a menu closing, hands back a focus the view kept.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        emit becameFirstResponder();
    }
}

void KPLMDTextView::paintEvent(QPaintEvent *event)
{
    if (!m_highlightLineRect.isEmpty()) {
        const QRectF band = m_highlightLineRect.translated(-horizontalScrollBar()->value(),
                                                           -verticalScrollBar()->value());
        if (band.intersects(event->rect())) {
            QPainter painter(viewport());
            painter.fillRect(band, lineHighlightColor());
        }
    }
    QTextEdit::paintEvent(event);
}

void KPLMDTextView::showEvent(QShowEvent *event)
{
    if (!m_layout) {
        installLayout(document()); // take the text back from the view that laid it out meanwhile
    }
    QTextEdit::showEvent(event);
}

void KPLMDTextView::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data && data->hasFormat(kKPL_LIB_DOC_PASTEBOARD_TYPE)) {
        event->ignore(); // documents of the library are no attachments
        return;
    }
    if (event->source() != this && event->source() != viewport()) {
        // Another program's drag (or another view's): files, web images and text. What it
        // declines (files that could not go in, content of no kind the editor takes) leaves the
        // text as it is.
        if (data && performDragWithDraggingInfo(data, characterIndexOfPoint(event->position()))) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
            setFocus();
        } else {
            event->ignore();
        }
        return;
    }
    EditScope scope(this, true);
    m_isInternalDrop = true;
    QTextEdit::dropEvent(event);
    m_isInternalDrop = false;
}

QMimeData *KPLMDTextView::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    QString text = plainText(textCursor().selectedText());
    text.remove(QChar::ObjectReplacementCharacter);
    data->setText(text);
    return data;
}

bool KPLMDTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source && !source->hasFormat(kKPL_LIB_DOC_PASTEBOARD_TYPE) &&
           (source->hasText() || source->hasUrls() || source->hasImage());
}

void KPLMDTextView::insertFromMimeData(const QMimeData *source)
{
    if (!m_isInternalDrop) {
        pasteMimeData(source); // the paste key
        return;
    }
    if (!source || !source->hasFormat(QStringLiteral("text/plain")) || isReadOnly()) {
        return;
    }
    m_textDidChangeOldSelectedRange = selectedRange();
    EditScope scope(this, true);
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.insertText(source->text());
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

// ---- Actions ---------------------------------------------------------------------------------------------

void KPLMDTextView::copy(QObject *)
{
    if (!textCursor().hasSelection()) {
        return;
    }
    QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void KPLMDTextView::cut(QObject *)
{
    const TextRange selection = selectedRange();
    const TextRange removed = smartDeleteRange(selection);
    if (removed == selection || isReadOnly()) {
        EditScope scope(this, true);
        QTextEdit::cut();
        return;
    }
    copy(nullptr);
    replaceCharactersInRange(removed, QString());
}

void KPLMDTextView::delete_(QObject *)
{
    const TextRange selection = selectedRange();
    if (selection.length == 0 || isReadOnly()) {
        return;
    }
    replaceCharactersInRange(smartDeleteRange(selection), QString());
}

void KPLMDTextView::undo(QObject *)
{
    EditScope scope(this, false);
    // Images placed after the user's last step go with it.
    QTextDocument *d = document();
    if (KPLPictrueTextAttachment::isImageUndoStepEndingAt(d, d->availableUndoSteps())) {
        QTextEdit::undo();
    }
    QTextEdit::undo();
}

void KPLMDTextView::redo(QObject *)
{
    EditScope scope(this, false);
    QTextEdit::redo();
    QTextDocument *d = document();
    if (d->isRedoAvailable() && KPLPictrueTextAttachment::isImageUndoStepStartingAt(d, d->availableUndoSteps())) {
        QTextEdit::redo();
    }
}

void KPLMDTextView::selectAll(QObject *)
{
    QTextEdit::selectAll();
}

void KPLMDTextView::toggleContinuousSpellChecking(QObject *)
{
    // Every editor follows the setting (this one included, through its checker).
    const bool on = !m_continuousSpellChecking;
    MyPreferences::sharedInstance()->setIsContinuousSpellCheckingEnabled(on);
    setContinuousSpellCheckingEnabled(on);
}

void KPLMDTextView::toggleGrammarChecking(QObject *)
{
    MyPreferences::sharedInstance()->setIsGrammarCheckingEnabled(!m_grammarChecking);
    m_grammarChecking = !m_grammarChecking;
}

void KPLMDTextView::toggleAutomaticSpellingCorrection(QObject *)
{
    MyPreferences::sharedInstance()->setIsAutomaticSpellingCorrectionEnabled(!m_automaticSpellingCorrection);
    m_automaticSpellingCorrection = !m_automaticSpellingCorrection;
}

bool KPLMDTextView::validateUserInterfaceItem(QAction *item)
{
    const QString selector = ActionDispatcher::selectorOf(item);
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    if (selector == QLatin1String("paste:")) {
        return clip && (clip->hasText() || clip->hasHtml() || clip->hasImage() || clip->hasUrls());
    }
    if (selector == QLatin1String("changeLayoutOrientation:")) {
        return false;
    }
    if (selector == QLatin1String("pasteToPNG:")) {
        return clip && clip->hasImage() && !qvariant_cast<QImage>(clip->imageData()).isNull();
    }
    if (selector == QLatin1String("pasteToPainText:")) {
        // Text proper: a list of file addresses alone is no text to paste.
        return clip && (clip->hasFormat(QStringLiteral("text/plain")) || clip->hasHtml());
    }
    if (selector == QLatin1String("copy:")) {
        return textCursor().hasSelection();
    }
    if (selector == QLatin1String("cut:") || selector == QLatin1String("delete:")) {
        return textCursor().hasSelection() && !isReadOnly();
    }
    if (selector == QLatin1String("undo:")) {
        return document()->isUndoAvailable() && !isReadOnly();
    }
    if (selector == QLatin1String("redo:")) {
        return document()->isRedoAvailable() && !isReadOnly();
    }
    if (const std::optional<bool> checking = validateTextCheckingItem(item, selector)) {
        return *checking;
    }
    return true;
}
