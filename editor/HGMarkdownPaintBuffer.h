#pragma once

#include "platform/TextAttributeStore.h"
#include "platform/TextAttributes.h"

#include <QHash>
#include <QTextDocument>
#include <QList>

#include <vector>

// The attributes of a stretch of text while a painting pass works on them, one entry per
// character, written back to the attribute store in one replacement at the end.
//
// A pass sets and removes attributes over many overlapping element spans; doing that run by run
// in the store would cost a search and a split per span. Here a span costs one step per character,
// so a whole pass over a long text stays linear in its length.
class HGMarkdownPaintBuffer
{
public:
    // Covers [from, to) of the store's text with the attributes it holds there, except that
    // [plainFrom, plainTo) starts with `plain` alone (what the store holds there is not read).
    // `storage` holds the per-character entries (a vector kept by the caller, so that long texts
    // do not take fresh memory for every pass).
    HGMarkdownPaintBuffer(std::vector<int> &storage, TextAttributeStore *store, int from, int to, int plainFrom = 0,
                          int plainTo = 0, const TextAttributes &plain = TextAttributes());

    int from() const { return m_from; }
    int to() const { return m_from + int(m_index.size()); }

    // Adds the keys of `attributes` over [from, to) (clipped to the buffer).
    void add(const TextAttributes &attributes, int from, int to);
    // Removes `keys` over [from, to).
    void remove(TextAttributes::Keys keys, int from, int to);
    TextAttributes attributesAt(int position) const;
    // The runs of equal attributes over [from, to), empty ones included, in order.
    QList<TextAttributeStore::Run> runs(int from, int to) const;

    // Writes the buffer back into the store (one change).
    void commit();

private:
    template<typename Fn>
    void transform(int from, int to, Fn fn);
    int intern(const TextAttributes &attributes);

    TextAttributeStore *m_store;
    int m_from;
    std::vector<int> &m_index;           // per character: an index into m_table
    std::vector<TextAttributes> m_table; // 0 is the empty set
    QHash<size_t, QList<int>> m_lookup;  // hash of an attribute set -> its indexes
    TextAttributes::Keys m_touched = 0;  // the keys the buffer's steps named
};
