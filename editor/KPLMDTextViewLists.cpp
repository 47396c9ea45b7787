// Lists, quotes and indented lines go on when Return is pressed; ordered lists number themselves.
#include "editor/Autocomplete.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLTextPattern.h"

#include "core/StringExt.h"

#include <QHash>

namespace {

// Groups: 1 the indentation, 2 a bullet with the white space after it, 3 a number with its
// point and the white space after it, 4 the first character after the markers. Every part is
// optional, so it matches at the start of any line.
enum ListGroup { Indentation = 1, Bullet = 2, Number = 3, FirstCharacter = 4 };

const KPLTextPattern &listItemPattern()
{
    static const KPLTextPattern pattern(QStringLiteral("^(\\s*)((?:(?:\\*|\\+|-|)\\s+)?)((?:\\d+\\.\\s+)?)(\\S)?"),
                                        KPLTextPattern::AnchorsMatchLines);
    return pattern;
}

bool isNewline(QChar c)
{
    return StringExt::isNewlineCharacter(c.unicode());
}

using Autocomplete::lineEndAt;
using Autocomplete::lineStartAt;

// The markers of the line [start, end), which holds no line break (so the white space of the
// pattern never reaches into the next line).
KPLTextPattern::Match listMarkers(const QString &text, int start, int end)
{
    return listItemPattern().firstMatch(text, start, end);
}

bool isOrderedLine(const QString &text, int start, int end)
{
    return listMarkers(text, start, end).hasText(Number);
}

bool isBlankLine(QStringView line)
{
    for (QChar c : line) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
            return false;
        }
    }
    return true;
}

