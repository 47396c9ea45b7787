#include "core/KPLUtilities.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(KPLUtilitiesDocumentExt, ListsThirteenExtensionsInOrder)
{
    EXPECT_EQ(KPLUtilities::supportedDocumentExt(),
              (QStringList{"md", "markdown", "txt", "text", "mdown", "mkd", "rmd", "mkdn", "mdwn", "mdtxt", "mdtext",
                           "taskpaper", "fountain"}));
}

TEST(KPLUtilitiesSubItem, IsBelowTheFolderButNotTheFolderItself)
{
    struct Case { const char *path; const char *in; bool sub; } cases[] = {
        {"/a/b/c", "/a/b", true},
        {"/a/b/c/d.md", "/a/b/", true},
        {"/a/bc", "/a/b", false},
        {"/a/b", "/a/b", false},
        {"/a/b/", "/a/b", true}, // a path (not a URL) keeps its trailing slash
        {"/a", "/a/b", false},
        {"", "/a", false},
        {"/a/b", "", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KPLUtilities::isSubItemWithPath(u(c.path), u(c.in)), c.sub) << c.path << " in " << c.in;
    }

    EXPECT_TRUE(KPLUtilities::isSubItemWithURL(QUrl::fromLocalFile("/a/b/c"), QUrl::fromLocalFile("/a/b")));
    EXPECT_TRUE(KPLUtilities::isSubItemWithURL(QUrl::fromLocalFile("/a/b/c"), QUrl::fromLocalFile("/a/b/")));
    EXPECT_FALSE(KPLUtilities::isSubItemWithURL(QUrl::fromLocalFile("/a/b/"), QUrl::fromLocalFile("/a/b")));
    EXPECT_FALSE(KPLUtilities::isSubItemWithURL(QUrl::fromLocalFile("/a/bc"), QUrl::fromLocalFile("/a/b")));
    EXPECT_TRUE(KPLUtilities::isSubItemWithURL(QUrl::fromLocalFile(u("/é d/x")), QUrl(u("file:///%C3%A9%20d"))));
    EXPECT_FALSE(KPLUtilities::isSubItemWithURL(QUrl(), QUrl::fromLocalFile("/a")));
    EXPECT_FALSE(KPLUtilities::isSubItemWithURL(QUrl::fromLocalFile("/a/b"), QUrl()));
}

TEST(KPLUtilitiesQueryString, KeepsDecodablePairsAndSkipsTheRest)
{
    struct Case { const char *query; QVariantMap expected; } cases[] = {
        {"a=1&b=%20&c&d=1=2", {{"a", "1"}, {"b", " "}}},
        {"k=1&k=2", {{"k", "2"}}},
        {"x=%zz&y=%E9&z=%C3%A9&w=%2", {{"z", u("é")}}},
        {"q=a+b&%6B%65%79=v", {{"q", "a+b"}, {"key", "v"}}},
        {"", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KPLUtilities::parametersFromQueryString(u(c.query)), c.expected) << c.query;
    }
}

