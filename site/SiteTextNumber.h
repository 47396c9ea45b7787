#pragma once

#include <QString>

#include <limits>

// Numbers typed into text fields, read as the fields' integer value: leading white space, an
// optional sign and the digits that follow; 0 when there are none. Values beyond 64 bits stop at
// the limit.
namespace SiteTextNumber {

inline qint64 integerValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        const int digit = text[i].unicode() - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            value = std::numeric_limits<qint64>::max();
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The same, kept within 32 bits.
inline int intValue(const QString &text)
{
    const qint64 value = integerValue(text);
    if (value > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (value < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return int(value);
}

} // namespace SiteTextNumber
