#pragma once

#include "platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

class HGMarkdownElementCache;
class QTextDocument;

// Finds the words of Markdown text that spelling looks at: the prose. Left out are code spans and
// code blocks, math, HTML tags, comments and entities, automatic links, the targets of links and
// images and reference definitions (where the highlighter's elements put them), and words that
// belong to an address, a path, a file name or an identifier ("https://a.org/teh", "teh.md",
// "teh_x", "teh2"). A word is a run of letters, with apostrophes between letters; single letters
// and words of scripts written without spaces are left out.
class KPLSpellingScanner
{
public:
    // Some text of a document and the prose words found in it.
    struct Scan {
        QString text;      // the document's characters from `textStart` on
        int textStart = 0;
        int from = 0;      // the range whose words were looked at: whole lines
        int to = 0;
        QList<TextRange> words; // document positions
        QString word(const TextRange &range) const { return text.mid(range.location - textStart, range.length); }
    };

    // The prose words of `text` (whose first character is at document position `textStart`)
    // that lie in [from, to). `text` must hold every link and image element that meets the range
    // from its start, and [from, to) should start and end at line or word boundaries. `elements`
    // describe the text as it is now; null when none are known (then only the words' own shape
    // counts).
    static QList<TextRange> words(QStringView text, int textStart, int from, int to,
                                  const HGMarkdownElementCache *elements);
    // The prose words of the whole lines of `document` that meet [from, to).
    static Scan scan(const QTextDocument *document, int from, int to, const HGMarkdownElementCache *elements);
    // The prose word at `position` (inside it or right after it), else {NotFound, 0}.
    static TextRange wordAt(const QTextDocument *document, int position, const HGMarkdownElementCache *elements);

    // The ranges of [from, to) that hold no prose by the elements, ordered and apart.
    static std::vector<std::pair<int, int>> excludedRanges(QStringView text, int textStart, int from, int to,
                                                           const HGMarkdownElementCache &elements);
    // Whether `c` may be part of a word (letters and combining marks; apostrophes only between
    // letters, see words()).
    static bool isLetter(QChar c);
    static bool isApostrophe(QChar c) { return c == QLatin1Char('\'') || c == QChar(0x2019); }
};
