#pragma once

#include <QtGlobal>

#include <limits>

// A stretch of a template: UTF-16 positions in the template's QString.
struct TQTemplateRange {
    // The location of a range that points nowhere (processing has ended, nothing was found).
    static constexpr qint64 NotFound = std::numeric_limits<qint64>::max();

    qint64 location = 0;
    qint64 length = 0;

    // One past the last position; only meaningful for a range that points somewhere.
    qint64 end() const { return location + length; }
    bool operator==(const TQTemplateRange &) const = default;
};
