#include "editor/KPLSpellingScanner.h"

#include "editor/HGMarkdownElementCache.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// How far before a range the links and HTML blocks that reach into it are looked for (and read);
// one that starts further back counts as no prose as a whole.
constexpr int kLinkLookBack = 4096;

// Kinds whose whole text is no prose.
constexpr int kExcludedKinds[] = {pmh_CODE,    pmh_VERBATIM,      pmh_HTML,           pmh_HTML_ENTITY,
                                  pmh_COMMENT, pmh_AUTO_LINK_URL, pmh_AUTO_LINK_EMAIL, pmh_REFERENCE};

bool isSpace(QChar c)
{
    return c.isSpace() || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// Where the runs of text that are looked at as a whole end: spaces, and the brackets and quotes
// of Markdown and HTML around addresses ("[label](http://...)", "<http://...>").
bool endsChunk(QChar c)
{
    return isSpace(c) || QStringView(u"[]()<>\"`").contains(c);
}

// Scripts written without spaces between words: no dictionary of ours splits them.
bool isUnspacedScript(QChar c)
{
    switch (c.script()) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
    case QChar::Script_Tibetan:
        return true;
    default:
        return false;
    }
}

bool startsWithInsensitive(QStringView text, QLatin1StringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// A run of text between spaces that is an address, a path or a file name as a whole.
bool isAddressLike(QStringView chunk)
{
    // Emphasis around it does not count.
    while (!chunk.isEmpty() && QStringView(u"*_~'").contains(chunk.front())) {
        chunk = chunk.mid(1);
    }
    if (chunk.contains(u"://") || startsWithInsensitive(chunk, QLatin1StringView("www."))
        || startsWithInsensitive(chunk, QLatin1StringView("mailto:")) || chunk.startsWith(u'/')
        || chunk.startsWith(u"~/") || chunk.startsWith(u"./") || chunk.startsWith(u"../")) {
        return true;
    }
    const qsizetype at = chunk.indexOf(u'@');
    if (at > 0 && chunk.indexOf(u'.', at) > at + 1) {
        return true; // an e-mail address
    }
    // A dot between two letters: a domain, a file name or an abbreviation.
    for (qsizetype i = 1; i + 1 < chunk.size(); ++i) {
        if ((chunk.at(i) == u'.' || chunk.at(i) == u'\\') && chunk.at(i - 1).isLetterOrNumber()
            && chunk.at(i + 1).isLetterOrNumber()) {
            return true;
        }
    }
    return false;
}

// The end of the label of a link or image element starting at `start` (the index of its closing
// bracket), or -1 when it has none.
qsizetype labelEnd(QStringView text, qsizetype start, qsizetype end)
{
    qsizetype i = start;
    if (i < end && text.at(i) == u'!') {
        ++i;
    }
    if (i >= end || text.at(i) != u'[') {
        return -1;
    }
    int depth = 0;
    for (; i < end; ++i) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            ++i;
        } else if (c == u'[') {
            ++depth;
        } else if (c == u']' && --depth == 0) {
            return i;
        }
    }
    return -1;
}

} // namespace

bool KPLSpellingScanner::isLetter(QChar c)
{
    return c.isLetter() || c.isMark();
}

