#pragma once

#include <QList>
#include <QString>

#include <vector>

// Case-insensitive substring search in which canonically equivalent texts are equal: key and text
// are both brought to NFD, fully case folded and brought to NFD again, searched as plain UTF-16,
// and every hit is mapped back to the original text.
//
// A hit counts only when both of its ends fall on character boundaries of the original (a base
// character with the combining marks that follow it is one character) and no combining mark
// follows it. So "e" never matches inside "é" (precomposed or e + U+0301), "s" never matches half
// of "ß", while "STRASSE" matches "straße" and a precomposed "é" matches e + U+0301.
//
// With accents ignored, non-spacing marks are dropped after each decomposition as well: "cafe"
// then matches "café". Keys and texts are literal; nothing in them is a pattern.
//
// Texts made only of ASCII take a fast path: they keep no folded copy and are searched without
// regard to letter case as they are. Both classes are plain values, safe to use from any thread.
class CaselessSearch
{
public:
    enum class Accents { Significant, Ignored };

    // A hit in the original text, in UTF-16 code units.
    struct Range {
        qsizetype location = -1;
        qsizetype length = 0;
        qsizetype end() const { return location + length; }
        bool operator==(const Range &o) const { return location == o.location && length == o.length; }
    };

    // A search key, folded once. An empty key matches nothing.
    class Key
    {
    public:
        Key() = default;
        explicit Key(const QString &key, Accents accents = Accents::Significant);
        bool isEmpty() const { return m_folded.isEmpty(); }
        Accents accents() const { return m_accents; }
        const QString &folded() const { return m_folded; }

    private:
        QString m_folded;
        Accents m_accents = Accents::Significant;
        bool m_ascii = true;
        friend class CaselessSearch;
    };

    // A text folded once, searched for any number of keys folded with the same accent setting (a
    // key folded with the other one matches nothing).
    class Text
    {
    public:
        explicit Text(const QString &text, Accents accents = Accents::Significant);
        // A text made only of ASCII bytes (the caller has checked: see isAscii), kept as the bytes
        // themselves, one byte a character.
        explicit Text(const QByteArray &ascii, Accents accents = Accents::Significant);

        // True when every byte is below 0x80.
        static bool isAscii(const QByteArray &bytes);

        // The text (made on each call for a text kept as bytes).
        QString original() const;
        // The folded text (for an ASCII text, made on each call: it keeps none).
        QString folded() const;
        // The memory the text holds: the original, the folded copy and its position map.
        qsizetype footprint() const;

        // The hits of the key from left to right, each search starting right after the previous
        // hit; at most `limit` of them when `limit` is not negative.
        QList<Range> findAll(const Key &key, qsizetype limit = -1) const;
        // The hits one at a time, from left to right as findAll gives them: the first when
        // `cursor` is 0, then the next on each call with the same cursor; false when none is left.
        bool findNext(const Key &key, qsizetype *cursor, Range *hit) const;
        bool contains(const Key &key) const;

    private:
        // The next hit at or after folded position `from`, as folded positions; false when none.
        bool next(const Key &key, qsizetype from, qsizetype *foldedStart) const;
        Range toOriginal(qsizetype foldedStart, qsizetype foldedLength) const;

        QString m_original;
        // An ASCII text kept as bytes (then m_original is empty).
        QByteArray m_bytes;
        // Empty for an ASCII text.
        QString m_folded;
        Accents m_accents;
        // True when the text is ASCII: the folded text would be the lower-cased original, position
        // for position, and every position is a boundary.
        bool m_ascii = true;
        // For every folded position (and the end): the original position of the character whose
        // folding starts there, or -1 inside a character's folding.
        std::vector<qint32> m_map;
    };

    // One-shot forms.
    static bool contains(const QString &text, const QString &key, Accents accents = Accents::Significant);
    static QList<Range> findAll(const QString &text, const QString &key, Accents accents = Accents::Significant);

    // The folded form of a whole string (NFD, full case folding, NFD; marks dropped when accents
    // are ignored).
    static QString fold(const QString &s, Accents accents = Accents::Significant);
};
