// The Blogger sheet against a stand-in of Google's token endpoint, photo feed and Blogger API:
// a fresh access token, one upload per image, the post and the record of what was sent; updates
// with PUT; a failed upload stops before the post and is retried alone.
#include "tests/publish/services/ServiceSheetTestSupport.h"

#include "core/DateExt.h"
#include "publish/KPLPublishingToBloggerWindowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>

namespace {

using BloggerSheet = KPLPublishingToBloggerWindowController;

// A test calls start() first, so that the sheet's requests go to the local service, then open()
// and publish(). Outcomes arrive in two lists of the base fixture: `tags` for a finished publish
// and `recorded->alerts` for a failure. What was sent is read back through requestsTo().
class BloggerSheetTest : public ServiceSheetTest
{
protected:
    void start(const QStringList &args = {})
    {
        startService(QStringLiteral("google.py"), {QStringLiteral("google.apiHost"), QStringLiteral("googlePhotos.host")}, args);
        // Fixed client values, so that the token request can be compared field by field.
        ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(
            QJsonObject{{QStringLiteral("google.clientId"), QStringLiteral("google-client")},
                        {QStringLiteral("google.clientSecret"), QStringLiteral("google-secret")}}));
    }
    void open(BloggerSheet &sheet, KPLDocument *document, const KPLPublishingServiceItemPtr &account)
    {
        // True just for the first opening, since window() below loads the window. Observing the
        // sheet again on each opening would record every outcome more than once and break the
        // exact comparisons of `tags`.
        if (!sheet.isWindowLoaded()) {
            observe(&sheet);
            sheet.setDoc(document);
        }
        sheet.setServiceItem(account);
        sheet.setDoc(document);
        sheet.window();
    }
    // True means that the attempt ended, whether it worked or not; callers look at `tags` and the
    // alerts to tell which.
    bool publish(BloggerSheet &sheet)
    {
        // Outcomes of earlier attempts stay in the lists, so the wait is for growth. After one
        // failure the count is 1, and a retry is over when it reaches 2.
        const qsizetype before = tags.size() + recorded->alerts.size();
        sheet.okButton()->click();
        // An outcome alone is not enough: the sheet must also have left its publishing state, or a
        // following click on OK could come too early.
        return waitFor([&] { return tags.size() + recorded->alerts.size() > before && !sheet.isPublishing(); });
    }
    QString photo(int n, const char *name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/photos/%2/%3").arg(service.port()).arg(n).arg(QLatin1String(name));
    }
};

