#include "core/FileHandleExt.h"

#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QList<QByteArray> readAllLines(const QByteArray &content, const QString &delimiter, QList<qint64> *positions = nullptr)
{
    const QString path = VornTest::homePath() + QStringLiteral("/lines.bin");
    EXPECT_TRUE(VornTest::writeFile(path, content));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines;
    for (QByteArray line; !(line = FileHandleExt::readLineWithDelimiter(file, delimiter)).isEmpty();) {
        lines << line;
        if (positions) {
            *positions << file.pos();
        }
    }
    return lines;
}

} // namespace

TEST(FileHandleReadLine, SplitsAfterEachDelimiterAndLeavesThePositionBehindIt)
{
    QList<qint64> positions;
    EXPECT_EQ(readAllLines("one\ntwo\n\nlast", QStringLiteral("\n"), &positions),
              (QList<QByteArray>{"one\n", "two\n", "\n", "last"}));
    EXPECT_EQ(positions, (QList<qint64>{4, 8, 9, 13}));
    EXPECT_TRUE(readAllLines("", QStringLiteral("\n")).isEmpty());
    EXPECT_EQ(readAllLines("no delimiter", QStringLiteral("\n")), (QList<QByteArray>{"no delimiter"}));
}

TEST(FileHandleReadLine, MatchesAcrossChunkBordersAndAfterPartialMatches)
{
    // "\r\n" split over the 1024-byte chunk border.
    QByteArray content(1023, 'a');
    content += "\r\nb";
    EXPECT_EQ(readAllLines(content, QStringLiteral("\r\n")), (QList<QByteArray>{QByteArray(1023, 'a') + "\r\n", "b"}));

    // A partial match ("a" of "ab") restarts on the next byte.
    EXPECT_EQ(readAllLines("xaab-aab", QStringLiteral("ab")), (QList<QByteArray>{"xaab", "-aab"}));
    EXPECT_EQ(readAllLines("a\r\r\nb", QStringLiteral("\r\n")), (QList<QByteArray>{"a\r\r\n", "b"}));

    // A line of several chunks.
    const QByteArray longLine = QByteArray(5000, 'z') + "\n";
    EXPECT_EQ(readAllLines(longLine + "end", QStringLiteral("\n")), (QList<QByteArray>{longLine, "end"}));
}
