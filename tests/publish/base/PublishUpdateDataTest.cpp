#include "publish/core/KPLPublishUpdateData.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

TEST(PublishUpdateData, WritesOnlyWhatItHoldsAndReadsNumbersBackDigitForDigit)
{
    KPLPublishUpdateData data;
    EXPECT_TRUE(data.toJSON().isEmpty());
    data.setLastPublishDateString(QStringLiteral("2024-01-02T03:04:05.678"));
    data.setPublishedUUID(qint64(9007199254740993LL));
    data.setMedias({{QStringLiteral("media/1/a%20b.png"), QStringLiteral("https://cdn/x.png")}});
    data.setOthers({{QStringLiteral("isMarkdown"), true}});
    const QByteArray json = QJsonDocument(data.toJSON()).toJson();
    EXPECT_TRUE(json.contains("\"publishedUUID\": 9007199254740993")) << json.constData();

    const auto back = KPLPublishUpdateData::fromJSON(QJsonDocument::fromJson(json).object());
    EXPECT_EQ(back->publishedUUID(), QStringLiteral("9007199254740993"));
    EXPECT_TRUE(back->isPublishedUUIDNumber());
    EXPECT_EQ(back->lastPublishDateString(), data.lastPublishDateString());
    EXPECT_EQ(back->medias(), data.medias());
    EXPECT_EQ(back->othersValueByKey(QStringLiteral("isMarkdown")), QVariant(true));
    EXPECT_FALSE(back->othersValueByKey(QStringLiteral("missing")).isValid());
    EXPECT_FALSE(back->othersValueByKey(QString()).isValid());
}

TEST(PublishUpdateData, TextIdsStayTextAndWrongTypesReadAsMissing)
{
    const auto text = KPLPublishUpdateData::fromJSON(QJsonDocument::fromJson(
        R"({"publishedUUID": "007", "medias": {"a.png": "https://x", "bad": 5}, "others": {"tags": "a,b"}})").object());
    EXPECT_EQ(text->publishedUUID(), QStringLiteral("007"));
    EXPECT_FALSE(text->isPublishedUUIDNumber());
    EXPECT_EQ(text->medias().size(), 1);
    EXPECT_EQ(text->othersValueByKey(QStringLiteral("tags")).toString(), QStringLiteral("a,b"));

    const auto wrong = KPLPublishUpdateData::fromJSON(QJsonDocument::fromJson(
        R"({"lastPublishDateString": 5, "publishedUUID": [1], "medias": "x", "others": 3})").object());
    EXPECT_EQ(wrong->lastPublishDateString(), QString());
    EXPECT_EQ(wrong->publishedUUID(), QString());
    EXPECT_TRUE(wrong->medias().isEmpty());
    EXPECT_TRUE(wrong->others().isEmpty());
    EXPECT_EQ(KPLPublishUpdateData::mutableKeys().size(), 4);
}
