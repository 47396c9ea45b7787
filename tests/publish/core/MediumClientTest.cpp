// The Medium client against a stand-in of its API, with no window: the token's user, one image
// upload and a post; failures as the user reads them; cancel.
#include "tests/publish/core/ClientTestSupport.h"

#include "publish/core/BlogPublishJob.h"
#include "publish/core/MediumClient.h"

namespace {

// Drives a MediumClient over HTTP against a local script and checks both what the caller gets back
// and what was sent. A test starts the service, makes calls whose callbacks fill an optional,
// waits for that slot, then compares the result or the requests the service recorded. One test
// puts a BlogPublishJob on top of the client, so the same uploads and post run as steps of a job.
// The service address is shared configuration, so the tests that blank it do so after their other
// calls.
class MediumClientTest : public ClientTest
{
protected:
    // The arguments go to the script: with "--refuse-image" and "bad.png" it turns down an upload
    // of that name, while a.png still passes.
    void start(const QStringList &args = {}) { startService(QStringLiteral("medium.py"), {QStringLiteral("medium.apiHost")}, args); }

    static MediumClient::Post post(const QString &userId = QStringLiteral("u-5303d74c"))
    {
        MediumClient::Post p;
        p.userId = userId;
        p.title = QStringLiteral("Hello");
        p.content = QStringLiteral("<p>Body</p>");
        p.canonicalUrl = QStringLiteral("https://me.example/hello");
        p.tags = {QStringLiteral("a"), QStringLiteral("b")};
        p.publishStatus = QStringLiteral("unlisted");
        p.license = QStringLiteral("cc-40-by");
        return p;
    }
};

TEST_F(MediumClientTest, UploadsAnImageAndPostsWithTheToken)
{
    start();
    MediumClient client;
    client.setToken(QStringLiteral("medium-token"));

    std::optional<MediumClient::ImageResult> uploaded;
    client.uploadImage(image(QStringLiteral("a.png")), into(uploaded));
    const MediumClient::ImageResult picture = await(uploaded);
    EXPECT_TRUE(picture.error.isEmpty()) << picture.error.toStdString();
    EXPECT_EQ(picture.address, QStringLiteral("http://127.0.0.1:%1/images/1.png").arg(service.port()));
    const QList<QJsonObject> images = requestsTo(QStringLiteral("/v1/images"));
    // Asserted, not just expected, because images[0] below must not be read from an empty list.
    ASSERT_EQ(images.size(), 1);
    const QJsonObject parts = images[0]["files"].toObject();
    EXPECT_EQ(parts.keys(), QStringList{QStringLiteral("image")}) << "one part, named image";
    EXPECT_EQ(parts["image"].toObject()["filename"].toString(), QStringLiteral("a.png"));

    std::optional<MediumClient::PostResult> sent;
    client.sendPost(post(), into(sent));
    const MediumClient::PostResult posted = await(sent);
    EXPECT_TRUE(posted.error.isEmpty()) << posted.error.toStdString();
    EXPECT_EQ(posted.url, QStringLiteral("http://127.0.0.1:%1/p/p1").arg(service.port()));
    // The post's user id is part of the path, so finding the request here also proves that it was
    // addressed to that user.
    const QList<QJsonObject> posts = requestsTo(QStringLiteral("/v1/users/u-5303d74c/posts"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(header(posts[0], "authorization"), QStringLiteral("Bearer medium-token"));
    const QJsonObject body = posts[0]["json"].toObject();
    EXPECT_EQ(body["publishStatus"].toString(), QStringLiteral("unlisted"));
    // post() sets no content format, so this value has to be supplied on the client's side.
    EXPECT_EQ(body["contentFormat"].toString(), QStringLiteral("html"));
    EXPECT_EQ(body["tags"].toArray().size(), 2);
}

TEST_F(MediumClientTest, AsThePublishJobsClientItUploadsEachShowingPostsDespiteAFailureAndNeedsTheAddressFirst)
{
    start({QStringLiteral("--refuse-image"), QStringLiteral("bad.png")});
    MediumClient client;
    client.setToken(QStringLiteral("medium-token"));
    MediumClient::Post fields = post();
    // With the content emptied, the body checked further down can only have come from the job's
    // HTML.
    fields.content.clear();
    client.setPost(fields);
    const QString a = image(QStringLiteral("a.png"));
    const QString bad = image(QStringLiteral("bad.png"));

    // The job takes the client by pointer. Declared after it, the job is destroyed first and never
    // outlives its client.
    BlogPublishJob job(&client);
    job.setHtml(QStringLiteral("<p><img src=\"media/a.png\"><img src=\"media/bad.png\"><img src=\"media/a.png\"></p>"));
    // The same entry is listed twice below, once for each place a.png appears in the HTML. Two
    // files thus make three showings and, with setUploadEachShowing, three requests.
    const BlogPublishMedia shownA{QStringLiteral("media/a.png"), QStringLiteral("media/a.png"), a};
    job.setMedia({shownA, {QStringLiteral("media/bad.png"), QStringLiteral("media/bad.png"), bad}, shownA});
    job.setUploadEachShowing(true);
    // Makes the refusal of bad.png arrive through uploadsFailed while the job goes on to post,
    // instead of ending it with failed.
    job.setPostDespiteUploadFailures(true);
    std::optional<BlogPublishJob::Result> finished;
    std::optional<QString> failed;
    QStringList uploadAlerts;
    // Connected before start(), so no signal of the run can be missed.
    QObject::connect(&job, &BlogPublishJob::finished, [&](const BlogPublishJob::Result &r) { finished = r; });
    QObject::connect(&job, &BlogPublishJob::failed, [&](const QString &text) { failed = text; });
    QObject::connect(&job, &BlogPublishJob::uploadsFailed, [&](const QString &text) { uploadAlerts << text; });

    ASSERT_TRUE(job.start());
    const BlogPublishJob::Result result = await(finished);
    EXPECT_FALSE(failed.has_value()) << failed.value_or(QString()).toStdString();
    // One refused image gives one alert. The job's text ends in a space, which the client's own
    // error for the same refusal does not have.
    EXPECT_EQ(uploadAlerts, QStringList{QStringLiteral("Request failed with status 400: Image type is not supported. ")});
    EXPECT_EQ(result.post.address, QStringLiteral("http://127.0.0.1:%1/p/p1").arg(service.port()));
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/images")).size(), 3) << "each showing goes up";
    const QList<QJsonObject> posts = requestsTo(QStringLiteral("/v1/users/u-5303d74c/posts"));
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject sent = posts[0]["json"].toObject();
    EXPECT_EQ(sent["title"].toString(), QStringLiteral("Hello"));
    EXPECT_EQ(sent["publishStatus"].toString(), QStringLiteral("unlisted"));
    EXPECT_EQ(sent["license"].toString(), QStringLiteral("cc-40-by"));
    const QString content = sent["content"].toString();
    // The "\\1" demands that the third image carry exactly the address captured from the first,
    // although that showing was uploaded separately and so may have been given another number.
    const QRegularExpression remoteA(QStringLiteral("<p><img src=\"(http://127\\.0\\.0\\.1:\\d+/images/\\d\\.png)\"><img src=\"media/bad\\.png\">"
                                                    "<img src=\"\\1\"></p>"));
    EXPECT_TRUE(remoteA.match(content).hasMatch())
        << "both showings get the first address; the refused image keeps its local link: " << content.toStdString();

    ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(QJsonObject{{QStringLiteral("medium.apiHost"), QString()}}));
    // Drops the first run's requests, so that the empty list at the end speaks for the second run
    // alone.
    service.clearRequests();
    finished.reset();
    // start() still returns true without an address: the failure comes afterwards through the
    // signal, with Prepare as the failed step.
    ASSERT_TRUE(job.start());
    EXPECT_EQ(await(failed), MediumClient::apiAddressError());
    EXPECT_EQ(job.failedStep(), BlogPublishJob::Step::Prepare) << "nothing is tried without the address";
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(MediumClientTest, FailuresSayWhatWentWrongWithoutTheToken)
{
    start({QStringLiteral("--refuse-image"), QStringLiteral("bad.png")});
    MediumClient client;
    client.setToken(QStringLiteral("medium-token"));

    std::optional<MediumClient::ImageResult> refused;
    client.uploadImage(image(QStringLiteral("bad.png")), into(refused));
    EXPECT_EQ(await(refused).error, QStringLiteral("Request failed with status 400: Image type is not supported."));

    std::optional<MediumClient::ImageResult> unreadable;
    // The path is put together by hand and no file is made for it, so reading it fails.
    client.uploadImage(VornTest::homePath() + QStringLiteral("/gone.png"), into(unreadable));
    EXPECT_FALSE(unreadable.has_value()) << "a failure is never handed over inside the call";
    EXPECT_TRUE(await(unreadable).error.contains(QStringLiteral("gone.png")));

    std::optional<MediumClient::PostResult> someoneElse;
    // The token is valid but belongs to another user, which separates this 403 from the 401 of a
    // bad token below.
    client.sendPost(post(QStringLiteral("u-other")), into(someoneElse));
    EXPECT_EQ(await(someoneElse).error, QStringLiteral("Request failed with status 403: You are not allowed to publish for this user."));

    // A client of its own, as the token is kept per client and the first one is needed again with
    // its good token.
    MediumClient stale;
    stale.setToken(QStringLiteral("stale-token"));
    std::optional<MediumClient::PostResult> unauthorized;
    stale.sendPost(post(), into(unauthorized));
    const QString text = await(unauthorized).error;
    // A 401 gets the advice to sign in again, which the 403 above does not. As the whole text is
    // compared, it also shows that the token is not quoted.
    EXPECT_EQ(text, QStringLiteral("Request failed with status 401: Token was invalid. Sign in again from the Publishing preferences."));

    ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(QJsonObject{{QStringLiteral("medium.apiHost"), QString()}}));
    EXPECT_EQ(MediumClient::apiAddressError(),
              QStringLiteral("This build has no address for the service (medium.apiHost)."));
    std::optional<MediumClient::PostResult> nowhere;
    // The token and the post are the ones the service accepts, so the missing address is the sole
    // cause of this error.
    client.sendPost(post(), into(nowhere));
    EXPECT_EQ(await(nowhere).error, MediumClient::apiAddressError());
}

TEST_F(MediumClientTest, TheTokenCheckNamesARefusedTokenAndHandsOverTheProfile)
{
    start();
    MediumClient client;
    std::optional<MediumClient::UserResult> good;
    // The token is passed as an argument and setToken() is never called here: a token can be
    // checked before the client is set up with it.
    client.me(QStringLiteral("medium-token"), into(good));
    const MediumClient::UserResult user = await(good);
    EXPECT_TRUE(user.error.isEmpty());
    ASSERT_TRUE(user.data.has_value());
    EXPECT_EQ(user.data->value(QStringLiteral("id")).toString(), QStringLiteral("u-5303d74c"));
    EXPECT_EQ(user.data->value(QStringLiteral("username")).toString(), QStringLiteral("jamie"));

    std::optional<MediumClient::UserResult> bad;
    client.me(QStringLiteral("wrong-token"), into(bad));
    const MediumClient::UserResult refused = await(bad);
    // A refused token is reported in a sentence of its own, without the "Request failed with
    // status" lead that sendPost() gives.
    EXPECT_EQ(refused.error, QStringLiteral("The integration Token is invalid or has been revoked."));
    EXPECT_FALSE(refused.data.has_value());

    // The answer for /v1/me becomes {"data": 5}. The token is still the right one, so only the
    // shape of the answer differs from the first call.
    ASSERT_TRUE(service.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral("/v1/me")}, {QStringLiteral("json"), QJsonObject{{QStringLiteral("data"), 5}}}}}}}));
    std::optional<MediumClient::UserResult> odd;
    client.me(QStringLiteral("medium-token"), into(odd));
    const MediumClient::UserResult noData = await(odd);
    // Neither an error nor a profile comes back, so a caller has to test data as well as error.
    EXPECT_TRUE(noData.error.isEmpty());
    EXPECT_FALSE(noData.data.has_value()) << "\"data\" that is no object is no profile";
}

TEST_F(MediumClientTest, CancelledCallsNeverAnswer)
{
    start();
    // The path is a pattern that covers all three calls. The delay keeps their answers back beyond
    // the first settle(), so they are still under way when cancelled.
    ASSERT_TRUE(service.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral("/v1/.*")}, {QStringLiteral("delay"), 1.0}}}}}));
    MediumClient client;
    client.setToken(QStringLiteral("medium-token"));
    int answers = 0;
    // A generic lambda, so that one counter serves the image, user and post results alike.
    const auto counted = [&answers](const auto &) { ++answers; };
    client.uploadImage(image(QStringLiteral("a.png")), counted);
    const quint64 check = client.me(QStringLiteral("medium-token"), counted);
    client.sendPost(post(), counted);
    settle(300); // the requests reach the service
    client.cancel(check);
    // This call fails on its own, but its failure is handed over later, not inside the call.
    // cancelAll() must drop such a waiting failure too.
    client.uploadImage(VornTest::homePath() + QStringLiteral("/gone.png"), counted);
    client.cancelAll();
    // Waits longer than the service's delay, so that a late answer would be counted.
    settle(1500);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(client.runningCount(), 0);
}

} // namespace
