#pragma once

#include "highlight/pmh_parser.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

// The elements of one parse of a text, by kind, with positions in UTF-16 offsets of that text.
//
// Made on a worker from a copy of the text (parse()), then only read on the main thread. Each
// kind's elements are ordered by position; a painting pass finds the first one that may reach a
// range with a binary search instead of walking the list from the top.
class HGMarkdownElementCache
{
public:
    struct Element {
        int pos = 0; // first UTF-16 offset
        int end = 0; // exclusive
        int address = -1; // index into addresses(), or -1 (no address, or one that is not UTF-8)
    };

    // Parses `text` with the highlighting parser and the extension bits.
    static HGMarkdownElementCache parse(const QString &text, int extensions);
    // Builds the cache from a parse result of `text` (positions in characters of the text),
    // converting them to UTF-16 offsets. The result stays the caller's.
    static HGMarkdownElementCache fromParseResult(pmh_Element **result, const QString &text);

    // The parser counts characters (code points) where the text counts UTF-16 units: each
    // character outside the Basic Multilingual Plane before a position moves it on by one.
    // `pairStarts` are the UTF-16 indexes of the surrogate pairs of the text, ascending.
    static std::vector<int> surrogatePairStarts(const QString &text);
    static int toUtf16(quint64 codePointPosition, const std::vector<int> &pairCodePoints);

    const std::vector<Element> &elements(int kind) const { return m_elements[size_t(kind)]; }
    // The index of the first element of `kind` that may end after `position`: every element
    // before it ends at or before `position`.
    size_t firstEndingAfter(int kind, int position) const;
    // The index of the first element of `kind` that starts at or after `position`.
    size_t firstStartingAt(int kind, int position) const;
    // The largest end among the elements of `kind` before `index` (0 when there are none): the
    // elements that start before a position all end by then.
    int maxEndBefore(int kind, size_t index) const;
    QString address(const Element &element) const
    {
        return element.address >= 0 ? m_addresses.at(element.address) : QString();
    }
    bool hasAddress(const Element &element) const { return element.address >= 0; }
    int elementCount() const;

private:
    std::vector<Element> m_elements[pmh_NUM_LANG_TYPES];
    // Per kind: the largest end among the elements up to each index.
    std::vector<int> m_maxEnd[pmh_NUM_LANG_TYPES];
    QStringList m_addresses;
};
