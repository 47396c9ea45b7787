#include "platform/TextAttributeStore.h"

#include <QTextDocument>

#include <algorithm>

namespace {

constexpr size_t kMaxChunkRuns = 512;

const char *const kStoreProperty = "_vorn_textAttributeStore";

} // namespace

TextAttributeStore *TextAttributeStore::forDocument(QTextDocument *document)
{
    if (!document) {
        return nullptr;
    }
    if (TextAttributeStore *store = existingForDocument(document)) {
        return store;
    }
    auto *store = new TextAttributeStore(document);
    document->setProperty(kStoreProperty, QVariant::fromValue(static_cast<QObject *>(store)));
    return store;
}

TextAttributeStore *TextAttributeStore::existingForDocument(const QTextDocument *document)
{
    if (!document) {
        return nullptr;
    }
    return qobject_cast<TextAttributeStore *>(document->property(kStoreProperty).value<QObject *>());
}

TextAttributeStore::TextAttributeStore(QTextDocument *document)
    : QObject(document)
    , m_document(document)
    , m_length(document->characterCount())
{
    // Connected before any layout of ours, so runs have moved when a layout hears of the edit.
    connect(document, &QTextDocument::contentsChange, this, &TextAttributeStore::contentsChange);
}

void TextAttributeStore::beginEditing()
{
    ++m_editing;
}

void TextAttributeStore::endEditing()
{
    if (m_editing == 0) {
        return;
    }
    if (--m_editing == 0 && m_dirtyFrom >= 0) {
        const int from = m_dirtyFrom;
        const int to = m_dirtyTo;
        const TextAttributes::Keys keys = m_dirtyKeys;
        m_dirtyFrom = m_dirtyTo = -1;
        m_dirtyKeys = 0;
        emit attributesChanged(from, to, keys);
    }
}

void TextAttributeStore::changed(int from, int to, TextAttributes::Keys keys)
{
    if (m_dirtyFrom < 0) {
        m_dirtyFrom = from;
        m_dirtyTo = to;
    } else {
        m_dirtyFrom = std::min(m_dirtyFrom, from);
        m_dirtyTo = std::max(m_dirtyTo, to);
    }
    m_dirtyKeys |= keys;
    if (m_editing == 0) {
        ++m_editing;
        endEditing();
    }
}

int TextAttributeStore::clampedEnd(int location, int length) const
{
    const qint64 end = qint64(location) + qint64(std::max(0, length));
    return int(std::min<qint64>(end, m_document ? m_document->characterCount() : end));
}

size_t TextAttributeStore::chunkAfter(int position) const
{
    const auto it = std::partition_point(m_chunks.begin(), m_chunks.end(),
                                         [position](const Chunk &c) { return c.absEnd() <= position; });
    return size_t(it - m_chunks.begin());
}

void TextAttributeStore::setAttributes(const TextAttributes &attributes, int location, int length)
{
    apply(location, clampedEnd(location, length), TextAttributes::AllKeys,
          [&](const TextAttributes &) { return attributes; });
}

void TextAttributeStore::addAttributes(const TextAttributes &attributes, int location, int length)
{
    if (attributes.isEmpty()) {
        return;
    }
    apply(location, clampedEnd(location, length), attributes.keys(), [&](const TextAttributes &old) {
        TextAttributes merged = old;
        merged.merge(attributes);
        return merged;
    });
}

void TextAttributeStore::removeAttributes(TextAttributes::Keys keys, int location, int length)
{
    if (!keys) {
        return;
    }
    apply(location, clampedEnd(location, length), keys, [&](const TextAttributes &old) {
        TextAttributes rest = old;
        rest.remove(keys);
        return rest;
    });
}

void TextAttributeStore::clear()
{
    if (m_chunks.empty()) {
        return;
    }
    const int from = m_chunks.front().absStart();
    const int to = m_chunks.back().absEnd();
    m_chunks.clear();
    changed(from, to, TextAttributes::AllKeys);
}

