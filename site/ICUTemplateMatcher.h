#pragma once

#include "site/TQTemplateEngineMatcher.h"
#include "site/TQTemplateLinearScanner.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <unicode/regex.h>

class TQTemplateEngine;

// The matcher the site build uses: one ICU regular expression over the template's UTF-16 text,
//   (?m)(?:MARKER|EXPRESSION), each kind being
//   (START)(?:\s+)?(.*?)(?:(?:\s+)?FILTER(?:\s+)?(.*?))?(?:\s+)?END
// with the delimiters quoted, so that any text may serve as a delimiter. A body or filter part
// never holds a line break; one may stand only in the white space around them.
//
// Every search gets a fixed budget of steps of the regular expression engine; a search that
// exhausts it (a hostile line makes the engine's backtracking explode) is finished by
// TQTemplateLinearScanner, which finds the very same match in linear time. Results are
// remembered per search position while the template and delimiters stay the same, so loops that
// go over the same text again, and templates rendered again and again, search each place once.
class ICUTemplateMatcher : public TQTemplateEngineMatcher
{
public:
    static std::unique_ptr<ICUTemplateMatcher> matcherWithTemplateEngine(TQTemplateEngine *engine);
    explicit ICUTemplateMatcher(TQTemplateEngine *engine);
    ~ICUTemplateMatcher() override;

    void engineSettingsChanged() override;
    std::optional<TQTemplateMatch> firstMarkerWithinRange(TQTemplateRange range) override;

    // The words of a marker body or filter part: double- or single-quoted strings (quotes
    // dropped, backslashes kept; a closing quote is one not preceded by a backslash) or runs of
    // non-space characters. An empty quoted string is an empty word.
    QStringList argumentsFromString(const QString &text) const;

    TQTemplateEngine *engine() const { return m_engine; }
    QString markerStart() const { return m_markerStart; }
    QString markerEnd() const { return m_markerEnd; }
    QString exprStart() const { return m_exprStart; }
    QString exprEnd() const { return m_exprEnd; }
    QString filterDelimiter() const { return m_filterDelimiter; }
    QString templateString() const { return m_templateString; }
    // The pattern built from the delimiters by the last engineSettingsChanged.
    QString regex() const { return m_regex; }

    // The pattern for a set of delimiters.
    static QString patternFor(const QString &markerStart, const QString &markerEnd, const QString &exprStart,
                              const QString &exprEnd, const QString &filterDelimiter);

private:
    TQTemplateMatch matchFromSpans(const TQTemplateLinearScanner::Spans &spans) const;
    std::optional<TQTemplateLinearScanner::Spans> searchWithPattern(qint64 from, qint64 limit, bool *exhausted);

    TQTemplateEngine *m_engine;
    QString m_markerStart;
    QString m_markerEnd;
    QString m_exprStart;
    QString m_exprEnd;
    QString m_filterDelimiter;
    QString m_templateString;
    QString m_regex;

    std::unique_ptr<icu::RegexPattern> m_pattern;
    std::unique_ptr<icu::RegexMatcher> m_searcher;
    TQTemplateLinearScanner m_scanner;
    bool m_scannerUsable = false;
    QHash<QPair<qint64, qint64>, std::optional<TQTemplateMatch>> m_found;
};
