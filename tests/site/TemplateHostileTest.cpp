// Templates written to hurt: none may crash the engine or keep it busy for long. Each test
// would take minutes (or overflow the stack) if a search backtracked without bound or a block
// were handled by recursion.
#include "tests/site/SiteTestSupport.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString repeated(const QString &piece, int count)
{
    QString text;
    text.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

TEST(HostileTemplates, UnterminatedDelimitersAreCopied)
{
    SiteTest::Engine e;
    for (const QString &piece : {QStringLiteral("{{|"), QStringLiteral("{%"), QStringLiteral("{{ a | b "),
                                 QStringLiteral("{% if x\n"), QStringLiteral("{{\"\\\" ")}) {
        const QString text = repeated(piece, 60000) + QStringLiteral("tail");
        EXPECT_EQ(e.render(text), text) << piece.toStdString();
    }
    EXPECT_TRUE(e.recorder.errors.isEmpty());
}

TEST(HostileTemplates, LongRunsInsideOneMarker)
{
    SiteTest::Engine e;
    const QString spaces(200000, u' ');
    EXPECT_EQ(e.render(QStringLiteral("{{ a") + spaces + QStringLiteral("b }}!")), QStringLiteral("!"));
    EXPECT_EQ(e.recorder.errors, QStringList{QStringLiteral("error 3 1 \"a\" is not a valid variable")});
    e.recorder.errors.clear();
    const QVariantMap vars{{QStringLiteral("a"), QStringLiteral("x")}};
    EXPECT_EQ(e.render(QStringLiteral("{{ a |") + repeated(QStringLiteral(" |"), 100000) + QStringLiteral(" }}"), vars),
              QStringLiteral("x"));
    // Quotes whose closing quote is escaped: each word is found in one pass.
    EXPECT_EQ(e.render(QStringLiteral("{% cycle ") + repeated(QStringLiteral("\"\\\" "), 50000) + QStringLiteral("%}"), vars),
              QStringLiteral("\\\" "));
    EXPECT_TRUE(e.recorder.errors.isEmpty());
}

TEST(HostileTemplates, DeeplyNestedBlocks)
{
    SiteTest::Engine e;
    const int depth = 10000;
    EXPECT_EQ(e.render(repeated(QStringLiteral("{% if true %}{% section s %}"), depth) + QStringLiteral("x")
                       + repeated(QStringLiteral("{% /section %}{% /if %}"), depth)),
              QStringLiteral("x"));
    // Every loop holds the enclosing loop's record, so the innermost one nests as deep.
    const QString loops = e.render(repeated(QStringLiteral("{% for 1 to 1 %}"), depth) + QStringLiteral("{{ currentLoop }}")
                                   + repeated(QStringLiteral("{% /for %}"), depth));
    EXPECT_TRUE(loops.startsWith(QStringLiteral("{\"currentIndex\":\"1\",\"endIndex\":\"1\",\"parentLoop\":{")));
    EXPECT_EQ(loops.count(QStringLiteral("parentLoop")), depth - 1);
    EXPECT_TRUE(e.recorder.errors.isEmpty());
}

TEST(HostileTemplates, HundredThousandUnclosedBlocks)
{
    SiteTest::Engine e;
    const int count = 100000;
    const QVariantMap vars{{QStringLiteral("l"), QVariantList{1}}};
    EXPECT_EQ(e.render(repeated(QStringLiteral("{% for x in l %}"), count) + QStringLiteral("{{ x }}"), vars),
              QStringLiteral("1"));
    ASSERT_EQ(e.recorder.errors.size(), 1);
    EXPECT_TRUE(e.recorder.errors.first().startsWith(
        QStringLiteral("error 6 1 Finished processing template, but 100000 blocks were left open (for, for, ")));
    e.recorder.errors.clear();
    EXPECT_EQ(e.render(repeated(QStringLiteral("{% if missing %}{{ nope }}"), count)), QString());
    ASSERT_EQ(e.recorder.errors.size(), 1);
    EXPECT_TRUE(e.recorder.errors.first().startsWith(QStringLiteral("error 6 1 Finished processing template, but 100000")));
}

TEST(HostileTemplates, LoneSurrogates)
{
    SiteTest::Engine e;
    const QString high(QChar(0xD800));
    const QString low(QChar(0xDC00));
    const QString text = high + QStringLiteral("{{ name }}") + low + QStringLiteral("{{ ") + high + QStringLiteral(" }}{{")
                         + low + QStringLiteral("{% cycle ") + low + high + QStringLiteral(" %}");
    EXPECT_EQ(e.render(text, {{QStringLiteral("name"), QStringLiteral("W")}}),
              high + QStringLiteral("W") + low + QStringLiteral("{{") + low + low + high);
    EXPECT_EQ(e.recorder.errors, QStringList{QStringLiteral("error 3 1 \"") + high + QStringLiteral("\" is not a valid variable")});
}

TEST(HostileTemplates, VeryLongPaths)
{
    SiteTest::Engine e;
    const QString path = QStringLiteral("a") + repeated(QStringLiteral(".a"), 100000);
    EXPECT_EQ(e.render(QStringLiteral("{{ ") + path + QStringLiteral(" }}{% set ") + path + QStringLiteral(" x %}"),
                       {{QStringLiteral("a"), QVariantMap{{QStringLiteral("a"), 1}}}}),
              QString());
    ASSERT_EQ(e.recorder.errors.size(), 1);
    EXPECT_TRUE(e.recorder.errors.first().startsWith(QStringLiteral("error 3 1 \"a.a.a.a")));
}

} // namespace
