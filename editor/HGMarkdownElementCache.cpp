#include "editor/HGMarkdownElementCache.h"

#include <QStringDecoder>

#include <algorithm>

std::vector<int> HGMarkdownElementCache::surrogatePairStarts(const QString &text)
{
    std::vector<int> starts;
    const QChar *data = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        // Only a complete pair is one character to the parser; a lone surrogate reaches it as
        // one replacement character, as long as it is in UTF-16.
        if (data[i].isHighSurrogate() && data[i + 1].isLowSurrogate()) {
            starts.push_back(int(i));
            ++i;
        }
    }
    return starts;
}

int HGMarkdownElementCache::toUtf16(quint64 codePointPosition, const std::vector<int> &pairCodePoints)
{
    const auto below = std::lower_bound(pairCodePoints.begin(), pairCodePoints.end(), codePointPosition,
                                        [](int pair, quint64 position) { return quint64(pair) < position; });
    return int(codePointPosition + quint64(below - pairCodePoints.begin()));
}

HGMarkdownElementCache HGMarkdownElementCache::parse(const QString &text, int extensions)
{
    const QByteArray utf8 = text.toUtf8();
    pmh_Element **result = nullptr;
    pmh_parse_markdown(utf8.constData(), extensions, &result);
    pmh_sort_elements(result);
    HGMarkdownElementCache cache = fromParseResult(result, text);
    pmh_release_elements(result);
    return cache;
}

HGMarkdownElementCache HGMarkdownElementCache::fromParseResult(pmh_Element **result, const QString &text)
{
    HGMarkdownElementCache cache;
    if (!result) {
        return cache;
    }
    // The code-point position of the k-th pair is its UTF-16 index less the k pairs before it.
    std::vector<int> pairs = surrogatePairStarts(text);
    for (size_t k = 0; k < pairs.size(); ++k) {
        pairs[k] -= int(k);
    }
    const uint64_t limit = uint64_t(text.size());
    for (int kind = 0; kind < pmh_NUM_LANG_TYPES; ++kind) {
        std::vector<Element> &list = cache.m_elements[size_t(kind)];
        std::vector<int> &maxEnd = cache.m_maxEnd[size_t(kind)];
        int largest = 0;
        for (const pmh_Element *e = result[kind]; e; e = e->next) {
            Element element;
            element.pos = toUtf16(quint64(std::min<uint64_t>(e->pos, limit)), pairs);
            element.end = toUtf16(quint64(std::min<uint64_t>(e->end, limit)), pairs);
            if (e->address && (kind == pmh_LINK || kind == pmh_AUTO_LINK_URL || kind == pmh_AUTO_LINK_EMAIL)) {
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString address = decoder(QByteArrayView(e->address));
                if (!decoder.hasError()) {
                    element.address = int(cache.m_addresses.size());
                    cache.m_addresses.append(address);
                }
            }
            largest = std::max(largest, element.end);
            list.push_back(element);
            maxEnd.push_back(largest);
        }
    }
    return cache;
}

size_t HGMarkdownElementCache::firstEndingAfter(int kind, int position) const
{
    const std::vector<int> &maxEnd = m_maxEnd[size_t(kind)];
    return size_t(std::upper_bound(maxEnd.begin(), maxEnd.end(), position) - maxEnd.begin());
}

size_t HGMarkdownElementCache::firstStartingAt(int kind, int position) const
{
    const std::vector<Element> &list = m_elements[size_t(kind)];
    return size_t(std::lower_bound(list.begin(), list.end(), position,
                                   [](const Element &e, int p) { return e.pos < p; })
                  - list.begin());
}

int HGMarkdownElementCache::maxEndBefore(int kind, size_t index) const
{
    const std::vector<int> &maxEnd = m_maxEnd[size_t(kind)];
    return index == 0 || maxEnd.empty() ? 0 : maxEnd[std::min(index, maxEnd.size()) - 1];
}

int HGMarkdownElementCache::elementCount() const
{
    size_t count = 0;
    for (const std::vector<Element> &list : m_elements) {
        count += list.size();
    }
    return int(count);
}
