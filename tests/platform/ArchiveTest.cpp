#include "platform/Archive.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QPoint>
#include <QTimeZone>
#include <QUrl>

namespace {

QVariantMap sampleRecord()
{
    return QVariantMap{
        {QStringLiteral("name"), QStringLiteral("Vorn ✓")},
        {QStringLiteral("uuid"), qint64(16084992001234)},
        {QStringLiteral("size"), 16.5},
        {QStringLiteral("isShow"), true},
        {QStringLiteral("bytes"), QByteArray("\x00\x01\xff", 3)},
        {QStringLiteral("date"), QDateTime(QDate(2020, 2, 29), QTime(23, 59, 58, 123), QTimeZone::utc())},
        {QStringLiteral("url"), QUrl(QStringLiteral("file:///tmp/a%20b.md"))},
        {QStringLiteral("none"), QVariant()},
        {QStringLiteral("list"), QVariantList{QStringLiteral("a"), qint64(-1), QVariantMap{{QStringLiteral("x"), false}}}},
    };
}

} // namespace

TEST(Archive, KeyedPlainAndPropertyListRoundTripNestedValues)
{
    const QVariantMap record = sampleRecord();
    const QVariantList roots{QVariant(record), QVariant(QVariantList{record, record})};
    for (const QVariant &root : roots) {
        QString error;
        const QByteArray keyed = Archive::keyedDataWithRootObject(root, &error);
        ASSERT_FALSE(keyed.isEmpty()) << error.toStdString();
        EXPECT_TRUE(keyed.startsWith("VNKA\x01"));
        auto back = Archive::keyedRootObject(keyed, &error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(*back, root);

        const QByteArray plain = Archive::plainDataWithRootObject(root);
        EXPECT_TRUE(plain.startsWith("VNPA\x01"));
        EXPECT_EQ(Archive::plainRootObject(plain).value_or(QVariant()), root);

        const QByteArray plist = Archive::propertyListData(root);
        EXPECT_TRUE(plist.startsWith("VNPL\x01"));
        EXPECT_EQ(Archive::propertyList(plist).value_or(QVariant()), root);
    }
    // A list of strings, as stored for an article's other media, comes back as a list.
    const QStringList paths{QStringLiteral("media/1/a.png"), QStringLiteral("b c.jpg")};
    auto list = Archive::plainRootObject(Archive::plainDataWithRootObject(paths));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->toStringList(), paths);
}

TEST(Archive, RefusesForeignDamagedAndMismatchedInput)
{
    const QByteArray keyed = Archive::keyedDataWithRootObject(sampleRecord());
    QByteArray newer = keyed;
    newer[4] = char(2);
    QByteArray trailing = keyed + QByteArray("x");
    const QByteArray truncated = keyed.left(keyed.size() - 3);
    // A root that is a bare array, not a map of keys.
    QByteArray notAMap = Archive::propertyListData(QVariantList{1, 2});
    notAMap.replace(0, 4, "VNKA");
    // A CBOR map with an integer key (A1 01 02).
    const QByteArray intKey = QByteArray("VNKA\x01\xa1\x01\x02", 8);

    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header only", QByteArray("VNKA")},
        {"foreign bplist", QByteArray("bplist00\xd1\x01\x02")},
        {"plain archive read as keyed", Archive::plainDataWithRootObject(1)},
        {"newer version", newer},
        {"trailing bytes", trailing},
        {"truncated", truncated},
        {"array instead of key map", notAMap},
        {"integer map key", intKey},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(Archive::keyedRootObject(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    EXPECT_FALSE(Archive::plainRootObject(keyed));
    EXPECT_FALSE(Archive::propertyList(keyed));
}

TEST(Archive, RefusesValuesItCannotStore)
{
    QString error;
    EXPECT_TRUE(Archive::keyedDataWithRootObject(QVariantMap{{QStringLiteral("p"), QVariant::fromValue(QPoint(1, 2))}}, &error)
                    .isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("QPoint"))) << error.toStdString();
    EXPECT_TRUE(Archive::plainDataWithRootObject(QVariant(std::numeric_limits<qulonglong>::max())).isEmpty());
}

TEST(Archive, FilesAreWrittenWholeAndMissingFilesFail)
{
    const QString path = VornTest::homePath() + QStringLiteral("/state.data");
    const QByteArray archive = Archive::plainDataWithRootObject(QVariantList{QVariantMap{{"k", 1}}});
    QString error;
    ASSERT_TRUE(Archive::writeFile(path, archive, &error)) << error.toStdString();
    auto read = Archive::readFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, archive);

    EXPECT_FALSE(Archive::writeFile(path, QByteArray(), &error));
    EXPECT_EQ(VornTest::readFile(path), archive) << "a refused write leaves the old file";
    EXPECT_FALSE(Archive::readFile(path + QStringLiteral(".missing"), &error));
    EXPECT_FALSE(Archive::writeFile(VornTest::homePath() + QStringLiteral("/no/such/dir/x.data"), archive, &error));
}

TEST(Archive, WrittenFilesTakeTheGivenPermissionsEvenOverAnOpenOne)
{
    const QString path = VornTest::homePath() + QStringLiteral("/private.data");
    ASSERT_TRUE(VornTest::writeFile(path, "old"));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const QByteArray archive = Archive::keyedDataWithRootObject(QVariantList{1});
    QString error;
    ASSERT_TRUE(Archive::writeFile(path, archive, &error, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        << error.toStdString();
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    EXPECT_TRUE(permissions.testFlag(QFileDevice::ReadOwner) && permissions.testFlag(QFileDevice::WriteOwner));
    EXPECT_EQ(permissions & 0x0077, QFileDevice::Permissions()); // nothing for group and others
    EXPECT_EQ(VornTest::readFile(path), archive);
}
