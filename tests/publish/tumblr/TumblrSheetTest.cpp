// The Tumblr sheet against a stand-in of Tumblr's API (signatures checked with oauthlib) and of a
// custom image host: images first, then the text post with its nine parameters, the record, the
// read-back and edit of the same post; what happens without an image account, with a damaged
// sign-in, after a failed upload and on Cancel (also while the images go up).
#include "app/SharedServices.h"
#include "tests/publish/services/ServiceSheetTestSupport.h"

#include "publish/KPLPublishToTumblrWindowController.h"
#include "publish/core/KPLTumblrClient.h"
#include "upload/core/KPLAccessTokenCache.h"
#include "upload/core/KPLImagesUploadServiceItem.h"
#include "upload/core/KPLImagesUploadServiceManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

using Sheet = KPLPublishToTumblrWindowController;

constexpr const char *kPostId = "723456789012345678"; // more digits than a double keeps

// Alerts recorded; a question gets `answer`.
using AnsweringAlerts = RecordingAlertPresenter;

class TumblrSheetTest : public ServiceSheetTest
{
protected:
    void SetUp() override
    {
        ServiceSheetTest::SetUp();
        owners().services->setAlertPresenter(answering);
        QString error;
        ASSERT_TRUE(service.start(QStringLiteral("tumblr.py"), {QStringLiteral("--access-token"), QStringLiteral("at:ats")}, &error))
            << error.toStdString();
        ASSERT_TRUE(hosts.start(QStringLiteral("image_hosts.py"), {QStringLiteral("--refuse"), QStringLiteral("bad.png")}, &error))
            << error.toStdString();
        ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(
            QJsonObject{{QStringLiteral("tumblr.apiBase"), service.url().toString()},
                        {QStringLiteral("tumblr.consumerKey"), QStringLiteral("tumblr-key")},
                        {QStringLiteral("tumblr.consumerSecret"), QStringLiteral("tumblr-secret")},
                        {QStringLiteral("tumblr.blogDomain"), QStringLiteral("tumblr.com")}}));
        client = std::make_unique<KPLTumblrClient>();
        custom = std::make_shared<KPLImagesUploadServiceItem>();
        custom->setServiceType(202);
        custom->setName(QStringLiteral("Mine"));
        custom->setApiURL(hosts.url(QStringLiteral("/custom/upload")).toString());
        custom->setFileDataName(QStringLiteral("file"));
        custom->setResponseURLPath(QStringLiteral("data/url"));
        images.setServices({custom});
    }

    // A Tumblr account of the blog "myblog" whose keyring secret is `secret`.
    KPLPublishingServiceItemPtr tumblrAccount(const QString &secret)
    {
        auto item = std::make_shared<KPLPublishingServiceItem>();
        item->setServiceType(20);
        item->setName(QStringLiteral("myblog"));
        item->setUrl(QStringLiteral("https://myblog.tumblr.com/"));
        item->setServiceValue(QStringLiteral("SV"));
        EXPECT_TRUE(secrets->write(QLatin1String(KPLPublishingServiceManager::kKeychainService), item->serviceValue(), secret));
        return item;
    }
    void open(Sheet &sheet, KPLDocument *document, const KPLPublishingServiceItemPtr &account)
    {
        if (!sheet.isWindowLoaded()) {
            sheet.setTumblrClient(client.get());
            sheet.setImagesUploadServiceManager(&images);
            observe(&sheet);
            sheet.setDoc(document);
        }
        sheet.setServiceItem(account);
        sheet.setDoc(document);
        sheet.window();
        waitFor([&] { return !sheet.isReadingPost(); });
    }
    bool publish(Sheet &sheet)
    {
        const qsizetype before = tags.size() + answering->alerts.size();
        sheet.okButton()->click();
        return waitFor([&] { return tags.size() + answering->alerts.size() > before && !sheet.isPublishing(); });
    }
    QString answeringText(int i) const
    {
        return i < answering->alerts.size()
            ? answering->alerts[i].messageText + QLatin1Char('|') + answering->alerts[i].informativeText
            : QString();
    }
    QList<QJsonObject> posts(const char *path = "/v2/blog/myblog.tumblr.com/post(/edit)?") const
    {
        return requestsTo(QLatin1String(path));
    }
    static QStringList formNames(const QJsonObject &request)
    {
        QStringList names;
        for (const QJsonValue &pair : request[QStringLiteral("formList")].toArray()) {
            names << pair.toArray().at(0).toString();
        }
        return names;
    }

    std::shared_ptr<AnsweringAlerts> answering = std::make_shared<AnsweringAlerts>();
    StandIn hosts;
    std::unique_ptr<KPLTumblrClient> client;
    KPLImagesUploadServiceManager images{QString(), std::make_shared<MemorySecretStore>()};
    KPLImagesUploadServiceItemPtr custom;
};