template<typename Fn>
void TextAttributeStore::apply(int from, int to, TextAttributes::Keys keys, Fn fn)
{
    replace(from, to, keys, 1, [&](const std::vector<Run> &old, auto &push) {
        const TextAttributes none;
        int p = old.empty() ? from : std::min(from, old.front().start);
        for (const Run &o : old) {
            const int gs = std::max(p, from);
            const int ge = std::min(o.start, to);
            if (ge > gs) {
                push(gs, ge, fn(none));
            }
            push(o.start, std::min(o.end, from), o.attributes);
            const int is = std::max(o.start, from);
            const int ie = std::min(o.end, to);
            if (ie > is) {
                push(is, ie, fn(o.attributes));
            }
            push(std::max(o.start, to), o.end, o.attributes);
            p = std::max(p, o.end);
        }
        if (std::max(p, from) < to) {
            push(std::max(p, from), to, fn(none));
        }
    });
}

void TextAttributeStore::replaceRuns(int from, int to, const QList<Run> &runs, TextAttributes::Keys keys)
{
    from = std::max(0, from);
    to = std::min(to, m_document ? m_document->characterCount() : to);
    replace(from, to, keys, size_t(runs.size()), [&](const std::vector<Run> &old, auto &push) {
        for (const Run &o : old) {
            push(o.start, std::min(o.end, from), o.attributes);
        }
        for (const Run &r : runs) {
            push(std::max(r.start, from), std::min(r.end, to), r.attributes);
        }
        for (const Run &o : old) {
            push(std::max(o.start, to), o.end, o.attributes);
        }
    });
}

template<typename Build>
void TextAttributeStore::replace(int from, int to, TextAttributes::Keys keys, size_t freshHint, Build build)
{
    from = std::max(0, from);
    if (to <= from) {
        return;
    }
    // The runs touching [from, to] (touching ones too, so that equal neighbours can be joined).
    size_t ci = std::partition_point(m_chunks.begin(), m_chunks.end(),
                                     [from](const Chunk &c) { return c.absEnd() < from; })
        - m_chunks.begin();
    size_t ri = 0;
    if (ci < m_chunks.size()) {
        const Chunk &c = m_chunks[ci];
        ri = std::partition_point(c.runs.begin(), c.runs.end(),
                                  [&](const LocalRun &r) { return c.base + r.end < from; })
            - c.runs.begin();
    }
    std::vector<Run> old;
    size_t estimate = 0;
    for (size_t c = ci; c < m_chunks.size() && m_chunks[c].absStart() <= to; ++c) {
        estimate += m_chunks[c].runs.size();
    }
    old.reserve(estimate);
    for (size_t c = ci, r = ri; c < m_chunks.size(); ++c, r = 0) {
        Chunk &chunk = m_chunks[c];
        size_t last = r;
        while (last < chunk.runs.size() && chunk.base + chunk.runs[last].start <= to) {
            const LocalRun &lr = chunk.runs[last];
            old.push_back(Run{chunk.base + lr.start, chunk.base + lr.end, lr.attributes});
            ++last;
        }
        const bool stoppedInside = last < chunk.runs.size();
        chunk.runs.erase(chunk.runs.begin() + qsizetype(r), chunk.runs.begin() + qsizetype(last));
        if (stoppedInside) {
            break; // the rest of the runs lie after the range
        }
    }

    std::vector<Run> fresh;
    fresh.reserve(old.size() + freshHint + 2);
    auto push = [&fresh](int s, int e, const TextAttributes &a) {
        if (e <= s || a.isEmpty()) {
            return;
        }
        if (!fresh.empty() && fresh.back().end == s && fresh.back().attributes == a) {
            fresh.back().end = e;
            return;
        }
        fresh.push_back(Run{s, e, a});
    };
    build(old, push);

    // Put the new runs where the old ones were.
    if (!fresh.empty()) {
        if (m_chunks.empty()) {
            m_chunks.push_back(Chunk{});
            ci = 0;
            ri = 0;
        } else if (ci >= m_chunks.size()) {
            ci = m_chunks.size() - 1;
            ri = m_chunks[ci].runs.size();
        }
        Chunk &chunk = m_chunks[ci];
        const size_t at = std::min(ri, chunk.runs.size());
        if (fresh.size() <= kMaxChunkRuns) {
            std::vector<LocalRun> local;
            local.reserve(fresh.size());
            for (const Run &r : fresh) {
                local.push_back(LocalRun{r.start - chunk.base, r.end - chunk.base, r.attributes});
            }
            chunk.runs.insert(chunk.runs.begin() + qsizetype(at), local.begin(), local.end());
        } else {
            // Many runs (a whole text painted at once): chunks of their own between the two halves
            // of this one, rather than one huge chunk split again and again.
            Chunk tail;
            tail.base = chunk.base;
            tail.runs.assign(std::make_move_iterator(chunk.runs.begin() + qsizetype(at)),
                             std::make_move_iterator(chunk.runs.end()));
            chunk.runs.erase(chunk.runs.begin() + qsizetype(at), chunk.runs.end());
            std::vector<Chunk> added;
            constexpr size_t kSlice = kMaxChunkRuns / 2;
            added.reserve(fresh.size() / kSlice + 2);
            for (size_t i = 0; i < fresh.size(); i += kSlice) {
                Chunk c;
                c.base = fresh[i].start;
                const size_t n = std::min(fresh.size(), i + kSlice);
                c.runs.reserve(n - i);
                for (size_t j = i; j < n; ++j) {
                    c.runs.push_back(LocalRun{fresh[j].start - c.base, fresh[j].end - c.base, std::move(fresh[j].attributes)});
                }
                added.push_back(std::move(c));
            }
            if (!tail.runs.empty()) {
                added.push_back(std::move(tail));
            }
            m_chunks.insert(m_chunks.begin() + qsizetype(ci) + 1, std::make_move_iterator(added.begin()),
                            std::make_move_iterator(added.end()));
        }
    }
    m_chunks.erase(std::remove_if(m_chunks.begin(), m_chunks.end(), [](const Chunk &c) { return c.runs.empty(); }),
                   m_chunks.end());
    joinChunkBoundaries();
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        if (m_chunks[i].runs.size() > kMaxChunkRuns) {
            splitLargeChunk(i);
        }
    }
    changed(from, to, keys);
}