TEST(KPLUtilitiesSearchSnippet, CutsPiecesAroundEachOccurrence)
{
    const QString two = u("aaaaaaKEY") + QString(20, u'b') + u("KEY") + QString(20, u'c');
    struct Case { QString content; const char *search; qsizetype max; QString snippet; } cases[] = {
        // Occurrence at 2: the piece starts at it, no "...".
        {u("abKEYcdefghijklmnopqrstuvwxyz"), "key", 0, u("KEYcdefghijkl")},
        // At 5, still no prefix; at 6, five characters earlier with "...".
        {u("abcdeKEYfghijklmnopqrstuvwxyz"), "key", 0, u("KEYfghijklmno")},
        {u("abcdefKEYghijklmnopqrstuvwxyz"), "key", 0, u("...bcdefKEYghijk")},
        // Among the last 10 characters: the piece runs to the end.
        {u("abcdefghijklmnopqrstuvwxyzKEYab"), "key", 0, u("...vwxyzKEYab")},
        // Two occurrences; the maximum only limits the text appended after the last piece.
        {two, "KEY", 10, u("...aaaaaKEYbbbbb...bbbbbKEYccccc")},
        {two, "KEY", 40, u("...aaaaaKEYbbbbb...bbbbbKEYccccccccccccc")},
        {two, "KEY", 1000, u("...aaaaaKEYbbbbb...bbbbbKEYcccccccccccccccccccc")},
        // Ten characters or fewer: to the end; line feeds become spaces.
        {u("ab\nKEY\ncd"), "key", 0, u("KEY cd")},
        // Occurrences do not overlap.
        {u("aaaa"), "aa", 0, u("aaaaaa")},
        // Search text taken literally.
        {u("a.c abc"), ".", 0, u(".c abc")},
        {u("abc"), "", 100, QString()},
        {u(""), "x", 100, QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KPLUtilities::searchContentWithString(c.content, u(c.search), c.max), c.snippet)
            << c.content.toStdString() << " / " << c.search << " / " << c.max;
    }
}

TEST(KPLUtilitiesSearchSnippet, WithoutOccurrenceGivesTheFirst300Characters)
{
    QString content;
    for (int i = 0; i < 40; ++i) {
        content += u("line ") + QString::number(i % 10) + u("..\n"); // 10 characters a line
    }
    QString expected = content.left(300);
    expected.replace(u'\n', u' ');
    EXPECT_EQ(KPLUtilities::searchContentWithString(content, u("absent"), 100), expected);
    EXPECT_EQ(KPLUtilities::searchContentWithString(content, u("absent"), 300), expected);
    // A larger maximum extends the beginning, without repeating it.
    QString longer = content.left(350);
    longer.replace(u'\n', u' ');
    EXPECT_EQ(KPLUtilities::searchContentWithString(content, u("absent"), 350), longer);
    EXPECT_EQ(KPLUtilities::searchContentWithString(u("short\ntext"), u("absent"), 100), u("short text"));
}

TEST(KPLUtilitiesLineColor, ShiftsLightColoursDownAndDarkOnesUp)
{
    struct Case { QColor in; qreal amount; double r, g, b; } cases[] = {
        {QColor(), 0.1, 1, 1, 1},
        {QColor::fromRgbF(0, 0, 0), 0.1, 0.19, 0.19, 0.19},       // exact zeros count as 0.09
        {QColor::fromRgbF(1, 1, 1), 0.1, 0.9, 0.9, 0.9},
        {QColor::fromRgbF(0.6, 0, 1.0), 0.05, 0.55, 0.04, 0.95},  // red above 0.5 decides: darker
        {QColor::fromRgbF(0.2, 0.98, 0), 0.05, 0.25, 0.97, 0.14}, // above 1 becomes 0.97
        {QColor::fromRgbF(0.6, 0.02, 0.3), 0.1, 0.5, 0, 0.2},     // never below 0
        {QColor::fromRgbF(0.4, 0.4, 0.4, 0.3), 0.1, 0.5, 0.5, 0.5},     // alpha becomes 1
        {QColor::fromHsvF(0, 0, 1), 0.1, 0.9, 0.9, 0.9},          // any colour model
    };
    for (const Case &c : cases) {
        const QColor out = KPLUtilities::currentLineBackgroundColorByColor(c.in, c.amount);
        EXPECT_NEAR(out.redF(), c.r, 1e-3) << c.in.name().toStdString();
        EXPECT_NEAR(out.greenF(), c.g, 1e-3) << c.in.name().toStdString();
        EXPECT_NEAR(out.blueF(), c.b, 1e-3) << c.in.name().toStdString();
        EXPECT_EQ(out.alphaF(), 1.0f);
        EXPECT_EQ(out.spec(), QColor::Rgb);
    }
}
