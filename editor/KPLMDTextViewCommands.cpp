// The Markdown commands of the text view: headings, inline markup, lists, tasks, quotes,
// indentation, a new paragraph and entities. Menus, the toolbar and the key handling reach them
// by their action names; each is one undo step.
#include "editor/Autocomplete.h"
#include "editor/KPLMDTextView.h"

#include "core/MyPreferences.h"
#include "core/StringExt.h"

namespace {

const QString kUnorderedMarker = QStringLiteral("* ");
const QString kUnorderedPattern = QStringLiteral("^[\\*\\+-] \\S");
const QString kOrderedMarker = QStringLiteral("1. ");
const QString kOrderedPattern = QStringLiteral("^[0-9]{1}\\. \\S");

} // namespace

const QStringList &KPLMDTextView::markdownCommandSelectors()
{
    static const QStringList selectors{
        QStringLiteral("convertToH1:"),         QStringLiteral("convertToH2:"),
        QStringLiteral("convertToH3:"),         QStringLiteral("convertToH4:"),
        QStringLiteral("convertToH5:"),         QStringLiteral("convertToH6:"),
        QStringLiteral("convertToParagraph:"),  QStringLiteral("toggleStrong:"),
        QStringLiteral("toggleEmphasis:"),      QStringLiteral("toggleInlineCode:"),
        QStringLiteral("toggleBlockCode:"),     QStringLiteral("toggleStrikethrough:"),
        QStringLiteral("toggleUnderline:"),     QStringLiteral("toggleHighlight:"),
        QStringLiteral("toggleComment:"),       QStringLiteral("toggleLink:"),
        QStringLiteral("toggleImage:"),         QStringLiteral("toggleUnorderedList:"),
        QStringLiteral("toggleOrderedList:"),   QStringLiteral("toggleTaskList:"),
        QStringLiteral("toggleBlockquote:"),    QStringLiteral("indent:"),
        QStringLiteral("unindent:"),            QStringLiteral("insertNewParagraph:"),
        QStringLiteral("insertCommentReadMore:"), QStringLiteral("insertHR:"),
        QStringLiteral("insertAmp:"),           QStringLiteral("insertLt:"),
        QStringLiteral("insertGt:"),            QStringLiteral("insertNbsp:"),
        QStringLiteral("insertQuot:"),          QStringLiteral("insert39:"),
        QStringLiteral("insertEmsp:"),          QStringLiteral("insertEnsp:"),
    };
    return selectors;
}

// ---- Headings -------------------------------------------------------------------------------------------

#define VORN_HEADING_COMMAND(name, level)                                                                    \
    void KPLMDTextView::name(QObject *)                                                                      \
    {                                                                                                        \
        if (isReadOnly()) {                                                                                  \
            return;                                                                                          \
        }                                                                                                    \
        UndoGroup group(this);                                                                               \
        Autocomplete::makeHeaderForSelectedLinesWithLevel(this, level);                                      \
    }

VORN_HEADING_COMMAND(convertToH1, 1)
VORN_HEADING_COMMAND(convertToH2, 2)
VORN_HEADING_COMMAND(convertToH3, 3)
VORN_HEADING_COMMAND(convertToH4, 4)
VORN_HEADING_COMMAND(convertToH5, 5)
VORN_HEADING_COMMAND(convertToH6, 6)
VORN_HEADING_COMMAND(convertToParagraph, 0)
#undef VORN_HEADING_COMMAND

// ---- Inline markup --------------------------------------------------------------------------------------

#define VORN_MARKUP_COMMAND(name, prefix, suffix)                                                            \
    void KPLMDTextView::name(QObject *)                                                                      \
    {                                                                                                        \
        if (isReadOnly()) {                                                                                  \
            return;                                                                                          \
        }                                                                                                    \
        UndoGroup group(this);                                                                               \
        Autocomplete::toggleForMarkupPrefix(this, QStringLiteral(prefix), QStringLiteral(suffix));           \
    }

VORN_MARKUP_COMMAND(toggleStrong, "**", "**")
VORN_MARKUP_COMMAND(toggleEmphasis, "*", "*")
VORN_MARKUP_COMMAND(toggleInlineCode, "`", "`")
VORN_MARKUP_COMMAND(toggleStrikethrough, "~~", "~~")
VORN_MARKUP_COMMAND(toggleUnderline, "_", "_")
VORN_MARKUP_COMMAND(toggleHighlight, "==", "==")
VORN_MARKUP_COMMAND(toggleComment, "<!--", "-->")
#undef VORN_MARKUP_COMMAND

void KPLMDTextView::toggleBlockCode(QObject *)
{
    if (isReadOnly()) {
        return;
    }
    UndoGroup group(this);
    // With nothing selected the caret lands where the fence's language goes; selected text goes
    // on the lines inside the fences (not after the opening fence, where it would be read as the
    // language).
    const QString fence = QStringLiteral("\n```");
    Autocomplete::toggleForMarkupPrefix(this, selectedRange().length > 0 ? fence + QLatin1Char('\n') : fence, fence);
}

void KPLMDTextView::toggleLink(QObject *)
{
    if (isReadOnly()) {
        return;
    }
    UndoGroup group(this);
    if (Autocomplete::toggleForMarkupPrefix(this, QStringLiteral("["), QStringLiteral("]()"))) {
        setSelectedRange(TextRange{selectedRange().end() + 2, 0}); // between the parentheses
    }
}

