#pragma once

// A range of characters of a text: its first position and its length, in UTF-16 units.
struct TextRange {
    // The location of a range that points nowhere.
    static constexpr int NotFound = -1;

    int location = 0;
    int length = 0;

    int end() const { return location + length; }
    bool isNotFound() const { return location == NotFound; }
    bool contains(int position) const { return position >= location && position < end(); }
    friend bool operator==(const TextRange &, const TextRange &) = default;
};
