#include "core/StringExt.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(StringBase64, BreaksLinesAfter64CharactersWithCrLf)
{
    EXPECT_EQ(StringExt::stringByBase64EncodeString(u("")), u(""));
    EXPECT_EQ(StringExt::stringByBase64EncodeString(u("hello")), u("aGVsbG8="));
    EXPECT_EQ(StringExt::stringByBase64EncodeString(u("é")), u("w6k="));

    // 48 bytes fill exactly one line: no line end after it.
    const QString one = StringExt::stringByBase64EncodeString(QString(48, u'a'));
    EXPECT_EQ(one.size(), 64);
    EXPECT_FALSE(one.contains(u'\r'));

    // 100 bytes give 136 characters: 64, CR LF, 64, CR LF, 8.
    const QString three = StringExt::stringByBase64EncodeString(QString(100, u'a'));
    const QStringList lines = three.split(u("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 64);
    EXPECT_EQ(lines[1].size(), 64);
    EXPECT_EQ(lines[2].size(), 8);
    EXPECT_EQ(QByteArray::fromBase64(lines.join(QString()).toLatin1()), QByteArray(100, 'a'));
    EXPECT_FALSE(three.contains(QRegularExpression(u("[^\r]\n"))));
}

TEST(StringMD5, HashesUtf8UpToFirstZeroByteInUpperCaseHex)
{
    struct Case { QString text; const char *md5; } cases[] = {
        {u("abc"), "900150983CD24FB0D6963F7D28E17F72"},
        {u(""), "D41D8CD98F00B204E9800998ECF8427E"},
        {QString::fromUtf8("abc\0def", 7), "900150983CD24FB0D6963F7D28E17F72"},
        {QString::fromUtf8("\0abc", 4), "D41D8CD98F00B204E9800998ECF8427E"},
        {u("é"), "66DDCD97CFDEABB2F6FB8A999B4BC76F"}, // MD5 of C3 A9
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StringExt::MD5Hash(c.text), QString::fromLatin1(c.md5)) << c.text.toStdString();
    }
}

TEST(StringMIMEType, LooksUpTheExtensionInTheMimeDatabase)
{
    struct Case { const char *ext; const char *mime; } cases[] = {
        {"png", "image/png"}, {"jpg", "image/jpeg"}, {"JPEG", "image/jpeg"}, {"gif", "image/gif"},
        {"html", "text/html"}, {"md", "text/markdown"}, {"pdf", "application/pdf"},
        {"", ""}, {"no-such-extension", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StringExt::theMIMETypeByPathExtension(u(c.ext)), u(c.mime)) << c.ext;
    }
}

TEST(StringHMAC, SignsAsciiAndRefusesOtherText)
{
    // RFC 2202, test case 2.
    EXPECT_EQ(StringExt::hashHMACSHA1BySecretKey(u("what do ya want for nothing?"), u("Jefe")),
              u("7/zfauXrL6LSdBbV8YTfnCWafHk="));
    EXPECT_EQ(StringExt::hashHMACSHA1BySecretKey(u("text"), u("")).size(), 28);
    EXPECT_TRUE(StringExt::hashHMACSHA1BySecretKey(u("café"), u("key")).isEmpty());
    EXPECT_TRUE(StringExt::hashHMACSHA1BySecretKey(u("text"), u("clé")).isEmpty());
}

TEST(StringUUID, IsUpperCaseWithHyphensAndNew)
{
    const QString a = StringExt::makeUUIDString();
    EXPECT_TRUE(QRegularExpression(u("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"))
                    .match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, StringExt::makeUUIDString());
}

TEST(StringHTMLTags, RemovesTagsUntilNoneIsLeft)
{
    struct Case { const char *in; const char *out; } cases[] = {
        {"a<b>c</b>d", "acd"},
        {"<<a>b>", "b>"},          // "[^>]" takes the second "<" too
        {"x<<<a>>>y", "x>>y"},
        {"a <> b", "a <> b"},      // "<>" has no content
        {"1 < 2 and 3 > 2", "1  2"},
        {"<unclosed", "<unclosed"},
        {"<p\nclass=x>t</p>", "t"},
        {"<a<b>c>", "c>"},          // the first "<" opens the tag the first ">" closes
        {"<<>", ""},
        {"a<b>c<<d>e>f", "ace>f"},
        {"<><b>>x", "<>>x"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StringExt::stringByRemoveAllHTMLTags(u(c.in)), u(c.out)) << c.in;
        EXPECT_EQ(StringExt::stringByStrippingHTML(u(c.in)), u(c.out)) << c.in;
    }
}

TEST(StringSlug, TransliteratesStripsAndJoinsWithHyphens)
{
    struct Case { const char *in; qsizetype max; const char *out; } cases[] = {
        {"Héllo  Wörld!", 100, "Hello--World"},
        {"  Ça va? 2024 \n", 100, "Ca-va-2024"},
        {"Straße über Öl", 100, "Straße-uber-Ol"},
        {"中文标题", 100, "zhong-wen-biao-ti"},
        {"Ελληνικά", 100, "Ellenika"},
        {"a\tb\u3000c", 100, "a-b-c"},
        {"Hello World", 5, "Hello"},
        {"Hello World", 7, "Hello-W"},
        {"!!!", 100, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StringExt::stringByReturnURLStyleStringWithMaxLength(u(c.in), c.max), u(c.out)) << c.in;
    }
}

TEST(StringTitleMark, DropsLeadingHashesAndOneSpace)
{
    struct Case { const char *in; const char *out; } cases[] = {
        {"## Title", "Title"}, {"##Title", "Title"}, {"###", ""}, {"Title #", "Title #"},
        {"#  Two", " Two"}, {"", ""}, {" # x", " # x"},
        // a closed heading loses its closing sequence; a "#" that ends a word stays
        {"# Release Notes #", "Release Notes"}, {"## Notes ###  ", "Notes"}, {"#\tTabs\t#", "\tTabs"},
        {"# #", ""}, {"# C#", "C#"}, {"# Title#", "Title#"}, {"# Learn C# ##", "Learn C#"},
        {"# a # b", "a # b"}, {"# a \\#", "a \\#"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StringExt::documentTitleRemoveMark(u(c.in)), u(c.out)) << c.in;
    }
}

TEST(StringCharacterReferences, NumericAndNamedReferencesAreDecodedUnknownOnesStay)
{
    struct Case { const char *in; const char *out; } cases[] = {
        {"Branching &amp; Merging", "Branching & Merging"}, {"&#38;&#x26;&#X26;", "&&&"},
        {"&lt;b&gt; &quot;q&quot; &apos;", "<b> \"q\" '"}, {"&copy; &eacute;", "\u00A9 \u00E9"},
        {"&bogus; & &amp", "&bogus; & &amp"}, {"&#0; &#xD800;", "\uFFFD \uFFFD"}, {"plain", "plain"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StringExt::stringByDecodingCharacterReferences(u(c.in)), u(c.out)) << c.in;
    }
}

TEST(StringURLEncode, KeepsOnlyTheUrlPathAllowedSet)
{
    struct Case { const char *in; const char *out; } cases[] = {
        {"!$&'()*+,-./:=@_~azAZ09", "!$&'()*+,-./:=@_~azAZ09"},
        {"a b", "a%20b"},
        {"?#;%[]", "%3F%23%3B%25%5B%5D"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"é/中", "%C3%A9/%E4%B8%AD"},
        {"😀", "%F0%9F%98%80"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StringExt::stringByURLEncodedString(u(c.in)), u(c.out)) << c.in;
    }
}

TEST(StringTrim, RemovesWhitespaceAndNewlinesAtBothEnds)
{
    EXPECT_EQ(StringExt::stringByTrimmingEmptyCharacters(u(" \t\r\n\u00a0x y\u2028\u3000 ")), u("x y"));
    EXPECT_EQ(StringExt::stringByTrimmingEmptyCharacters(u(" \n ")), u(""));
}

TEST(StringLineLookups, FindLineStartsEndsAndIndentation)
{
    //                  0123 4 567 8901
    const QString text = u("ab\n\t c\r\n  d");
    struct Case { qsizetype location; qsizetype before; qsizetype after; qsizetype indent; } cases[] = {
        {0, -1, 2, 0},
        {2, -1, 6, 0},   // the newline at the location itself is not examined by "after"
        {3, 2, 6, 3},
        {5, 2, 6, 5},
        {6, 2, 7, 5},    // indentation stops at the location
        {7, 6, 11, 7},
        {8, 7, 11, 8},
        {10, 7, 11, 10}, // last index
        {11, 7, 11, 10},
        {12, 7, 11, 10}, // past the end
        {100, 7, 11, 10},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StringExt::locationOfFirstNewlineBefore(text, c.location), c.before) << c.location;
        EXPECT_EQ(StringExt::locationOfFirstNewlineAfter(text, c.location), c.after) << c.location;
        EXPECT_EQ(StringExt::locationOfFirstNonWhitespaceCharacterInLineBefore(text, c.location), c.indent)
            << c.location;
    }
    EXPECT_EQ(StringExt::locationOfFirstNewlineAfter(u("x\u2028y\u0085"), 0), 1);
    EXPECT_EQ(StringExt::locationOfFirstNewlineBefore(u("x\u2029y"), 3), 1);
    EXPECT_EQ(StringExt::locationOfFirstNewlineBefore(QString(), 0), -1);
    EXPECT_EQ(StringExt::locationOfFirstNewlineAfter(QString(), 0), 0);
}

