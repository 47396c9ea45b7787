#pragma once

#include <QString>

#include <array>
#include <memory>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexMatcher;
class RegexPattern;
U_NAMESPACE_END

// A regular expression in ICU syntax, compiled once and matched on a QString's UTF-16 buffer, so
// that every position is an index of the text as the editor counts it. Main thread only (each
// pattern keeps one matcher it reuses).
class KPLTextPattern
{
public:
    enum Option {
        None = 0,
        AnchorsMatchLines = 1,        // ^ and $ match at line breaks
        DotMatchesLineSeparators = 2, // . matches line breaks too
    };

    // Group spans of one match; a group that took no part is {-1, -1}.
    struct Match {
        static constexpr int MaxGroups = 8;
        bool found = false;
        std::array<int, MaxGroups> starts{};
        std::array<int, MaxGroups> ends{};
        int groupCount = 0;

        int start(int group = 0) const { return starts[size_t(group)]; }
        int end(int group = 0) const { return ends[size_t(group)]; }
        int length(int group = 0) const { return ends[size_t(group)] - starts[size_t(group)]; }
        // The group took part and matched at least one character.
        bool hasText(int group) const { return group <= groupCount && starts[size_t(group)] >= 0 && length(group) > 0; }
        QString captured(const QString &text, int group) const
        {
            return starts[size_t(group)] < 0 ? QString() : text.mid(start(group), length(group));
        }
    };

    // A pattern that does not compile is a programming error: it is reported and matches nothing.
    explicit KPLTextPattern(const QString &pattern, int options = None);
    ~KPLTextPattern();
    KPLTextPattern(const KPLTextPattern &) = delete;
    KPLTextPattern &operator=(const KPLTextPattern &) = delete;

    // The pattern for `pattern` and `options`, compiled on first use and kept.
    static KPLTextPattern &shared(const QString &pattern, int options = None);

    // The first match inside [from, to) of text; ^ and $ hold at the ends of that region.
    Match firstMatch(const QString &text, int from, int to) const;
    Match firstMatch(const QString &text) const { return firstMatch(text, 0, int(text.size())); }

    bool isValid() const { return m_pattern != nullptr; }

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
};
