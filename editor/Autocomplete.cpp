#include "editor/Autocomplete.h"

#include "editor/KPLMDTextView.h"
#include "editor/KPLTextPattern.h"
#include "core/StringExt.h"

#include <QList>
#include <QTextDocument>

#include <algorithm>

namespace Autocomplete {

namespace {

bool isNewline(QChar c)
{
    return StringExt::isNewlineCharacter(c.unicode());
}

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The lines of a line range, split at its line breaks: a range that ends with a line break ends
// with an empty piece.
struct Piece {
    int start;
    int length;
    int end() const { return start + length; }
};

QList<Piece> piecesOf(const QString &text, const TextRange &lines)
{
    QList<Piece> pieces;
    int position = lines.location;
    while (true) {
        int end = position;
        while (end < lines.end() && !isNewline(text.at(end))) {
            ++end;
        }
        pieces.append(Piece{position, end - position});
        if (end >= lines.end()) {
            break;
        }
        position = end + 1;
    }
    return pieces;
}

bool isBlank(const QString &text, const Piece &piece)
{
    for (int i = piece.start; i < piece.end(); ++i) {
        if (!isSpaceOrTab(text.at(i))) {
            return false;
        }
    }
    return true;
}

using Edit = Replacement;

// Writes the edits (ascending, apart from each other) into the view, each only where its
// characters differ from the old ones, last first so that the earlier positions hold.
void apply(KPLMDTextView *view, const QString &text, const QList<Edit> &edits)
{
    for (auto it = edits.crbegin(); it != edits.crend(); ++it) {
        const QStringView old = QStringView(text).mid(it->at, it->removed);
        const QString &now = it->inserted;
        const int most = int(std::min(old.size(), now.size()));
        int head = 0;
        while (head < most && old[head] == now[head]) {
            ++head;
        }
        int tail = 0;
        while (tail < most - head && old[old.size() - 1 - tail] == now[now.size() - 1 - tail]) {
            ++tail;
        }
        const int removed = int(old.size()) - head - tail;
        const int inserted = int(now.size()) - head - tail;
        if (removed > 0 || inserted > 0) {
            view->replaceCharactersInRange(TextRange{it->at + head, removed}, now.mid(head, inserted));
        }
    }
}

// Where a position of the old text lands after the edits. A position inside replaced characters
// moves with the change in length, but stays inside what replaced them.
int mapPosition(int position, const QList<Edit> &edits)
{
    int delta = 0;
    for (const Edit &edit : edits) {
        const int change = int(edit.inserted.size()) - edit.removed;
        if (position >= edit.at + edit.removed) {
            delta += change;
        } else if (position > edit.at) {
            return std::clamp(position + change, edit.at, edit.at + int(edit.inserted.size())) + delta;
        } else {
            break;
        }
    }
    return position + delta;
}

// The selection follows the text it covered; an end that would fall before the start gives an
// empty selection at the start.
void selectAfter(KPLMDTextView *view, const TextRange &before, const QList<Edit> &edits)
{
    const int start = mapPosition(before.location, edits);
    const int end = mapPosition(before.end(), edits);
    view->setSelectedRange(end >= start ? TextRange{start, end - start} : TextRange{start, 0});
}

// The selection, inside the text.
TextRange selectionIn(KPLMDTextView *view, const QString &text)
{
    TextRange range = view->selectedRange();
    range.location = std::clamp(range.location, 0, int(text.size()));
    range.length = std::clamp(range.length, 0, int(text.size()) - range.location);
    return range;
}

void applyLineEdits(KPLMDTextView *view, const QString &text, const TextRange &selection, const QList<Edit> &edits)
{
    replaceAndFollowSelection(view, text, edits, selection);
}

void blockToggle(KPLMDTextView *view, const QString &pattern, const QString &prefix, bool taskMarkers)
{
    const QString text = view->string();
    const TextRange selection = selectionIn(view, text);
    const QList<Piece> pieces = piecesOf(text, lineRangeForRange(text, selection));
    const KPLTextPattern &matcher = KPLTextPattern::shared(pattern);
    bool anyLine = false;
    bool everyLineMatches = true;
    for (const Piece &piece : pieces) {
        if (piece.length == 0) {
            continue;
        }
        anyLine = true;
        if (!matcher.firstMatch(text, piece.start, piece.end()).found) {
            everyLineMatches = false;
            break;
        }
    }
    if (!anyLine) {
        return; // only empty lines: nothing to mark or unmark
    }
    QList<Edit> edits;
    if (everyLineMatches) {
        const KPLTextPattern &task = KPLTextPattern::shared(QStringLiteral("^[*+-] \\[[ x]\\](?: |$)"));
        for (const Piece &piece : pieces) {
            if (piece.length == 0) {
                continue;
            }
            if (taskMarkers) {
                // Only a task box a line has goes; a plain bullet stays.
                const KPLTextPattern::Match box = task.firstMatch(text, piece.start, piece.end());
                if (box.found) {
                    edits.append(Edit{piece.start, box.length(), QString()});
                }
            } else {
                edits.append(Edit{piece.start, std::min(int(prefix.size()), piece.length), QString()});
            }
        }
    } else {
        const bool ordered = prefix == QLatin1String("1. ");
        int counter = 0;
        for (const Piece &piece : pieces) {
            if (piece.length == 0) {
                continue;
            }
            // Ordered markers stay three characters long: 1 to 9, then 1 again.
            edits.append(Edit{piece.start, 0, ordered ? QStringLiteral("%1. ").arg(counter++ % 9 + 1) : prefix});
        }
    }
    applyLineEdits(view, text, selection, edits);
}

} // namespace

int lineStartAt(const QString &text, int location)
{
    return int(StringExt::locationOfFirstNewlineBefore(text, location)) + 1;
}

int lineEndAt(const QString &text, int location)
{
    for (int i = std::max(location, 0); i < text.size(); ++i) {
        if (isNewline(text.at(i))) {
            return i;
        }
    }
    return int(text.size());
}

void replaceAndFollowSelection(KPLMDTextView *textView, const QString &text, const QList<Replacement> &replacements,
                               const TextRange &selection)
{
    if (replacements.isEmpty()) {
        return;
    }
    KPLMDTextView::UndoGroup group(textView);
    apply(textView, text, replacements);
    selectAfter(textView, selection, replacements);
}

TextRange lineRangeForRange(const QString &text, const TextRange &range)
{
    const int size = int(text.size());
    const int location = std::clamp(range.location, 0, size);
    const int end = std::clamp(range.end(), location, size);
    const int start = lineStartAt(text, location);
    const int last = end > location ? end - 1 : location;
    int lineEnd = lineEndAt(text, std::max(last, start));
    if (lineEnd < size) {
        ++lineEnd; // the line break belongs to the line
    }
    return TextRange{start, lineEnd - start};
}

bool substringInRange(KPLMDTextView *textView, const TextRange &range, const QString &prefix, const QString &suffix)
{
    const QString text = textView->string();
    auto enclosed = [&](const QString &p, const QString &s) {
        if (text.size() < range.end() + s.size() || range.location < p.size()) {
            return false;
        }
        return QStringView(text).mid(range.end()).startsWith(s)
            && QStringView(text).left(range.location).endsWith(p);
    };
    if (prefix == QLatin1String("*") && suffix == QLatin1String("*")
        && !enclosed(QStringLiteral("***"), QStringLiteral("***")) && enclosed(QStringLiteral("**"), QStringLiteral("**"))) {
        return false;
    }
    return enclosed(prefix, suffix);
}

bool toggleForMarkupPrefix(KPLMDTextView *textView, const QString &prefix, const QString &suffix)
{
    const TextRange selection = textView->selectedRange();
    KPLMDTextView::UndoGroup group(textView);
    const int p = int(prefix.size());
    if (substringInRange(textView, selection, prefix, suffix)) {
        textView->replaceCharactersInRange(TextRange{selection.end(), int(suffix.size())}, QString());
        textView->replaceCharactersInRange(TextRange{selection.location - p, p}, QString());
        textView->setSelectedRange(TextRange{selection.location - p, selection.length});
        return false;
    }
    // The selected text itself is left in place (with anything it holds).
    if (selection.length == 0) {
        textView->replaceCharactersInRange(selection, prefix + suffix);
    } else {
        textView->replaceCharactersInRange(TextRange{selection.end(), 0}, suffix);
        textView->replaceCharactersInRange(TextRange{selection.location, 0}, prefix);
    }
    textView->setSelectedRange(TextRange{selection.location + p, selection.length});
    return true;
}

void toggleBlockWithPattern(KPLMDTextView *textView, const QString &pattern, const QString &prefix)
{
    blockToggle(textView, pattern, prefix, false);
}

void toggleTaskBlock(KPLMDTextView *textView)
{
    blockToggle(textView, QStringLiteral("^[\\*\\+-] \\S"), QStringLiteral("* [ ] "), true);
}

void indentSelectedLinesWithPadding(KPLMDTextView *textView, const QString &padding)
{
    const QString text = textView->string();
    const TextRange selection = selectionIn(textView, text);
    const QList<Piece> pieces = piecesOf(text, lineRangeForRange(text, selection));
    QList<Edit> edits;
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0 && i == pieces.size() - 1 && pieces[i].length == 0) {
            break; // after the last line's line break
        }
        edits.append(Edit{pieces[i].start, 0, padding});
    }
    applyLineEdits(textView, text, selection, edits);
}