void TextAttributeStore::joinChunkBoundaries()
{
    for (size_t i = 0; i + 1 < m_chunks.size();) {
        Chunk &left = m_chunks[i];
        Chunk &right = m_chunks[i + 1];
        LocalRun &last = left.runs.back();
        const LocalRun &next = right.runs.front();
        if (left.base + last.end == right.base + next.start && last.attributes == next.attributes) {
            last.end = right.base + next.end - left.base;
            right.runs.erase(right.runs.begin());
            if (right.runs.empty()) {
                m_chunks.erase(m_chunks.begin() + qsizetype(i) + 1);
                continue;
            }
        }
        ++i;
    }
}

void TextAttributeStore::splitLargeChunk(size_t index)
{
    while (m_chunks[index].runs.size() > kMaxChunkRuns) {
        Chunk &chunk = m_chunks[index];
        const size_t half = chunk.runs.size() / 2;
        Chunk tail;
        tail.base = chunk.base;
        tail.runs.assign(chunk.runs.begin() + qsizetype(half), chunk.runs.end());
        chunk.runs.erase(chunk.runs.begin() + qsizetype(half), chunk.runs.end());
        m_chunks.insert(m_chunks.begin() + qsizetype(index) + 1, std::move(tail));
        if (m_chunks[index].runs.size() <= kMaxChunkRuns) {
            ++index;
        }
    }
}

void TextAttributeStore::contentsChange(int from, int removed, int added)
{
    const int oldLength = m_length;
    m_length = m_document ? m_document->characterCount() : 0;
    if (m_chunks.empty()) {
        return;
    }
    // Nothing of the old attributes belongs to a new text. (A change of the same length is a
    // block marked changed, e.g. by an input method, or characters replaced in place.)
    if (from <= 0 && removed >= oldLength - 1 && oldLength > 1 && removed != added) {
        m_chunks.clear();
        return;
    }
    // The document counts its final paragraph separator in some reports (and a new layout is told
    // of the whole text as if it had been inserted): trust the length, not the counts.
    int excess = (added - removed) - (m_length - oldLength);
    if (excess > 0) {
        const int fromAdded = std::min(excess, added);
        added -= fromAdded;
        removed += excess - fromAdded;
    } else if (excess < 0) {
        const int fromRemoved = std::min(-excess, removed);
        removed -= fromRemoved;
        added += -excess - fromRemoved;
    }
    if (removed == added) {
        return; // same length: every run keeps its place (a replacement takes the old attributes)
    }
    const int changeEnd = from + removed;
    const int delta = added - removed;
    auto mapStart = [&](int x) {
        if (x < from) {
            return x;
        }
        if (x >= changeEnd) {
            return x + delta;
        }
        return std::min(x, from + added);
    };
    auto mapEnd = [&](int x) {
        if (x <= from) {
            return x;
        }
        if (x >= changeEnd) {
            return x + delta;
        }
        return std::min(x, from + added);
    };
    for (Chunk &chunk : m_chunks) {
        if (chunk.absEnd() <= from) {
            continue;
        }
        if (chunk.absStart() >= changeEnd) {
            chunk.base += delta;
            continue;
        }
        std::vector<LocalRun> mapped;
        mapped.reserve(chunk.runs.size());
        for (const LocalRun &r : chunk.runs) {
            const int s = mapStart(chunk.base + r.start);
            const int e = mapEnd(chunk.base + r.end);
            if (e <= s) {
                continue;
            }
            if (!mapped.empty() && chunk.base + mapped.back().end == s && mapped.back().attributes == r.attributes) {
                mapped.back().end = e - chunk.base;
                continue;
            }
            mapped.push_back(LocalRun{s - chunk.base, e - chunk.base, r.attributes});
        }
        chunk.runs = std::move(mapped);
    }
    m_chunks.erase(std::remove_if(m_chunks.begin(), m_chunks.end(), [](const Chunk &c) { return c.runs.empty(); }),
                   m_chunks.end());
    joinChunkBoundaries();
}

