#include "editor/KPLImageLinkScanner.h"

#include <algorithm>

namespace {

bool isLineBreak(char16_t c)
{
    return (c >= 0x000A && c <= 0x000D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

} // namespace

KPLImageLinkScanner::Link KPLImageLinkScanner::next(QStringView text, int from)
{
    Link link;
    const char16_t *const begin = text.utf16();
    const qsizetype length = text.size();
    qsizetype at = std::max<qsizetype>(from, 0);
    while (at < length) {
        const qsizetype bang = text.indexOf(u'!', at);
        if (bang < 0 || bang + 1 >= length) {
            return link;
        }
        if (begin[bang + 1] != u'[') {
            at = bang + 1;
            continue;
        }
        // The alternative text ends at the first "](" of the line.
        qsizetype i = bang + 2;
        qsizetype close = -1;
        for (; i + 1 < length && !isLineBreak(begin[i]); ++i) {
            if (begin[i] == u']' && begin[i + 1] == u'(') {
                close = i;
                break;
            }
        }
        qsizetype paren = -1;
        if (close >= 0) {
            for (i = close + 2; i < length && !isLineBreak(begin[i]); ++i) {
                if (begin[i] == u')') {
                    paren = i;
                    break;
                }
            }
        }
        if (paren >= 0) {
            link.found = true;
            link.start = int(bang);
            link.altStart = int(bang + 2);
            link.altEnd = int(close);
            link.targetStart = int(close + 2);
            link.targetEnd = int(paren);
            link.end = int(paren + 1);
            return link;
        }
        // No "![" later on this line can end either: the next candidate is on the next line.
        while (i < length && !isLineBreak(begin[i])) {
            ++i;
        }
        at = i + 1;
    }
    return link;
}