void unindentSelectedLines(KPLMDTextView *textView)
{
    const QString text = textView->string();
    const TextRange selection = selectionIn(textView, text);
    const QList<Piece> pieces = piecesOf(text, lineRangeForRange(text, selection));
    QList<Edit> edits;
    for (const Piece &piece : pieces) {
        if (isBlank(text, piece)) {
            continue; // white space alone stays
        }
        int i = piece.start;
        int spaces = 0;
        while (i < piece.end()) {
            const QChar c = text.at(i);
            if (c == QLatin1Char(' ')) {
                ++i;
                if (++spaces == 4) {
                    break;
                }
            } else if (c == QLatin1Char('\t')) {
                ++i;
                break;
            } else {
                break;
            }
        }
        if (i > piece.start) {
            edits.append(Edit{piece.start, i - piece.start, QString()});
        }
    }
    applyLineEdits(textView, text, selection, edits);
}

void insertSpacesForTab(KPLMDTextView *textView)
{
    const QTextDocument *document = textView->textStorage();
    const int caret = textView->selectedRange().location;
    int column = 0;
    for (int i = caret - 1; i >= 0 && !isNewline(document->characterAt(i)); --i) {
        ++column;
    }
    KPLMDTextView::UndoGroup group(textView);
    textView->insertText(QString(4 - column % 4, QLatin1Char(' ')));
}

