#include "librarydb/OtherMedia.h"

#include <gtest/gtest.h>

TEST(OtherMedia, ListRoundTripsThroughBase64LinesOf64Characters)
{
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        paths << QStringLiteral("media/17000000000%1/bild ü %1.png").arg(i);
    }
    const QString stored = OtherMedia::encode(paths);
    const QStringList lines = stored.split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 1);
    for (int i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), 64);
    }
    EXPECT_LE(lines.last().size(), 64);
    EXPECT_EQ(OtherMedia::decode(stored), paths);
}

TEST(OtherMedia, NoMediaIsTheEmptyString)
{
    EXPECT_EQ(OtherMedia::encode({}), QStringLiteral(""));
    EXPECT_FALSE(OtherMedia::encode({}).isNull());
    EXPECT_TRUE(OtherMedia::decode(QString()).isEmpty());
    EXPECT_TRUE(OtherMedia::decode(QStringLiteral("bm90IGFuIGFyY2hpdmU=")).isEmpty());
}
