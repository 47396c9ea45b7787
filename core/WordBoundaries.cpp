#include "core/WordBoundaries.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

WordBoundaries::WordBoundaries(const QString &text) : m_text(text)
{
    // Read-only alias of the text's buffer: no copy.
    m_icuText = std::make_unique<icu::UnicodeString>(false, reinterpret_cast<const UChar *>(text.utf16()),
                                                     int32_t(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    m_words.reset(icu::BreakIterator::createWordInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status)) {
        m_words.reset();
    }
    if (m_words) {
        m_words->setText(*m_icuText);
    }
}

WordBoundaries::~WordBoundaries() = default;

bool WordBoundaries::isBoundary(qsizetype position) const
{
    if (position <= 0 || position >= m_text.size()) {
        return true;
    }
    // Without a break iterator every position counts as one: nothing is moved.
    return !m_words || m_words->isBoundary(int32_t(position));
}

qsizetype WordBoundaries::atOrBefore(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    if (isBoundary(position)) {
        return position;
    }
    const int32_t before = m_words->preceding(int32_t(position));
    return before == icu::BreakIterator::DONE ? 0 : before;
}

qsizetype WordBoundaries::atOrAfter(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    if (isBoundary(position)) {
        return position;
    }
    const int32_t after = m_words->following(int32_t(position));
    return after == icu::BreakIterator::DONE ? m_text.size() : after;
}
