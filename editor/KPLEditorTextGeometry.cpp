#include "editor/KPLEditorTextGeometry.h"

#include "editor/KPLMDTextView.h"
#include "core/MyPreferences.h"
#include "platform/TextDocumentLayout.h"

#include <QEvent>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

// The paragraphs' indents on each side: the column of the setting excludes them.
constexpr double kParagraphIndent = 60;
// A line holds at least this many characters before the side spaces stop giving way...
constexpr double kComfortableCharacters = 40;
// ...and each side space keeps this much (or its full width when that is less).
constexpr double kNarrowestSideSpace = 10;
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

double KPLEditorTextGeometry::characterWidth() const
{
    return m_textView ? std::max(1.0, QFontMetricsF(m_textView->font()).averageCharWidth()) : 1.0;
}

double KPLEditorTextGeometry::narrowestSideSpace() const
{
    return std::min(kParagraphIndent + double(m_insetsH), kNarrowestSideSpace);
}

KPLEditorTextGeometry::Column KPLEditorTextGeometry::columnForWidth(double viewWidth) const
{
    const double full = kParagraphIndent + double(m_insetsH);
    const double maxWidth = double(MyPreferences::sharedInstance()->editorContentMaxWidth());
    const double available = viewWidth - 2 * full;
    // The text never gets narrower than a comfortable line (or the widest the setting allows)
    // while the side spaces can give way: first the insets, then the paragraphs' indents.
    const double wanted = std::min(std::max(maxWidth, 0.0), kComfortableCharacters * characterWidth());
    double side = full;
    if (available > maxWidth) {
        side = full + (available - maxWidth) * 0.5;
    } else if (available < wanted) {
        side = std::max(narrowestSideSpace(), (viewWidth - wanted) * 0.5);
    }
    return Column{side, std::max(0.0, viewWidth - 2 * side)};
}

int KPLEditorTextGeometry::viewWidthForCharacters(int characters) const
{
    return int(std::ceil(characters * characterWidth() + 2 * narrowestSideSpace()));
}

void KPLEditorTextGeometry::updateTextViewContainerInsetWidth()
{
    if (!m_textView) {
        return;
    }
    const Column column = columnForWidth(m_textView->viewport()->width());
    if (column.width != m_contentWidth) {
        m_contentWidth = column.width;
        emit contentWidthChanged(column.width);
    }
    // The paragraphs' indents lie inside the inset; a side space narrower than an indent makes
    // the inset negative.
    m_textView->setTextContainerInset(QSizeF(column.side - kParagraphIndent, m_textView->textContainerInset().height()));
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