TEST_F(TumblrSheetTest, PostUploadsImagesSendsTheNineParametersAndTheNextPublishEditsThePost)
{
    auto document = documentWithImages({QStringLiteral("a.png")}, "# Hello Tumblr\n\nBefore.\n\n<!-- MORE -->\n\nAfter.");
    const auto account = tumblrAccount(KPLTumblrClient::joinSecret(QStringLiteral("at"), QStringLiteral("SV"), QStringLiteral("ats")));
    Sheet sheet;
    open(sheet, document.get(), account);
    EXPECT_TRUE(sheet.checkboxIsUpdate()->isHidden());
    EXPECT_TRUE(sheet.puDocumetnsImgUploadTo()->isEnabled());
    EXPECT_EQ(sheet.tbCustomURL()->text(), QStringLiteral("Hello-Tumblr"));
    sheet.puStatus()->setCurrentIndex(sheet.puStatus()->findData(int(Sheet::StatusDraft)));
    ASSERT_TRUE(publish(sheet));
    ASSERT_EQ(tags, QList<int>{12}) << answeringText(0).toStdString();

    const QList<QJsonObject> uploads = hosts.requests();
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0]["files"].toObject()["file"].toObject()["filename"].toString(), QStringLiteral("a.png"));
    QList<QJsonObject> sent = posts();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["path"].toString(), QStringLiteral("/v2/blog/myblog.tumblr.com/post"));
    EXPECT_EQ(formNames(sent[0]), (QStringList{"type", "title", "body", "format", "slug", "tags", "date", "state",
                                               "native_inline_images"}));
    QJsonObject form = sent[0]["form"].toObject();
    EXPECT_EQ(form["type"].toString(), QStringLiteral("text"));
    EXPECT_EQ(form["format"].toString(), QStringLiteral("html"));
    EXPECT_EQ(form["state"].toString(), QStringLiteral("draft"));
    EXPECT_EQ(form["native_inline_images"].toString(), QStringLiteral("true"));
    EXPECT_EQ(form["title"].toString(), QStringLiteral("Hello Tumblr"));
    EXPECT_TRUE(form["body"].toString().contains(QStringLiteral("\"https://img.example/custom/a.png\"")));
    EXPECT_TRUE(form["body"].toString().contains(QStringLiteral("<!--more-->")));
    EXPECT_FALSE(form["body"].toString().contains(QStringLiteral("media/%1").arg(kDoc)));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d{4}$"))
                    .match(form["date"].toString()).hasMatch());

    const QString hash = KPLImagesUploadServiceManager::imagesUploadServiceHashWithServiceItem(*custom);
    auto record = sheet.publishUpdateData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->publishedUUID(), QLatin1String(kPostId));
    EXPECT_FALSE(record->isPublishedUUIDNumber());
    EXPECT_EQ(record->others(), (QVariantMap{{QStringLiteral("imgUploadService"), hash}}));
    EXPECT_EQ(record->medias().size(), 1);
    EXPECT_EQ(MyPreferences::sharedInstance()->lastSelectedPublishImageUploadService(), hash);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://myblog.tumblr.com/")});

    // Reopening reads the post back; publishing again edits it without uploading.
    service.clearRequests();
    hosts.clearRequests();
    open(sheet, document.get(), account);
    ASSERT_EQ(requestsTo(QStringLiteral("/v2/blog/myblog.tumblr.com/posts/text")).size(), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("/v2/blog/myblog.tumblr.com/posts/text"))[0]["rawQuery"].toString(),
              QStringLiteral("id=%1").arg(QLatin1String(kPostId)));
    EXPECT_FALSE(sheet.checkboxIsUpdate()->isHidden());
    EXPECT_TRUE(sheet.checkboxIsUpdate()->isChecked());
    EXPECT_EQ(sheet.puStatus()->currentData().toInt(), int(Sheet::StatusDraft)) << "the post's state is read back";
    sheet.tbTitle()->setText(QStringLiteral("Changed"));
    ASSERT_TRUE(publish(sheet));
    ASSERT_EQ(tags, (QList<int>{12, 12})) << answeringText(0).toStdString();
    EXPECT_TRUE(hosts.requests().isEmpty()) << "known images are not uploaded again";
    sent = posts();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["path"].toString(), QStringLiteral("/v2/blog/myblog.tumblr.com/post/edit"));
    form = sent[0]["form"].toObject();
    EXPECT_EQ(form["id"].toString(), QLatin1String(kPostId));
    EXPECT_EQ(formNames(sent[0]).size(), 10);
    EXPECT_TRUE(form["body"].toString().contains(QStringLiteral("\"https://img.example/custom/a.png\"")));

    // With the update box off, a new post and every image again.
    service.clearRequests();
    open(sheet, document.get(), account);
    EXPECT_EQ(sheet.tbTitle()->text(), QStringLiteral("Changed"));
    sheet.checkboxIsUpdate()->setChecked(false);
    ASSERT_TRUE(publish(sheet));
    EXPECT_EQ(hosts.requests().size(), 1);
    sent = posts();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["path"].toString(), QStringLiteral("/v2/blog/myblog.tumblr.com/post"));
    EXPECT_EQ(sheet.publishUpdateData()->publishedUUID(), QStringLiteral("723456789012345679"));
}