TEST_F(BloggerSheetTest, PublishTradesTheRefreshTokenUploadsEachImageAndRecordsWhatWasSent)
{
    start();
    auto document = documentWithImages({QStringLiteral("a.png"), QStringLiteral("b.png")});
    BloggerSheet sheet;
    open(sheet, document.get(), serviceAccount(17, QStringLiteral("google-refresh"), 42));
    // Nothing has been published from this document yet, so there is no post to update and the
    // choice stays hidden.
    EXPECT_TRUE(sheet.checkboxIsUpdate()->isHidden());
    sheet.tbTokenTags()->setText(QStringLiteral("one, two"));
    ASSERT_TRUE(publish(sheet));
    // 12 is the tag of a successful publish. If it is missing, the text of the first alert says
    // why.
    ASSERT_EQ(tags, QList<int>{12}) << alertText(0).toStdString();

    const QList<QJsonObject> token = requestsTo(QStringLiteral("/oauth2/v3/token"));
    ASSERT_EQ(token.size(), 1);
    // Compared as a list of pairs, so the order of the fields and the absence of extra ones are
    // checked too.
    EXPECT_EQ(token[0]["formList"].toArray(),
              (QJsonArray{QJsonArray{QStringLiteral("refresh_token"), QStringLiteral("google-refresh")},
                          QJsonArray{QStringLiteral("client_id"), QStringLiteral("google-client")},
                          QJsonArray{QStringLiteral("client_secret"), QStringLiteral("google-secret")},
                          QJsonArray{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}}));

    const QList<QJsonObject> photos = requestsTo(QStringLiteral("/data/feed/api/user/default/albumid/default"));
    ASSERT_EQ(photos.size(), 2);
    QStringList slugs;
    for (const QJsonObject &upload : photos) {
        const QJsonObject headers = upload["headers"].toObject();
        EXPECT_EQ(upload["rawQuery"].toString(), QStringLiteral("imgmax=d"));
        EXPECT_EQ(headers["authorization"].toString(), QStringLiteral("Bearer google-access"));
        EXPECT_EQ(headers["content-type"].toString(), QStringLiteral("image/png"));
        slugs << headers["slug"].toString();
        const QByteArray bytes = VornTest::readFile(docs + QStringLiteral("/media/%1/").arg(kDoc) + headers["slug"].toString());
        EXPECT_EQ(QByteArray::fromBase64(upload["bodyBase64"].toString().toLatin1()), bytes) << "the file's own bytes";
    }
    // The two uploads may arrive in either order, so the names are sorted before comparing. For
    // the same reason the content check below looks for photo numbers 1 and 2 without tying them
    // to a file.
    slugs.sort();
    EXPECT_EQ(slugs, (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));

    const QList<QJsonObject> posts = requestsTo(QStringLiteral("/blogger/v3/blogs/42/posts/"));
    ASSERT_EQ(posts.size(), 1);
    // The status was left as it opened, which publishes at once; the record notes it as "publish".
    EXPECT_EQ(posts[0]["rawQuery"].toString(), QStringLiteral("fetchImages=true&isDraft=false"));
    const QJsonObject post = posts[0]["json"].toObject();
    EXPECT_EQ(post["labels"].toArray(), (QJsonArray{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(post["blog"].toObject()["id"].toInteger(), 42);
    EXPECT_EQ(post["kind"].toString(), QStringLiteral("blogger#post"));
    const QString content = post["content"].toString();
    EXPECT_TRUE(content.contains(QStringLiteral("/photos/1/")) && content.contains(QStringLiteral("/photos/2/")));
    // A local media path left in the post would be a broken image for its readers.
    EXPECT_FALSE(content.contains(QStringLiteral("media/%1").arg(kDoc)));

    const auto record = sheet.publishUpdateData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->publishedUUID(), QStringLiteral("9001"));
    EXPECT_EQ(record->medias().size(), 2);
    EXPECT_EQ(record->othersValueByKey(QStringLiteral("title")).toString(), QStringLiteral("Hello Blog"));
    EXPECT_EQ(record->othersValueByKey(QStringLiteral("status")).toString(), QStringLiteral("publish"));
    EXPECT_EQ(record->othersValueByKey(QStringLiteral("tags")).toString(), QStringLiteral("one, two"));
    // The record keeps the date as text; parsing it back must give the moment shown in the sheet.
    EXPECT_EQ(DateExt::dateFormString(record->othersValueByKey(QStringLiteral("publishDate")).toString()),
              sheet.dpPublishDate()->dateTime());
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://blog.example/")});
}

TEST_F(BloggerSheetTest, ReopeningShowsTheRecordedFieldsAndUpdatesReplaceThePostWithoutUploads)
{
    start();
    auto document = documentWithImages({QStringLiteral("a.png")});
    const auto account = serviceAccount(17, QStringLiteral("google-refresh"), 42);
    BloggerSheet sheet;
    open(sheet, document.get(), account);
    sheet.tbTitle()->setText(QStringLiteral("Kept title"));
    // Index 1 is draft and index 0 is publish, so this first post goes out with isDraft=true.
    sheet.puStatus()->setCurrentIndex(1);
    ASSERT_TRUE(publish(sheet));
    ASSERT_EQ(requestsTo(QStringLiteral("/blogger/v3/blogs/42/posts/"))[0]["rawQuery"].toString(),
              QStringLiteral("fetchImages=true&isDraft=true"));

    // Each opening resets the fields from the document, then overlays what the record kept.
    const struct {
        int status; // the pick before Publish
        const char *query;
    } steps[] = {{0, "fetchImages=true&publish=true&revert=false"}, {1, "fetchImages=true&publish=false&revert=true"}};
    for (const auto &step : steps) {
        // Cleared in each round, so that the counts below cover this update alone.
        service.clearRequests();
        open(sheet, document.get(), account);
        EXPECT_EQ(sheet.tbTitle()->text(), QStringLiteral("Kept title"));
        // The record of the first publish now offers the update, and the tests leave the check box
        // as they find it.
        EXPECT_FALSE(sheet.checkboxIsUpdate()->isHidden());
        sheet.puStatus()->setCurrentIndex(step.status);
        ASSERT_TRUE(publish(sheet));
        EXPECT_TRUE(requestsTo(QStringLiteral("/data/.*")).isEmpty()) << "known images are not uploaded again";
        const QList<QJsonObject> puts = requestsTo(QStringLiteral("/blogger/v3/blogs/42/posts/9001"));
        ASSERT_EQ(puts.size(), 1);
        EXPECT_EQ(puts[0]["method"].toString(), QStringLiteral("PUT"));
        // Updates carry the status as a pair of opposite flags: picking publish sends publish=true
        // with revert=false, and draft sends the reverse.
        EXPECT_EQ(puts[0]["rawQuery"].toString(), QLatin1String(step.query));
        // Nothing was uploaded in this round, so the address of the first upload must have been
        // kept from the original publish.
        EXPECT_TRUE(puts[0]["json"].toObject()["content"].toString().contains(photo(1, "a.png")));
    }
    // One new post and two updates, each reported once although the sheet was opened three times.
    EXPECT_EQ(tags, (QList<int>{12, 12, 12}));
    EXPECT_EQ(sheet.publishUpdateData()->othersValueByKey(QStringLiteral("status")).toString(), QStringLiteral("draft"));
}

TEST_F(BloggerSheetTest, AFailedUploadStopsBeforeThePostAndTheRetryUploadsOnlyThatImage)
{
    start({QStringLiteral("--refuse-slug-once"), QStringLiteral("b.png")});
    auto document = documentWithImages({QStringLiteral("a.png"), QStringLiteral("b.png")});
    BloggerSheet sheet;
    open(sheet, document.get(), serviceAccount(17, QStringLiteral("google-refresh"), 42));
    ASSERT_TRUE(publish(sheet));
    EXPECT_TRUE(tags.isEmpty());
    ASSERT_EQ(recorded->alerts.size(), 1);
    EXPECT_EQ(alertText(0), QStringLiteral("Error:|Upload image media/%1/b.png error: Request failed with status 500.").arg(kDoc));
    EXPECT_TRUE(requestsTo(QStringLiteral("/blogger/.*")).isEmpty()) << "no post with a local path";
    // No record is made for a publish that stopped halfway, even though a.png is already uploaded.
    EXPECT_EQ(sheet.publishUpdateData(), nullptr);

    service.clearRequests();
    ASSERT_TRUE(publish(sheet));
    EXPECT_EQ(tags, QList<int>{12});
    const QList<QJsonObject> photos = requestsTo(QStringLiteral("/data/.*"));
    // With no record to consult, the sheet itself must remember the address of a.png between the
    // two attempts.
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(photos[0]["headers"].toObject()["slug"].toString(), QStringLiteral("b.png"));
    const QString content = requestsTo(QStringLiteral("/blogger/.*"))[0]["json"].toObject()["content"].toString();
    // b.png becomes photo 2, as the refused attempt did not use up a number.
    EXPECT_TRUE(content.contains(photo(1, "a.png")) && content.contains(photo(2, "b.png"))) << content.toStdString();
}

TEST_F(BloggerSheetTest, TokenFailuresShowWhatGoogleSaidAndSendNothingElse)
{
    start();
    auto document = documentWithImages({QStringLiteral("a.png")});
    BloggerSheet sheet;
    open(sheet, document.get(), serviceAccount(17, QStringLiteral("revoked-refresh"), 42));
    ASSERT_TRUE(publish(sheet));
    EXPECT_EQ(alertText(0), QStringLiteral("Error:|Request failed with status 400: Token has been expired or revoked."));

    // A reply without a token is no success either.
    ASSERT_TRUE(service.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral("/oauth2/v3/token")}, {QStringLiteral("status"), 200},
        {QStringLiteral("json"), QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_scope")},
                                             {QStringLiteral("error_description"), QStringLiteral("Scope not granted")}}}}}}}));
    ASSERT_TRUE(publish(sheet));
    // Here the status is 200, so success has to be judged by the token in the reply. The alert
    // passes on the description that came with it.
    EXPECT_EQ(alertText(1), QStringLiteral("Error:|Google gave no access token. Scope not granted"));
    // The alert may quote the service's reply but must not reveal the refresh token that was sent.
    EXPECT_FALSE(alertText(0).contains(QStringLiteral("revoked-refresh")));

    // No requests were cleared in between, so these checks cover both failed attempts.
    EXPECT_TRUE(requestsTo(QStringLiteral("/data/.*")).isEmpty());
    EXPECT_TRUE(requestsTo(QStringLiteral("/blogger/.*")).isEmpty());
    EXPECT_TRUE(tags.isEmpty());
    // The sheet must stay usable after a failure, so that the user can try again.
    EXPECT_TRUE(sheet.okButton()->isEnabled());
}

} // namespace