void KPLMDTextView::toggleImage(QObject *)
{
    if (isReadOnly()) {
        return;
    }
    UndoGroup group(this);
    if (Autocomplete::toggleForMarkupPrefix(this, QStringLiteral("!["), QStringLiteral("]()"))) {
        setSelectedRange(TextRange{selectedRange().end() + 2, 0});
    }
}

// ---- Lists, tasks, quotes -------------------------------------------------------------------------------

namespace {

void toggleList(KPLMDTextView *view, const QString &marker, const QString &pattern)
{
    if (view->isReadOnly()) {
        return;
    }
    KPLMDTextView::UndoGroup group(view);
    if (Autocomplete::checkTextViewCurrentSelectRangeIsFirstRow(view)) {
        view->insertText(marker);
        return;
    }
    if (Autocomplete::checkTextViewCurrentSelectRangeIsString(view, marker, true)) {
        return;
    }
    Autocomplete::toggleBlockWithPattern(view, pattern, marker);
}

} // namespace

void KPLMDTextView::toggleUnorderedList(QObject *)
{
    toggleList(this, kUnorderedMarker, kUnorderedPattern);
}

void KPLMDTextView::toggleOrderedList(QObject *)
{
    toggleList(this, kOrderedMarker, kOrderedPattern);
}

void KPLMDTextView::toggleTaskList(QObject *sender)
{
    if (isReadOnly()) {
        return;
    }
    UndoGroup group(this);
    const TextRange selection = selectedRange();
    if (currentLineListItemTypeWithRange(selection) == KPLListItemTypeUnordered) {
        // A plain bullet gives way to the task box.
        const QString text = string();
        const int start = int(StringExt::locationOfFirstNewlineBefore(text, selection.location)) + 1;
        const TextRange line = Autocomplete::lineRangeForRange(text, TextRange{start, 0});
        const QStringView lineText = QStringView(text).mid(line.location, line.length);
        if (!lineText.contains(u"[ ]") && !lineText.contains(u"[x]")) {
            toggleUnorderedList(sender);
        }
    }
    if (Autocomplete::checkTextViewCurrentSelectRangeIsFirstRow(this)) {
        insertText(QStringLiteral("* [ ] "));
    } else {
        Autocomplete::toggleTaskBlock(this);
    }
}

void KPLMDTextView::toggleBlockquote(QObject *)
{
    if (isReadOnly()) {
        return;
    }
    UndoGroup group(this);
    if (selectedRange().length > 0) {
        Autocomplete::toggleBlockWithPattern(this, QStringLiteral("^> \\S"), QStringLiteral("> "));
    } else {
        insertText(QStringLiteral("> "));
    }
}

// ---- Indentation ----------------------------------------------------------------------------------------

void KPLMDTextView::indent(QObject *)
{
    if (isReadOnly()) {
        return;
    }
    UndoGroup group(this);
    const bool spaces = MyPreferences::sharedInstance()->isSpaceInsteadTabs();
    Autocomplete::indentSelectedLinesWithPadding(this, spaces ? QStringLiteral("    ") : QStringLiteral("\t"));
    if (currentLineListItemTypeWithRange(selectedRange()) == KPLListItemTypeOrdered) {
        processOrderListItem();
    }
}

void KPLMDTextView::unindent(QObject *)
{
    if (isReadOnly()) {
        return;
    }
    UndoGroup group(this);
    Autocomplete::unindentSelectedLines(this);
    if (currentLineListItemTypeWithRange(selectedRange()) == KPLListItemTypeOrdered) {
        processOrderListItem();
    }
}

// ---- Paragraphs and inserts -----------------------------------------------------------------------------

void KPLMDTextView::insertNewParagraph(QObject *sender)
{
    if (isReadOnly()) {
        return;
    }
    const QString text = string();
    const TextRange selection = selectedRange();
    const int size = int(text.size());
    const int before = int(StringExt::locationOfFirstNewlineBefore(text, selection.location));
    // The line break that ends the last selected line (for a caret: at or after it).
    int after = int(text.indexOf(QLatin1Char('\n'), selection.length > 0 ? selection.end() : selection.location));
    if (after < 0) {
        after = size;
    }
    UndoGroup group(this);
    if (selection.length == 0 && selection.location == before + 1 && selection.location == after) {
        insertNewline(sender); // an empty line: just a new line
        return;
    }
    setSelectedRange(TextRange{after, 0});
    insertText(QStringLiteral("\n\n"));
}

#define VORN_INSERT_COMMAND(name, string)                                                                    \
    void KPLMDTextView::name(QObject *)                                                                      \
    {                                                                                                        \
        if (isReadOnly()) {                                                                                  \
            return;                                                                                          \
        }                                                                                                    \
        UndoGroup group(this);                                                                               \
        insertText(QStringLiteral(string));                                                                  \
    }

VORN_INSERT_COMMAND(insertNewline, "\n")
VORN_INSERT_COMMAND(insertCommentReadMore, "<!-- more -->")
VORN_INSERT_COMMAND(insertHR, "\n-------\n")
VORN_INSERT_COMMAND(insertAmp, "&amp;")
VORN_INSERT_COMMAND(insertLt, "&lt;")
VORN_INSERT_COMMAND(insertGt, "&gt;")
VORN_INSERT_COMMAND(insertNbsp, "&nbsp;")
VORN_INSERT_COMMAND(insertQuot, "&quot;")
VORN_INSERT_COMMAND(insert39, "&#39;")
VORN_INSERT_COMMAND(insertEmsp, "&emsp;")
VORN_INSERT_COMMAND(insertEnsp, "&ensp;")
#undef VORN_INSERT_COMMAND
