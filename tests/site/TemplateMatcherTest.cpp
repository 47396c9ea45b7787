#include "tests/site/SiteTestSupport.h"

#include "site/ICUTemplateMatcher.h"
#include "site/TQTemplateLinearScanner.h"

#include "tests/support/TestSupport.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(TemplateWords, SplitsQuotedStringsAndRuns)
{
    TQTemplateEngine engine;
    ICUTemplateMatcher matcher(&engine);
    const struct {
        QString text;
        QStringList words;
    } cases[] = {
        {QStringLiteral("a b  \tc"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("\"a b\" 'c d' e"), {QStringLiteral("a b"), QStringLiteral("c d"), QStringLiteral("e")}},
        // A quote after a backslash does not close; the backslash stays.
        {QStringLiteral("\"a \\\" b\" c"), {QStringLiteral("a \\\" b"), QStringLiteral("c")}},
        // Empty quoted strings are words, and the words after them are kept.
        {QStringLiteral("\"\" odd"), {QString(), QStringLiteral("odd")}},
        {QStringLiteral("'' \"\" x"), {QString(), QString(), QStringLiteral("x")}},
        // A quote inside a word starts no string; an unclosed one is part of its word.
        {QStringLiteral("x\"y z\""), {QStringLiteral("x\"y"), QStringLiteral("z\"")}},
        {QStringLiteral("\"unclosed a"), {QStringLiteral("\"unclosed"), QStringLiteral("a")}},
        {QStringLiteral("   "), {}},
        {QString(), {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(matcher.argumentsFromString(c.text), c.words) << c.text.toStdString();
    }
}

TEST(TemplateMatches, GiveKindNameArgumentsAndFilter)
{
    TQTemplateEngine engine;
    auto matcher = ICUTemplateMatcher::matcherWithTemplateEngine(&engine);
    ICUTemplateMatcher *m = matcher.get();
    engine.setMatcher(std::move(matcher));
    const QString text =
        QStringLiteral("ab{%  for x in list |upper: a 'b c' %}{{ }}{{ | f }}{{\n  post.title\n |\n date_format: \"HH:mm\"\n}}");
    engine.processTemplate(text, {}); // makes the matcher take the template
    const qint64 n = text.size();

    const std::optional<TQTemplateMatch> marker = m->firstMarkerWithinRange({0, n});
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->range, (TQTemplateRange{2, 36}));
    EXPECT_EQ(marker->type, TQTemplateMatch::Type::Marker);
    EXPECT_EQ(marker->name, QStringLiteral("for"));
    EXPECT_EQ(marker->args, (QStringList{QStringLiteral("x"), QStringLiteral("in"), QStringLiteral("list")}));
    EXPECT_EQ(marker->filter, QStringLiteral("upper"));
    EXPECT_EQ(marker->filterArgs, (QStringList{QStringLiteral("a"), QStringLiteral("b c")}));

    // An empty body has no name, and then no filter either.
    const std::optional<TQTemplateMatch> empty = m->firstMarkerWithinRange({38, n - 38});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->range, (TQTemplateRange{38, 5}));
    EXPECT_EQ(empty->type, TQTemplateMatch::Type::Expression);
    EXPECT_TRUE(empty->name.isEmpty());
    const std::optional<TQTemplateMatch> filterOnly = m->firstMarkerWithinRange({43, n - 43});
    ASSERT_TRUE(filterOnly);
    EXPECT_TRUE(filterOnly->name.isEmpty());
    EXPECT_TRUE(filterOnly->filter.isEmpty());

    // Line breaks around the body and the filter delimiter; the colon inside quotes stays.
    const std::optional<TQTemplateMatch> expression = m->firstMarkerWithinRange({52, n - 52});
    ASSERT_TRUE(expression);
    EXPECT_EQ(expression->range.end(), n);
    EXPECT_EQ(expression->name, QStringLiteral("post.title"));
    EXPECT_EQ(expression->filter, QStringLiteral("date_format"));
    EXPECT_EQ(expression->filterArgs, QStringList{QStringLiteral("HH:mm")});

    // The range bounds the search.
    EXPECT_FALSE(m->firstMarkerWithinRange({0, 30}));
    EXPECT_FALSE(m->firstMarkerWithinRange({n, 0}));
}

// The words the word pattern finds one after another, the word being the first group that took part.
QStringList referenceWords(icu::RegexMatcher &matcher, const QString &text)
{
    QStringList words;
    UErrorCode status = U_ZERO_ERROR;
    UText *input = utext_openUChars(nullptr, reinterpret_cast<const UChar *>(text.utf16()), text.size(), &status);
    matcher.reset(input);
    utext_close(input);
    int64_t position = 0;
    while (position <= text.size() && matcher.find(position, status)) {
        int group = 1;
        while (group <= 3 && matcher.start64(group, status) < 0) {
            ++group;
        }
        if (group > 3) {
            break;
        }
        words.append(text.mid(matcher.start64(group, status), matcher.end64(group, status) - matcher.start64(group, status)));
        position = qMax(matcher.end64(status), matcher.start64(status) + 1);
    }
    return words;
}

TEST(TemplateWords, SplitAsTheWordPatternDoes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString(u"\"(.*?)(?<!\\\\)\"|'(.*?)(?<!\\\\)'|(\\S+)"), 0, status));
    ASSERT_TRUE(U_SUCCESS(status));
    std::unique_ptr<icu::RegexMatcher> reference(pattern->matcher(status));
    TQTemplateEngine engine;
    ICUTemplateMatcher matcher(&engine);
    const QString pieces[] = {QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("\\"), QStringLiteral(" "),
                              QStringLiteral("a"), QStringLiteral("\n"), QStringLiteral("\u2029"), QStringLiteral("\t")};
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int count = int(random() % 16);
        for (int i = 0; i < count; ++i) {
            text += pieces[random() % std::size(pieces)];
        }
        ASSERT_EQ(matcher.argumentsFromString(text), referenceWords(*reference, text)) << text.toStdString();
    }
}