std::vector<std::pair<int, int>> KPLSpellingScanner::excludedRanges(QStringView text, int textStart, int from, int to,
                                                                    const HGMarkdownElementCache &elements)
{
    std::vector<std::pair<int, int>> out;
    const auto add = [&](int a, int b) {
        a = std::max(a, from);
        b = std::min(b, to);
        if (a < b) {
            out.emplace_back(a, b);
        }
    };
    // Calls `fn` for the elements of `kind` that meet the range and start at most `lookBack`
    // characters before it; those that start further back are no prose as a whole.
    const auto each = [&](int kind, int lookBack, auto &&fn) {
        const std::vector<HGMarkdownElementCache::Element> &list = elements.elements(kind);
        const size_t first = elements.firstStartingAt(kind, from - lookBack);
        add(from, elements.maxEndBefore(kind, first));
        for (size_t i = first; i < list.size() && list[i].pos < to; ++i) {
            if (list[i].end > from && list[i].end > list[i].pos) {
                fn(list[i]);
            }
        }
    };
    for (int kind : kExcludedKinds) {
        each(kind, 0, [&](const HGMarkdownElementCache::Element &e) { add(e.pos, e.end); });
    }
    const qsizetype length = text.size();
    const auto local = [&](int position) { return qsizetype(position) - textStart; };
    // Links and images: their label is prose, the rest is their target.
    for (int kind : {int(pmh_LINK), int(pmh_IMAGE)}) {
        each(kind, kLinkLookBack, [&](const HGMarkdownElementCache::Element &e) {
            const qsizetype start = local(e.pos);
            const qsizetype end = std::min(local(e.end), length);
            const qsizetype close = start >= 0 ? labelEnd(text, start, end) : -1;
            add(close < 0 ? e.pos : int(close + textStart), e.end);
        });
    }
    // HTML blocks: their tags.
    each(pmh_HTMLBLOCK, kLinkLookBack, [&](const HGMarkdownElementCache::Element &e) {
        const qsizetype end = std::min(local(e.end), length);
        for (qsizetype i = std::max<qsizetype>(0, local(e.pos)); i < end; ++i) {
            if (text.at(i) != u'<') {
                continue;
            }
            qsizetype close = i + 1;
            while (close < end && text.at(close) != u'>') {
                ++close;
            }
            add(int(i + textStart), int(std::min(close + 1, end) + textStart));
            i = close;
        }
    });
    std::sort(out.begin(), out.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto &r : out) {
        if (!merged.empty() && r.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

QList<TextRange> KPLSpellingScanner::words(QStringView text, int textStart, int from, int to,
                                           const HGMarkdownElementCache *elements)
{
    QList<TextRange> out;
    from = std::max(from, textStart);
    to = std::min<qsizetype>(to, textStart + text.size());
    if (from >= to) {
        return out;
    }
    const std::vector<std::pair<int, int>> excluded =
        elements ? excludedRanges(text, textStart, from, to, *elements) : std::vector<std::pair<int, int>>();
    auto skip = excluded.begin();
    const qsizetype end = to - textStart;
    qsizetype i = from - textStart;
    while (i < end) {
        if (endsChunk(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype chunkEnd = i;
        while (chunkEnd < end && !endsChunk(text.at(chunkEnd))) {
            ++chunkEnd;
        }
        if (isAddressLike(text.mid(i, chunkEnd - i))) {
            i = chunkEnd;
            continue;
        }
        while (i < chunkEnd) {
            if (!isLetter(text.at(i))) {
                ++i;
                continue;
            }
            const qsizetype start = i;
            bool unspaced = false;
            while (i < chunkEnd) {
                const QChar c = text.at(i);
                if (isLetter(c)) {
                    unspaced = unspaced || isUnspacedScript(c);
                    ++i;
                } else if (isApostrophe(c) && i + 1 < chunkEnd && isLetter(text.at(i + 1))) {
                    ++i;
                } else {
                    break;
                }
            }
            const auto joins = [&](qsizetype at) {
                if (at < 0 || at >= text.size()) {
                    return false;
                }
                const QChar c = text.at(at);
                return c.isDigit() || c == u'_';
            };
            if (unspaced || i - start < 2 || joins(start - 1) || joins(i)) {
                continue;
            }
            const int a = int(start + textStart);
            const int b = int(i + textStart);
            while (skip != excluded.end() && skip->second <= a) {
                ++skip;
            }
            if (skip != excluded.end() && skip->first < b) {
                continue;
            }
            out.append(TextRange{a, b - a});
        }
    }
    return out;
}

KPLSpellingScanner::Scan KPLSpellingScanner::scan(const QTextDocument *document, int from, int to,
                                                  const HGMarkdownElementCache *elements)
{
    Scan result;
    if (!document) {
        return result;
    }
    const int last = document->characterCount() - 1;
    from = std::clamp(from, 0, last);
    to = std::clamp(to, from, last);
    QTextBlock first = document->findBlock(from);
    QTextBlock final = document->findBlock(std::max(from, to - 1));
    if (!first.isValid() || !final.isValid()) {
        return result;
    }
    int lineFrom = first.position();
    const int lineTo = std::min(last, final.position() + final.length() - 1);
    // Links and HTML blocks that began a little above the first line are read from their start.
    if (elements) {
        const int firstLine = lineFrom;
        for (int kind : {int(pmh_LINK), int(pmh_IMAGE), int(pmh_HTMLBLOCK)}) {
            const std::vector<HGMarkdownElementCache::Element> &list = elements->elements(kind);
            for (size_t i = elements->firstStartingAt(kind, firstLine - kLinkLookBack);
                 i < list.size() && list[i].pos < firstLine; ++i) {
                if (list[i].end > firstLine) {
                    lineFrom = std::max(0, std::min(lineFrom, list[i].pos));
                }
            }
        }
    }
    QString text;
    text.reserve(lineTo - lineFrom);
    for (QTextBlock block = document->findBlock(lineFrom); block.isValid() && block.position() <= lineTo;
         block = block.next()) {
        const QString line = block.text();
        const int start = block.position();
        const int a = std::max(0, lineFrom - start);
        const int b = std::min<int>(int(line.size()), lineTo - start);
        if (b > a) {
            text += QStringView(line).mid(a, b - a);
        }
        if (start + block.length() - 1 < lineTo) {
            text += QLatin1Char('\n');
        }
    }
    result.textStart = lineFrom;
    result.text = std::move(text);
    result.from = first.position();
    result.to = lineTo;
    result.words = words(result.text, result.textStart, result.from, result.to, elements);
    return result;
}

TextRange KPLSpellingScanner::wordAt(const QTextDocument *document, int position, const HGMarkdownElementCache *elements)
{
    const Scan line = scan(document, position, position + 1, elements);
    for (const TextRange &word : line.words) {
        if (word.location <= position && position <= word.end()) {
            return word;
        }
    }
    return TextRange{TextRange::NotFound, 0};
}
