#pragma once

#include "platform/TextRange.h"

#include <QString>

class KPLMDTextView;

// The Markdown markup primitives of a text view: the formatting commands are built on them, and
// the key handling of the editor pane and the quick note calls the Tab and Backspace ones. Each
// primitive that edits is one undo step (or part of its caller's) and leaves a valid selection.
//
// Line operations work on the whole lines of the selection (the last line's line break
// included) and rewrite only the characters that change, so what lies between (images included)
// stays as it is.
namespace Autocomplete {

// The start of the line that holds `location`.
int lineStartAt(const QString &text, int location);
// The index of the line break that ends the line of `location`, or the length.
int lineEndAt(const QString &text, int location);
// The whole lines that hold the range, with the last line's line break.
TextRange lineRangeForRange(const QString &text, const TextRange &range);

// A replacement of characters of the text as it was read: `removed` characters from `at` give
// way to `inserted`.
struct Replacement {
    int at;
    int removed;
    QString inserted;
};
// Writes the replacements (ascending, apart from each other) of `text`, the view's text, into the
// view as one undo step, touching only the characters that change, and moves the selection
// with the text it covered: a position inside replaced characters moves by the change in length
// but stays inside what replaced them, and an end that would come before the start gives an
// empty selection at the start.
void replaceAndFollowSelection(KPLMDTextView *textView, const QString &text, const QList<Replacement> &replacements,
                               const TextRange &selection);

// Whether the text just before the range ends with `prefix` and the text just after it begins
// with `suffix`. A range enclosed by "**" but not by "***" counts as not enclosed by "*", so that
// emphasis on bold text adds a third star.
bool substringInRange(KPLMDTextView *textView, const TextRange &range, const QString &prefix, const QString &suffix);
// Removes the markers around the selection when they enclose it (false), else puts them around
// it with the selection inside (true).
bool toggleForMarkupPrefix(KPLMDTextView *textView, const QString &prefix, const QString &suffix);
// Takes `prefix` off every non-empty line of the selection when each of them matches the
// pattern, else puts it in front of each (an ordered marker "1. " counts 1 to 9 and again).
// Empty lines stay as they are.
void toggleBlockWithPattern(KPLMDTextView *textView, const QString &pattern, const QString &prefix);
// The task toggle's form: lines that carry a task box lose it ("* [ ] "), other lines stay.
void toggleTaskBlock(KPLMDTextView *textView);
// Puts `padding` in front of every line of the selection.
void indentSelectedLinesWithPadding(KPLMDTextView *textView, const QString &padding);
// Takes one indentation step (up to four spaces, or up to three spaces and a tab) off every line
// of the selection that holds more than white space.
void unindentSelectedLines(KPLMDTextView *textView);
// Inserts spaces up to the next column that is a multiple of four.
void insertSpacesForTab(KPLMDTextView *textView);
// Backspace over spaces: with at least two spaces before `location`, deletes back to the
// previous multiple of four (at most the spaces there are) and answers true.
bool unindentForSpacesBefore(KPLMDTextView *textView, int location);
// Nothing selected and the caret at the start of a line.
bool checkTextViewCurrentSelectRangeIsFirstRow(KPLMDTextView *textView);
// Nothing selected, the caret past the marker's length, and the text equal to the marker or the
// caret's line beginning with it; with `isReplace` the marker is then removed.
bool checkTextViewCurrentSelectRangeIsString(KPLMDTextView *textView, const QString &marker, bool isReplace);
// The heading command's shortcuts: at a line start the marker is inserted; on a line that has
// the level's marker already, the selected lines become paragraphs. True when it handled it.
bool preCheckTextViewIsMakeHeaderWithLevel(KPLMDTextView *textView, int level);
// Makes the selected lines headings of `level` (1-6), or paragraphs (0).
void makeHeaderForSelectedLinesWithLevel(KPLMDTextView *textView, int level);
// Inserts in place of the range, in the editor font, as one undo step.
void insertStringWithDefaultFontAttribute(KPLMDTextView *textView, const QString &string, const TextRange &range);

} // namespace Autocomplete
