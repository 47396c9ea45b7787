// Fenced-code colouring: the language table, aliases and fallback, the colour themes, and the
// patterns run by ICU over block text.
#include "highlight/KPLFencedCodeBlockHighlighterRegexp.h"
#include "highlight/KPLFencedCodeBlockHighlighterRegexpData.h"
#include "highlight/KPLFencedCodeBlockMatcher.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using Regexp = KPLFencedCodeBlockHighlighterRegexp;
using Data = KPLFencedCodeBlockHighlighterRegexpData;

QString keywordPattern(const char *words)
{
    return QStringLiteral("(?<!\\w)(") + QLatin1String(words) + QStringLiteral(")(?!\\w)");
}

TEST(CodeBlockPatterns, TableHasEveryRowAndEveryPatternCompiles)
{
    const QHash<QString, Data::Row> table = Data::langRegexpDicData();
    EXPECT_EQ(table.size(), 88);
    const QString number = QStringLiteral(
        R"((?<!\w)(((0x[0-9a-fA-F]+)|(([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?))[fFlLuU]{0,2})(?!\w))");
    const QString url = QStringLiteral(R"(((https?|mailto|ftp|file)://([-\w\.]+)+(:\d+)?(/([\w/_\.]*(\?\S+)?)?)?))");

    KPLFencedCodeBlockMatcher matcher;
    QSet<QString> keywordLists;
    int withKeywords = 0, withStrings = 0, withComments = 0, withBlockComments = 0;
    for (auto it = table.begin(); it != table.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const Data::Row &row = it.value();
        EXPECT_EQ(row.value("number"), number);
        EXPECT_EQ(row.value("url"), url);
        for (auto p = row.begin(); p != row.end(); ++p) {
            EXPECT_TRUE(Regexp::categories().contains(p.key())) << p.key().toStdString();
            EXPECT_TRUE(matcher.compiles(p.value())) << p.value().toStdString();
        }
        if (row.contains("keyword")) {
            ++withKeywords;
            keywordLists.insert(row.value("keyword"));
            EXPECT_TRUE(row.value("keyword").startsWith(QStringLiteral("(?<!\\w)(")));
            EXPECT_TRUE(row.value("keyword").endsWith(QStringLiteral(")(?!\\w)")));
        }
        withStrings += row.contains("string");
        withComments += row.contains("comment");
        withBlockComments += row.contains("documentation_comment");
        EXPECT_EQ(row.contains("documentation_comment"), row.contains("documentation_comment_keyword"));
    }
    EXPECT_EQ(withKeywords, 82);
    EXPECT_EQ(keywordLists.size(), 80);
    EXPECT_EQ(withStrings, 84);
    EXPECT_EQ(withComments, 79);
    EXPECT_EQ(withBlockComments, 61);
}