bool unindentForSpacesBefore(KPLMDTextView *textView, int location)
{
    const QTextDocument *document = textView->textStorage();
    location = std::clamp(location, 0, document->characterCount() - 1);
    int spaces = 0;
    while (spaces < 4 && location - spaces > 0 && document->characterAt(location - spaces - 1) == QLatin1Char(' ')) {
        ++spaces;
    }
    if (spaces < 2) {
        return false;
    }
    int column = spaces;
    for (int i = location - spaces - 1; i >= 0 && !isNewline(document->characterAt(i)); --i) {
        ++column;
    }
    const int step = column % 4 == 0 ? 4 : column % 4;
    const int count = std::min(spaces, step);
    KPLMDTextView::UndoGroup group(textView);
    textView->replaceCharactersInRange(TextRange{location - count, count}, QString());
    textView->setSelectedRange(TextRange{location - count, 0});
    return true;
}

bool checkTextViewCurrentSelectRangeIsFirstRow(KPLMDTextView *textView)
{
    const TextRange selection = textView->selectedRange();
    if (selection.length > 0) {
        return false;
    }
    if (selection.location <= 0) {
        return true;
    }
    return isNewline(textView->textStorage()->characterAt(selection.location - 1));
}

bool checkTextViewCurrentSelectRangeIsString(KPLMDTextView *textView, const QString &marker, bool isReplace)
{
    const QString text = textView->string();
    const TextRange selection = selectionIn(textView, text);
    if (selection.length > 0 || selection.location == 0 || selection.location < marker.size()) {
        return false;
    }
    const int lineStart = lineStartAt(text, selection.location);
    const bool whole = text == marker;
    if (!whole && !QStringView(text).mid(lineStart).startsWith(marker)) {
        return false;
    }
    if (isReplace) {
        const QList<Edit> edits{whole ? Edit{0, int(text.size()), QString()} : Edit{lineStart, int(marker.size()), QString()}};
        applyLineEdits(textView, text, selection, edits);
    }
    return true;
}

bool preCheckTextViewIsMakeHeaderWithLevel(KPLMDTextView *textView, int level)
{
    const QString marker = QString(level, QLatin1Char('#')) + QLatin1Char(' ');
    if (checkTextViewCurrentSelectRangeIsFirstRow(textView)) {
        KPLMDTextView::UndoGroup group(textView);
        textView->insertText(marker);
        return true;
    }
    const QString text = textView->string();
    const TextRange selection = selectionIn(textView, text);
    if (QStringView(text).mid(lineStartAt(text, selection.location)).startsWith(marker)) {
        // The same level again: back to paragraphs.
        makeHeaderForSelectedLinesWithLevel(textView, 0);
        return true;
    }
    return false;
}

void makeHeaderForSelectedLinesWithLevel(KPLMDTextView *textView, int level)
{
    level = std::clamp(level, 0, 6);
    if (level > 0 && preCheckTextViewIsMakeHeaderWithLevel(textView, level)) {
        return;
    }
    const QString marker = level > 0 ? QString(level, QLatin1Char('#')) + QLatin1Char(' ') : QString();
    const QString text = textView->string();
    const TextRange selection = selectionIn(textView, text);
    const QList<Piece> pieces = piecesOf(text, lineRangeForRange(text, selection));
    const KPLTextPattern &markers = KPLTextPattern::shared(QStringLiteral("^(?:#+ )*"));
    QList<Edit> edits;
    for (const Piece &piece : pieces) {
        if (pieces.size() > 1 && isBlank(text, piece)) {
            continue;
        }
        const KPLTextPattern::Match old = markers.firstMatch(text, piece.start, piece.end());
        const int removed = old.found ? old.length() : 0;
        if (removed > 0 || !marker.isEmpty()) {
            edits.append(Edit{piece.start, removed, marker});
        }
    }
    applyLineEdits(textView, text, selection, edits);
}

void insertStringWithDefaultFontAttribute(KPLMDTextView *textView, const QString &string, const TextRange &range)
{
    KPLMDTextView::UndoGroup group(textView);
    textView->insertTextWithDefaultFont(string, range);
}

} // namespace Autocomplete
