#include "app/AppDelegate.h"
#include "app/KPLTextViewStateData.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

TEST(KPLTextViewStateDataTest, KeyedArchiveRoundTripKeepsEveryField)
{
    KPLTextViewStateData state(QRectF(1.5, 4000, 786, 600), {5000, 3}, {4900, 755});
    state.activeNumber = 12;
    EXPECT_EQ(KPLTextViewStateData::mutableKeys(),
              (QStringList{"visibleRect", "selectedRange", "charRange", "activeNumber"}));
    const QByteArray bytes = Archive::keyedDataWithRootObject(state.encode());
    const std::optional<QVariant> root = Archive::keyedRootObject(bytes);
    ASSERT_TRUE(root);
    const std::optional<KPLTextViewStateData> back = KPLTextViewStateData::decode(root->toMap());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, state);
    EXPECT_EQ(state.description(), QStringLiteral("visibleRect:{{1.5, 4000}, {786, 600}} charRange:{4900, 755} selectedRange:{5000, 3}"));
}

TEST(KPLTextViewStateDataTest, MalformedEntriesAreRejected)
{
    const QVariantMap good = KPLTextViewStateData(QRectF(0, 0, 1, 1), {0, 0}, {0, 0}).encode();
    struct Case {
        const char *key;
        QVariant value;
    };
    for (const Case &c : {Case{"visibleRect", QVariantList{1, 2, 3}}, Case{"selectedRange", QVariantList{-1, 0}},
                          Case{"charRange", QStringLiteral("0,0")}, Case{"activeNumber", QVariant()},
                          Case{"selectedRange", QVariantList{qint64(1) << 40, 0}}}) {
        SCOPED_TRACE(c.key);
        QVariantMap bad = good;
        bad.insert(QString::fromLatin1(c.key), c.value);
        EXPECT_FALSE(KPLTextViewStateData::decode(bad));
    }
}

TEST(KPLTextViewStateDataTest, DelegateStoresOneStatePerFile)
{
    AppDelegate app;
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/a/../a/doc.md"));
    EXPECT_FALSE(app.getTextViewStateByURL(url));
    app.addTextViewStateData(url, KPLTextViewStateData(QRectF(), {1, 0}, {0, 0}));
    app.addTextViewStateData(QUrl::fromLocalFile(QStringLiteral("/tmp/a/doc.md")), KPLTextViewStateData(QRectF(), {2, 0}, {0, 0}));
    ASSERT_TRUE(app.getTextViewStateByURL(url));
    EXPECT_EQ(app.getTextViewStateByURL(url)->selectedRange, (TextRange{2, 0}));
    app.addTextViewStateData(QUrl(), KPLTextViewStateData());
    EXPECT_FALSE(app.getTextViewStateByURL(QUrl()));
}