TEST(CodeBlockPatterns, RowsOfTheTable)
{
    const QHash<QString, Data::Row> table = Data::langRegexpDicData();
    const Data::Row &templ = table.value("template");
    EXPECT_EQ(templ.size(), 10); // every category
    EXPECT_EQ(templ.value("keyword"),
              keywordPattern("and|or|xor|for|do|while|foreach|as|return|die|exit|if|then|else|elseif|new|"
                             "delete|try|throw|catch|finally|class|function|string|array|object|resource|"
                             "var|bool|boolean|int|integer|float|double|real|string|array|global|const|"
                             "static|public|private|protected|published|extends|switch|true|false|null|"
                             "void|this|self|struct|char|signed|unsigned|short|long|print"));
    EXPECT_EQ(templ.value("string"), QStringLiteral(R"((@?"(?:[^"\\]|\\.)*"))"));
    EXPECT_EQ(templ.value("comment"), QStringLiteral(R"(//[^"\n\r]*(?:"[^"\n\r]*"[^"\n\r]*)*[\r\n])"));
    EXPECT_EQ(templ.value("documentation_comment"), QStringLiteral(R"(/\*(.*?)\*/)"));
    EXPECT_EQ(templ.value("documentation_comment_keyword"), QStringLiteral(R"((/\*|\*/))"));
    EXPECT_EQ(templ.value("attribute"), QStringLiteral(R"((\.[^\d]\w+))"));
    EXPECT_EQ(templ.value("character"), QStringLiteral("('.')"));
    EXPECT_EQ(templ.value("preprocessor"), QStringLiteral(R"((#.*?)[\r\n])"));

    const Data::Row &c = table.value("c");
    EXPECT_EQ(c.value("keyword"),
              keywordPattern("char|double|enum|float|int|long|short|signed|struct|typedef|union|unsigned|"
                             "void|auto|const|extern|register|static|volatile|break|case|continue|default|"
                             "do|else|for|goto|if|return|sizeof|switch|while|asm|asmlinkage|far|huge|"
                             "inline|near|pascal|true|false|NULL|#include|#define|#warning|#error|#ifdef|"
                             "#ifndef|#endif|#else"));
    EXPECT_EQ(c.value("string"), QStringLiteral(R"(("(?:[^"\\]|\\.)*"))"));
    EXPECT_EQ(c.value("comment"), QStringLiteral(R"((\/\/[^"\n\r]*(?:"[^"\n\r]*"[^"\n\r]*)*[\r\n]))"));
    EXPECT_EQ(c.value("documentation_comment"), QStringLiteral(R"(\/\*(.*?)\*\/)"));
    EXPECT_FALSE(c.contains("preprocessor"));
    EXPECT_EQ(table.value("header"), c);

    EXPECT_EQ(table.value("shell").value("keyword"),
              keywordPattern("if|then|elif|else|fi|case|in|;;|esac|while|for|do|done|continue|local|return"));
    EXPECT_EQ(table.value("xml").value("keyword"),
              keywordPattern("CDATA|EMPTY|INCLUDE|IGNORE|NDATA|#IMPLIED|#PCDATA|#REQUIRED"));
    EXPECT_EQ(table.value("xml").value("documentation_comment"), QStringLiteral("<!--(.*?)-->"));
    EXPECT_EQ(table.value("latex").value("keyword"),
              keywordPattern(R"(\\begin\{document\}|\\end\{document\})"));
    EXPECT_EQ(table.value("latex").value("string"), QStringLiteral(R"((\$(?:[^"\\]|\\.)*\$))"));
    EXPECT_EQ(table.value("pdf").value("keyword"),
              keywordPattern("endobj|endstream|f|false|n|null|obj|R|startxref|stream|trailer|true|xref"));
    EXPECT_EQ(table.value("javascript").value("string"),
              QStringLiteral(R"((["|']{1}(?:[^["|']\\]|\\.)*["|']{1}))"));
    EXPECT_EQ(table.value("lua").value("documentation_comment_keyword"), QStringLiteral(R"((--\[\[|]]))"));
    EXPECT_EQ(table.value("swift copy"), table.value("swift"));

    EXPECT_EQ(QSet<QString>(table.value("none").keyBegin(), table.value("none").keyEnd()),
              (QSet<QString>{"number", "url"}));
    EXPECT_EQ(QSet<QString>(table.value("standard").keyBegin(), table.value("standard").keyEnd()),
              (QSet<QString>{"number", "string", "url"}));
}