// The ICU pattern itself, searched without a budget: what the linear scan must agree with.
struct Reference {
    explicit Reference(const QStringList &d)
    {
        UErrorCode status = U_ZERO_ERROR;
        const QString source = ICUTemplateMatcher::patternFor(d[0], d[1], d[2], d[3], d[4]);
        pattern.reset(icu::RegexPattern::compile(
            icu::UnicodeString(reinterpret_cast<const UChar *>(source.utf16()), int32_t(source.size())), 0, status));
        matcher.reset(pattern->matcher(status));
    }
    std::optional<TQTemplateLinearScanner::Spans> find(const QString &text, qint64 from, qint64 limit)
    {
        UErrorCode status = U_ZERO_ERROR;
        UText *input = utext_openUChars(nullptr, reinterpret_cast<const UChar *>(text.utf16()), text.size(), &status);
        matcher->reset(input);
        utext_close(input);
        matcher->region(from, limit, status);
        if (!matcher->find(status)) {
            return std::nullopt;
        }
        TQTemplateLinearScanner::Spans s;
        s.start = matcher->start64(status);
        s.end = matcher->end64(status);
        s.markerAlternative = matcher->start64(1, status) >= 0;
        const int group = s.markerAlternative ? 2 : 5;
        s.bodyStart = matcher->start64(group, status);
        s.bodyEnd = matcher->end64(group, status);
        s.filterStart = matcher->start64(group + 1, status);
        s.filterEnd = matcher->end64(group + 1, status);
        EXPECT_TRUE(U_SUCCESS(status));
        return s;
    }
    std::unique_ptr<icu::RegexPattern> pattern;
    std::unique_ptr<icu::RegexMatcher> matcher;
};

std::string describe(const std::optional<TQTemplateLinearScanner::Spans> &s)
{
    if (!s) {
        return "none";
    }
    return QStringLiteral("%1-%2 %3 body %4-%5 filter %6-%7")
        .arg(s->start)
        .arg(s->end)
        .arg(s->markerAlternative ? QStringLiteral("marker") : QStringLiteral("expression"))
        .arg(s->bodyStart)
        .arg(s->bodyEnd)
        .arg(s->filterStart)
        .arg(s->filterEnd)
        .toStdString();
}

