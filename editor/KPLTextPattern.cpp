#include "editor/KPLTextPattern.h"

#include <QHash>
#include <QtDebug>

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <algorithm>

KPLTextPattern::KPLTextPattern(const QString &pattern, int options)
{
    uint32_t flags = 0;
    if (options & AnchorsMatchLines) {
        flags |= UREGEX_MULTILINE;
    }
    if (options & DotMatchesLineSeparators) {
        flags |= UREGEX_DOTALL;
    }
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const icu::UnicodeString source(false, reinterpret_cast<const UChar *>(pattern.utf16()), int32_t(pattern.size()));
    m_pattern.reset(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status)) {
        qWarning("KPLTextPattern: '%s' does not compile: %s", qPrintable(pattern), u_errorName(status));
        m_pattern.reset();
        return;
    }
    m_matcher.reset(m_pattern->matcher(status));
    if (U_FAILURE(status)) {
        m_matcher.reset();
        m_pattern.reset();
    }
}

KPLTextPattern::~KPLTextPattern() = default;

KPLTextPattern &KPLTextPattern::shared(const QString &pattern, int options)
{
    static QHash<QPair<QString, int>, std::shared_ptr<KPLTextPattern>> patterns;
    auto &slot = patterns[qMakePair(pattern, options)];
    if (!slot) {
        slot = std::make_shared<KPLTextPattern>(pattern, options);
    }
    return *slot;
}

KPLTextPattern::Match KPLTextPattern::firstMatch(const QString &text, int from, int to) const
{
    Match match;
    match.starts.fill(-1);
    match.ends.fill(-1);
    if (!m_matcher) {
        return match;
    }
    from = std::clamp(from, 0, int(text.size()));
    to = std::clamp(to, from, int(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    UText input = UTEXT_INITIALIZER;
    utext_openUChars(&input, reinterpret_cast<const UChar *>(text.utf16()), text.size(), &status);
    if (U_FAILURE(status)) {
        return match;
    }
    m_matcher->reset(&input);
    m_matcher->region(from, to, status);
    if (U_SUCCESS(status) && m_matcher->find(status) && U_SUCCESS(status)) {
        match.found = true;
        match.groupCount = std::min(m_matcher->groupCount(), Match::MaxGroups - 1);
        for (int g = 0; g <= match.groupCount; ++g) {
            match.starts[size_t(g)] = int(m_matcher->start64(g, status));
            match.ends[size_t(g)] = int(m_matcher->end64(g, status));
        }
        if (U_FAILURE(status)) {
            match = Match();
            match.starts.fill(-1);
            match.ends.fill(-1);
        }
    }
    // The matcher must not keep pointing into the text once the call is over.
    static const icu::UnicodeString nothing;
    m_matcher->reset(nothing);
    utext_close(&input);
    return match;
}
