#include "core/WordBoundaries.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include <algorithm>

namespace {

std::unique_ptr<icu::BreakIterator> makeWordIterator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status)) {
        words.reset();
    }
    return words;
}

// The word iterator of this thread and whether an object holds it.
struct ThreadWords {
    std::unique_ptr<icu::BreakIterator> iterator;
    bool made = false;
    bool lent = false;
};
thread_local ThreadWords t_words;

} // namespace

WordBoundaries::WordBoundaries(const QString &text) : m_text(text)
{
    UErrorCode status = U_ZERO_ERROR;
    utext_openUChars(&m_utext, reinterpret_cast<const UChar *>(text.utf16()), int64_t(text.size()), &status);
    if (U_FAILURE(status)) {
        return;
    }
    if (!t_words.lent) {
        if (!t_words.made) {
            t_words.iterator = makeWordIterator();
            t_words.made = true;
        }
        m_words = t_words.iterator.get();
        m_borrowed = m_words != nullptr;
        t_words.lent = m_borrowed;
    } else {
        m_own = makeWordIterator();
        m_words = m_own.get();
    }
    if (m_words) {
        // The iterator reads the text through a shallow clone of the UText: still no copy.
        m_words->setText(&m_utext, status);
        if (U_FAILURE(status)) {
            // Without an iterator every position counts as a boundary.
            t_words.lent = t_words.lent && !m_borrowed;
            m_borrowed = false;
            m_words = nullptr;
        }
    }
}

WordBoundaries::~WordBoundaries()
{
    if (m_borrowed) {
        // The iterator keeps no reference to a text that is going.
        UErrorCode status = U_ZERO_ERROR;
        static const UChar none[1] = {0};
        UText empty = UTEXT_INITIALIZER;
        utext_openUChars(&empty, none, 0, &status);
        m_words->setText(&empty, status);
        utext_close(&empty);
        t_words.lent = false;
    }
    utext_close(&m_utext);
}

bool WordBoundaries::isBoundary(qsizetype position) const
{
    if (position <= 0 || position >= m_text.size()) {
        return true;
    }
    // Without a break iterator every position counts as one: nothing is moved.
    return !m_words || m_words->isBoundary(int32_t(position));
}

// One call each: the boundary at or before a position is the last one before the next character,
// and the one at or after it the first one after the character before (a question about the
// position itself and then one about its neighbours costs the iterator twice).
qsizetype WordBoundaries::atOrBefore(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    if (position == 0 || position == m_text.size() || !m_words) {
        return position;
    }
    qsizetype next = position + 1;
    if (next < m_text.size() && m_text.at(next).isLowSurrogate() && m_text.at(position).isHighSurrogate()) {
        ++next;
    }
    const int32_t before = m_words->preceding(int32_t(next));
    return before == icu::BreakIterator::DONE ? 0 : before;
}

qsizetype WordBoundaries::atOrAfter(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    if (position == 0 || position == m_text.size() || !m_words) {
        return position;
    }
    qsizetype previous = position - 1;
    if (previous > 0 && m_text.at(previous).isLowSurrogate() && m_text.at(previous - 1).isHighSurrogate()) {
        --previous;
    }
    const int32_t after = m_words->following(int32_t(previous));
    return after == icu::BreakIterator::DONE ? m_text.size() : after;
}
