#include "editor/KPLEditorTextGeometry.h"

#include "editor/KPLMDTextView.h"
#include "core/MyPreferences.h"
#include "platform/TextDocumentLayout.h"

#include <QEvent>

namespace {

// The paragraphs' indents on each side: the column of the setting excludes them.
constexpr double kParagraphIndent = 60;
constexpr double kEditorFontSizeFallback = 16;

} // namespace

KPLEditorTextGeometry::KPLEditorTextGeometry(KPLMDTextView *textView, QObject *parent)
    : QObject(parent), m_textView(textView)
{
    if (textView) {
        textView->viewport()->installEventFilter(this);
    }
}

bool KPLEditorTextGeometry::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_textView && watched == m_textView->viewport()) {
        updateTextViewContainerInsetWidth();
    }
    return QObject::eventFilter(watched, event);
}

void KPLEditorTextGeometry::setupTextViewContainerInsetWithHeight(double height)
{
    if (!m_textView) {
        return;
    }
    const double half = height * 0.5;
    m_textView->setTextContainerBottomHeight(half);
    const double v = double(m_insetsV);
    const double extra = m_textView->isLibaryDocument() ? v + 30 : v * 0.5;
    m_textView->setTextContainerInset(QSizeF(double(m_insetsH), half + extra));
    updateTextViewContainerInsetWidth();
}

void KPLEditorTextGeometry::updateTextViewContainerInsetWidth()
{
    if (!m_textView) {
        return;
    }
    const double h = double(m_insetsH);
    const double available = m_textView->viewport()->width() - 2 * kParagraphIndent - 2 * h;
    const double maxWidth = double(MyPreferences::sharedInstance()->editorContentMaxWidth());
    double side = 0;
    double width = available;
    if (available > maxWidth) {
        side = (available - maxWidth) * 0.5;
        width = maxWidth;
    }
    if (width != m_contentWidth) {
        m_contentWidth = width;
        emit contentWidthChanged(width);
    }
    m_textView->setTextContainerInset(QSizeF(side + h, m_textView->textContainerInset().height()));
}

TextParagraphStyle KPLEditorTextGeometry::makeTextViewDefaultPraragraphStyle()
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    const double spacing = double(prefs->editorLineSpacing());
    // Sizes in points are pixels; an editor font that is not installed still has its size.
    double fontSize = prefs->editorFontInfo().value(QStringLiteral("size")).toDouble();
    if (fontSize <= 0) {
        fontSize = kEditorFontSizeFallback;
    }
    TextParagraphStyle style;
    style.firstLineHeadIndent = kParagraphIndent;
    style.headIndent = kParagraphIndent;
    style.tailIndent = -kParagraphIndent;
    style.lineSpacing = spacing;
    style.minimumLineHeight = spacing + fontSize * 4.0 / 3.0;
    m_editorMinLineHeight = spacing + style.minimumLineHeight;
    return style;
}

void KPLEditorTextGeometry::highlightCurrentLine()
{
    if (!m_changeCurrentLineBGColor || !m_textView) {
        return;
    }
    if (!m_ready) {
        m_textView->setHighlightLineRect(QRectF());
        return;
    }
    if (!m_textView->textLayout() || !m_textView->window()->isVisible()) {
        return;
    }
    const TextRange selection = m_textView->selectedRange();
    if (selection.isNotFound()) {
        return;
    }
    // The lines in view first: their real heights place the caret's line.
    m_textView->textLayout()->ensureLaidOut(m_textView->visibleRect());
    const QRectF glyphs = m_textView->lineFragmentRect(selection.end());
    const QRectF band(0, glyphs.y(), m_textView->visibleRect().width(),
                      std::max(m_editorMinLineHeight, glyphs.height()));
    m_textView->setHighlightLineRect(band);
}