TEST_F(TumblrSheetTest, DamagedSignInShowsAnErrorAndSendsNothing)
{
    auto document = documentWithImages({});
    // The shared client holds another account's good pair: it must not be used.
    client->setOAuthToken(QStringLiteral("at"), QStringLiteral("ats"));
    const QString secrets[] = {QString(), QStringLiteral("at-OTHER-ats"), QStringLiteral("at-SV-x-SV-ats"),
                               QStringLiteral("-SV-ats"), QStringLiteral("atSVats")};
    for (const QString &secret : secrets) {
        SCOPED_TRACE(secret.toStdString());
        answering->clear();
        Sheet sheet;
        open(sheet, document.get(), tumblrAccount(secret));
        sheet.okButton()->click();
        settle(100);
        ASSERT_EQ(answering->alerts.size(), 1);
        EXPECT_EQ(answering->alerts[0].messageText, QStringLiteral("Error:"));
        EXPECT_TRUE(tags.isEmpty());
        EXPECT_TRUE(service.requests().isEmpty());
        EXPECT_FALSE(sheet.isPublishing());
    }
}

TEST_F(TumblrSheetTest, WithoutAnImageAccountLocalLinksArePostedOnlyWhenTheUserAgrees)
{
    images.setServices({});
    auto document = documentWithImages({QStringLiteral("a.png")});
    const auto account = tumblrAccount(KPLTumblrClient::joinSecret(QStringLiteral("at"), QStringLiteral("SV"), QStringLiteral("ats")));
    MyPreferences::sharedInstance()->setLastSelectedPublishImageUploadService(QStringLiteral("KEPT"));
    Sheet sheet;
    open(sheet, document.get(), account);
    EXPECT_FALSE(sheet.puDocumetnsImgUploadTo()->isEnabled());

    answering->answer = 1; // Cancel
    sheet.okButton()->click();
    settle(100);
    ASSERT_EQ(answering->alerts.size(), 1);
    EXPECT_TRUE(answering->alerts[0].informativeText.contains(QStringLiteral("media/%1/a.png").arg(kDoc)));
    EXPECT_TRUE(posts().isEmpty());
    EXPECT_TRUE(tags.isEmpty());
    EXPECT_TRUE(sheet.okButton()->isEnabled());

    answering->answer = 0; // Post
    ASSERT_TRUE(publish(sheet));
    ASSERT_EQ(tags, QList<int>{12}) << answeringText(1).toStdString();
    const QList<QJsonObject> sent = posts();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0]["form"].toObject()["body"].toString().contains(QStringLiteral("media/%1/a.png").arg(kDoc)));
    EXPECT_EQ(sheet.publishUpdateData()->others(), (QVariantMap{{QStringLiteral("imgUploadService"), QString()}}));
    EXPECT_EQ(MyPreferences::sharedInstance()->lastSelectedPublishImageUploadService(), QStringLiteral("KEPT"));
}

TEST_F(TumblrSheetTest, FailedUploadStopsBeforeThePostAndARetryReusesTheImagesThatWentUp)
{
    auto document = documentWithImages({QStringLiteral("a.png"), QStringLiteral("bad.png")});
    const auto account = tumblrAccount(KPLTumblrClient::joinSecret(QStringLiteral("at"), QStringLiteral("SV"), QStringLiteral("ats")));
    Sheet sheet;
    open(sheet, document.get(), account);
    ASSERT_TRUE(publish(sheet));
    EXPECT_TRUE(tags.isEmpty());
    ASSERT_EQ(answering->alerts.size(), 1);
    EXPECT_TRUE(answering->alerts[0].informativeText.contains(QStringLiteral("bad.png")));
    EXPECT_FALSE(answering->alerts[0].informativeText.contains(QStringLiteral("a.png")));
    EXPECT_TRUE(posts().isEmpty());
    EXPECT_EQ(sheet.publishUpdateData(), nullptr);
    EXPECT_EQ(sheet.documentAllPublishedMedia().size(), 1);
}

