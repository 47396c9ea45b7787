#include "highlight/KPLFencedCodeBlockMatcher.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <algorithm>

namespace {

// Work allowed to one search of one pattern, in steps of ICU's match engine (a few hundred
// microseconds each). Ordinary code never comes near it; it stops runaway backtracking (the
// number pattern spends seconds on a run of thousands of digits followed by a letter), which
// would otherwise freeze the editor while it paints. A pattern that runs out paints what it
// found before.
constexpr int32_t kSearchTimeLimit = 300;

} // namespace

KPLFencedCodeBlockMatcher::KPLFencedCodeBlockMatcher() = default;
KPLFencedCodeBlockMatcher::~KPLFencedCodeBlockMatcher() = default;

const icu::RegexPattern *KPLFencedCodeBlockMatcher::compiled(const QString &pattern)
{
    const auto found = m_compiled.constFind(pattern);
    if (found != m_compiled.constEnd())
        return found->get();
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const icu::UnicodeString source(false, reinterpret_cast<const UChar *>(pattern.utf16()),
                                    int32_t(pattern.size()));
    std::shared_ptr<icu::RegexPattern> regex(icu::RegexPattern::compile(source, UREGEX_DOTALL, parseError, status));
    if (U_FAILURE(status))
        regex.reset();
    m_compiled.insert(pattern, regex);
    return regex.get();
}

bool KPLFencedCodeBlockMatcher::compiles(const QString &pattern)
{
    return compiled(pattern) != nullptr;
}

QList<KPLFencedCodeBlockMatcher::Match>
KPLFencedCodeBlockMatcher::matches(const KPLFencedCodeBlockHighlighterRegexp::PatternList &pairs,
                                   const QString &text, qsizetype from, qsizetype to)
{
    QList<Match> result;
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    if (from == to)
        return result;

    UErrorCode status = U_ZERO_ERROR;
    UText *input = utext_openUChars(nullptr, reinterpret_cast<const UChar *>(text.utf16()), text.size(), &status);
    if (U_FAILURE(status))
        return result;
    for (int i = 0; i < pairs.size(); ++i) {
        const auto &[category, pattern] = pairs[i];
        if (pattern.isEmpty())
            continue;
        const icu::RegexPattern *regex = compiled(pattern);
        if (!regex)
            continue;
        status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(regex->matcher(status));
        if (U_FAILURE(status))
            continue;
        matcher->reset(input);
        matcher->region(from, to, status);
        matcher->setTimeLimit(kSearchTimeLimit, status);
        while (U_SUCCESS(status) && matcher->find(status)) {
            const int64_t start = matcher->start64(status);
            const int64_t end = matcher->end64(status);
            if (U_SUCCESS(status) && end > start)
                result.append({i, category, qsizetype(start), qsizetype(end)});
        }
    }
    utext_close(input);
    return result;
}