TEST(CodeBlockPatterns, LanguageNamesAliasesAndFallback)
{
    const struct {
        const char *name;
        const char *row;
    } cases[] = {
        {"py", "python"},   {"PY", "python"},        {"Python", "python"}, {"gyp", "python"},
        {"python3", "template"}, {"c++", "template"}, {"", "template"},    {"plist", "xml"},
        {"vbnet", "vb"},    {"VBS", "vb"},           {"js", "javascript"}, {"TypeScript", "javascript"},
        {"dart", "javascript"}, {"rb", "ruby"},      {"irb", "ruby"},      {"pl", "perl"},
        {"php5", "php"},    {"atom", "xml"},         {"xhtml", "html"},    {"as", "actionscript3"},
        {"as2", "actionscript"}, {"aspnet", "aspdotnet-cs"}, {"h", "c"},  {"C", "c"},
        {"mm", "objectivec"}, {"Obj-C", "objectivec"}, {"c#", "csharp"},   {"F#", "fsharp"},
        {"golang", "go"},   {"cpp", "cpp"},          {"Swift Copy", "swift copy"}, {"none", "none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Regexp::langRegexpDicByLangName(QString::fromUtf8(c.name)), Data::row(QString::fromLatin1(c.row)));
    }
    // The table's own plist row is never reached: the alias wins.
    EXPECT_NE(Data::row("plist"), Data::row("xml"));
    EXPECT_EQ(Regexp::dicNotNilStringWithKey("preprocessor", Data::row("c")), QString());
}

TEST(CodeBlockPatterns, PatternListsAreOrderedAndCachedByTheNameAsAsked)
{
    Regexp regexp;
    const Regexp::PatternList python = regexp.highlightRegexpByLang("Python");
    ASSERT_EQ(python.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(python[i].first, Regexp::categories()[i]);
    EXPECT_EQ(Regexp::categories(),
              (QStringList{"keyword", "url", "attribute", "number", "character", "string", "comment",
                           "documentation_comment", "documentation_comment_keyword", "preprocessor"}));
    EXPECT_TRUE(python[2].second.isEmpty()); // python has no attribute pattern
    EXPECT_FALSE(python[6].second.isEmpty());

    EXPECT_EQ(regexp.highlightRegexpByLang("py"), python);
    EXPECT_EQ(regexp.highlightRegexDic().size(), 2);
    EXPECT_TRUE(regexp.highlightRegexDic().contains("Python"));
    EXPECT_TRUE(regexp.highlightRegexDic().contains("py"));
    // A cached list is served as stored.
    QHash<QString, Regexp::PatternList> cache;
    cache.insert("x", {{"keyword", "x"}});
    regexp.setHighlightRegexDic(cache);
    EXPECT_EQ(regexp.highlightRegexpByLang("x"), (Regexp::PatternList{{"keyword", "x"}}));
}

TEST(CodeBlockPatterns, LightAndDarkThemes)
{
    const QHash<QString, QColor> light = Regexp::highlightTheme(1);
    const QHash<QString, QColor> dark = Regexp::highlightTheme(2);
    EXPECT_EQ(light.size(), 10);
    EXPECT_EQ(dark.size(), 10);
    EXPECT_EQ(light.value("keyword"), QColor(188, 49, 156));
    EXPECT_EQ(dark.value("keyword"), QColor(195, 55, 149));
    EXPECT_EQ(light.value("string"), QColor(211, 45, 38));
    EXPECT_EQ(dark.value("comment"), QColor(72, 190, 102));
    EXPECT_EQ(light.value("preprocessor"), QColor(120, 72, 48));
    EXPECT_EQ(dark.value("attribute"), QColor(103, 135, 142));
    EXPECT_EQ(light.value("documentation_comment_keyword"), light.value("comment"));
}

// Paints the matches in order and returns the text with every painted UTF-16 unit replaced by
// the digit of the category that ends up on top: 0 keyword, 1 url, 2 attribute, 3 number,
// 4 character, 5 string, 6 comment, 7 documentation comment, 8 its delimiters, 9 preprocessor.
std::string paint(const QString &lang, const QString &text)
{
    Regexp regexp;
    KPLFencedCodeBlockMatcher matcher;
    std::string out = text.toStdString();
    for (const auto &m : matcher.matches(regexp.highlightRegexpByLang(lang), text, 0, text.size())) {
        for (qsizetype i = m.start; i < m.end; ++i)
            out[size_t(i)] = char('0' + m.pairIndex);
    }
    return out;
}

TEST(CodeBlockPatterns, BlocksPaintLaterCategoriesOverEarlierOnes)
{
    const struct {
        const char *lang;
        const char *text;
        const char *painted;
    } cases[] = {
        // A number sign starts a line comment in python, up to and including the line break;
        // there are no block comments.
        {"python", "x = 1 # if \"s\"\n/* a */ if\n",
                   "x = 3 666666666/* a */ 00\n"},
        // A line comment paints over the string and keyword painted before it; a keyword inside a
        // string takes the string colour.
        {"c", "int a = \"if\"; // return \"x\"\n",
              "000 a = 5555; 66666666666666"},
        // Block comments span lines; their delimiters paint last.
        {"c", "/* int\n 2 */ if\n",
              "887777777788 00\n"},
        {"objc", "#import <A.h>\n@\"s\" 'c' 0x1Fu x.yz\n",
                 "999999999999995555 444 33333 x222\n"},
        {"shell", "case x in a) ;; esac\n",
                  "0000 x 00 a) 00 0000\n"},
        {"html", "<!-- hi --> <b>\n",
                 "88887777888 <b>\n"},
        // An unknown language takes the fallback row.
        {"unknownlang", "return 1.5e3 \"a\\\"b\" c++\n",
                        "000000 33333 555555 c++\n"},
        {"sql", "SELECT 1 -- note\n",
                "000000 3 66666666"},
        // In a language with "//" comments the comment paints over a URL from its slashes on.
        {"python", "see http://example.com:80/a?b=1 x\n",
                   "see 111111111111111111133111113 x\n"},
        {"go", "see http://example.com x\n",
               "see 111116666666666666666"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lang) + ": " + c.text);
        EXPECT_EQ(paint(QString::fromUtf8(c.lang), QString::fromUtf8(c.text)), c.painted);
    }
}

TEST(CodeBlockPatterns, MatchesStayInTheBlockAndCountUtf16Units)
{
    // The fence line before the body is outside the searched range; lookbehind does not see
    // across the start of the range, and positions count UTF-16 units (the emoji takes two).
    const QString text = QStringLiteral("```c\nif \U0001F600 while\n```");
    const qsizetype bodyStart = text.indexOf('\n');
    Regexp regexp;
    KPLFencedCodeBlockMatcher matcher;
    const auto found = matcher.matches(regexp.highlightRegexpByLang("c"), text, bodyStart, text.size() - 3);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].category, QStringLiteral("keyword"));
    EXPECT_EQ(found[0].start, 5);
    EXPECT_EQ(found[1].start, 11);
    EXPECT_EQ(text.mid(found[1].start, found[1].end - found[1].start), QStringLiteral("while"));
    EXPECT_EQ(found[1].pairIndex, 0);

    // A pattern that does not compile paints nothing; the others still do.
    const Regexp::PatternList broken = {{"keyword", "(unclosed"}, {"number", "[0-9]+"}};
    const auto some = matcher.matches(broken, QStringLiteral("a 12"), 0, 4);
    ASSERT_EQ(some.size(), 1);
    EXPECT_EQ(some[0].pairIndex, 1);
    EXPECT_FALSE(matcher.compiles("(unclosed"));
    EXPECT_TRUE(matcher.matches(broken, QStringLiteral("a 12"), 3, 1).isEmpty());
}

TEST(CodeBlockPatterns, RunawayNumberSearchStopsAndOtherCategoriesStillPaint)
{
    // Thousands of digits followed by a letter make the number pattern backtrack for minutes;
    // the search is cut short and the block's other categories are painted all the same.
    const QString text = QStringLiteral("if ") + QString(60000, '1') + QStringLiteral("a while\n");
    Regexp regexp;
    KPLFencedCodeBlockMatcher matcher;
    const auto found = matcher.matches(regexp.highlightRegexpByLang("c"), text, 0, text.size());
    QStringList keywords;
    for (const auto &m : found) {
        if (m.category == QLatin1String("keyword"))
            keywords << text.mid(m.start, m.end - m.start);
    }
    EXPECT_EQ(keywords, (QStringList{"if", "while"}));
}

} // namespace
