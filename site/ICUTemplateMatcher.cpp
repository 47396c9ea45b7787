#include "site/ICUTemplateMatcher.h"

#include "site/TQTemplateEngine.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

namespace {

// The steps a search may take in the regular expression engine, in its units of 10,000. An
// ordinary search needs a small part of it.
constexpr int32_t kSearchBudget = 2;
// Searches remembered at most; beyond that the memory starts again.
constexpr qsizetype kMaxRemembered = 1 << 16;

// A delimiter as literal text inside the pattern; a "\E" in it must not end the quotation.
QString quoted(const QString &delimiter)
{
    QString text = delimiter;
    text.replace(QLatin1String("\\E"), QLatin1String("\\E\\\\E\\Q"));
    return QLatin1String("\\Q") + text + QLatin1String("\\E");
}

std::unique_ptr<icu::RegexPattern> compile(const QString &pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const icu::UnicodeString text(reinterpret_cast<const UChar *>(pattern.utf16()), int32_t(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(text, 0, parseError, status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return compiled;
}

std::unique_ptr<icu::RegexMatcher> matcherOver(icu::RegexPattern &pattern, const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    // The matcher reads the string's own buffer; the caller keeps the string alive and unchanged.
    UText *input = utext_openUChars(nullptr, reinterpret_cast<const UChar *>(text.utf16()), text.size(), &status);
    matcher->reset(input);
    utext_close(input);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return matcher;
}

} // namespace

std::unique_ptr<ICUTemplateMatcher> ICUTemplateMatcher::matcherWithTemplateEngine(TQTemplateEngine *engine)
{
    return std::make_unique<ICUTemplateMatcher>(engine);
}

ICUTemplateMatcher::ICUTemplateMatcher(TQTemplateEngine *engine) : m_engine(engine) {}

ICUTemplateMatcher::~ICUTemplateMatcher() = default;

QString ICUTemplateMatcher::patternFor(const QString &markerStart, const QString &markerEnd, const QString &exprStart,
                                       const QString &exprEnd, const QString &filterDelimiter)
{
    const QString kind = QStringLiteral("(%1)(?:\\s+)?(.*?)(?:(?:\\s+)?%2(?:\\s+)?(.*?))?(?:\\s+)?%3");
    const QString marker = kind.arg(quoted(markerStart), quoted(filterDelimiter), quoted(markerEnd));
    const QString expression = kind.arg(quoted(exprStart), quoted(filterDelimiter), quoted(exprEnd));
    return QStringLiteral("(?m)(?:%1|%2)").arg(marker, expression);
}

void ICUTemplateMatcher::engineSettingsChanged()
{
    const QString markerStart = m_engine->markerStartDelimiter();
    const QString markerEnd = m_engine->markerEndDelimiter();
    const QString exprStart = m_engine->expressionStartDelimiter();
    const QString exprEnd = m_engine->expressionEndDelimiter();
    const QString filterDelimiter = m_engine->filterDelimiter();
    const QString templateText = m_engine->templateContents();

    const bool delimitersChanged = !m_pattern || markerStart != m_markerStart || markerEnd != m_markerEnd
                                   || exprStart != m_exprStart || exprEnd != m_exprEnd
                                   || filterDelimiter != m_filterDelimiter;
    const bool templateChanged = !m_searcher || templateText != m_templateString;
    m_markerStart = markerStart;
    m_markerEnd = markerEnd;
    m_exprStart = exprStart;
    m_exprEnd = exprEnd;
    m_filterDelimiter = filterDelimiter;
    if (templateChanged) {
        m_templateString = templateText;
    }
    if (!delimitersChanged && !templateChanged) {
        return; // the same template again: everything found so far still holds
    }

    if (delimitersChanged) {
        m_regex = patternFor(m_markerStart, m_markerEnd, m_exprStart, m_exprEnd, m_filterDelimiter);
        m_pattern = compile(m_regex);
        m_scannerUsable = TQTemplateLinearScanner::canScan(m_filterDelimiter, m_markerEnd, m_exprEnd);
    }
    m_found.clear();
    m_searcher.reset();
    if (m_pattern) {
        m_searcher = matcherOver(*m_pattern, m_templateString);
        if (m_searcher) {
            UErrorCode status = U_ZERO_ERROR;
            m_searcher->setTimeLimit(kSearchBudget, status);
        }
    }
    m_scanner.reset(m_templateString, m_markerStart, m_markerEnd, m_exprStart, m_exprEnd, m_filterDelimiter);
}

std::optional<TQTemplateLinearScanner::Spans> ICUTemplateMatcher::searchWithPattern(qint64 from, qint64 limit,
                                                                                    bool *exhausted)
{
    *exhausted = false;
    UErrorCode status = U_ZERO_ERROR;
    m_searcher->region(from, limit, status);
    const bool found = U_SUCCESS(status) && m_searcher->find(status);
    if (U_FAILURE(status)) {
        *exhausted = true;
        return std::nullopt;
    }
    if (!found) {
        return std::nullopt;
    }
    TQTemplateLinearScanner::Spans spans;
    spans.start = m_searcher->start64(status);
    spans.end = m_searcher->end64(status);
    spans.markerAlternative = m_searcher->start64(1, status) >= 0;
    const int32_t body = spans.markerAlternative ? 2 : 5;
    spans.bodyStart = m_searcher->start64(body, status);
    spans.bodyEnd = m_searcher->end64(body, status);
    spans.filterStart = m_searcher->start64(body + 1, status);
    spans.filterEnd = m_searcher->end64(body + 1, status);
    if (U_FAILURE(status)) {
        *exhausted = true;
        return std::nullopt;
    }
    return spans;
}

std::optional<TQTemplateMatch> ICUTemplateMatcher::firstMarkerWithinRange(TQTemplateRange range)
{
    const qint64 length = m_templateString.size();
    if (!m_searcher || range.location < 0 || range.length < 0 || range.location > length) {
        return std::nullopt;
    }
    const qint64 limit = range.length > length - range.location ? length : range.location + range.length;
    const QPair<qint64, qint64> key(range.location, limit);
    const auto known = m_found.constFind(key);
    if (known != m_found.cend()) {
        return *known;
    }

    bool exhausted = false;
    std::optional<TQTemplateLinearScanner::Spans> spans = searchWithPattern(range.location, limit, &exhausted);
    if (exhausted && m_scannerUsable) {
        spans = m_scanner.find(range.location, limit);
    }
    std::optional<TQTemplateMatch> match;
    if (spans && spans->end > spans->start) {
        match = matchFromSpans(*spans);
    }
    if (m_found.size() >= kMaxRemembered) {
        m_found.clear();
    }
    m_found.insert(key, match);
    return match;
}

TQTemplateMatch ICUTemplateMatcher::matchFromSpans(const TQTemplateLinearScanner::Spans &spans) const
{
    TQTemplateMatch match;
    match.range = {spans.start, spans.end - spans.start};
    // A marker needs a (non-empty) marker start; otherwise the match reads as an expression, and
    // one found by the marker pattern then has no body.
    const bool marker = spans.markerAlternative && !m_markerStart.isEmpty();
    match.type = marker ? TQTemplateMatch::Type::Marker : TQTemplateMatch::Type::Expression;
    if (spans.markerAlternative && !marker) {
        return match;
    }
    const QString body = spans.bodyStart >= 0 ? m_templateString.mid(spans.bodyStart, spans.bodyEnd - spans.bodyStart)
                                              : QString();
    if (body.isEmpty()) {
        return match;
    }
    QStringList words = argumentsFromString(body);
    if (!words.isEmpty()) {
        match.name = words.takeFirst();
        match.args = words;
    }
    QString filter = spans.filterStart >= 0
                         ? m_templateString.mid(spans.filterStart, spans.filterEnd - spans.filterStart)
                         : QString();
    if (filter.isEmpty()) {
        return match;
    }
    // The colon after the filter name is optional: the first colon ahead of any quoted argument,
    // with the white space after it, becomes one space. A colon inside a quoted argument ("HH:mm")
    // stays.
    for (qsizetype i = 0; i < filter.size(); ++i) {
        const QChar c = filter.at(i);
        if (c == u'"' || c == u'\'') {
            break;
        }
        if (c == u':') {
            qsizetype after = i + 1;
            while (after < filter.size() && u_isUWhiteSpace(filter.at(after).unicode())) {
                ++after;
            }
            filter.replace(i, after - i, QStringLiteral(" "));
            break;
        }
    }
    words = argumentsFromString(filter);
    if (!words.isEmpty()) {
        match.filter = words.takeFirst();
        match.filterArgs = words;
    }
    return match;
}

QStringList ICUTemplateMatcher::argumentsFromString(const QString &text) const
{
    // The words the pattern "(.*?)(?<!\\)"|'(.*?)(?<!\\)'|(\S+) finds one after another, found by
    // one forward walk: the regular expression engine runs out of backtracking room on a long
    // word. `noClose` remembers, per quote, a stretch known to hold no closing quote, so a line
    // full of unclosed quotes is walked once.
    QStringList words;
    const qsizetype n = text.size();
    const QChar *data = text.constData();
    const auto isLineBreak = [](char16_t c) {
        return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
    };
    qsizetype noClose[2] = {-1, -1}; // [double, single]: no closing quote after this position up to the line end
    qsizetype noCloseEnd[2] = {-1, -1};
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = data[i].unicode();
        if (u_isUWhiteSpace(c)) {
            ++i;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            const int kind = c == u'"' ? 0 : 1;
            qsizetype close = -1;
            if (!(noClose[kind] >= 0 && noClose[kind] <= i && i < noCloseEnd[kind])) {
                qsizetype j = i + 1;
                for (; j < n && !isLineBreak(data[j].unicode()); ++j) {
                    if (data[j] == QChar(c) && data[j - 1] != u'\\') {
                        close = j;
                        break;
                    }
                }
                if (close < 0) {
                    noClose[kind] = i;
                    noCloseEnd[kind] = j;
                }
            }
            if (close >= 0) {
                words.append(text.mid(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
        }
        const qsizetype start = i;
        while (i < n && !u_isUWhiteSpace(data[i].unicode())) {
            ++i;
        }
        words.append(text.mid(start, i - start));
    }
    return words;
}
