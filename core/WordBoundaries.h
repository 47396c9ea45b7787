#pragma once

#include <QString>

#include <unicode/utext.h>
#include <unicode/uversion.h>

#include <memory>

U_NAMESPACE_BEGIN
class BreakIterator;
U_NAMESPACE_END

// The word boundaries of one text (ICU word breaks in the default locale: CJK text breaks
// between its words too). Reads the text in place: it must outlive this object and stay as it is.
// One object belongs to one thread. Each thread makes its word iterator once and lends it to one
// object at a time (making one reads the break rules anew); an object made while another holds it
// makes its own.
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
    // The text's buffer as ICU reads it, in place: no copy.
    UText m_utext = UTEXT_INITIALIZER;
    // The thread's iterator while this object holds it, else its own (or none).
    icu::BreakIterator *m_words = nullptr;
    std::unique_ptr<icu::BreakIterator> m_own;
    bool m_borrowed = false;
};