TEST_F(TumblrSheetTest, CancelWhilePostingStopsThePublishAndWritesNoRecord)
{
    auto document = documentWithImages({});
    const auto account = tumblrAccount(KPLTumblrClient::joinSecret(QStringLiteral("at"), QStringLiteral("SV"), QStringLiteral("ats")));
    ASSERT_TRUE(service.setScenario(QJsonObject{{QStringLiteral("routes"),
                                                 QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("POST")},
                                                                        {QStringLiteral("path"), QStringLiteral("/v2/blog/.*/post")},
                                                                        {QStringLiteral("delay"), 5.0}}}}}));
    Sheet sheet;
    open(sheet, document.get(), account);
    sheet.okButton()->click();
    // The stand-in logs a request only as it answers, 5 s after it came: cancel well before that.
    settle(2000);
    sheet.cancelButton()->click();
    EXPECT_EQ(tags, QList<int>{11});
    settle(5500); // the post was cut off: its answer never comes
    EXPECT_EQ(posts().size(), 1) << "the post was on its way when the sheet was cancelled";
    EXPECT_EQ(tags, QList<int>{11});
    EXPECT_EQ(sheet.publishUpdateData(), nullptr);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(sheet.okButton()->isEnabled());
}

TEST_F(TumblrSheetTest, CancelWhileImagesGoUpSendsNoFurtherUploadAndPostsNothing)
{
    // An Imgur account whose access token comes late: its upload is still to be sent at Cancel.
    StandIn imgur;
    QString error;
    ASSERT_TRUE(imgur.start(QStringLiteral("imgur.py"), {QStringLiteral("--refresh-token"), QStringLiteral("r0")}, &error))
        << error.toStdString();
    ASSERT_TRUE(imgur.setScenario(QJsonObject{{QStringLiteral("routes"),
                                               QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("POST")},
                                                                      {QStringLiteral("path"), QStringLiteral("/oauth2/token")},
                                                                      {QStringLiteral("delay"), 1.5}}}}}));
    ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(
        QJsonObject{{QStringLiteral("imgur.apiHost"), imgur.url(QStringLiteral("")).toString()},
                    {QStringLiteral("imgur.clientId"), QStringLiteral("imgur-client")},
                    {QStringLiteral("imgur.clientSecret"), QStringLiteral("imgur-secret")}}));
    KPLAccessTokenCache::shared().setSecretStore(secrets);
    KPLAccessTokenCache::shared().clear();
    auto imgurAccount = std::make_shared<KPLImagesUploadServiceItem>();
    imgurAccount->setServiceType(201);
    imgurAccount->setName(QStringLiteral("Im"));
    imgurAccount->setServiceKey(QStringLiteral("Im"));
    imgurAccount->setServiceValue(QStringLiteral("UUID-Im"));
    ASSERT_TRUE(secrets->write(QStringLiteral("VornImagesUploadService"), QStringLiteral("UUID-Im"), QStringLiteral("r0")));
    images.setServices({imgurAccount});

    auto document = documentWithImages({QStringLiteral("a.png")});
    const auto account = tumblrAccount(KPLTumblrClient::joinSecret(QStringLiteral("at"), QStringLiteral("SV"), QStringLiteral("ats")));
    Sheet sheet;
    open(sheet, document.get(), account);
    sheet.okButton()->click();
    EXPECT_TRUE(sheet.isUploadingImages());
    settle(300);
    sheet.cancelButton()->click();
    EXPECT_EQ(tags, QList<int>{11});
    EXPECT_FALSE(sheet.isUploadingImages());

    // The token arrives after Cancel; the image never goes up, and nothing is posted or kept.
    ASSERT_TRUE(waitFor([&] { return !imgur.requests().isEmpty(); }));
    settle(700);
    EXPECT_EQ(imgur.requests().size(), 1) << "only the token request";
    EXPECT_EQ(imgur.requests()[0]["path"].toString(), QStringLiteral("/oauth2/token"));
    EXPECT_TRUE(posts().isEmpty());
    EXPECT_TRUE(sheet.documentAllPublishedMedia().isEmpty());
    EXPECT_EQ(tags, QList<int>{11});
    EXPECT_TRUE(answering->alerts.isEmpty());
    EXPECT_TRUE(sheet.okButton()->isEnabled());
    KPLAccessTokenCache::shared().clear();
}

TEST_F(TumblrSheetTest, RefusedPostShowsRequestFailedAndKeepsNoRecord)
{
    auto document = documentWithImages({});
    const auto account = tumblrAccount(KPLTumblrClient::joinSecret(QStringLiteral("at"), QStringLiteral("SV"), QStringLiteral("wrong")));
    Sheet sheet;
    open(sheet, document.get(), account);
    ASSERT_TRUE(publish(sheet));
    EXPECT_TRUE(tags.isEmpty());
    EXPECT_EQ(answeringText(0), QStringLiteral("Error:|Request failed."));
    EXPECT_EQ(sheet.publishUpdateData(), nullptr);
}

} // namespace
