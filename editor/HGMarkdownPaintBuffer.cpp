#include "editor/HGMarkdownPaintBuffer.h"

#include <QHashFunctions>

#include <algorithm>

namespace {

size_t hashOf(const TextAttributes &a)
{
    const TextAttributes::Keys keys = a.keys();
    size_t h = qHash(keys);
    if (keys & TextAttributes::Foreground) {
        h = qHashMulti(h, a.foreground().rgba64());
    }
    if (keys & TextAttributes::Background) {
        h = qHashMulti(h, a.background().rgba64());
    }
    if (keys & (TextAttributes::Bold | TextAttributes::Italic | TextAttributes::Underline | TextAttributes::Strikethrough)) {
        h = qHashMulti(h, a.bold(), a.italic(), a.underline(), a.strikethrough());
    }
    if (keys & TextAttributes::FontSize) {
        h = qHashMulti(h, a.fontSize());
    }
    if (keys & TextAttributes::FontFamily) {
        h = qHashMulti(h, a.fontFamily());
    }
    if (keys & TextAttributes::Link) {
        h = qHashMulti(h, a.link());
    }
    if (keys & TextAttributes::Paragraph) {
        const TextParagraphStyle p = a.paragraphStyle();
        h = qHashMulti(h, p.firstLineHeadIndent, p.headIndent, p.tailIndent, p.lineSpacing);
    }
    return h;
}

} // namespace

HGMarkdownPaintBuffer::HGMarkdownPaintBuffer(std::vector<int> &storage, TextAttributeStore *store, int from, int to,
                                             int plainFrom, int plainTo, const TextAttributes &plain)
    : m_store(store)
    , m_from(std::max(0, from))
    , m_index(storage)
{
    m_table.emplace_back();
    m_lookup[hashOf(m_table.front())].append(0);
    m_index.assign(size_t(std::max(0, to - m_from)), 0);
    plainFrom = std::clamp(plainFrom, m_from, this->to());
    plainTo = std::clamp(plainTo, plainFrom, this->to());
    if (plainTo > plainFrom) {
        m_touched = TextAttributes::AllKeys;
        const int index = intern(plain);
        std::fill(m_index.begin() + (plainFrom - m_from), m_index.begin() + (plainTo - m_from), index);
    }
    if (!m_store) {
        return;
    }
    auto load = [this](int a, int b) {
        for (const TextAttributeStore::Run &run : m_store->runs(a, b)) {
            const int index = intern(run.attributes);
            std::fill(m_index.begin() + (run.start - m_from), m_index.begin() + (run.end - m_from), index);
        }
    };
    load(m_from, plainFrom);
    load(plainTo, this->to());
}

int HGMarkdownPaintBuffer::intern(const TextAttributes &attributes)
{
    if (attributes.isEmpty()) {
        return 0;
    }
    QList<int> &candidates = m_lookup[hashOf(attributes)];
    for (int index : std::as_const(candidates)) {
        if (m_table[size_t(index)] == attributes) {
            return index;
        }
    }
    const int index = int(m_table.size());
    m_table.push_back(attributes);
    candidates.append(index);
    return index;
}

template<typename Fn>
void HGMarkdownPaintBuffer::transform(int from, int to, Fn fn)
{
    from = std::max(from, m_from) - m_from;
    to = std::min(to, this->to()) - m_from;
    // Neighbouring characters mostly share their attributes: remember the last few answers.
    int lastOld = -1;
    int lastNew = -1;
    for (int i = from; i < to; ++i) {
        const int old = m_index[size_t(i)];
        if (old != lastOld) {
            lastOld = old;
            TextAttributes changed = m_table[size_t(old)];
            fn(changed);
            lastNew = intern(changed);
        }
        m_index[size_t(i)] = lastNew;
    }
}

void HGMarkdownPaintBuffer::add(const TextAttributes &attributes, int from, int to)
{
    if (attributes.isEmpty() || to <= from) {
        return;
    }
    m_touched |= attributes.keys();
    transform(from, to, [&](TextAttributes &a) { a.merge(attributes); });
}

void HGMarkdownPaintBuffer::remove(TextAttributes::Keys keys, int from, int to)
{
    if (!keys || to <= from) {
        return;
    }
    m_touched |= keys;
    transform(from, to, [&](TextAttributes &a) {
        if (a.keys() & keys) {
            a.remove(keys);
        }
    });
}

TextAttributes HGMarkdownPaintBuffer::attributesAt(int position) const
{
    if (position >= m_from && position < to()) {
        return m_table[size_t(m_index[size_t(position - m_from)])];
    }
    return m_store ? m_store->attributesAt(position) : TextAttributes();
}

QList<TextAttributeStore::Run> HGMarkdownPaintBuffer::runs(int from, int to) const
{
    // Found as index spans first (plain integers), then made into runs at one go.
    std::vector<std::pair<int, int>> spans; // start, table index
    const int a = std::max(from, m_from);
    const int b = std::min(to, this->to());
    const int *index = m_index.data() - m_from;
    for (int i = a; i < b;) {
        const int value = index[i];
        int j = i + 1;
        while (j < b && index[j] == value) {
            ++j;
        }
        spans.emplace_back(i, value);
        i = j;
    }
    QList<TextAttributeStore::Run> result;
    result.reserve(qsizetype(spans.size()));
    for (size_t k = 0; k < spans.size(); ++k) {
        const int end = k + 1 < spans.size() ? spans[k + 1].first : b;
        result.append(TextAttributeStore::Run{spans[k].first, end, m_table[size_t(spans[k].second)]});
    }
    return result;
}

void HGMarkdownPaintBuffer::commit()
{
    if (!m_store || !m_touched) {
        return;
    }
    QList<TextAttributeStore::Run> out = runs(m_from, to());
    out.removeIf([](const TextAttributeStore::Run &run) { return run.attributes.isEmpty(); });
    m_store->replaceRuns(m_from, to(), out, m_touched);
}
