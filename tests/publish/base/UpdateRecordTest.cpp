#include "tests/publish/base/PublishBaseTestSupport.h"

#include "core/DateExt.h"
#include "core/StringExt.h"

#include <QFile>
#include <QStringEncoder>

TEST_F(PublishBaseTest, RecordsLiveByDocumentAndAccountAddress)
{
    auto doc = libraryDocument("# T\n");
    sheet.setDoc(doc.get());
    EXPECT_EQ(sheet.publishedMetaDataPath(), QString()) << "no account";
    sheet.setServiceItem(account(QStringLiteral("https://one.example")));
    const QString one = sheet.publishedMetaDataPath();
    EXPECT_EQ(one, lib + QStringLiteral("/metadata/") + StringExt::MD5Hash(QStringLiteral("main-%1-https://one.example").arg(kDoc))
                       + QStringLiteral(".data"));
    sheet.setServiceItem(account(QStringLiteral("https://two.example")));
    EXPECT_NE(sheet.publishedMetaDataPath(), one);

    auto external = open(ext + QStringLiteral("/notes/a.md"), "text");
    sheet.setDoc(external.get());
    EXPECT_EQ(sheet.publishedMetaDataPath(), ext + QStringLiteral("/.VornMetaData/")
                                                 + StringExt::MD5Hash(QStringLiteral("/notes/a.md-https://two.example"))
                                                 + QStringLiteral(".data"));
    EXPECT_TRUE(QFileInfo(ext + QStringLiteral("/.VornMetaData")).isDir());

    const QString plainPath = home + QStringLiteral("/elsewhere/p.md");
    auto plain = open(plainPath, "text");
    sheet.setDoc(plain.get());
    EXPECT_EQ(sheet.publishedMetaDataPath(), lib + QStringLiteral("/metadata/")
                                                 + StringExt::MD5Hash(plainPath + QStringLiteral("-https://two.example"))
                                                 + QStringLiteral(".data"));

    KPLDocument untitled;
    sheet.setDoc(&untitled);
    EXPECT_EQ(sheet.publishedMetaDataPath(), QString()) << "no file";
    EXPECT_EQ(sheet.publishUpdateData(), nullptr);
    QString error;
    EXPECT_FALSE(sheet.savePublishUpdateData(std::make_shared<KPLPublishUpdateData>(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(PublishBaseTest, ASavedRecordIsFoundAgainWithEveryDigitOfItsId)
{
    auto doc = libraryDocument("# T\n");
    sheet.setDoc(doc.get());
    auto blog = account(QStringLiteral("https://blog.example"));
    sheet.setServiceItem(blog);
    auto data = std::make_shared<KPLPublishUpdateData>();
    data->setPublishedUUID(qint64(9007199254740993LL));
    data->setMedias({{QStringLiteral("media/1/a%20b.png"), QStringLiteral("https://cdn/a.png")}});
    QString error;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(sheet.savePublishUpdateData(data, &error)) << error.toStdString();
    EXPECT_TRUE(VornTest::readFile(sheet.publishedMetaDataPath()).contains("\"publishedUUID\": 9007199254740993"));

    const auto read = sheet.publishUpdateData();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->publishedUUID(), QStringLiteral("9007199254740993"));
    EXPECT_EQ(read->medias(), data->medias());
    const QDateTime stamped = DateExt::dateFormString(read->lastPublishDateString());
    EXPECT_TRUE(stamped.isValid());
    EXPECT_GE(stamped, before);
    EXPECT_TRUE(KPLBasePublishingWindowController::displayUpdateTitleStringByDate(stamped)
                    .startsWith(QStringLiteral("Update published document ( published in ")));

    // The same account with another address no longer finds it.
    blog->setUrl(QStringLiteral("https://moved.example"));
    EXPECT_EQ(sheet.publishUpdateData(), nullptr);
}

TEST_F(PublishBaseTest, RecordsInOtherEncodingsAreReadAndBrokenOnesIgnored)
{
    auto doc = libraryDocument("# T\n");
    sheet.setDoc(doc.get());
    sheet.setServiceItem(account(QStringLiteral("https://blog.example")));
    const QString path = sheet.publishedMetaDataPath();
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    ASSERT_TRUE(VornTest::writeFile(path, utf16(QStringLiteral("{\"publishedUUID\": \"été\"}"))));
    ASSERT_NE(sheet.publishUpdateData(), nullptr);
    EXPECT_EQ(sheet.publishUpdateData()->publishedUUID(), QStringLiteral("été"));
    ASSERT_TRUE(VornTest::writeFile(path, "{not json"));
    EXPECT_EQ(sheet.publishUpdateData(), nullptr);
    ASSERT_TRUE(VornTest::writeFile(path, "[1, 2]"));
    EXPECT_EQ(sheet.publishUpdateData(), nullptr);
}

TEST_F(PublishBaseTest, AWriteThatFailsIsReported)
{
    auto doc = libraryDocument("# T\n");
    sheet.setDoc(doc.get());
    sheet.setServiceItem(account(QStringLiteral("https://blog.example")));
    const QString path = sheet.publishedMetaDataPath();
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the record belongs
    QString error;
    EXPECT_FALSE(sheet.savePublishUpdateData(std::make_shared<KPLPublishUpdateData>(), &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
}

TEST(PublishUpdateCaption, NamesTheLocalTimeOfThePublish)
{
    const QDateTime date(QDate(2024, 1, 2), QTime(3, 4, 5));
    EXPECT_EQ(KPLBasePublishingWindowController::displayUpdateTitleStringByDate(date),
              QStringLiteral("Update published document ( published in 2024-01-02 03:04:05 )"));
}
