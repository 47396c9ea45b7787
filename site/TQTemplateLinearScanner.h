#pragma once

#include <QString>

#include <optional>

// Finds the match the template pattern finds (see ICUTemplateMatcher), group for group, in time
// linear in the text searched. A regular expression engine that backtracks spends time
// polynomial in the length of a line on that pattern when a marker is left open (a line of
// "{{|" is enough), so the matcher hands such searches over to this scan.
//
// The pattern, per kind (marker first, then expression), is
//   START \s* (body: .*?) ( \s* FILTER \s* (filter: .*?) )? \s* END
// searched for leftmost-first, where "." is any character but a line break. The scan relies on
// the filter and end delimiters not beginning with white space (canScan); then only the longest
// run of white space before a delimiter can be followed by it, and the first match is found by
// walking forward once, remembering where a walk already failed.
class TQTemplateLinearScanner
{
public:
    // The positions of one match; -1 for a group that took no part.
    struct Spans {
        qint64 start = -1;
        qint64 end = -1;
        bool markerAlternative = false;
        qint64 bodyStart = -1;
        qint64 bodyEnd = -1;
        qint64 filterStart = -1;
        qint64 filterEnd = -1;
    };

    static bool canScan(const QString &filterDelimiter, const QString &markerEnd, const QString &expressionEnd);

    void reset(const QString &text, const QString &markerStart, const QString &markerEnd,
               const QString &expressionStart, const QString &expressionEnd, const QString &filterDelimiter);
    // The first match that starts at or after `from` and ends at or before `limit`.
    std::optional<Spans> find(qint64 from, qint64 limit);

private:
    // What the walk found for one position: a stretch [from, to] of positions with the same
    // answer (the first success at or after the position, or none up to the end of its line).
    struct Memo {
        qint64 from = -1;
        qint64 to = -1;
        bool found = false;
    };
    struct BodyEnd {
        qint64 bodyEnd = -1;
        qint64 filterStart = -1;
        qint64 filterEnd = -1;
        qint64 matchEnd = -1;
    };
    struct Alternative {
        QString start;
        QString end;
        Memo bodyMemo;
        BodyEnd bodyAnswer;
        Memo filterMemo;
    };

    std::optional<Spans> tryAt(Alternative &alternative, qint64 position);
    std::optional<BodyEnd> bodyEndFrom(Alternative &alternative, qint64 bodyStart);
    std::optional<BodyEnd> continuation(Alternative &alternative, qint64 bodyEnd, qint64 afterSpaces);
    std::optional<qint64> filterEndFrom(Alternative &alternative, qint64 filterStart);
    qint64 spaceRunEnd(qint64 position);
    qint64 lineBreakIn(qint64 from, qint64 to) const;
    bool occursAt(const QString &delimiter, qint64 position) const;
    qint64 nextCharacter(qint64 position) const;
    qint64 nextOccurrence(const QString &delimiter, qint64 from) const;

    QString m_text;
    QString m_filter;
    Alternative m_marker;
    Alternative m_expression;
    qint64 m_limit = -1;
    qint64 m_runFrom = -1;
    qint64 m_runEnd = -1;
};
