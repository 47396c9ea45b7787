#pragma once

#include <QStringView>

// Finds the image links the editor shows inline: "![alt](target)" on one line, the alternative
// text ending at the first "](" after "![" and the target at the first ")" after that. No part of
// a link spans a line break (U+000A-U+000D, U+0085, U+2028, U+2029). Links are found left to
// right and never overlap. One pass over the text, however many "![" stand on a line.
class KPLImageLinkScanner
{
public:
    // One link: [start, end) is the whole link, the alternative text and the target as spans.
    struct Link {
        bool found = false;
        int start = -1;
        int altStart = -1;
        int altEnd = -1;
        int targetStart = -1;
        int targetEnd = -1;
        int end = -1;

        int altLength() const { return altEnd - altStart; }
        int targetLength() const { return targetEnd - targetStart; }
    };

    // The first link that starts at or after `from`; found is false when there is none.
    static Link next(QStringView text, int from);
};
