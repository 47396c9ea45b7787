#include "librarydb/LibraryFileNumber.h"

#include <limits>

namespace LibraryFileNumber {

qint64 fromFileName(const QString &fileName)
{
    qint64 value = 0;
    for (const QChar c : fileName) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            break;
        }
        const int digit = c.unicode() - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            return std::numeric_limits<qint64>::max();
        }
        value = value * 10 + digit;
    }
    return value;
}

} // namespace LibraryFileNumber