TEST(StringFileHead, ReadsLinesUpToTheLimitsAndCountsUndecodableLines)
{
    const QString path = VornTest::homePath() + u("/head.md");
    ASSERT_TRUE(VornTest::writeFile(path, QByteArray("# Title\r\nline two\n\xff\xfe bad\nline four\nfive")));

    struct Case { int maxLine; qsizetype length; const char *out; } cases[] = {
        {1, 1000, "# Title"},                                       // first paragraph, no terminator
        {2, 1000, "# Title\r\nline two\n"},
        {3, 1000, "# Title\r\nline two\n"},                         // the undecodable line counts
        {4, 1000, "# Title\r\nline two\nline four\n"},
        {100, 1000, "# Title\r\nline two\nline four\nfive"},        // end of file
        {100, 9, "# Title\r\nline two\n"},                          // longer than the limit: stop
        {100, 8, "# Title\r\n"},
    };
    for (const Case &c : cases) {
        const std::optional<QString> head = StringExt::readFileContentWithPath(path, c.maxLine, c.length);
        ASSERT_TRUE(head.has_value());
        EXPECT_EQ(*head, u(c.out)) << c.maxLine << " " << c.length;
    }

    EXPECT_FALSE(StringExt::readFileContentWithPath(path + u(".missing"), 10, 100).has_value());
    const QString empty = VornTest::homePath() + u("/empty.md");
    ASSERT_TRUE(VornTest::writeFile(empty, QByteArray()));
    EXPECT_EQ(StringExt::readFileContentWithPath(empty, 10, 100), std::optional<QString>(QString()));
}

