#pragma once

#include <QString>

// A Markdown document of at least `size` characters: a heading every 20 lines, a task item every
// fifth line, else a line of words with emphasis and a link.
inline QString generatedMarkdown(int size)
{
    QString out;
    out.reserve(size + 200);
    for (int i = 0; out.size() < size; ++i) {
        if (i % 20 == 0) {
            out += QStringLiteral("## Heading %1\n\n").arg(i);
        } else if (i % 5 == 0) {
            out += QStringLiteral("- [ ] item with **bold** and `code` %1\n").arg(i);
        } else {
            out += QStringLiteral("A line of *ordinary* words with a [link](http://example.com/%1) in it.\n").arg(i);
        }
    }
    return out;
}
