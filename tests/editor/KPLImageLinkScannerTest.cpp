// The image links the editor shows inline are found exactly where the regular expression
// "!\[(.*?)\]\((.*?)\)" (ICU, "." stopping at line breaks) finds them.
#include "editor/KPLImageLinkScanner.h"
#include "editor/KPLTextPattern.h"

#include <gtest/gtest.h>

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace {

// Every link as "start altStart altEnd targetStart targetEnd end", walked as the editor walks them.
QList<QList<int>> scannerLinks(const QString &text)
{
    QList<QList<int>> links;
    for (int from = 0; from < text.size();) {
        const KPLImageLinkScanner::Link link = KPLImageLinkScanner::next(text, from);
        if (!link.found) {
            break;
        }
        links.append({link.start, link.altStart, link.altEnd, link.targetStart, link.targetEnd, link.end});
        from = link.end;
    }
    return links;
}

QList<QList<int>> expressionLinks(const QString &text)
{
    const KPLTextPattern &pattern = KPLTextPattern::shared(QStringLiteral("!\\[(.*?)\\]\\((.*?)\\)"));
    QList<QList<int>> links;
    for (int from = 0; from < text.size();) {
        const KPLTextPattern::Match match = pattern.firstMatch(text, from, int(text.size()));
        if (!match.found) {
            break;
        }
        links.append({match.start(0), match.start(1), match.end(1), match.start(2), match.end(2), match.end(0)});
        from = std::max(match.end(), match.start() + 1);
    }
    return links;
}

TEST(KPLImageLinkScanner, FindsLinksAsTheExpressionDoes)
{
    const QList<QPair<QString, QList<QList<int>>>> cases = {
        {QStringLiteral("![a](b.png)"), {{0, 2, 3, 5, 10, 11}}},
        {QStringLiteral("x ![](p) y"), {{2, 4, 4, 6, 7, 8}}},
        {QStringLiteral("![]()"), {{0, 2, 2, 4, 4, 5}}},
        // The alternative text ends at the first "](", the target at the first ")".
        {QStringLiteral("![a](b)(c)](d)"), {{0, 2, 3, 5, 6, 7}}},
        {QStringLiteral("![]](x)"), {{0, 2, 3, 5, 6, 7}}},
        {QStringLiteral("![a[b]](c(d)e)"), {{0, 2, 6, 8, 11, 12}}},
        // Nothing crosses a line break of any kind.
        {QStringLiteral("![a\n](b)"), {}},
        {QStringLiteral("![a](b\r)"), {}},
        {QStringView(u"![a](b\u2028)").toString(), {}},
        {QStringView(u"![a\u0085b](c)").toString(), {}},
        {QStringView(u"![a\u000b](c) ![d](e)").toString(), {{9, 11, 12, 14, 15, 16}}},
        // A line whose first "![" never closes holds no link at all; the next line may.
        {QStringLiteral("![a](b ![c](d\n![e](f)"), {{14, 16, 17, 19, 20, 21}}},
        {QStringLiteral("!![a](b) ! [c](d) !["), {{1, 3, 4, 6, 7, 8}}},
        // Attachment characters and surrogates are ordinary characters.
        {QStringView(u"![\U0001F600](\uFFFC)\uFFFC").toString(), {{0, 2, 4, 6, 7, 8}}},
        {QStringLiteral("!["), {}},
        {QStringLiteral("![a]("), {}},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(scannerLinks(text), expected) << qPrintable(text);
        EXPECT_EQ(expressionLinks(text), expected) << qPrintable(text);
    }
}

TEST(KPLImageLinkScanner, AgreesWithTheExpressionOnRandomText)
{
    // Pieces of links, weighted so that many texts hold one or more, and every kind of line break.
    const QStringList pieces = {
        QStringLiteral("!["), QStringLiteral("!["), QStringLiteral("!["), QStringLiteral("!["),
        QStringLiteral("]("), QStringLiteral("]("), QStringLiteral("]("), QStringLiteral("]("),
        QStringLiteral(")"),  QStringLiteral(")"),  QStringLiteral(")"),  QStringLiteral(")"),
        QStringLiteral("!"),  QStringLiteral("["),  QStringLiteral("]"),  QStringLiteral("("),
        QStringLiteral("a"),  QStringLiteral(" "),  QStringLiteral("\n"), QStringLiteral("\r"),
        QStringView(u"\u000b\u000c").toString(), QStringView(u"\u0085").toString(),
        QStringView(u"\u2028").toString(), QStringView(u"\u2029").toString(),
        QStringView(u"\uFFFC").toString(), QStringView(u"\U0001F600").toString(),
        QString(QChar(0xD83D)), // a lone surrogate
    };
    QRandomGenerator random(20261215);
    int withLinks = 0;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int count = int(random.bounded(24));
        for (int i = 0; i < count; ++i) {
            text += pieces[qsizetype(random.bounded(int(pieces.size())))];
        }
        const QList<QList<int>> expected = expressionLinks(text);
        withLinks += expected.isEmpty() ? 0 : 1;
        ASSERT_EQ(scannerLinks(text), expected) << qPrintable(QString::fromLatin1(text.toUtf8().toPercentEncoding()));
    }
    EXPECT_GT(withLinks, 2000);
    // Scanning starts where it is told to, also in the middle of a link.
    const QString text = QStringLiteral("a ![b](c) ![d](e)");
    EXPECT_EQ(KPLImageLinkScanner::next(text, 3).start, 10);
    EXPECT_EQ(KPLImageLinkScanner::next(text, 2).start, 2);
    EXPECT_FALSE(KPLImageLinkScanner::next(text, 11).found);
}

} // namespace
