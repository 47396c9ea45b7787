#pragma once

#include "highlight/KPLFencedCodeBlockHighlighterRegexp.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

// Runs the pattern list of a fenced code block over the block's text with ICU's regular
// expressions, on the text's UTF-16 buffer: positions are UTF-16 indexes of the text. Every
// pattern is compiled once, with the dot matching line separators; a pattern that does not
// compile matches nothing; a search that runs away (catastrophic backtracking) is stopped and
// keeps the matches found before it.
class KPLFencedCodeBlockMatcher
{
public:
    struct Match {
        int pairIndex;    // index of the pair in the pattern list (its painting precedence)
        QString category; // the pair's category
        qsizetype start;
        qsizetype end;    // exclusive
    };

    KPLFencedCodeBlockMatcher();
    ~KPLFencedCodeBlockMatcher();

    // Every match of every non-empty pattern within [from, to) of text, pair by pair in list
    // order, so that painting them in order lets later categories paint over earlier ones.
    QList<Match> matches(const KPLFencedCodeBlockHighlighterRegexp::PatternList &pairs, const QString &text,
                         qsizetype from, qsizetype to);

    // Whether ICU compiles the pattern (with the dot matching line separators).
    bool compiles(const QString &pattern);

private:
    const icu::RegexPattern *compiled(const QString &pattern);

    QHash<QString, std::shared_ptr<icu::RegexPattern>> m_compiled;
};