TEST(StringFileHead, FirstLineLongerThanAChunk)
{
    const QString path = VornTest::homePath() + u("/long.md");
    const QByteArray first(3000, 'x');
    ASSERT_TRUE(VornTest::writeFile(path, first + "\nsecond\n"));
    EXPECT_EQ(StringExt::readFileContentWithPath(path, 1, 10), QString::fromLatin1(first));
    EXPECT_EQ(StringExt::readFileContentWithPath(path, 2, 5000), QString::fromLatin1(first + "\nsecond\n"));
}

TEST(StringWordCount, CountsWordsOfLatinAccentedAndCjkText)
{
    struct Case { const char *text; qsizetype words; } cases[] = {
        {"", 0},
        {"Hello, world!", 2},
        {"Héllo wörld — ça va?", 4},
        {"It's 42 cats.", 3},
        {"我喜欢吃苹果", 4},        // 我 / 喜欢 / 吃 / 苹果
        {"東京は日本の首都です", 6}, // 東京 / は / 日本 / の / 首都 / です
        {"Vorn 编辑器", 3},      // Vorn / 编辑 / 器
        {"  \n\t ...  ", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StringExt::countWordByStringTokenizer(u(c.text)), c.words) << c.text;
    }
}

TEST(StringAppendToFile, AppendsEncodedTextAndRefusesWhatCannotBeStored)
{
    const QString path = VornTest::homePath() + u("/log.txt");
    EXPECT_TRUE(StringExt::appendStringToFile(u("héllo\n"), path, "UTF-8"));
    EXPECT_TRUE(StringExt::appendStringToFile(u("wörld"), path, "ISO-8859-1"));
    EXPECT_EQ(VornTest::readFile(path), QByteArray("h\xc3\xa9llo\nw\xf6rld"));

    // Latin-1 cannot hold CJK: nothing is appended and the caller learns it.
    EXPECT_FALSE(StringExt::appendStringToFile(u("中文"), path, "ISO-8859-1"));
    EXPECT_FALSE(StringExt::appendStringToFile(u("x"), path, "no-such-charset"));
    EXPECT_EQ(VornTest::readFile(path), QByteArray("h\xc3\xa9llo\nw\xf6rld"));

    EXPECT_FALSE(StringExt::appendStringToFile(u("x"), VornTest::homePath() + u("/no/such/folder/f"), "UTF-8"));
}

TEST(StringWordCount, SlugsAndCountsAgreeAcrossThreads)
{
    const QString text = u("Héllo wörld, 我喜欢吃苹果. ") .repeated(50);
    const qsizetype words = StringExt::countWordByStringTokenizer(text);
    const QString slug = StringExt::stringByReturnURLStyleStringWithMaxLength(text, 1000);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                if (StringExt::countWordByStringTokenizer(text) != words
                    || StringExt::stringByReturnURLStyleStringWithMaxLength(text, 1000) != slug) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(words, 50 * 6);
    EXPECT_EQ(mismatches.load(), 0);
}
