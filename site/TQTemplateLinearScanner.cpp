#include "site/TQTemplateLinearScanner.h"

#include <QStringView>

#include <unicode/uchar.h>

namespace {

// White space as the pattern's \s means it.
bool isSpace(char16_t c)
{
    return u_isUWhiteSpace(c);
}

// The characters "." does not match.
bool isLineBreak(char16_t c)
{
    return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

bool TQTemplateLinearScanner::canScan(const QString &filterDelimiter, const QString &markerEnd,
                                      const QString &expressionEnd)
{
    for (const QString *delimiter : {&filterDelimiter, &markerEnd, &expressionEnd}) {
        if (!delimiter->isEmpty() && isSpace(delimiter->front().unicode())) {
            return false;
        }
    }
    return true;
}

void TQTemplateLinearScanner::reset(const QString &text, const QString &markerStart, const QString &markerEnd,
                                    const QString &expressionStart, const QString &expressionEnd,
                                    const QString &filterDelimiter)
{
    m_text = text;
    m_filter = filterDelimiter;
    m_marker = {markerStart, markerEnd, {}, {}, {}};
    m_expression = {expressionStart, expressionEnd, {}, {}, {}};
    m_limit = -1;
    m_runFrom = m_runEnd = -1;
}

qint64 TQTemplateLinearScanner::spaceRunEnd(qint64 position)
{
    // The last run measured is remembered: starts that follow each other inside one long run
    // must not measure it again and again.
    if (m_runFrom <= position && position <= m_runEnd) {
        return m_runEnd;
    }
    const char16_t *data = reinterpret_cast<const char16_t *>(m_text.constData());
    const qint64 from = position;
    while (position < m_limit && isSpace(data[position])) {
        ++position;
    }
    m_runFrom = from;
    m_runEnd = position;
    return position;
}

qint64 TQTemplateLinearScanner::lineBreakIn(qint64 from, qint64 to) const
{
    const char16_t *data = reinterpret_cast<const char16_t *>(m_text.constData());
    for (qint64 i = from; i < to; ++i) {
        if (isLineBreak(data[i])) {
            return i;
        }
    }
    return -1;
}

bool TQTemplateLinearScanner::occursAt(const QString &delimiter, qint64 position) const
{
    return position + delimiter.size() <= m_limit
           && QStringView(m_text).mid(position, delimiter.size()) == QStringView(delimiter);
}

qint64 TQTemplateLinearScanner::nextCharacter(qint64 position) const
{
    if (position + 1 < m_limit && m_text.at(position).isHighSurrogate() && m_text.at(position + 1).isLowSurrogate()) {
        return position + 2;
    }
    return position + 1;
}

qint64 TQTemplateLinearScanner::nextOccurrence(const QString &delimiter, qint64 from) const
{
    if (from > m_limit) {
        return -1;
    }
    return QStringView(m_text).left(m_limit).indexOf(QStringView(delimiter), from);
}

std::optional<qint64> TQTemplateLinearScanner::filterEndFrom(Alternative &alternative, qint64 filterStart)
{
    Memo &memo = alternative.filterMemo;
    if (memo.from >= 0 && memo.from <= filterStart && filterStart <= memo.to) {
        return memo.found ? std::optional<qint64>(memo.to) : std::nullopt;
    }
    const auto remember = [&](qint64 to, bool found) {
        memo = {filterStart, to, found};
        return found ? std::optional<qint64>(to) : std::nullopt;
    };
    qint64 m = filterStart;
    for (;;) {
        const qint64 afterSpaces = spaceRunEnd(m);
        if (occursAt(alternative.end, afterSpaces)) {
            return remember(m, true);
        }
        if (afterSpaces > m) {
            // Every position up to the end of the run ends the same way; the filter text can
            // reach no further than the run's first line break.
            const qint64 lineBreak = lineBreakIn(m, afterSpaces);
            if (lineBreak >= 0) {
                return remember(lineBreak, false);
            }
            m = afterSpaces;
        }
        if (m >= m_limit) {
            return remember(m, false);
        }
        m = nextCharacter(m);
    }
}

std::optional<TQTemplateLinearScanner::BodyEnd> TQTemplateLinearScanner::continuation(Alternative &alternative,
                                                                                      qint64 bodyEnd,
                                                                                      qint64 afterSpaces)
{
    if (occursAt(m_filter, afterSpaces)) {
        const qint64 filterStart = spaceRunEnd(afterSpaces + m_filter.size());
        if (const std::optional<qint64> filterEnd = filterEndFrom(alternative, filterStart)) {
            return BodyEnd{bodyEnd, filterStart, *filterEnd, spaceRunEnd(*filterEnd) + alternative.end.size()};
        }
    }
    if (occursAt(alternative.end, afterSpaces)) {
        return BodyEnd{bodyEnd, -1, -1, afterSpaces + alternative.end.size()};
    }
    return std::nullopt;
}

std::optional<TQTemplateLinearScanner::BodyEnd> TQTemplateLinearScanner::bodyEndFrom(Alternative &alternative,
                                                                                     qint64 bodyStart)
{
    Memo &memo = alternative.bodyMemo;
    if (memo.from >= 0 && memo.from <= bodyStart && bodyStart <= memo.to) {
        return memo.found ? std::optional<BodyEnd>(alternative.bodyAnswer) : std::nullopt;
    }
    qint64 k = bodyStart;
    for (;;) {
        const qint64 afterSpaces = spaceRunEnd(k);
        if (const std::optional<BodyEnd> end = continuation(alternative, k, afterSpaces)) {
            memo = {bodyStart, k, true};
            alternative.bodyAnswer = *end;
            return end;
        }
        if (afterSpaces > k) {
            const qint64 lineBreak = lineBreakIn(k, afterSpaces);
            if (lineBreak >= 0) {
                memo = {bodyStart, lineBreak, false};
                return std::nullopt;
            }
            k = afterSpaces;
        }
        if (k >= m_limit) {
            memo = {bodyStart, k, false};
            return std::nullopt;
        }
        k = nextCharacter(k);
    }
}

std::optional<TQTemplateLinearScanner::Spans> TQTemplateLinearScanner::tryAt(Alternative &alternative,
                                                                             qint64 position)
{
    const qint64 bodyStart = spaceRunEnd(position + alternative.start.size());
    const std::optional<BodyEnd> end = bodyEndFrom(alternative, bodyStart);
    if (!end) {
        return std::nullopt;
    }
    Spans spans;
    spans.start = position;
    spans.end = end->matchEnd;
    spans.markerAlternative = &alternative == &m_marker;
    spans.bodyStart = bodyStart;
    spans.bodyEnd = end->bodyEnd;
    spans.filterStart = end->filterStart;
    spans.filterEnd = end->filterEnd;
    return spans;
}

std::optional<TQTemplateLinearScanner::Spans> TQTemplateLinearScanner::find(qint64 from, qint64 limit)
{
    if (limit != m_limit) {
        // What a walk found depends on where the text ends.
        m_limit = qBound<qint64>(0, limit, m_text.size());
        m_runFrom = m_runEnd = -1;
        for (Alternative *alternative : {&m_marker, &m_expression}) {
            alternative->bodyMemo = {};
            alternative->filterMemo = {};
        }
    }
    qint64 nextMarker = -1;
    qint64 nextExpression = -1;
    qint64 position = from;
    while (position <= m_limit) {
        if (nextMarker != -2 && nextMarker < position) {
            nextMarker = nextOccurrence(m_marker.start, position);
            nextMarker = nextMarker < 0 ? -2 : nextMarker;
        }
        if (nextExpression != -2 && nextExpression < position) {
            nextExpression = nextOccurrence(m_expression.start, position);
            nextExpression = nextExpression < 0 ? -2 : nextExpression;
        }
        if (nextMarker == -2 && nextExpression == -2) {
            return std::nullopt;
        }
        if (nextMarker == -2) {
            position = nextExpression;
        } else if (nextExpression == -2) {
            position = nextMarker;
        } else {
            position = qMin(nextMarker, nextExpression);
        }
        if (position == nextMarker) {
            if (std::optional<Spans> spans = tryAt(m_marker, position)) {
                return spans;
            }
        }
        if (position == nextExpression) {
            if (std::optional<Spans> spans = tryAt(m_expression, position)) {
                return spans;
            }
        }
        ++position;
    }
    return std::nullopt;
}
