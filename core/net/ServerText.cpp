#include "core/net/ServerText.h"

QString ServerText::shortened(const QString &text)
{
    if (text.size() <= kMaximumLength) {
        return text;
    }
    qsizetype end = kMaximumLength;
    // Never split a surrogate pair.
    if (text.at(end - 1).isHighSurrogate()) {
        --end;
    }
    return text.left(end) + QStringLiteral("…");
}
