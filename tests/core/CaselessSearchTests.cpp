#include "core/CaselessSearch.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Range = CaselessSearch::Range;
using Accents = CaselessSearch::Accents;

QString hits(const QList<Range> &ranges)
{
    QStringList parts;
    for (const Range &r : ranges) {
        parts << QStringLiteral("%1+%2").arg(r.location).arg(r.length);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

TEST(CaselessSearch, FindsCanonicallyEqualTextWhateverItsCaseAndOnlyWholeCharacters)
{
    const QString zalgo = QStringLiteral("a") + QString(100, QChar(0x0301)) + QStringLiteral("b");
    const struct {
        const char *name;
        QString text;
        QString key;
        QString expected;
    } cases[] = {
        {"ASCII ignores case", "Hello World, WORLD", "world", "6+5 13+5"},
        {"hits do not overlap", "aaaaa", "aa", "0+2 2+2"},
        {"ASCII text never holds a non-ASCII key", "cafe", QString::fromUtf8("é"), ""},
        {"precomposed key finds decomposed text", QString::fromUtf8("CAFE\u0301!"), QString::fromUtf8("café"), "0+5"},
        {"decomposed key finds precomposed text", QString::fromUtf8("un café"), QString::fromUtf8("CAFE\u0301"), "3+4"},
        {"upper-case accented letter", QString::fromUtf8("résumé"), QString::fromUtf8("É"), "1+1 5+1"},
        {"a plain letter is not its accented form", QString::fromUtf8("café"), "cafe", ""},
        {"a plain letter never matches a base followed by its accent", QString::fromUtf8("cafe\u0301"), "cafe", ""},
        {"the plain letter after an accented one", QString::fromUtf8("e\u0301e"), "e", "2+1"},
        {"sharp s equals ss", QString::fromUtf8("Straße"), "STRASSE", "0+6"},
        {"half of a sharp s is no hit", QString::fromUtf8("straße"), "s", "0+1"},
        {"a whole sharp s is", QString::fromUtf8("aßb"), "SS", "1+1"},
        {"supplementary letters fold too", QString::fromUtf8("x\U00010400y"), QString::fromUtf8("\U00010428"),
         "1+2"},
        {"surrogate pairs stay whole", QString::fromUtf8("\U0001D400-\U0001D400"), QString::fromUtf8("\U0001D400"),
         "0+2 3+2"},
        {"an unpaired surrogate is a character of its own", QString(QChar(0xD800)) + "x", "X", "1+1"},
        {"a spacing mark ends no hit", QString::fromUtf8("\u0915\u093E \u0915"), QString::fromUtf8("\u0915"), "3+1"},
        {"width variants stay apart", QString::fromUtf8("\uFF21"), "a", ""},
        {"a character with a hundred marks", zalgo, "B", "101+1"},
        {"a base with many marks is no plain base", zalgo, "a", ""},
        {"an empty key finds nothing", "abc", "", ""},
        {"star and question mark are literal", "a*b?c", "*B?", "1+3"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hits(CaselessSearch::findAll(c.text, c.key)), c.expected) << c.name;
        EXPECT_EQ(CaselessSearch::contains(c.text, c.key), !c.expected.isEmpty()) << c.name;
    }
}

TEST(CaselessSearch, IgnoringAccentsDropsMarksOnBothSides)
{
    const struct {
        QString text;
        QString key;
        bool found;
    } cases[] = {
        {QString::fromUtf8("Café crème"), "CAFE CREME", true},
        {QString::fromUtf8("cafe\u0301"), QString::fromUtf8("CAFÉ"), true},
        {"resume", QString::fromUtf8("résumé"), true},
        {QString::fromUtf8("Straße"), "strasse", true},
        {"abc", QString::fromUtf8("\u0301"), false}, // a key of marks only is empty
        {"a*c", "a?c", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CaselessSearch::contains(c.text, c.key, Accents::Ignored), c.found) << qPrintable(c.text) << " / " << qPrintable(c.key);
    }
    // A key folded one way never matches a text folded the other way.
    const CaselessSearch::Text text(QStringLiteral("abc"), Accents::Ignored);
    EXPECT_FALSE(text.contains(CaselessSearch::Key(QStringLiteral("b"), Accents::Significant)));
    EXPECT_TRUE(text.contains(CaselessSearch::Key(QStringLiteral("B"), Accents::Ignored)));
}

TEST(CaselessSearch, OneFoldedTextServesManyKeysAndALimit)
{
    const CaselessSearch::Text text(QString::fromUtf8("Ünïcode ÜNÏCODE ünïcode"));
    EXPECT_EQ(hits(text.findAll(CaselessSearch::Key(QString::fromUtf8("üNÏ")))), "0+3 8+3 16+3");
    EXPECT_EQ(hits(text.findAll(CaselessSearch::Key(QString::fromUtf8("ÜNÏ")), 2)), "0+3 8+3");
    EXPECT_EQ(CaselessSearch::fold(QString::fromUtf8("\u01C4 ß É")), QString::fromUtf8("\u01C6 ss e\u0301"));
}