// The leading digits of the text as a number (0 when there are none or too many).
qint64 leadingNumber(QStringView text)
{
    qsizetype digits = 0;
    while (digits < text.size() && text[digits] >= QLatin1Char('0') && text[digits] <= QLatin1Char('9')) {
        ++digits;
    }
    bool ok = false;
    const qint64 value = text.left(digits).toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

KPLListItemType KPLMDTextView::currentLineListItemTypeWithRange(const TextRange &range) const
{
    const QString text = string();
    if (range.isNotFound() || range.location < 0 || range.end() > text.size()) {
        return KPLListItemTypeNone;
    }
    const int start = lineStartAt(text, range.location);
    const KPLTextPattern::Match markers = listMarkers(text, start, lineEndAt(text, start));
    if (markers.hasText(Number)) {
        return KPLListItemTypeOrdered;
    }
    return markers.hasText(Bullet) ? KPLListItemTypeUnordered : KPLListItemTypeNone;
}

bool KPLMDTextView::completeNextListItem(bool increment)
{
    const QString text = string();
    const TextRange selection = selectedRange();
    if (isReadOnly() || selection.length > 0 || text.isEmpty()) {
        return false;
    }
    const int caret = std::min(selection.location, int(text.size()));
    const int lineStart = lineStartAt(text, caret);
    if (StringExt::locationOfFirstNonWhitespaceCharacterInLineBefore(text, caret) >= caret) {
        return false; // the caret at the line's start or inside its indentation
    }
    const QString head = text.mid(lineStart, caret - lineStart);
    const KPLTextPattern::Match m = listItemPattern().firstMatch(head);
    const bool hasBullet = m.hasText(Bullet);
    const bool hasNumber = m.hasText(Number);
    const bool empty = !m.hasText(FirstCharacter) || QStringView(head).mid(m.start(FirstCharacter)) == u"[ ] ";
    if (!empty && !hasBullet && !hasNumber) {
        return false;
    }

    UndoGroup group(this);
    QString marker;
    bool task = false;
    if (empty) {
        // An item with nothing in it ends the list.
        if (hasBullet || hasNumber) {
            replaceCharactersInRange(TextRange{lineStart, int(head.size())}, QString());
        }
    } else if (hasBullet) {
        // The bullet with the spacing after it, but for one space added below.
        marker = m.captured(head, Bullet).chopped(1);
        const QStringView box = QStringView(head).mid(m.end(Bullet), 3);
        task = box == u"[ ]" || box == u"[x]";
    } else {
        const qint64 number = leadingNumber(QStringView(head).mid(m.start(Number)));
        marker = QStringLiteral("%1.").arg(number + (increment ? 1 : 0));
    }
    const QString indentation = m.captured(head, Indentation);
    insertNewline(nullptr);

    // What followed the caret now follows the new line break.
    const QStringView after = QStringView(text).mid(caret);
    if (after.size() > marker.size() && after.startsWith(marker)) {
        insertText(indentation);
    } else {
        const QString continuation = indentation + marker + (task ? QStringLiteral(" [ ]") : QString());
        if (!after.startsWith(continuation)) {
            insertText(marker.isEmpty() ? continuation : continuation + QLatin1Char(' '));
        }
    }
    if (hasNumber) {
        processOrderListItem();
    }
    return true;
}

bool KPLMDTextView::completeNextBlockquoteLine()
{
    const QString text = string();
    const TextRange selection = selectedRange();
    if (isReadOnly() || selection.length > 0 || text.isEmpty()) {
        return false;
    }
    const int caret = std::min(selection.location, int(text.size()));
    const int lineStart = lineStartAt(text, caret);
    static const KPLTextPattern quote(QStringLiteral("^((?:\\> ?)+).*$"), KPLTextPattern::AnchorsMatchLines);
    const KPLTextPattern::Match m = quote.firstMatch(text, lineStart, lineEndAt(text, lineStart));
    if (!m.found || m.start() != lineStart) {
        return false;
    }
    const QString prefix = m.captured(text, 1);
    UndoGroup group(this);
    insertNewline(nullptr);
    if (!QStringView(text).mid(caret).startsWith(prefix)) {
        insertText(prefix);
    }
    return true;
}

bool KPLMDTextView::completeNextIndentedLine()
{
    const TextRange selection = selectedRange();
    if (isReadOnly() || selection.length > 0) {
        return false;
    }
    const QString text = string();
    const int caret = std::min(selection.location, int(text.size()));
    const int lineStart = lineStartAt(text, caret);
    int end = lineStart;
    while (end < caret && (text.at(end) == QLatin1Char(' ') || text.at(end) == QLatin1Char('\t'))) {
        ++end;
    }
    if (end == lineStart) {
        return false;
    }
    UndoGroup group(this);
    insertNewline(nullptr);
    insertText(text.mid(lineStart, end - lineStart));
    return true;
}

void KPLMDTextView::processOrderListItem()
{
    if (isReadOnly()) {
        return;
    }
    const QString text = string();
    const int size = int(text.size());
    const TextRange selection = selectedRange();
    if (selection.isNotFound() || selection.location < 0 || selection.end() > size) {
        return;
    }
    const TextRange lines = Autocomplete::lineRangeForRange(text, selection);
    const int firstStart = lines.location;
    if (!isOrderedLine(text, firstStart, lineEndAt(text, firstStart))) {
        return;
    }

    // Up to where the list starts: items, their continuation lines (a tab or four spaces in
    // front) and single blank lines between items.
    int listStart = firstStart;
    bool afterItem = true;
    for (int position = firstStart; position > 0;) {
        const int end = position - 1; // the line break ending the line above
        const int start = lineStartAt(text, end);
        const QStringView line = QStringView(text).mid(start, end - start);
        if (isOrderedLine(text, start, end)) {
            afterItem = true;
        } else if (afterItem && isBlankLine(line)) {
            afterItem = false;
        } else if (afterItem && (line.startsWith(u'\t') || line.startsWith(u"    "))) {
            // continuation text of an item
        } else {
            break;
        }
        listStart = start;
        position = start;
    }

    // Down to where it ends: the items that follow, one blank line between two of them allowed.
    int listEnd = lineEndAt(text, std::max(lines.end() - 1, firstStart));
    while (listEnd < size) {
        const int next = listEnd + 1; // just past the line break
        const int start = next < size && isNewline(text.at(next)) ? next + 1 : next;
        if (start > size) {
            break;
        }
        const int end = lineEndAt(text, start);
        if (!isOrderedLine(text, start, end)) {
            break;
        }
        listEnd = end;
    }

    // Each indentation column counts by itself; going back to a shallower column starts the
    // deeper ones again.
    QList<Autocomplete::Replacement> edits;
    QHash<int, qint64> counters;
    int previousColumn = 0;
    for (int start = listStart; start <= listEnd;) {
        const int end = lineEndAt(text, start);
        const KPLTextPattern::Match m = listMarkers(text, start, end);
        if (m.hasText(Number)) {
            const int column = m.start(Number) - start;
            if (column < previousColumn) {
                for (auto it = counters.begin(); it != counters.end(); ++it) {
                    if (it.key() > column) {
                        it.value() = 0;
                    }
                }
            }
            const qint64 number = ++counters[column];
            edits.append(Autocomplete::Replacement{m.start(Number), m.length(Number), QStringLiteral("%1. ").arg(number)});
            previousColumn = column;
        }
        start = end + 1;
    }

    Autocomplete::replaceAndFollowSelection(this, text, edits, selection);
}