TextAttributes TextAttributeStore::attributesAt(int position, int *rangeStart, int *rangeEnd) const
{
    const size_t ci = chunkAfter(position);
    int gapStart = ci == 0 ? 0 : m_chunks[ci - 1].absEnd();
    int gapEnd = m_document ? m_document->characterCount() : position + 1;
    if (ci < m_chunks.size()) {
        const Chunk &c = m_chunks[ci];
        const auto it = std::partition_point(c.runs.begin(), c.runs.end(),
                                             [&](const LocalRun &r) { return c.base + r.end <= position; });
        if (it != c.runs.end()) {
            if (c.base + it->start <= position) {
                if (rangeStart) {
                    *rangeStart = c.base + it->start;
                }
                if (rangeEnd) {
                    *rangeEnd = c.base + it->end;
                }
                return it->attributes;
            }
            gapEnd = c.base + it->start;
            if (it != c.runs.begin()) {
                gapStart = c.base + std::prev(it)->end;
            }
        }
    }
    if (rangeStart) {
        *rangeStart = gapStart;
    }
    if (rangeEnd) {
        *rangeEnd = std::max(gapEnd, position);
    }
    return TextAttributes();
}

TextAttributes TextAttributeStore::attributesAt(int position, TextAttributes::Key key, int *rangeStart,
                                                int *rangeEnd) const
{
    int start = 0;
    int end = 0;
    const TextAttributes here = attributesAt(position, &start, &end);
    // Walk outwards over neighbouring runs (and gaps) with the same value of `key`.
    while (start > 0) {
        int s = 0;
        int e = 0;
        const TextAttributes before = attributesAt(start - 1, &s, &e);
        if (!before.sameValue(here, key) || s >= start) {
            break;
        }
        start = s;
    }
    const int limit = m_document ? m_document->characterCount() : end;
    while (end < limit) {
        int s = 0;
        int e = 0;
        const TextAttributes after = attributesAt(end, &s, &e);
        if (!after.sameValue(here, key) || e <= end) {
            break;
        }
        end = e;
    }
    if (rangeStart) {
        *rangeStart = start;
    }
    if (rangeEnd) {
        *rangeEnd = end;
    }
    return here;
}

QList<TextAttributeStore::Run> TextAttributeStore::runs(int from, int to) const
{
    QList<Run> result;
    for (size_t c = chunkAfter(from); c < m_chunks.size(); ++c) {
        const Chunk &chunk = m_chunks[c];
        if (chunk.absStart() >= to) {
            break;
        }
        auto it = std::partition_point(chunk.runs.begin(), chunk.runs.end(),
                                       [&](const LocalRun &r) { return chunk.base + r.end <= from; });
        for (; it != chunk.runs.end(); ++it) {
            const int s = chunk.base + it->start;
            if (s >= to) {
                return result;
            }
            result.append(Run{std::max(s, from), std::min(chunk.base + it->end, to), it->attributes});
        }
    }
    return result;
}

int TextAttributeStore::runCount() const
{
    int n = 0;
    for (const Chunk &c : m_chunks) {
        n += int(c.runs.size());
    }
    return n;
}
