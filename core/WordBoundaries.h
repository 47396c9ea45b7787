#pragma once

#include <QString>

#include <unicode/uversion.h>

#include <memory>

U_NAMESPACE_BEGIN
class BreakIterator;
class UnicodeString;
U_NAMESPACE_END

// The word boundaries of one text (ICU word breaks in the default locale: CJK text breaks
// between its words too). Reads the text in place: it must outlive this object and stay as it is.
// One object belongs to one thread.
class WordBoundaries
{
public:
    explicit WordBoundaries(const QString &text);
    ~WordBoundaries();
    WordBoundaries(const WordBoundaries &) = delete;
    WordBoundaries &operator=(const WordBoundaries &) = delete;

    // Whether a word boundary lies at `position` (0 and the text's end always are).
    bool isBoundary(qsizetype position) const;
    // The boundary at `position` or the nearest one before / after it.
    qsizetype atOrBefore(qsizetype position) const;
    qsizetype atOrAfter(qsizetype position) const;

private:
    const QString &m_text;
    std::unique_ptr<icu::UnicodeString> m_icuText;
    std::unique_ptr<icu::BreakIterator> m_words;
};