TEST(TemplateLinearScan, FindsWhatThePatternFinds)
{
    // Delimiter sets that overlap each other in every way the scan has to get right.
    const QStringList sets[] = {
        {QStringLiteral("{%"), QStringLiteral("%}"), QStringLiteral("{{"), QStringLiteral("}}"), QStringLiteral("|")},
        {QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<<"), QStringLiteral(">>"), QStringLiteral(">")},
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("aa"), QStringLiteral("ab"), QStringLiteral("ba")},
        {QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("{{"), QStringLiteral("}"), QStringLiteral("| |")},
        {QStringLiteral("{%"), QStringLiteral("%}"), QStringLiteral("{{"), QStringLiteral("}}"), QString()},
        {QString(), QStringLiteral("}"), QStringLiteral("{"), QString(), QStringLiteral("|")},
    };
    const QString extra[] = {QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("\t"),
                             QStringLiteral("\u2028"), QStringLiteral("x"), QStringLiteral("\""),
                             QStringLiteral("\U0001F600"), QString(QChar(0xD800)), QString(QChar(0xDC00))};
    std::mt19937 random(20240229);
    int compared = 0;
    for (const QStringList &d : sets) {
        ASSERT_TRUE(TQTemplateLinearScanner::canScan(d[4], d[1], d[3]));
        Reference reference(d);
        QStringList pieces = d;
        pieces.removeAll(QString());
        for (const QString &e : extra) {
            pieces.append(e);
        }
        for (int round = 0; round < 3000; ++round) {
            QString text;
            const int count = int(random() % 24);
            for (int i = 0; i < count; ++i) {
                text += pieces.at(qsizetype(random() % pieces.size()));
            }
            TQTemplateLinearScanner scanner;
            scanner.reset(text, d[0], d[1], d[2], d[3], d[4]);
            // Several searches on one scanner, as the engine makes them, moving forward.
            qint64 from = 0;
            const qint64 limit = random() % 4 == 0 ? qint64(random() % (text.size() + 1)) : text.size();
            while (from <= limit) {
                const auto expected = reference.find(text, from, limit);
                const auto actual = scanner.find(from, limit);
                ASSERT_EQ(describe(actual), describe(expected))
                    << "text \"" << text.toStdString() << "\" from " << from << " limit " << limit << " delimiters "
                    << d.join(u' ').toStdString();
                ++compared;
                if (!expected || expected->end <= from) {
                    break;
                }
                from = expected->end;
            }
        }
    }
    EXPECT_GT(compared, 18000);
}

TEST(TemplateLinearScan, NeedsDelimitersThatDoNotBeginWithSpace)
{
    EXPECT_TRUE(TQTemplateLinearScanner::canScan(QStringLiteral("|"), QStringLiteral("%}"), QStringLiteral("}}")));
    EXPECT_FALSE(TQTemplateLinearScanner::canScan(QStringLiteral(" |"), QStringLiteral("%}"), QStringLiteral("}}")));
    EXPECT_FALSE(TQTemplateLinearScanner::canScan(QStringLiteral("|"), QStringLiteral("\n%}"), QStringLiteral("}}")));
}

TEST(TemplateMatcher, FollowsTheTemplateAndDelimitersFromRunToRun)
{
    SiteTest::Engine e;
    const QVariantMap vars{{QStringLiteral("name"), QStringLiteral("World")}};
    const QString a = QStringLiteral("{% for 1 to 2 %}{{ name }}{% /for %}");
    const QString b = QStringLiteral("<{{name}}>(( if true ))[[ name ]](( /if ))");
    EXPECT_EQ(e.render(a, vars), QStringLiteral("WorldWorld"));
    EXPECT_EQ(e.render(b, vars), QStringLiteral("<World>(( if true ))[[ name ]](( /if ))"));
    EXPECT_EQ(e.render(a, vars), QStringLiteral("WorldWorld"));
    e.engine.setMarkerStartDelimiter(QStringLiteral("(("));
    e.engine.setMarkerEndDelimiter(QStringLiteral("))"));
    e.engine.setExpressionStartDelimiter(QStringLiteral("[["));
    e.engine.setExpressionEndDelimiter(QStringLiteral("]]"));
    EXPECT_EQ(e.render(b, vars), QStringLiteral("<{{name}}>World"));
    EXPECT_TRUE(e.recorder.errors.isEmpty()) << e.recorder.errors.join(u'\n').toStdString();
}

TEST(TemplateMatcher, DelimitersBeginningWithSpaceWorkOnOrdinaryTemplates)
{
    SiteTest::Engine e;
    e.engine.setExpressionEndDelimiter(QStringLiteral(" }}"));
    const QVariantMap vars{{QStringLiteral("name"), QStringLiteral("World")}};
    EXPECT_EQ(e.render(QStringLiteral("<{{ name }}>{{name}}"), vars), QStringLiteral("<World>{{name}}"));
    // The linear scan cannot stand in for such delimiters: a search too costly for the pattern
    // finds nothing, and the rest is copied.
    QString hostile;
    for (int i = 0; i < 20000; ++i) {
        hostile += QStringLiteral("{{|");
    }
    EXPECT_EQ(e.render(hostile + QStringLiteral("{{ name }}"), vars), hostile + QStringLiteral("{{ name }}"));
}

} // namespace
